/*
 * Keeps the driver-model libraries of a run and passes calls into them. Entries are collected per
 * vehicle type while nothing is loaded; LoadAll then turns their file names into instances, points
 * the entries at them and sets the loaded flag that InitInstances requires. A call made through an
 * entry goes to its instance and from there to the wrapper, with the call log written on the way,
 * and a missing link on that path gives 0. Entries hold plain pointers into the instance map, so
 * the places that free instances reset those pointers first.
 */
#include "kernel/drivermodel/driver_model.h"

#include "core/exceptions.h"
#include "core/message_log.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "simdata/movement_services.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/vehicle_type_sim_data.h"
#include "interfaces/driver_model_interface.h"
#include "platform/msgbus/text_encoding.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/post_assert.h"
#include "platform/os/library_call.h"
#include "platform/os/module_search.h"
#include "services/gui_settings.h"

#include <atomic>
#include <utility>

namespace {

constexpr char kModule[] = "driver_model";

// Status answers of a library: 0 fine, 1 to 3 a warning, anything else fatal.
constexpr int32_t kStatusFine = 0;
constexpr int32_t kStatusWarningFirst = 1;
constexpr int32_t kStatusWarningLast = 3;

// Paths are built from narrow strings, so a wide file name goes through UTF-8 here; toWide goes
// the other way for log texts.
std::filesystem::path toPath(const std::wstring& name) { return std::filesystem::path(ZMessaging::NarrowToUtf8(name)); }

std::wstring toWide(const std::filesystem::path& path) { return ZMessaging::WidenNarrowText(path.string()); }

// The caller hands in its own signature, so the assertion names the library call that failed and
// not this helper. Callers must test the result for null.
CDriverModelWrapper* wrapperOf(CDriverModelInstance& instance, const char* signature) {
  CDriverModelWrapper* wrapper = instance.GetDllInstance();
  if (wrapper == nullptr) ZUtils::PostAssertWithMessage(L"driver model library not loaded", kModule, __LINE__, signature);
  return wrapper;
}

// A vehicle type's run-time record gives the type's library its entry here
// (when a run's records are made); the call is set as the program starts.
CDriverModelEntry* addEntryForVehicleType(uint32_t typeNumber, const std::wstring& libraryName) {
  CDriverModelEntry* entry = CDriverModelCollection::GetInstance().Add(typeNumber);
  if (entry != nullptr) entry->SetDllFileName(libraryName);
  return entry;
}

// The comma expression runs the registration and yields true, so initialising a constant at
// namespace scope is what makes the call. Nothing reads the constant, hence maybe_unused.
[[maybe_unused]] const bool kEntryCallSet =
    (zolvan::simdata::SetDriverModelEntryCall(&addEntryForVehicleType), true);

}  // namespace

// ---- CDriverModelInstance

CDriverModelInstance::CDriverModelInstance(const std::filesystem::path& libraryPath, bool withLog,
                                           const std::filesystem::path& logFileName)
    : wrapper_(std::make_unique<CDriverModelWrapper>(libraryPath)) {
  // The wrapper is already built in the initialiser list, so a library that cannot be used throws
  // before a log file is created. If opening the log throws instead, the wrapper member is
  // destroyed and the library goes with it.
  if (withLog) logger_ = std::make_unique<CDriverModelLogger>(logFileName);
}

CDriverModelWrapper* CDriverModelInstance::GetDllInstance() const {
  if (!wrapper_) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  return wrapper_.get();
}

// ---- CDriverModelEntry

CDriverModelInstance* CDriverModelEntry::GetDllInstance() const {
  // Asking an entry without a library is reported as an inconsistency. Code for which that is a
  // normal case must ask HasDllInstance first, as UnloadAll does.
  if (instance_ == nullptr)
    ZUtils::PostAssertWithMessage(L"no driver model library loaded for this vehicle type", kModule, __LINE__,
                                  __PRETTY_FUNCTION__);
  return instance_;
}

// ---- CDriverModelCollection

