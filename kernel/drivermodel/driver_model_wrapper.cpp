/*
 * Loads a driver-model library and resolves its three entry points into function pointers one
 * after another, throwing at the first failure, so that a constructed wrapper has all three
 * pointers set.
 */
#include "kernel/drivermodel/driver_model_wrapper.h"

#include "core/exceptions.h"
#include "core/message_log.h"

#include <string>

namespace {

template <class Function>
void bind(ZOs::DynamicLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
  if (function != nullptr) return;
  const std::string file = library.Path().string();
  const std::string why = library.ErrorText();
  // File name and error text are copied before this call, as closing may change what the library
  // object reports.
  library.Close();
  LogError(L"Driver model library \"%s\" lacks the entry point \"%s\": %s", file, name, why);
  throw ZUtils::CZDllException();
}

}  // namespace

CDriverModelWrapper::CDriverModelWrapper(const std::filesystem::path& path) {
  if (!library_.Open(path)) {
    LogError(L"Driver model library \"%s\" could not be loaded: %s", path.string(), library_.ErrorText());
    throw ZUtils::CZDllException();
  }
  bind(library_, "DriverModelSetValue", setValue);
  bind(library_, "DriverModelGetValue", getValue);
  bind(library_, "DriverModelExecuteCommand", executeCommand);
}
