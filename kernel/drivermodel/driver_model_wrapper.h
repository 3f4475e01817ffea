#pragma once
// CDriverModelWrapper: one loaded driver-model library and its three entry
// points, "DriverModelSetValue", "DriverModelGetValue" and
// "DriverModelExecuteCommand". The library stays loaded while the wrapper
// lives.

#include "interfaces/driver_model_interface.h"
#include "platform/os/dynamic_library.h"

#include <filesystem>

class CDriverModelWrapper {
 public:
  // Loads the library at `path`, which must be absolute (no search of the
  // library path), and binds the three entry points in the order above.
  // When the file cannot be loaded or an entry point is missing, the library
  // is freed again, the reason is posted as an error message naming the
  // file, and ZUtils::CZDllException is thrown.
  explicit CDriverModelWrapper(const std::filesystem::path& path);
  virtual ~CDriverModelWrapper() = default;
  CDriverModelWrapper(const CDriverModelWrapper&) = delete;
  CDriverModelWrapper& operator=(const CDriverModelWrapper&) = delete;

  const std::filesystem::path& GetPath() const { return library_.Path(); }

  DriverModelSetValueFunction setValue = nullptr;
  DriverModelGetValueFunction getValue = nullptr;
  DriverModelExecuteCommandFunction executeCommand = nullptr;

 private:
  ZOs::DynamicLibrary library_;
};
