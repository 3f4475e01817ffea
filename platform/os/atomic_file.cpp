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
#include <utility>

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
  std::lock_guard<std::mutex> lock(m);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string describe(int error) { return std::strerror(error); }

}  // namespace

unsigned NewFileMode() { return static_cast<unsigned>(kNewFileBits & ~currentUmask()); }

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) Fail(0);
}

std::string AtomicFile::Fail(int error) {
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  return describe(error);
}

std::string AtomicFile::Open() {
  if (path_.empty()) return "No file name";
  struct stat existing {};
  mode_t mode = static_cast<mode_t>(NewFileMode());
  if (::stat(path_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return describe(EISDIR);
    mode = existing.st_mode & kPermissionBits;
  }
  const std::size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temporary_ = folder + "." + name + ".tmpXXXXXX";
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) return describe(errno);
  // mkstemp creates the file for its owner only.
  if (::fchmod(fd_, mode) != 0) return Fail(errno);
  return {};
}

std::string AtomicFile::Write(std::string_view text) {
  if (fd_ < 0) return describe(EBADF);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::string AtomicFile::Commit() {
  if (fd_ < 0) return describe(EBADF);
  if (::fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    return describe(error);
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    return describe(error);
  }
  return {};
}

std::string WriteFileAtomically(const std::string& path, std::string_view content) {
  AtomicFile file(path);
  std::string problem = file.Open();
  if (problem.empty()) problem = file.Write(content);
  if (problem.empty()) problem = file.Commit();
  return problem;
}

}  // namespace ZOs
