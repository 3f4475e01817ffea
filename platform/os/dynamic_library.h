#pragma once
// DynamicLibrary: one shared object loaded at run time (dlopen), its symbols
// looked up by name, and closed again when the object is destroyed.
//
// Only absolute paths are loaded: a bare or relative name would make the
// dynamic loader search the library path and the working folder, so which
// file runs would depend on the environment. Callers resolve names first.

#include <filesystem>
#include <string>

namespace ZOs {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the file at `path`, closing a library held before. False, with
  // ErrorText saying why, when the path is not absolute or the loader
  // refuses the file (missing, not a shared object, unresolved symbols).
  bool Open(const std::filesystem::path& path);
  // Closes the library; nothing when none is open.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::filesystem::path& Path() const { return path_; }

  // The address of the exported symbol `name`, or null (with ErrorText) when
  // the library does not export it or none is open.
  void* Symbol(const char* name);

  // Why the last Open or Symbol failed; empty after a success.
  const std::string& ErrorText() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
};

}  // namespace ZOs
