#pragma once
// The external driver-model libraries of a run.
//
// A vehicle type can be driven by a driver-model library named in the type:
// a shared object, loaded at run start, that receives the state of each of
// its vehicles value by value and answers with the driver's decisions (the C
// interface is in interfaces/driver_model_interface.h).
//
// CDriverModelCollection (one for the program) keeps one CDriverModelEntry
// per vehicle type that uses a library, and one CDriverModelInstance per
// distinct library file: types naming the same file share one loaded
// library. An instance owns the loaded library (CDriverModelWrapper) and,
// when the diagnostics menu is on, its call log (CDriverModelLogger).
//
// Libraries are loaded by their full path only: a relative name is taken
// relative to the folder of the network file, never searched for on the
// library path, and the resolved path is logged.
//
// The entries and instances change only at run start and at the end of a
// run, on the user-interface thread. During the interaction pass the
// libraries are called from several threads; the call log takes its own
// lock, the library guards its own state.

#include "kernel/drivermodel/driver_model_logger.h"
#include "kernel/drivermodel/driver_model_wrapper.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

class CDriverModelInstance {
 public:
  // Loads the library at `libraryPath` (absolute). With `withLog` the calls
  // are logged to `logFileName`, or to a new temporary file when that is
  // empty. Throws ZUtils::CZDllException when the library cannot be used and
  // ZUtils::CZFileNameException when the log cannot be opened.
  CDriverModelInstance(const std::filesystem::path& libraryPath, bool withLog,
                       const std::filesystem::path& logFileName);
  virtual ~CDriverModelInstance() = default;
  CDriverModelInstance(const CDriverModelInstance&) = delete;
  CDriverModelInstance& operator=(const CDriverModelInstance&) = delete;

  // The loaded library (never null for a constructed instance).
  CDriverModelWrapper* GetDllInstance() const;
  // The call log; null when calls are not logged.
  CDriverModelLogger* GetLogger() const { return logger_.get(); }

 private:
  std::unique_ptr<CDriverModelWrapper> wrapper_;
  std::unique_ptr<CDriverModelLogger> logger_;
};

class CDriverModelEntry {
 public:
  CDriverModelEntry() = default;

  // Set at run start from the library's answers: it wants the built-in
  // logic's suggestion every step; it uses the simple lane change.
  bool WantsSuggestions() const { return wantsSuggestions_; }
  void SetWantsSuggestions(bool wants) { wantsSuggestions_ = wants; }
  bool UsesSimpleLaneChange() const { return usesSimpleLaneChange_; }
  void SetUsesSimpleLaneChange(bool uses) { usesSimpleLaneChange_ = uses; }

  // The library file as the vehicle type names it (empty: the default name).
  const std::wstring& GetDllFileName() const { return dllFileName_; }
  void SetDllFileName(const std::wstring& fileName) { dllFileName_ = fileName; }
  // The call log file; empty: a new temporary file.
  const std::wstring& GetLogFileName() const { return logFileName_; }
  void SetLogFileName(const std::wstring& fileName) { logFileName_ = fileName; }

  // The loaded library this entry uses. Reports an internal inconsistency
  // and returns null when none is loaded.
  CDriverModelInstance* GetDllInstance() const;
  bool HasDllInstance() const { return instance_ != nullptr; }
  void SetDllInstance(CDriverModelInstance* instance) { instance_ = instance; }

 private:
  bool wantsSuggestions_ = false;
  bool usesSimpleLaneChange_ = false;
  std::wstring dllFileName_;
  std::wstring logFileName_;
  CDriverModelInstance* instance_ = nullptr;  // owned by the collection
};

class CDriverModelCollection {
 public:
  // The library file used when a vehicle type names none.
  static constexpr wchar_t kDefaultDllFileName[] = L"DriverModel.so";

  static CDriverModelCollection& GetInstance();

  CDriverModelCollection() = default;
  ~CDriverModelCollection();
  CDriverModelCollection(const CDriverModelCollection&) = delete;
  CDriverModelCollection& operator=(const CDriverModelCollection&) = delete;

