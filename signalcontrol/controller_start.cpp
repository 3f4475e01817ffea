/*
 * Brings the signal controllers up at a run start and down at its end. StartSignalControllers runs
 * StartSignalControllerPrograms, which for each active controller can read cycle and group times
 * through a dialog library, then starts the controller, sends its first records and passes its
 * supply files. A second pass then initialises the controllers one by one and combines their
 * switching frequencies into a least common multiple, which has to divide the simulation
 * resolution. The common frequency, the instance counter and the single loaded dialog library are
 * state shared by the whole file, so the steps rely on running in this order. Failures post a
 * message and set or rely on the abort flag, which is checked between the steps.
 */
#include "signalcontrol/controller_start.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "core/message_log.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/msgbus/message.h"
#include "platform/netmodel/simulation.h"
#include "platform/os/dynamic_library.h"
#include "platform/zutils/text_conversion.h"
#include "services/run_state.h"
#include "signalcontrol/controller_instances.h"
#include "signalcontrol/controller_program_channel.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "platform/msgbus/text_encoding.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

namespace zolvan::signalcontrol {
namespace {

constexpr uint32_t kMaxCommonFrequency = 10;  // steps per s once a second controller joins
constexpr std::size_t kMaxGuiTextChars = 255;

// Steps per second that fit all controllers. It is 0 just while the initialisation has not yet
// taken a frequency, and is put back to 1 afterwards so that it can serve as a divisor.
uint32_t gCommonFrequency = 1;
// Next free instance number and, once all are started, the number of controller programs to end.
// Libraries do not count.
int32_t gDdeInstanceCounter = 0;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// The start and initialisation of each controller show in the status line's
// third field, so a long start says which controller it waits for.
constexpr int kControllerStatusField = 3;
void showControllerStatus(const std::wstring& text) {
  app::statusln_text(ZMessaging::Message(false, text), 0, kControllerStatusField);
}

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }

// The signal GUI-data library of the controller being started.
struct GuiLibrary {
  // The three entry points below lead into this library and are valid just while it is open.
  ZOs::DynamicLibrary library;
  SignalGUISetValueFn setValue = nullptr;
  SignalGUIGetValueFn getValue = nullptr;
  SignalGUIExecuteCommandFn executeCommand = nullptr;
  std::string path;
};

// There is a single instance, so one dialog library is in use at a time. StartSignalGUIDll,
// ReadSignalGUIData and unloadGui have to run in turn for one controller before the next one
// begins.
GuiLibrary& gui() {
  static GuiLibrary g;
  return g;
}

// The entry points are cleared before the library closes, so none is left pointing into unloaded
// code. The path stays until the next start overwrites it.
void unloadGui() {
  gui().setValue = nullptr;
  gui().getValue = nullptr;
  gui().executeCommand = nullptr;
  gui().library.Close();
}

// Empty when there is no network; library names are then resolved against an empty folder.
std::filesystem::path networkFolder() {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr ? NetworkFolder(*network) : std::filesystem::path();
}

// Passes both the number and the text in one call, and callers leave the one they do not use at 0
// or empty. `name` serves the message alone. An answer of 0 stops the run.
bool guiSet(int32_t scNo, int32_t type, int32_t index1, int32_t longValue, const std::string& text,
            const wchar_t* name) {
  if (gui().setValue(type, scNo, index1, 0, longValue, 0.0, text.c_str()) != 0) return true;
  PostRunStopping(FormatSc(L"Datensatz %s ließ sich nicht an Dialog-DLL %s übertragen.", std::wstring(name),
                           wide(gui().path)));
  return false;
}

// Writes `value` just on success, so a refused record leaves the caller's variable as it was. A
// refusal stops the run.
bool guiGet(int32_t scNo, int32_t type, int32_t index1, double& value, const wchar_t* name) {
  double v = 0.0;
  if (gui().getValue(type, scNo, index1, 0, nullptr, &v, nullptr) != 0) {
    value = v;
    return true;
  }
  PostRunStopping(FormatSc(L"Datensatz %s ließ sich nicht von Dialog-DLL %s übertragen.", std::wstring(name),
                           wide(gui().path)));
  return false;
}

// A time the dialog library reported must be a finite number of seconds up
// to a day; a cycle time must also be above 0. Else the start stops with a
// message that names the value. `group` 0 is the controller's own value.
bool guiTimeInRange(const CSignalController& controller, int32_t group, const wchar_t* what, double seconds) {
  constexpr double kLongestS = 86400.0;
  const bool cycle = group == 0;
  // A group time of 0 passes, a cycle time of 0 does not, and 86400 itself is still allowed.
  // isfinite also rejects NaN.
  if (std::isfinite(seconds) && seconds <= kLongestS && (cycle ? seconds > 0.0 : seconds >= 0.0)) return true;
  wchar_t value[64];
  // %g keeps the text short even for huge values, so 64 characters are ample for a finite number,
  // an infinity or NaN.
  std::swprintf(value, sizeof value / sizeof value[0], L"%g", seconds);
  const std::wstring subject = cycle ? std::wstring(L"signal controller ") + std::to_wstring(controller.GetNo())
                                     : L"signal group " + std::to_wstring(group) + L" of signal controller " +
                                           std::to_wstring(controller.GetNo());
  PostRunStopping(FormatSc(L"The dialog library %s reported the %s %s s for %s: it must be a finite number of "
                           L"seconds up to 86400%s.",
                           wide(gui().path), std::wstring(what), std::wstring(value), subject,
                           std::wstring(cycle ? L", above 0" : L"")));
  return false;
}

// Cuts by bytes of the narrow text: one of 300 bytes keeps its first 255.
std::string clipped(std::string text) {
  if (text.size() > kMaxGuiTextChars) text.resize(kMaxGuiTextChars);
  return text;
}

}  // namespace