CDriverModelCollection& CDriverModelCollection::GetInstance() {
  static CDriverModelCollection collection;
  return collection;
}

// At program exit the message bus may already be gone: free silently.
CDriverModelCollection::~CDriverModelCollection() {
  // The entries lose their pointers before the instances are freed, the same order as in UnloadAll
  // but without its log messages.
  for (auto& [number, entry] : entries_) entry->SetDllInstance(nullptr);
  instances_.clear();
  entries_.clear();
}

CDriverModelEntry* CDriverModelCollection::Add(uint32_t number) {
  // Libraries are attached to entries only in LoadAll, so an entry added afterwards would stay
  // without one until the next load.
  if (loaded_) {
    ZUtils::PostAssertWithMessage(L"driver models are loaded", kModule, __LINE__, __PRETTY_FUNCTION__);
    return nullptr;
  }
  // A second Add for the same number deletes the earlier entry, so a pointer returned by the first
  // call must no longer be used.
  auto& slot = entries_[number];
  slot = std::make_unique<CDriverModelEntry>();
  return slot.get();
}

void CDriverModelCollection::Set(uint32_t number, std::unique_ptr<CDriverModelEntry> entry) {
  if (loaded_ || !entry) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  entries_[number] = std::move(entry);
}

void CDriverModelCollection::Remove(uint32_t number) {
  if (loaded_) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  entries_.erase(number);
}

void CDriverModelCollection::Delete(CDriverModelEntry* entry) {
  if (loaded_) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // The search compares addresses, so a pointer that is not stored here, null included, removes
  // nothing.
  std::erase_if(entries_, [entry](const auto& item) { return item.second.get() == entry; });
}

CDriverModelEntry* CDriverModelCollection::Find(uint32_t number) const {
  auto it = entries_.find(number);
  return it == entries_.end() ? nullptr : it->second.get();
}

bool CDriverModelCollection::LoadAll(const std::filesystem::path& networkFolder) {
  // A repeated load starts from nothing: the old libraries are freed and loaded again, even when
  // the file names have not changed.
  if (loaded_) UnloadAll();
  // The switch is read once, so all libraries of one load are either logged or not; changing it
  // later has no effect until the next load.
  const bool withLog = zolvan::kernel::DriverModelCallLog();
  for (auto& [number, entry] : entries_) {
    const std::wstring& fileName = entry->GetDllFileName().empty() ? std::wstring(kDefaultDllFileName)
                                                                   : entry->GetDllFileName();
    // Instances are keyed by the name as written, not by the resolved path. If type 10 names no
    // file and type 20 names DriverModel.so, both look up DriverModel.so and the second reuses the
    // first one's instance, log included. Two spellings of one path make two instances.
    auto known = instances_.find(fileName);
    if (known == instances_.end()) {
      const std::filesystem::path library = zolvan::kernel::ResolveDriverModelPath(fileName, networkFolder);
      if (library.empty()) {
        LogError(L"Driver model library \"%s\" of vehicle type %lu is not a full path and there is no network "
                 L"folder to resolve it against.",
                 fileName, number);
        UnloadAll();
        return false;
      }
      std::filesystem::path log;
      if (!entry->GetLogFileName().empty()) {
        // A log is written, not found: it goes beside the network.
        const std::filesystem::path given = toPath(entry->GetLogFileName());
        // An absolute name is kept; a relative one is joined to the network folder, so ../a.log
        // with the folder /net/run becomes /net/a.log. Without a network folder it is taken from
        // the current working directory.
        log = given.is_absolute() || networkFolder.empty() ? std::filesystem::absolute(given).lexically_normal()
                                                           : (networkFolder / given).lexically_normal();
      }
      LogDebug(L"Trying to load driver model dll \"%S\". Logfile is \"%S\".", toWide(library), toWide(log));
      try {
        auto instance = std::make_unique<CDriverModelInstance>(library, withLog, log);
        // Map iterators stay valid when further elements are inserted, so the new instance can be
        // used below just like one that was found.
        known = instances_.emplace(fileName, std::move(instance)).first;
      } catch (const ZUtils::CZDllException&) {
        LogDebug(L"Error while loading driver model dll.");
        UnloadAll();
        return false;
      } catch (const ZUtils::CZFileNameException&) {
        // Leaving here with some libraries loaded and the flag off would let
        // the next load reuse them unchecked: unload all, as for a library.
        LogError(L"The call log of driver model library \"%s\" could not be opened.", library.string());
        UnloadAll();
        return false;
      }
      LogDebug(L"Driver model dll loaded successfully.");
    }
    // The entry gets a plain pointer. The instance sits behind a unique_ptr, so its address does
    // not change while later libraries are added.
    entry->SetDllInstance(known->second.get());
  }
  // From here on a vehicle may have a driver in a library: its release tells it.
  zolvan::kernel::SetDriverReleaseCall(&zolvan::kernel::KillDriverInDriverModel);
  loaded_ = true;
  return true;
}

