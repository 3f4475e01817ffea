/*
 * Brings the external driver models from loading to a checked, initialised state. The types that
 * use one are gathered first, then the libraries are loaded, the data folder is located, and each
 * type's library is configured before the instances are initialised and the status is read again.
 * Failures pass through one helper that unloads the libraries, reports the text and raises the
 * abort flag, so a false result means the cleanup is done and the caller just has to leave.
 */
#include "kernel/following/interaction_entry.h"

#include "core/message_log.h"
#include "kernel/drivermodel/driver_model.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "interfaces/driver_model_interface.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/text_encoding.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "platform/os/module_search.h"

#include <array>
#include <cinttypes>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr char kModule[] = "interaction_entry";
constexpr wchar_t kInitFailed[] = L"PELOPS-Initialisierung fehlgeschlagen!";
constexpr int32_t kStatusFine = 0;
constexpr int32_t kStatusWarningFirst = 1;
constexpr int32_t kStatusWarningLast = 3;

// One check of the start: when `ok` is false, unload every library, post
// `text` at the run-aborting level, raise the abort flag and return false.
bool check(bool ok, const std::wstring& text) {
  if (ok) return true;
  CDriverModelCollection::GetInstance().UnloadAll();
  LogCritical(L"%s", Translator::GetTranslated(text));
  run::SetAbortFlag(run::kAbortRun);
  return false;
}

// The folder of the network file, where relative driver-model file names
// live; empty when the network was never read or written.
std::filesystem::path networkFolder(const CNetwork& network) {
  if (network.GetLastFileName().empty()) return {};
  std::error_code error;
  // The overload with an error code keeps a bad path from throwing; failure gives the empty
  // folder, as for a network without a file name.
  const std::filesystem::path file = std::filesystem::absolute(network.GetLastFileName(), error);
  return error ? std::filesystem::path() : file.parent_path();
}

// A name that cannot be resolved is still passed on as an absolute path, made from the current
// directory, so that the library receives a definite location. An empty name stays empty.
std::string parameterFileName(const CVehicleType& type, const std::filesystem::path& folder) {
  const std::string& given = type.GetDriverModelParameterFile();
  if (given.empty()) return {};
  std::filesystem::path full = ResolveDriverModelPath(ZMessaging::WidenNarrowText(given), folder);
  if (full.empty()) {
    std::error_code error;
    full = std::filesystem::absolute(given, error).lexically_normal();
  }
  return full.string();
}

// Status check of one library before it is configured.
bool checkStatus(CDriverModelEntry& entry) {
  int32_t status = kStatusFine;
  // A library that does not answer the status question counts as fine, so supporting it is
  // optional; the answers demanded further on are not.
  if (DriverModelGetValue(entry, DRIVER_DATA_STATUS, 0, 0, &status, nullptr, nullptr) == 0 || status == kStatusFine)
    return true;
  const char* details = nullptr;
  if (!check(DriverModelGetValue(entry, DRIVER_DATA_STATUS_DETAILS, 0, 0, nullptr, nullptr, &details) != 0,
             L"Could not retrieve details of driver model status!"))
    return false;
  const std::wstring text = ZMessaging::WidenNarrowText(details != nullptr ? details : "");
  // Status 1, 2 or 3 lets the start go on with a warning. Other values that get here, negative
  // ones included, abort it with the library's own text.
  if (status >= kStatusWarningFirst && status <= kStatusWarningLast) {
    writeRuntimeWarningText(ZUtils::WideToUtf8(text));
    return true;
  }
  return check(false, text);
}