uint32_t GetCommonSwitchingFrequency() { return gCommonFrequency; }
void SetCommonSwitchingFrequency(uint32_t frequency) { gCommonFrequency = frequency; }

void StartSignalControllers() {
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return;
  // Looks through all controllers first, because DDE is set up once, before the first program
  // starts. One active controller program is enough to need it.
  bool ddeNeeded = false;
  for (CSignalController& sc : network->GetManager<CSignalController>())
    if (sc.IsActive() && IsControllerProgramExe(sc)) {
      ddeNeeded = true;
      break;
    }
  StartSignalControllerPrograms(true, ddeNeeded);
  if (gCommonFrequency == 0) gCommonFrequency = 1;
  if (aborted()) return;
  // The group records again, now with the controllers' active flags in
  // force; the controller pass starts from the states they show.
  simdata::CreateSignalGroupRecords(*network);
  for (CSignalController& sc : network->GetManager<CSignalController>())
    if (CSignalControllerSimData* record = SimDataOf(sc))
      for (SignalGroupControl& g : record->groups) {
        // Both states start equal, so no group begins the run with a desired state that differs
        // from the one it shows.
        g.actualState = g.desiredState = simdata::GetSignalGroupState(*g.group);
        g.timeInState = 1.0;
      }
  if (CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData()) display->PrepareDisplayForRun();
}

// With `startPrograms` false no dialog library is read and nothing is started: frequency, program
// number and cycle time are reset in each record, and the initialisation pass runs on controllers
// that are already up. The instance counter is then left alone.
void StartSignalControllerPrograms(bool startPrograms, bool ddeNeeded) {
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return;
  if (startPrograms) {
    if (ddeNeeded) InitControllerDDE();
    gDdeInstanceCounter = 0;
    gCommonFrequency = 1;
  }
  for (CSignalController& sc : network->GetManager<CSignalController>()) {
    if (!sc.IsActive()) continue;
    CSignalControllerSimData* record = SimDataOf(sc);
    if (record == nullptr) continue;
    const SignalControllerType type = sc.GetType();
    // Controllers of these four types are started without the dialog library step, so their times
    // stay as the network has them.
    const bool withGui = type != SignalControllerTypeQuill && type != SignalControllerTypeVestra &&
                         type != SignalControllerTypeVSPlus && type != SignalControllerTypeTRENDS;
    if (withGui && startPrograms) {
      if (!StartSignalGUIDll(sc)) {
        unloadGui();
        // Set here for all failures alike, so the start ends even when the failing step has just
        // reported its error.
        run::SetAbortFlag(run::kAbortRun);
        return;
      }
      if (!ReadSignalGUIData(sc)) {
        unloadGui();
        run::SetAbortFlag(run::kAbortRun);
        return;
      }
      // What was read is already stored in the controller and its groups, so the library can go
      // before the next controller loads its own.
      unloadGui();
    }
    // One step per second holds until the controller reports a frequency of its own.
    record->switchingFrequency = 1;
    record->lastSwitchingInstant = 0.0;
    record->SetProgramNumber(sc.progNo);
    // Comes after the dialog step, since ReadSignalGUIData may just have replaced sc.cycleTime.
    record->SetCycleTime(sc.cycleTime);
    if (!startPrograms) continue;
    // Assigned before the start, so the number is in the record while the instance is being
    // started.
    record->ddeInstance = gDdeInstanceCounter++;
    showControllerStatus(FormatSc(L"Starte Steuerungsprogramm, LSA Nr. %lu ...", sc.GetNo()));
    StarteInstanzLSA(sc);
    if (aborted()) return;
    if (record->IsLibraryController()) {
      // A library needs no instance number and gives it back, which keeps the numbers of the
      // programs without gaps. With a library, a program and another library, the program gets 0
      // and the counter ends at 1.
      --gDdeInstanceCounter;
      record->ddeInstance = 0;
    }
    // The first records go out with the group names, before the supply files are passed.
    LSAPufferEinpacken(sc, true);
    if (aborted()) return;
    PassSupplyFiles(sc);
    if (aborted()) return;
    // Reached just when start, first records and supply files all went through without an abort.
    record->started = true;
    app::statusln_clear(kControllerStatusField);
  }
  // A pass of its own, so that every controller has been started before the first one is
  // initialised. The flag lets the first controller reset the common frequency.
  bool frequencySeen = false;
  for (CSignalController& sc : network->GetManager<CSignalController>())
    if (sc.IsActive() && SimDataOf(sc) != nullptr) InitSignalControllerProgram(sc, frequencySeen);
  // An initialisation that was aborted early can leave the 0 behind, which would break later
  // divisions by the common frequency.
  if (gCommonFrequency == 0) gCommonFrequency = 1;
}

