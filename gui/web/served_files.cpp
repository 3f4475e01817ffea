/*
 * Checks plain file names, reads sound files of the served folder and stores files dropped on the
 * page. Reading opens the file once, judges the open descriptor with fstat and reads from that
 * same descriptor, up to a size limit. Storing writes a hidden temporary file, flushes and closes
 * it, then claims the wanted name with a hard link, which fails when the name is taken. Failures
 * come back as an empty optional or StoreOutcome::Failed, with a sentence in `why`.
 */
#include "gui/web/served_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

namespace zolvan::gui::web {
namespace {

constexpr std::string_view kSoundExtensions[] = {".wav", ".ogg", ".mp3"};
constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr int kTemporaryNameTries = 8;

// Strictly longer, so a bare ".wav" does not end in ".wav" here (4 > 4 is false), while "a.wav"
// does.
bool endsWith(const std::string& name, std::string_view end) {
  return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reported an error (data not written).
  bool Close() {
    // fd_ is given up before the close, so the destructor does not close the number a second time,
    // when it may already belong to another file.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The whole content of the open file `fd`, at most `limit` bytes; none
// when reading fails.
std::optional<std::string> readAll(int fd, std::uintmax_t limit) {
  std::string bytes;
  std::array<char, kReadChunkBytes> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
    // Checked after each chunk, so at most one chunk of 64 KiB is held beyond `limit`; a file of
    // exactly `limit` bytes still passes.
    if (bytes.size() > limit) return std::nullopt;
  }
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop goes on from `written`; a write of 0
    // counts as failure, or the loop could run forever.
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the regular file `path` (not a link) holds exactly `bytes`.
bool holds(const std::filesystem::path& path, const std::string& bytes) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // The sizes are compared first, so a file of another length is not read; a link fails at the
  // open and counts as different.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) != bytes.size())
    return false;
  const std::optional<std::string> there = readAll(fd.get(), bytes.size());
  return there && *there == bytes;
}

std::string hiddenTemporaryName(const std::string& name) {
  std::random_device source;
  return "." + name + "." + std::to_string(source()) + ".part";
}

}  // namespace

bool IsPlainFileName(const std::string& name, std::initializer_list<std::string_view> extensions) {
  // Refusing a leading dot rules out ".." as well as hidden names, among them the temporary files
  // of StoreDroppedFile.
  if (name.empty() || name.size() > kMaxPlainNameLength || name.front() == '.') return false;
  if (std::none_of(extensions.begin(), extensions.end(), [&](std::string_view e) { return endsWith(name, e); }))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' || c == '.';
  });
}

bool IsPlainSoundName(const std::string& name) {
  // The entries are listed one by one: an extension added to kSoundExtensions must be added here
  // too, and in SoundContentType, which calls anything else audio/wav.
  return IsPlainFileName(name, {kSoundExtensions[0], kSoundExtensions[1], kSoundExtensions[2]});
}

const char* SoundContentType(const std::string& name) {
  if (endsWith(name, ".ogg")) return "audio/ogg";
  if (endsWith(name, ".mp3")) return "audio/mpeg";
  return "audio/wav";
}

std::optional<std::string> ReadServedSound(const std::filesystem::path& folder, const std::string& name,
                                           std::string& why) {
  if (!IsPlainSoundName(name)) {
    why = "A sound is a plain name of a .wav, .ogg or .mp3 file in the folder served.";
    return std::nullopt;
  }
  // Opened without following a link: a link placed there cannot point
  // the page at another file.
  const Descriptor fd(::open((folder / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // O_NONBLOCK keeps the open from waiting on a named pipe, which S_ISREG then refuses.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why = name + " is not a file of the folder served.";
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kSoundFileLimitBytes) {
    why = name + " is larger than the 16 MiB a sound of the page may have.";
    return std::nullopt;
  }
  std::optional<std::string> bytes = readAll(fd.get(), kSoundFileLimitBytes);
  if (!bytes) why = name + " could not be read.";
  return bytes;
}

// The caller must have passed `name` through IsPlainFileName, as it is joined to the folder as it
// stands.
StoreOutcome StoreDroppedFile(const std::filesystem::path& folder, const std::string& name, const std::string& bytes,
                              std::string& why) {
  const std::filesystem::path target = folder / name;
  struct stat there {};
  // lstat sees a link itself, so even a link to nowhere takes the name; holds() refuses it and the
  // outcome is OtherFileThere.
  if (::lstat(target.c_str(), &there) == 0) return holds(target, bytes) ? StoreOutcome::SameFileThere : StoreOutcome::OtherFileThere;
  std::filesystem::path temporary;
  int fd = -1;
  for (int i = 0; i < kTemporaryNameTries && fd < 0; ++i) {
    temporary = folder / hiddenTemporaryName(name);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    why = "No file can be written in the folder served (" + folder.string() + "): " + std::strerror(errno) + ".";
    return StoreOutcome::Failed;
  }
  Descriptor file(fd);
  // fsync comes before the link below, so the final name is not given to data still waiting in
  // memory.
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeError = errno;
  // Close stands first in the condition so that it runs even when the write failed.
  if (!file.Close() || !written) {
    ::unlink(temporary.c_str());
    why = "Writing " + name + " in the folder served failed: " + std::strerror(writeError) + ".";
    return StoreOutcome::Failed;
  }
  // A hard link takes the name only when it is free, at once: a file that
  // appeared in the meantime is not replaced.
  const int linked = ::link(temporary.c_str(), target.c_str());
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (linked != 0) {
    if (linkError == EEXIST) return holds(target, bytes) ? StoreOutcome::SameFileThere : StoreOutcome::OtherFileThere;
    why = "Writing " + name + " in the folder served failed: " + std::strerror(linkError) + ".";
    return StoreOutcome::Failed;
  }
  return StoreOutcome::Stored;
}

}  // namespace zolvan::gui::web
