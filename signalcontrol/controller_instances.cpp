/*
 * Runs the external computing part of each signal controller through its life: start, supply
 * files, initial exchange, steps and end. Each stage looks up the controller's simulation record
 * and does nothing without one, then goes either through the entry points of a loaded library or
 * to a separate controller program. StarteInstanzLSA has to come first, since it fills in the path
 * and the entry points that the later stages use. Calls into a library run inside guarded, which
 * turns an exception into a run-stopping message. The errors-reported flags outlive a single run,
 * so that a multi-run can warn once at its end.
 */
#include "signalcontrol/controller_instances.h"

#include "services/runtime_warnings.h"
#include "core/message_log.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/os/library_call.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "services/run_state.h"
#include "signalcontrol/controller_program_channel.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "platform/os/module_search.h"
#include "platform/msgbus/text_encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace zolvan::signalcontrol {
namespace {

constexpr int32_t kStatusErrorsInFile = 2;
constexpr int32_t kStatusEndedWithError = 3;
constexpr std::size_t kMaxFileNameChars = 256;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// By controller number: its library reported an error file in an earlier
// run of the current multi-run.
std::map<uint32_t, bool>& errorsReported() {
  // An entry appears with the first access to a controller's number and starts as false.
  static std::map<uint32_t, bool> flags;
  return flags;
}

std::string lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // the bytes of a UTF-8 umlaut would be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Returns the last four characters in lower case, with ".so" as the one shorter ending: "Ctrl.DLL"
// gives ".dll", "libx.so" gives ".so". A versioned name such as "libx.so.1" gives "so.1" and so
// counts as no library. Names under four characters come back whole.
std::string extensionOf(const std::string& name) {
  constexpr std::size_t kExtensionChars = 4;
  const std::string low = lower(name);
  if (low.size() >= 3 && low.compare(low.size() - 3, 3, ".so") == 0) return ".so";
  return low.size() >= kExtensionChars ? low.substr(low.size() - kExtensionChars) : low;
}

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }

std::wstring quotedOrEmpty(const std::string& name) { return name.empty() ? std::wstring(L"\"\"") : wide(name); }

int32_t scNo(const CSignalController& controller) { return static_cast<int32_t>(controller.GetNo()); }

std::filesystem::path folderOfGlobalNetwork() {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr ? NetworkFolder(*network) : std::filesystem::path();
}

std::string fullSupplyName(const std::string& name) {
  // Falls back to the name as given when it cannot be resolved, so messages and the library still
  // receive what the user entered. An empty name stays empty.
  const std::filesystem::path full = ResolveControllerFile(name, folderOfGlobalNetwork());
  return full.empty() ? name : full.string();
}

const CSimulation* simulation() {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr ? &network->GetSimulation() : nullptr;
}

// A library's exception must not leave through the simulator.
template <class F>
void guarded(const CSignalControllerSimData& record, F&& body) {
  // A crash inside the library is reported with its name.
  const ZOs::LibraryCallScope call(record.programPath.c_str(), "signal controller entry points");
  // The catch ends only the body, and the caller carries on after guarded. Code that has to run
  // even after a library's exception, such as unloading, therefore belongs behind the call and not
  // inside the body.
  try {
    body();
  } catch (...) {
    PostRunStopping(FormatSc(L"ZOLVAN wurde auf Grund einer unerwarteten Situation in der Signalsteuerungs-DLL "
                             L"\"%s\" unterbrochen. Bitte kontaktieren Sie den Hersteller der Signalsteuerungs-DLL "
                             L"für weiteren Support.",
                             wide(record.programPath)));
  }
}

void postRefusedRecord(const CSignalControllerSimData& record, const wchar_t* name) {
  PostRuntimeError(FormatSc(L"Datensatz %s ließ sich nicht an die Signalsteuerungs-DLL %s übertragen.",
                            std::wstring(name), wide(record.programPath)));
}

// A supply file the controller names is there; an empty name is not asked for.
bool SupplyFileIsPresent(const std::string& name) {
  if (name.empty()) return true;
  const std::string full = fullSupplyName(name);
  std::error_code error;
  if (std::filesystem::is_regular_file(full, error)) return true;
  PostRuntimeError(FormatSc(L"Importdatei \"%s\" nicht gefunden", wide(full)));
  return false;
}