  // A new entry (both flags false, both names empty, no library) for the
  // vehicle type `number`, replacing and deleting one stored before. Only
  // while not loaded (else an internal inconsistency is reported and null
  // returned).
  CDriverModelEntry* Add(uint32_t number);
  // Stores `entry` under `number` (null is an internal inconsistency).
  void Set(uint32_t number, std::unique_ptr<CDriverModelEntry> entry);
  // Deletes and forgets the entry of `number`.
  void Remove(uint32_t number);
  // Deletes `entry` wherever it is stored.
  void Delete(CDriverModelEntry* entry);
  // The entry of vehicle type `number`, or null.
  CDriverModelEntry* Find(uint32_t number) const;
  bool IsEmpty() const { return entries_.empty(); }
  bool IsLoaded() const { return loaded_; }

  // Loads the libraries of all entries, in the order of type numbers, one
  // per distinct file name; relative names are resolved against
  // `networkFolder` (empty: refused). Logs every call when the diagnostics
  // menu is on. False, after unloading everything, when a library cannot be
  // used or a call log cannot be opened; the reason is posted as an error.
  bool LoadAll(const std::filesystem::path& networkFolder);
  // Forgets every entry's library, frees every library, closes every log.
  void UnloadAll();
  // UnloadAll, then forgets (deletes) every entry: the end of a run.
  void Clear();
  // Sends DRIVER_COMMAND_INIT to every loaded library (results ignored).
  void InitInstances();
  // Asks every loaded library for its status. 0 passes; 1, 2 or 3 write the
  // library's details as a line to the runtime-warnings file and the check
  // goes on; any other status stops the check with false and the details
  // in `text`. False also when the details cannot be read. True when not
  // loaded.
  bool CheckStatus(std::wstring& text);

  // The instances, by the file name as stored in the entries.
  const std::map<std::wstring, std::unique_ptr<CDriverModelInstance>>& GetInstances() const { return instances_; }

 private:
  std::map<uint32_t, std::unique_ptr<CDriverModelEntry>> entries_;
  std::map<std::wstring, std::unique_ptr<CDriverModelInstance>> instances_;
  bool loaded_ = false;
};

namespace zolvan::kernel {

// Calls into the library of an entry or an instance: log the call when the
// instance has a log, pass it on, and return the library's result (0 means
// failure). Without a loaded library an internal inconsistency is reported
// and 0 returned.
int32_t DriverModelSetValue(CDriverModelEntry& entry, int32_t type, int32_t index1, int32_t index2,
                            int32_t longValue, double doubleValue, const char* stringValue);
int32_t DriverModelSetValue(CDriverModelInstance& instance, int32_t type, int32_t index1, int32_t index2,
                            int32_t longValue, double doubleValue, const char* stringValue);
int32_t DriverModelGetValue(CDriverModelEntry& entry, int32_t type, int32_t index1, int32_t index2,
                            int32_t* longValue, double* doubleValue, const char** stringValue);
int32_t DriverModelGetValue(CDriverModelInstance& instance, int32_t type, int32_t index1, int32_t index2,
                            int32_t* longValue, double* doubleValue, const char** stringValue);
int32_t DriverModelExecuteCommand(CDriverModelEntry& entry, int32_t number);
int32_t DriverModelExecuteCommand(CDriverModelInstance& instance, int32_t number);

// The full path a driver-model file name stands for: an absolute name as it
// is, a relative one under `networkFolder` when it is there, else from the
// program's module folders (platform/os/module_search.h); lexically
// normalised. Empty when the name is relative and neither has it.
std::filesystem::path ResolveDriverModelPath(const std::wstring& fileName, const std::filesystem::path& networkFolder);

// Whether libraries loaded from now on log every call: the diagnostics
// switch of the user interface (services/gui_settings.h; off by default).
bool DriverModelCallLog();

}  // namespace zolvan::kernel