void InitSignalControllerProgram(CSignalController& controller, bool& frequencySeen) {
  CNetwork* network = GetGlobalNetwork();
  CSignalControllerSimData* record = SimDataOf(controller);
  if (network == nullptr || record == nullptr) return;
  showControllerStatus(FormatSc(L"Initialisiere Steuerungsprogramm, LSA Nr. %lu ...", controller.GetNo()));
  if (!frequencySeen) {
    // 0 tells the code below to adopt the first controller's frequency as it is. The limit of 10
    // applies from the second one on.
    gCommonFrequency = 0;
    frequencySeen = true;
  }
  // Sent anew with the names, so the initial exchange works on current values.
  LSAPufferEinpacken(controller, true);
  if (aborted()) return;
  ExchangeInitialData(controller);
  if (aborted()) return;
  // Here just controller programs, apart from this one type, have an answer to unpack from their
  // buffer.
  if (!record->IsLibraryController() && controller.GetType() != SignalControllerTypeQuill) {
    LSAPufferAuspacken(controller);
    if (aborted()) return;
  }
  record->lastSwitchingInstant = 0.0;
  const uint32_t f = controller.switchingFrequency;
  if (gCommonFrequency != 0) {
    // Kept for the message below, because the next line overwrites the common value.
    const uint32_t before = gCommonFrequency;
    // The least common multiple is the lowest rate at which each controller's steps fall on a
    // common step: 2 and 5 give 10, which still passes, while 4 and 10 give 20 and stop the run.
    gCommonFrequency = std::lcm(f, gCommonFrequency);
    if (gCommonFrequency > kMaxCommonFrequency) {
      // Looks for a single controller that conflicts with this one, so the message can name both.
      // If there is none, it gives the common frequency reached before.
      const CSignalController* other = nullptr;
      for (CSignalController& sc : network->GetManager<CSignalController>())
        if (sc.switchingFrequency != 0 && std::lcm(f, sc.switchingFrequency) > kMaxCommonFrequency) {
          other = &sc;
          break;
        }
      if (other != nullptr)
        PostRunStopping(FormatSc(L"Schaltfrequenz von LSA %lu (%u/s) unterscheidet sich von der der LSA %lu (%u/s) "
                                 L"und das kleinste gemeinsame Vielfache beider ist größer 10.",
                                 controller.GetNo(), f, other->GetNo(), other->switchingFrequency));
      else
        PostRunStopping(FormatSc(L"Schaltfrequenz von LSA %lu (%u/s) unterscheidet sich von der einer anderen LSA "
                                 L"(%u/s) und das kleinste gemeinsame Vielfache beider ist größer 10.",
                                 controller.GetNo(), f, before));
      // Leaves a value that can be divided by, although the run is being stopped.
      gCommonFrequency = 1;
      return;
    }
  } else {
    gCommonFrequency = f;
  }
  // The remainder below would divide by zero, so there is nothing to check in this case.
  if (gCommonFrequency == 0) {
    app::statusln_clear(kControllerStatusField);
    return;
  }
  const uint32_t resolution = network->GetSimulation().simRes;
  // Each controller step has to fall on a simulation step. With a resolution of 10, a common
  // frequency of 5 passes, while 4 leaves a remainder of 2 and stops the run.
  if (resolution % gCommonFrequency != 0) {
    PostRunStopping(FormatSc(L"Das kleinste gemeinsame Vielfache der Schaltfrequenzen aller LSA (%u/s) ist kein "
                             L"Teiler der Simulationsberechnungsfrequenz (%u/s)!",
                             gCommonFrequency, resolution));
    gCommonFrequency = 1;
    return;
  }
  app::statusln_clear(kControllerStatusField);
}

