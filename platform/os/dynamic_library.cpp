#include "platform/os/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace ZOs {

DynamicLibrary::~DynamicLibrary() { Close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynamicLibrary::Open(const std::filesystem::path& path) {
  Close();
  error_.clear();
  if (!path.is_absolute()) {
    error_ = "not an absolute path: " + path.string();
    return false;
  }
  // RTLD_LOCAL keeps the library's symbols to itself, so two libraries
  // exporting the same entry points do not bind to each other.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : "cannot load " + path.string();
    return false;
  }
  path_ = path;
  return true;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* DynamicLibrary::Symbol(const char* name) {
  error_.clear();
  if (handle_ == nullptr) {
    error_ = std::string("no library open to find ") + name;
    return nullptr;
  }
  dlerror();  // clear a stale error, so a null from dlsym is told apart
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string("symbol ") + name + " is null";
  }
  return address;
}

}  // namespace ZOs