void CDriverModelCollection::UnloadAll() {
  for (auto& [number, entry] : entries_) {
    // The full path can be read only while the library is attached. After a load that failed
    // halfway some entries have none yet, and for those the name from the vehicle type is logged.
    const std::wstring name =
        entry->HasDllInstance() ? toWide(entry->GetDllInstance()->GetDllInstance()->GetPath()) : entry->GetDllFileName();
    LogDebug(L"Trying to unload driver model dll \"%s\"", name);
    entry->SetDllInstance(nullptr);
    LogDebug(L"Driver model dll unloaded successfully.");
  }
  // Safe to reach with the loaded flag still off: LoadAll comes here from its failure paths, where
  // part of the entries are already attached.
  instances_.clear();
  loaded_ = false;
}

void CDriverModelCollection::Clear() {
  UnloadAll();
  entries_.clear();
}

void CDriverModelCollection::InitInstances() {
  if (!loaded_) {
    ZUtils::PostAssertWithMessage(L"driver models are not loaded", kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  // The loop runs over instances and not entries, so a library shared by several vehicle types
  // gets the command once.
  for (auto& [fileName, instance] : instances_) {
    LogDebug(L"Trying to initialize driver model dll \"%s\"", toWide(instance->GetDllInstance()->GetPath()));
    zolvan::kernel::DriverModelExecuteCommand(*instance, DRIVER_COMMAND_INIT);
    LogDebug(L"Driver model dll initialized successfully.");
  }
}

bool CDriverModelCollection::CheckStatus(std::wstring& text) {
  text.clear();
  if (!loaded_) return true;
  for (auto& [fileName, instance] : instances_) {
    int32_t status = kStatusFine;
    // A result of 0 means that the library does not answer the status question. That counts as
    // fine, so a library without status support passes.
    if (zolvan::kernel::DriverModelGetValue(*instance, DRIVER_DATA_STATUS, 0, 0, &status, nullptr, nullptr) == 0 ||
        status == kStatusFine)
      continue;
    const char* details = nullptr;
    if (zolvan::kernel::DriverModelGetValue(*instance, DRIVER_DATA_STATUS_DETAILS, 0, 0, nullptr, nullptr,
                                            &details) == 0) {
      text = L"Could not retrieve details of driver model status!";
      return false;
    }
    // A library may report success and still leave the pointer null; the text is then empty. After
    // a warning the text stays filled although the check returns true, so callers must go by the
    // result and not by the text.
    text = ZMessaging::WidenNarrowText(details != nullptr ? details : "");
    // With status 2 the details are written as a warning and the next library is asked; with 4 or
    // -1 the check ends here and the remaining libraries are not asked.
    if (status < kStatusWarningFirst || status > kStatusWarningLast) return false;
    zolvan::kernel::writeRuntimeWarningText(ZUtils::WideToUtf8(text));
  }
  return true;
}

// ---- calls into a library

namespace zolvan::kernel {

int32_t DriverModelSetValue(CDriverModelInstance& instance, int32_t type, int32_t index1, int32_t index2,
                            int32_t longValue, double doubleValue, const char* stringValue) {
  CDriverModelWrapper* library = wrapperOf(instance, __PRETTY_FUNCTION__);
  if (library == nullptr) return 0;
  // The arguments are complete before the call, so they are logged first. DriverModelGetValue has
  // to log afterwards, because its values come from the library.
  if (CDriverModelLogger* log = instance.GetLogger())
    log->LogSetValue(type, index1, index2, longValue, doubleValue, stringValue);
  const ZOs::LibraryCallScope call(library->GetPath().c_str(), "DriverModelSetValue");
  return library->setValue(type, index1, index2, longValue, doubleValue, stringValue);
}

int32_t DriverModelGetValue(CDriverModelInstance& instance, int32_t type, int32_t index1, int32_t index2,
                            int32_t* longValue, double* doubleValue, const char** stringValue) {
  CDriverModelWrapper* library = wrapperOf(instance, __PRETTY_FUNCTION__);
  if (library == nullptr) return 0;
  // The library may write to each slot; the caller asks only for its kind.
  int32_t longSlot = 0;
  // These starting values are what the caller receives for a slot that the library leaves
  // untouched.
  double doubleSlot = 0.0;
  const char* stringSlot = nullptr;
  int32_t result = 0;
  {
    // The inner block ends the call scope as soon as the library returns, so the logging and
    // copying below run outside it.
    const ZOs::LibraryCallScope call(library->GetPath().c_str(), "DriverModelGetValue");
    result = library->getValue(type, index1, index2, &longSlot, &doubleSlot, &stringSlot);
  }
  if (CDriverModelLogger* log = instance.GetLogger())
    log->LogGetValue(type, index1, index2, &longSlot, &doubleSlot, &stringSlot);
  // The slots are copied whatever the result is, so a caller has to check for 0 before it relies
  // on a value.
  if (longValue != nullptr) *longValue = longSlot;
  if (doubleValue != nullptr) *doubleValue = doubleSlot;
  if (stringValue != nullptr) *stringValue = stringSlot;
  return result;
}

int32_t DriverModelExecuteCommand(CDriverModelInstance& instance, int32_t number) {
  CDriverModelWrapper* library = wrapperOf(instance, __PRETTY_FUNCTION__);
  if (library == nullptr) return 0;
  if (CDriverModelLogger* log = instance.GetLogger()) log->LogCommand(number);
  const ZOs::LibraryCallScope call(library->GetPath().c_str(), "DriverModelExecuteCommand");
  return library->executeCommand(number);
}

int32_t DriverModelSetValue(CDriverModelEntry& entry, int32_t type, int32_t index1, int32_t index2,
                            int32_t longValue, double doubleValue, const char* stringValue) {
  // GetDllInstance has already reported a missing library, so the entry overloads only turn the
  // null into 0, which callers treat as a failed call.
  CDriverModelInstance* instance = entry.GetDllInstance();
  return instance != nullptr ? DriverModelSetValue(*instance, type, index1, index2, longValue, doubleValue, stringValue)
                             : 0;
}

int32_t DriverModelGetValue(CDriverModelEntry& entry, int32_t type, int32_t index1, int32_t index2,
                            int32_t* longValue, double* doubleValue, const char** stringValue) {
  CDriverModelInstance* instance = entry.GetDllInstance();
  return instance != nullptr ? DriverModelGetValue(*instance, type, index1, index2, longValue, doubleValue, stringValue)
                             : 0;
}

int32_t DriverModelExecuteCommand(CDriverModelEntry& entry, int32_t number) {
  CDriverModelInstance* instance = entry.GetDllInstance();
  return instance != nullptr ? DriverModelExecuteCommand(*instance, number) : 0;
}

std::filesystem::path ResolveDriverModelPath(const std::wstring& fileName, const std::filesystem::path& networkFolder) {
  return ZOs::FindModuleFile(toPath(fileName), networkFolder);
}

bool DriverModelCallLog() { return GuiSettings::CDiagnostics::IsDiagnosticsMenuActive(); }

}  // namespace zolvan::kernel