// Loads the library and walks it through a fixed order: initialise, name the files, read the
// supply, pass the groups. On false the library may still be open, and the caller unloads it.
bool StartSignalGUIDll(CSignalController& controller) {
  GuiLibrary& g = gui();
  const std::filesystem::path folder = networkFolder();
  const std::filesystem::path full = ResolveControllerLibrary(controller.GetDialogDllFile(), folder);
  // When the name cannot be resolved, the configured name is kept so that the messages can still
  // show it.
  g.path = full.empty() ? controller.GetDialogDllFile() : full.string();
  LogWithPriority<ZMessaging::MessagePriority::System>(L"Signal controller %lu: dialog library \"%s\".",
                                                        controller.GetNo(), wide(g.path));
  if (full.empty() || !g.library.Open(full)) {
    PostRunStopping(FormatSc(L"Die dynamische Bibliothek %s ließ sich nicht laden.",
                             g.path.empty() ? std::wstring(L"\"\"") : wide(g.path)));
    return false;
  }
  // The order matters: the entries are assigned by index to setValue, getValue and executeCommand
  // below.
  const std::array<const char*, 3> names{"SignalGUISetValue", "SignalGUIGetValue", "SignalGUIExecuteCommand"};
  std::array<void*, 3> entries{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries[i] = g.library.Symbol(names[i]);
    if (entries[i] == nullptr) {
      app::ReportMissingDllFunction(names[i], wide(g.path));
      run::SetAbortFlag(run::kAbortRun);
      return false;
    }
  }
  // Assigned just after all three symbols were found. The casts take the signatures on faith, as a
  // symbol lookup says nothing about a function's parameters.
  g.setValue = reinterpret_cast<SignalGUISetValueFn>(entries[0]);
  g.getValue = reinterpret_cast<SignalGUIGetValueFn>(entries[1]);
  g.executeCommand = reinterpret_cast<SignalGUIExecuteCommandFn>(entries[2]);
  const auto no = static_cast<int32_t>(controller.GetNo());
  if (g.executeCommand(ZOLVAN_SG_CMD_INIT, no) == 0) {
    PostRunStopping(FormatSc(L"Dialog-DLL %s ließ sich nicht initialisieren.", wide(g.path)));
    return false;
  }
  const CNetwork* network = GetGlobalNetwork();
  // The network file's path without its extension: "nets/a.inpx" gives "nets/a". A network that
  // has no file name yet gives an empty text.
  const std::string prefix =
      network != nullptr && !network->GetLastFileName().empty()
          ? std::filesystem::path(network->GetLastFileName()).replace_extension().string()
          : std::string();
  if (!guiSet(no, ZOLVAN_SG_INP_FILE, 0, 0, clipped(prefix), L"SIGNALGUI_DATA_INP_FILE")) return false;
  if (!guiSet(no, ZOLVAN_SG_INP_PATH, 0, 0, clipped(folder.string()), L"SIGNALGUI_DATA_INP_PATH")) return false;
  // The index tells the two supply files apart. Both names have to be set before the read command
  // below uses them.
  if (!guiSet(no, ZOLVAN_SG_DATA_FILE, 1, 0, controller.GetSupplyFile1(), L"SIGNALGUI_DATA_DATA_FILE")) return false;
  if (!guiSet(no, ZOLVAN_SG_DATA_FILE, 2, 0, controller.GetSupplyFile2(), L"SIGNALGUI_DATA_DATA_FILE")) return false;
  if (g.executeCommand(ZOLVAN_SG_CMD_READ_SUPPLY, no) == 0) {
    // The library's own reason (file, line, what is wrong) says more than
    // that it failed; a library that gives none gets the general message.
    std::array<char, ZOLVAN_SC_TEXT_CAPACITY> why{};
    // The last byte is overwritten with a terminator before the text is read, so an answer that
    // fills the whole array still ends inside it.
    if (g.getValue(ZOLVAN_SG_ERROR_TEXT, no, 0, 0, nullptr, nullptr, why.data()) != 0 &&
        (why.back() = '\0', why[0] != '\0')) {
      PostRunStopping(FormatSc(L"The dialog library %s could not read the supply files: %s", wide(g.path),
                               ZMessaging::WidenNarrowText(why.data())));
      return false;
    }
    // An empty file name appears in the message as a pair of quotes, so the reader can see that
    // none is set.
    auto shown = [](const std::string& name) { return name.empty() ? std::wstring(L"\"\"") : wide(name); };
    PostRunStopping(FormatSc(L"Die Versorgungsdateien %s und %s ließen sich durch die Dialog-DLL %s nicht einlesen.",
                             shown(controller.GetSupplyFile1()), shown(controller.GetSupplyFile2()), wide(g.path)));
    return false;
  }
  // Gives the library the network's groups, which ReadSignalGUIData then has it compare with the
  // supply.
  for (const auto& group : controller.GetSignalGroups()) {
    const auto number = static_cast<int32_t>(group->GetNo());
    if (!guiSet(no, ZOLVAN_SG_SG_NUMBER, number, number, "", L"SIGNALGUI_DATA_SG_NUMBER")) return false;
    if (!guiSet(no, ZOLVAN_SG_SG_NAME, number, 0, group->name, L"SIGNALGUI_DATA_SG_NAME")) return false;
  }
  // The answer is ignored, so a library that does not know this record still starts.
  g.setValue(ZOLVAN_SG_SIM_RUNNING, no, 0, 0, run::IsSimulationRunning() ? 1 : 0, 0.0, "");
  return true;
}