// The controller program of `controller`, for its start, its supply files,
// its first exchange or one step; false after the message when the program
// cannot be reached.
bool ControllerProgramExchange(CSignalController& controller, const char* item) {
  const std::string what(item);
  if (what == "start") return StartControllerProgram(controller);
  if (what == "DateiLesen") return PassSupplyFilesToProgram(controller);
  if (what == "Init") return ExchangeInitialDataWithProgram(controller);
  // Reached by "Rechnen" and also by each text not tested above, so a new item needs its own test
  // before this line.
  return ExchangeStepDataWithProgram(controller);
}

// Loads the library, resolves its entry points and then configures it. The pointers are stored
// only when all three have been found, so a library that lacks one leaves no partial set in the
// record.
void startLibrary(CSignalController& controller, CSignalControllerSimData& record) {
  const std::filesystem::path path(record.programPath);
  if (record.programPath.empty() || !record.library.Open(path)) {
    PostRuntimeError(FormatSc(L"Die dynamische Bibliothek %s ließ sich nicht laden.", quotedOrEmpty(record.programPath)));
    // With an empty path no load was attempted, so there is no loader error to add.
    if (!record.programPath.empty())
      LogWithPriority<ZMessaging::MessagePriority::Error>(L"%s", wide(record.library.ErrorText()));
    return;
  }
  // The order fixes the indices used for the casts below: 0 sets, 1 gets, 2 executes.
  const std::array<const char*, 3> names{"ControllerSetValue", "ControllerGetValue", "ControllerExecuteCommand"};
  std::array<void*, 3> entries{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries[i] = record.library.Symbol(names[i]);
    if (entries[i] == nullptr) {
      app::ReportMissingDllFunction(names[i], wide(record.programPath));
      run::SetAbortFlag(run::kAbortRun);
      // The library is unloaded again at once, since it cannot be used without all three
      // functions.
      record.library.Close();
      return;
    }
  }
  record.setValue = reinterpret_cast<ControllerSetValueFn>(entries[0]);
  record.getValue = reinterpret_cast<ControllerGetValueFn>(entries[1]);
  record.executeCommand = reinterpret_cast<ControllerExecuteCommandFn>(entries[2]);
  guarded(record, [&] {
    const CSimulation* sim = simulation();
    const bool multiRun = sim != nullptr && sim->numRuns > 1;
    // Static, so the notes for all controllers and runs go through the same context object.
    static ZMessaging::MessageContext lastingContext;
    auto note = [&](const wchar_t* format) {
      LogWithPriorityInContext<ZMessaging::MessagePriority::System>(lastingContext, CNetObjectKey(), format,
                                                                    wide(record.programPath));
    };
    constexpr const wchar_t* kSeparateFiles =
        L"Die Signalsteuerungs-DLL %s schreibt Fehlermeldungen aus mehreren Simulationsläufen nicht in getrennte "
        L"Dateien. Die Fehlerdatei enthält immer nur die Meldungen des letzten Laufs.";
    // These settings are offers: a return of 0 means the library did not take the value, which is
    // noted but does not stop the start. When a multi-run is also an automation run, the same
    // setting is sent twice and each refusal gets its own note.
    if (multiRun && record.setValue(ZOLVAN_SC_SEPARATE_ERRORS, 0, 0, 0, 1, 0.0, "") == 0) note(kSeparateFiles);
    if (run::AutomationRunFlag() && record.setValue(ZOLVAN_SC_SEPARATE_ERRORS, 0, 0, 0, 1, 0.0, "") == 0)
      note(L"Die Signalsteuerungs-DLL %s gibt eventuell Meldungen in Dialogen aus.");
    if (multiRun && record.setValue(ZOLVAN_SC_RUN_INDEX, 0, 0, 0, run::RunIndex(), 0.0, "") == 0)
      note(kSeparateFiles);
    int32_t checks = 0;
    // A library that does not answer leaves checksEnabled as it was. When it does answer, only the
    // value 1 turns the checks on.
    if (record.getValue(ZOLVAN_SC_CHECKS_ENABLED, 0, 0, 0, &checks, nullptr, nullptr) != 0)
      record.checksEnabled = checks == 1;
    // Comes after the settings above, so that the library already has its run index and error-file
    // mode when it initialises.
    if (record.executeCommand(ZOLVAN_SC_CMD_INIT, scNo(controller)) == 0)
      PostRuntimeError(
          FormatSc(L"Die Signalsteuerungs-DLL %s ließ sich nicht initialisieren.", wide(record.programPath)));
  });
}

}  // namespace

