#pragma once
// Writing a file so that a reader never sees it half written and a failed
// write never costs the old contents: the text goes to a temporary file in
// the target's folder, which is renamed over the target when complete.

#include <string>
#include <string_view>

namespace ZOs {

// One file being replaced. Open creates the temporary file, Write appends
// to it, Commit makes it the target; destroyed without a commit, the
// temporary file is removed and the target stays as it was. Each step
// returns an empty text on success, otherwise what went wrong in words
// ("Is a directory", "Permission denied").
//
// The file keeps the permission bits of the file it replaces; a new file
// gets those the process's umask leaves of rw-rw-rw-, as a plain open would.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::string Open();
  std::string Write(std::string_view text);
  std::string Commit();

 private:
  std::string Fail(int error);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

// Open, one Write and Commit.
std::string WriteFileAtomically(const std::string& path, std::string_view content);

// The permission bits a file created now would get: rw-rw-rw- less the umask.
unsigned NewFileMode();

}  // namespace ZOs