bool configure(const CVehicleType& type, CDriverModelEntry& entry, const std::string& dataFolder,
               const std::filesystem::path& folder) {
  if (!checkStatus(entry)) return false;
  if (!check(DriverModelSetValue(entry, DRIVER_DATA_PATH, 0, 0, 0, 0.0, dataFolder.c_str()) != 0,
             L"Could not set driver model data path"))
    return false;
  const std::string parameterFile = parameterFileName(type, folder);
  // A size of 255 is accepted and 256 refused. The size counts the chars of the narrow string, so
  // in UTF-8 a letter outside ASCII takes more than one.
  if (parameterFile.size() > kMaxDriverModelParameterFileLength) {
    return check(false, L"The driver model parameter file name \"" + ZMessaging::WidenNarrowText(parameterFile) +
                            L"\" is longer than " + std::to_wstring(kMaxDriverModelParameterFileLength) +
                            L" characters.");
  }
  // A library without a parameter file may refuse the name: not an error.
  DriverModelSetValue(entry, DRIVER_DATA_PARAMETERFILE, 0, 0, 0, 0.0, parameterFile.c_str());
  if (!check(DriverModelSetValue(entry, DRIVER_DATA_TIMESTEP, 0, 0, 0, run::TimeStepLength(), nullptr) != 0,
             L"Could not set driver model time step"))
    return false;
  if (!check(DriverModelSetValue(entry, DRIVER_DATA_TIME, 0, 0, 0, run::SimulationSecond(), nullptr) != 0,
             L"Could not set driver model time"))
    return false;
  if (!check(DriverModelSetValue(entry, DRIVER_DATA_VEH_TYPE, 0, 0, static_cast<int32_t>(type.GetNo()), 0.0,
                                 nullptr) != 0,
             L"Could not set driver model vehicle type"))
    return false;
  int32_t answer = 0;
  if (!check(DriverModelGetValue(entry, DRIVER_DATA_WANTS_SUGGESTION, 0, 0, &answer, nullptr, nullptr) != 0,
             L"Could not retrieve whether driver model wants suggestions"))
    return false;
  entry.SetWantsSuggestions(answer != 0);
  // Cleared so that the previous answer cannot carry over if a library reports success without
  // writing a value.
  answer = 0;
  if (!check(DriverModelGetValue(entry, DRIVER_DATA_SIMPLE_LANECHANGE, 0, 0, &answer, nullptr, nullptr) != 0,
             L"Could not retrieve whether driver model uses simple lane change"))
    return false;
  entry.SetUsesSimpleLaneChange(answer != 0);
  return true;
}

}  // namespace

void InitializeDriverModels() {
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return;
  std::vector<const CVehicleType*> types;
  for (const CVehicleType& type : network->GetVehicleTypeManager())
    if (type.UsesExternalDriverModel()) types.push_back(&type);
  // Leaving here keeps a missing library or data folder from aborting a run that needs neither.
  if (types.empty()) return;

  CDriverModelCollection& collection = CDriverModelCollection::GetInstance();
  const std::filesystem::path folder = networkFolder(*network);
  if (!check(collection.LoadAll(folder), kInitFailed)) return;

  // The data folder is found like the libraries: beside the network, else
  // beside the program or in a module folder. The libraries expect it with a
  // trailing separator.
  std::filesystem::path dataFolder = ZOs::FindModuleFile(kDriverModelDataFolder, folder);
  std::error_code error;
  // The search may come back with nothing or with something that is not a folder; in both cases
  // the program's folder is tried.
  if (dataFolder.empty() || !std::filesystem::is_directory(dataFolder, error)) {
    const std::wstring programFolder = ZUtils::GetExecutableDirectory();
    if (!programFolder.empty())
      dataFolder = std::filesystem::path(ZMessaging::NarrowToUtf8(programFolder)) / kDriverModelDataFolder;
  }
  if (!check(!dataFolder.empty() && std::filesystem::is_directory(dataFolder, error),
             L"Verzeichnis DriverModelData konnte nicht gefunden werden!"))
    return;
  dataFolder /= "";

  for (const CVehicleType* type : types) {
    CDriverModelEntry* entry = collection.Find(type->GetNo());
    // Loading has succeeded, so a missing entry is an internal error. The assertion is not the
    // cleanup: the check after it unloads the libraries and aborts the run.
    if (entry == nullptr) {
      ZUtils::PostAssertWithMessage(L"vehicle type " + std::to_wstring(type->GetNo()) + L" has no driver model entry",
                                    kModule, __LINE__, __PRETTY_FUNCTION__);
      check(false, kInitFailed);
      return;
    }
    // Stops at the first failing type: the libraries have been unloaded by then, so the remaining
    // entries must not be configured.
    if (!configure(*type, *entry, dataFolder.string(), folder)) return;
  }

  try {
    collection.InitInstances();
  } catch (...) {
    // A library that throws through its C interface leaves the start; it
    // must not leave a half-initialised library loaded.
    check(false, kInitFailed);
    return;
  }

  std::wstring text;
  // The helper takes the text by reference and reads it after CheckStatus has run, so the order in
  // which the two arguments are evaluated does not matter. A parameter taken by value could be
  // copied before the text is filled.
  check(collection.CheckStatus(text), text);
}

}  // namespace zolvan::kernel