std::filesystem::path NetworkFolder(const CNetwork& network) {
  if (network.GetLastFileName().empty()) return {};
  std::error_code error;
  // The error_code overload reports a failure through `error` instead of throwing; the caller then
  // gets an empty folder, the same as for a network without a file.
  const std::filesystem::path file = std::filesystem::absolute(network.GetLastFileName(), error);
  return error ? std::filesystem::path() : file.parent_path();
}

std::filesystem::path ResolveControllerFile(const std::string& name, const std::filesystem::path& folder) {
  if (name.empty()) return {};
  const std::filesystem::path given(name);
  if (given.is_absolute()) return given.lexically_normal();
  if (folder.empty() || !folder.is_absolute()) return {};
  // Normalising works on the text alone, so the file need not exist: "../sig/a.dat" in "/net/city"
  // becomes "/net/sig/a.dat". A relative folder is refused above because the result would then
  // depend on the working directory.
  return (folder / given).lexically_normal();
}

std::filesystem::path ResolveControllerLibrary(const std::string& name, const std::filesystem::path& folder) {
  return ZOs::FindModuleFile(std::filesystem::path(name), folder);
}

bool IsControllerLibraryFile(const std::string& name) {
  const std::string extension = extensionOf(name);
  return extension == ".so" || extension == ".dll";
}

bool IsControllerProgramExe(const CSignalController& controller) {
  return extensionOf(controller.GetProgramFile()) == ".exe";
}

// Resolves the program file, checks the supply files where the type calls for it, then starts a
// program or a library according to the file's ending. A missing supply file ends the function
// before anything is started.
void StarteInstanzLSA(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  const std::filesystem::path full = ResolveControllerLibrary(controller.GetProgramFile(), folderOfGlobalNetwork());
  // An unresolved name is kept as given, so that the later messages can still name the file.
  record->programPath = full.empty() ? controller.GetProgramFile() : full.string();
  LogWithPriority<ZMessaging::MessagePriority::System>(L"Signal controller %lu: program file \"%s\".",
                                                        controller.GetNo(), wide(record->programPath));
  if (controller.GetType() != SignalControllerTypeExternal) {
    if (!SupplyFileIsPresent(controller.GetSupplyFile1())) return;
    if (!SupplyFileIsPresent(controller.GetSupplyFile2())) return;
  }
  // The kind is taken from the configured name, not from the resolved path, and
  // IsControllerProgramExe uses the same source.
  const std::string extension = extensionOf(controller.GetProgramFile());
  if (extension == ".exe") {
    ControllerProgramExchange(controller, "start");
  } else if (IsControllerLibraryFile(controller.GetProgramFile())) {
    startLibrary(controller, *record);
  } else {
    PostRunStopping(FormatSc(L"Programmdatei \"%s\" von LSA %lu ist nicht ausführbar (weder *.exe noch *.dll)!",
                             wide(record->programPath), controller.GetNo()));
  }
}