// Needs the entry points that StartSignalGUIDll has set. It overwrites the cycle time and the
// group times in the network itself, not just in the run's record.
bool ReadSignalGUIData(CSignalController& controller) {
  GuiLibrary& g = gui();
  const auto no = static_cast<int32_t>(controller.GetNo());
  // Comes before any value is read, because the times are asked for by group number and make sense
  // just when both sides have the same groups.
  if (g.executeCommand(ZOLVAN_SG_CMD_CHECK_GROUPS, no) == 0) {
    PostRuntimeError(FormatSc(L"Die in ZOLVAN definierten Signalgruppen stimmen nicht mit denjenigen in der "
                              L"externen Versorgung überein."));
    return false;
  }
  double cycle = 0.0;
  if (!guiGet(no, ZOLVAN_SG_CYCLE_TIME, 0, cycle, L"SIGNALGUI_DATA_CYCLE_TIME")) return false;
  if (!guiTimeInRange(controller, 0, L"cycle time", cycle)) return false;
  controller.cycleTime = cycle;
  // The run's record is updated along with the controller, so the two do not differ from here on.
  if (CSignalControllerSimData* record = SimDataOf(controller)) record->SetCycleTime(cycle);
  for (const auto& group : controller.GetSignalGroups()) {
    const auto number = static_cast<int32_t>(group->GetNo());
    double amber = 0.0, redAmber = 0.0, minGreen = 0.0, minRed = 0.0;
    if (!guiGet(no, ZOLVAN_SG_SG_AMBER, number, amber, L"SIGNALGUI_DATA_SG_T_AMBER")) return false;
    if (!guiGet(no, ZOLVAN_SG_SG_RED_AMBER, number, redAmber, L"SIGNALGUI_DATA_SG_T_RED_AMBER")) return false;
    if (!guiGet(no, ZOLVAN_SG_SG_MIN_GREEN, number, minGreen, L"SIGNALGUI_DATA_SG_T_MIN_GREEN")) return false;
    if (!guiGet(no, ZOLVAN_SG_SG_MIN_RED, number, minRed, L"SIGNALGUI_DATA_SG_T_MIN_RED")) return false;
    // All four times are read and checked before the first is stored, so a group is never left
    // half updated. Groups handled earlier keep their new times if a later one fails.
    if (!guiTimeInRange(controller, number, L"amber time", amber) ||
        !guiTimeInRange(controller, number, L"red-amber time", redAmber) ||
        !guiTimeInRange(controller, number, L"minimum green time", minGreen) ||
        !guiTimeInRange(controller, number, L"minimum red time", minRed))
      return false;
    group->amber = amber;
    group->redAmber = redAmber;
    group->minGreen = minGreen;
    group->minRed = minRed;
  }
  return true;
}

// Empties the further records of each controller and ends as many instances as the counter holds.
// Resetting the counter means that a second call has no instance left to end.
void StopSignalControllers() {
  CNetwork* network = GetGlobalNetwork();
  if (network != nullptr)
    for (CSignalController& sc : network->GetManager<CSignalController>())
      if (CSignalControllerSimData* record = SimDataOf(sc)) record->records.clear();
  EndControllerInstances(gDdeInstanceCounter);
  gDdeInstanceCounter = 0;
}

}  // namespace zolvan::signalcontrol
