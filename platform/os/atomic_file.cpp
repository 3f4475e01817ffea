/*
 * Replaces a file by filling a temporary sibling and renaming it over the target. The permission
 * bits are settled first, from the existing file or the umask; then the content is written,
 * synced, closed and renamed, in that order. A failure after mkstemp removes the temporary file
 * and returns the error's text.
 */
#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace ZOs {
namespace {

constexpr mode_t kNewFileBits = 0666;  // rw-rw-rw- before the umask
constexpr mode_t kPermissionBits = 07777;

// The umask can only be read by setting it; /proc shows it without that
// race, so the setter is the fallback for systems without the line.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  static std::mutex m;
  // Without the lock, a second thread here could read the temporary 0 and restore that as the
  // mask.
  std::lock_guard<std::mutex> lock(m);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string describe(int error) { return std::strerror(error); }

}  // namespace

// A umask of 022 leaves 0644.
unsigned NewFileMode() { return static_cast<unsigned>(kNewFileBits & ~currentUmask()); }

std::string WriteFileAtomically(const std::string& path, std::string_view content) {
  if (path.empty()) return "No file name";
  struct stat existing {};
  mode_t mode = static_cast<mode_t>(NewFileMode());
  if (::stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return describe(EISDIR);
    mode = existing.st_mode & kPermissionBits;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A rename cannot cross file systems, hence the target's own folder: "a/b.txt" gives
  // "a/.b.txt.tmpXXXXXX", whose X's mkstemp replaces.
  std::string temporary = folder + "." + name + ".tmpXXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return describe(errno);
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return describe(error);
  };
  // mkstemp creates the file for its owner only.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // write() may take only part of the content, so the next round continues behind it.
    done += static_cast<std::size_t>(n);
  }
  // Syncing before the rename keeps a system crash from leaving the target's name on incomplete
  // data.
  if (::fsync(fd) != 0) return fail(errno);
  // From here on fail() no longer fits, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(error);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return describe(error);
  }
  return {};
}

}  // namespace ZOs