void PassSupplyFiles(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  if (!record->IsLibraryController()) {
    ControllerProgramExchange(controller, "DateiLesen");
    return;
  }
  CSignalControllerSimData& r = *record;
  guarded(r, [&] {
    const std::array<std::string, 3> files{fullSupplyName(controller.GetSupplyFile1()),
                                           fullSupplyName(controller.GetSupplyFile2()),
                                           fullSupplyName(controller.GetSupplyFile3())};
    for (int32_t i = 1; i <= 2; ++i) {
      const std::string& file = files[static_cast<std::size_t>(i - 1)];
      // The limit counts bytes, not characters, so umlauts in UTF-8 use two each. A name of 256
      // bytes passes; one of 257 is reported as refused without asking the library.
      if (file.size() > kMaxFileNameChars ||
          r.setValue(ZOLVAN_SC_SUPPLY_FILE, scNo(controller), i, 0, 0, 0.0, file.c_str()) == 0) {
        postRefusedRecord(r, L"SC_DLL_DATA_DATA_FILE");
        return;
      }
    }
    // The result is not looked at, so a library that does not take a third file still goes on to
    // the program number.
    r.setValue(ZOLVAN_SC_SUPPLY_FILE, scNo(controller), 3, 0, 0, 0.0, files[2].c_str());
    // The program number and the file names have to be handed over before the read command below,
    // which passes nothing but the controller's number.
    if (r.setValue(ZOLVAN_SC_PROGRAM_NO, scNo(controller), 0, 0, r.GetProgramNumber(), 0.0, "") == 0) {
      postRefusedRecord(r, L"PROGRAMMNUMMER");
      return;
    }
    if (r.executeCommand(ZOLVAN_SC_CMD_READ_SUPPLY, scNo(controller)) == 0) {
      // The library's own reason (file, line, what is wrong) says more than
      // that it failed; a library that gives none gets the general message.
      std::array<char, ZOLVAN_SC_TEXT_CAPACITY> why{};
      // The last character is set to zero before the text is tested, so a reason that fills the
      // whole buffer is cut and not read beyond its end. The buffer starts out zeroed; a library
      // that claims success but writes nothing therefore leads to the general message.
      if (r.getValue(ZOLVAN_SC_ERROR_TEXT, scNo(controller), 0, 0, nullptr, nullptr, why.data()) != 0 &&
          (why.back() = '\0', why[0] != '\0'))
        PostRuntimeError(FormatSc(L"The signal controller library %s could not read the supply files: %s",
                                  wide(r.programPath), ZMessaging::WidenNarrowText(why.data())));
      else
        PostRuntimeError(FormatSc(L"Die Versorgungsdateien %s und %s ließen sich durch die Signalsteuerungs-DLL %s "
                                  L"nicht einlesen.",
                                  quotedOrEmpty(files[0]), quotedOrEmpty(files[1]), wide(r.programPath)));
    }
  });
}

// Starts the library for this controller, then fetches the switching frequency, the cycle time and
// the values of each signal group. The exchange ends at the first failed start, unusable frequency
// or rejected value; what was stored before that stays in the record.
void ExchangeInitialData(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  if (!record->IsLibraryController()) {
    ControllerProgramExchange(controller, "Init");
    return;
  }
  CSignalControllerSimData& r = *record;
  guarded(r, [&] {
    // Pending: starting a run from a stored simulation state
    if (r.executeCommand(ZOLVAN_SC_CMD_START, scNo(controller)) == 0) {
      PostRuntimeError(FormatSc(L"Die Signalsteuerungs-DLL %s ließ sich nicht initialisieren.", wide(r.programPath)));
      return;
    }
    int32_t frequency = 0;
    // Values below 1 are refused because the frequency becomes a divisor further down and is
    // stored as unsigned.
    if (r.getValue(ZOLVAN_SC_FREQUENCY, scNo(controller), 0, 0, &frequency, nullptr, nullptr) == 0 || frequency < 1) {
      PostRuntimeError(FormatSc(L"Datensatz %s ließ sich nicht von der Signalsteuerungs-DLL %s übertragen.",
                                std::wstring(L"SCHALTFREQUENZ"), wide(r.programPath)));
      return;
    }
    r.switchingFrequency = static_cast<uint32_t>(frequency);
    double cycle = 0.0;
    // The cycle time may be missing: a return of 0 skips it. Only a value that was delivered and
    // then rejected by TakeReportedCycleTime ends the exchange.
    if (r.getValue(ZOLVAN_SC_CYCLE_TIME, scNo(controller), 0, 0, nullptr, &cycle, nullptr) != 0 &&
        !r.TakeReportedCycleTime(cycle))
      return;
    // Position matters here: the answer to entry i is stored in programValues[i], so sorting these
    // numbers would swap the stored values.
    constexpr std::array<int32_t, 4> kValueRecords{208, 207, 210, 209};
    for (SignalGroupControl& g : r.groups) {
      const auto number = static_cast<int32_t>(g.group->GetNo());
      for (std::size_t i = 0; i < kValueRecords.size(); ++i) {
        double value = 0.0;
        if (r.getValue(kValueRecords[i], scNo(controller), number, 0, nullptr, &value, nullptr) != 0 &&
            !r.TakeReportedGroupValue(g.group->GetNo(), kValueRecords[i], value, g.programValues[i]))
          return;
      }
      // A frequency of 10 gives an interval of 0.1; all groups of the controller get the same one.
      g.controllerInterval = 1.0 / static_cast<double>(r.switchingFrequency);
    }
    // Cleared in the first run only, so that an error noted in one run of a multi-run is still
    // known in the last.
    if (run::RunIndex() == 0) errorsReported()[controller.GetNo()] = false;
  });
}

void ExchangeStepData(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  if (!record->IsLibraryController()) {
    ControllerProgramExchange(controller, "Rechnen");
    return;
  }
  guarded(*record, [&] {
    // Unlike a refused supply file, which is posted as a runtime error, a failed step is posted as
    // run-stopping.
    if (record->executeCommand(ZOLVAN_SC_CMD_STEP, scNo(controller)) == 0)
      PostRunStopping(FormatSc(L"Fehler beim Aufruf der Signalsteuerungs-DLL %s für LSA %u.",
                               wide(record->programPath), controller.GetNo()));
  });
}

// Ends the controller programs first, even without a network, and then each controller that has a
// library. Each library is told whether the run ended early, asked for its error status, ended and
// unloaded.
void EndControllerInstances(int32_t conversations) {
  EndControllerPrograms(conversations);
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return;
  const CSimulation& sim = network->GetSimulation();
  // A run of 3600 seconds stopped at 1200 gives 1; one that reached its period gives 0.
  const int32_t premature = run::SimulationSecond() < static_cast<double>(sim.simPeriod) ? 1 : 0;
  const bool multiRun = sim.numRuns > 1;
  // The run index counts from 0, so with three runs index 2 is the last. A single run counts as
  // the last one too.
  const bool lastRun = !multiRun || run::RunIndex() + 1 >= static_cast<int32_t>(sim.numRuns);
  for (CSignalController& controller : network->GetManager<CSignalController>()) {
    CSignalControllerSimData* record = SimDataOf(controller);
    if (record == nullptr || !record->IsLibraryController()) continue;
    CSignalControllerSimData& r = *record;
    guarded(r, [&] {
      r.setValue(ZOLVAN_SC_PREMATURE_END, scNo(controller), 0, 0, premature, 0.0, "");
      int32_t status = 0;
      std::array<char, ZOLVAN_SC_TEXT_CAPACITY> text{};
      if (r.getValue(ZOLVAN_SC_ERROR_STATUS, scNo(controller), 0, 0, &status, nullptr, text.data()) != 0) {
        text.back() = '\0';
        if (status == kStatusErrorsInFile) {
          bool& flag = errorsReported()[controller.GetNo()];
          // A single run warns at once. In a multi-run the earlier runs only set the flag, and the
          // last run warns when its own status reports errors and the flag is already set. With
          // errors in the first and last of three runs, the warning appears once.
          const bool post = !multiRun || (lastRun && flag);
          if (multiRun && !lastRun) flag = true;
          if (post)
            LogWithPriority<ZMessaging::MessagePriority::Warning>(
                L"Die Signalsteuerungs-DLL \"%s\" hat Fehler in die Datei \"%s\" geschrieben.", wide(r.programPath),
                wide(text.data()));
        } else if (status == kStatusEndedWithError) {
          LogWithPriority<ZMessaging::MessagePriority::Error>(
              L"Die Signalsteuerungs-DLL \"%s\" für die LSA %lu hat die Programmausführung aufgrund eines Fehlers "
              L"vorzeitig beendet.",
              wide(r.programPath), controller.GetNo());
        }
      }
      // After an abort a failed end is not reported, since the run is being stopped anyway.
      if (r.executeCommand(ZOLVAN_SC_CMD_END, scNo(controller)) == 0 && !aborted())
        PostRunStopping(FormatSc(L"Die Signalsteuerungs-DLL %s ließ sich für die LSA %u nicht korrekt beenden.",
                                 wide(r.programPath), controller.GetNo()));
    });
    // The pointers lead into the library's code and would dangle once it is unloaded, so they are
    // cleared first. This stands outside guarded and therefore also happens when the library
    // threw.
    r.setValue = nullptr;
    r.getValue = nullptr;
    r.executeCommand = nullptr;
    r.library.Close();
  }
}

// Dropping the entries is enough, because the next access to a controller's number creates it
// again as false.
void ResetControllerErrorFlags() { errorsReported().clear(); }

}  // namespace zolvan::signalcontrol
