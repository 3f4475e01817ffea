/*
 * Runs the two modal emission dialogs and carries what the user enters into the layer table, the
 * run's settings and the network. Toolkit events arrive at the two handlers, which pass them on to
 * a created and a control function inside a common exception guard. The dialogs share one state
 * object: the emission dialog leaves the layer and slot to edit there, and the engine-map dialog
 * leaves its answer there for the caller to store. Choosing a layer file reloads the table at
 * once, while air density, temperature and file name are taken only when the dialog is accepted.
 */
#include "emission/emission_dialogs.h"

#include "services/status_text.h"
#include "core/change_attr_cmd.h"
#include "emission/emission.h"
#include "emission/emission_directory.h"
#include "emission/gearing.h"
#include "emission/pollutants.h"
#include "emission/emission_layers.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/ui/graveyard.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

namespace zolvan::emission {
namespace {

using Ui = LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;
using LEGACYUIBRIDGE::s_event;
using LEGACYUIBRIDGE::s_vobj;

constexpr const char* kModule = "emidlg";
constexpr int kStatusField = 3;
constexpr int kAirDensityDecimals = 3;
constexpr int kTemperatureDecimals = 1;
constexpr std::size_t kLayerColumnWidth = 25;
constexpr std::size_t kPollutantColumnWidth = 38;
constexpr int kFileDialogMustExist = 12;
constexpr int kFileDialogOpen = 4;

constexpr wchar_t kChooseLayerFile[] = L"Bitte Schichtendatei angeben!";
constexpr wchar_t kLayerFileFilter[] = L"Schichtendatei (*.sch)|*.sch";
constexpr wchar_t kChooseMapFile[] = L"Bitte Kennfelderdatei angeben!";
constexpr wchar_t kReading[] = L"Die Schichten werden gelesen.";
constexpr wchar_t kWriting[] = L"Die Schichten werden geschrieben.";
constexpr wchar_t kNoLayerFile[] = L"Die Schichtendatei existiert nicht.";
constexpr wchar_t kNoMapFile[] = L"Die Kennfelderdatei existiert nicht.";
// Stands for an empty map name on screen only; mapDialogControl turns it back into an empty name
// before storing it.
constexpr char kNoMapFileShown[] = "?";
constexpr char kResetUndoText[] = "Change emission layer of vehicle type(s).";
constexpr char kLayerFileUndoText[] = "Change emission layer file.";

// Atomic so that a read during a store on another thread gives the old or the new value, never a
// mixture. The relaxed accesses order nothing else, so no other data may rely on them.
std::atomic<double> gAmbientTemperature{kDefaultAmbientTemperature};

// The dialogs' state while they are open.
struct DialogState {
  int32_t currentLayer = 0;  // 1-based, 0 none
  int32_t currentSlot = 0;   // 1 to 24, 0 none
  std::string chosenFile;    // of the engine-map dialog
  int32_t chosenLayer = 0;
  int32_t chosenSlot = 0;
  // Set only by an OK whose file check passed; kennfeld_dlg clears it before each opening.
  bool mapDialogAccepted = false;
  bool changed = false;      // a map name was changed
  // Holds the placeholder "?.sch" instead of an empty name when the dialog opens without a layer
  // file, so test it with namesNoLayerFile and not with empty() alone.
  std::string workingCopy;   // of the layer-file name
};

// One instance serves both dialogs and outlives them, so values of an earlier opening are still
// there until the created handler or kennfeld_dlg resets them.
DialogState& state() {
  static DialogState s;
  return s;
}

// Runs before every opening of either dialog, so the same two resource numbers are registered
// repeatedly. A control the handlers look up by its number has to be listed here under the dialog
// that uses it.
void registerResources() {
  using T = LEGACYUIBRIDGE::ControlTemplate;
  LEGACYUIBRIDGE::RegisterDialogResource(
      kEmissionDialogResource,
      {T{kControlOk, ControlKind::Button}, T{kControlCancel, ControlKind::Button},
       T{kControlAirDensity, ControlKind::Text}, T{kControlTemperatureLabel, ControlKind::Label},
       T{kControlTemperature, ControlKind::Text}, T{kControlTemperatureUnit, ControlKind::Label},
       T{kControlChooseLayerFile, ControlKind::Button}, T{kControlMapListLabel, ControlKind::Label},
       T{kControlMapList, ControlKind::List}, T{kControlEditMap, ControlKind::Button},
       T{kControlLayerFile, ControlKind::Text}});
  LEGACYUIBRIDGE::RegisterDialogResource(
      kEngineMapDialogResource,
      {T{kControlOk, ControlKind::Button}, T{kControlCancel, ControlKind::Button},
       T{kControlLayerList, ControlKind::List}, T{kControlSlotList, ControlKind::List},
       T{kControlChooseMapFile, ControlKind::Button}, T{kControlMapFile, ControlKind::Text}});
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The size comparison must come first, because std::equal reads as many characters from b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold for
           // non-ASCII bytes; hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool namesNoLayerFile(const std::string& name) { return name.empty() || equalsIgnoringCase(name, kNoLayerFileShown); }

// Drops the folder the user picked from, so "maps/a.sch" is kept as "a.sch". A bare map name is
// then looked for in the emission folder by mapDialogControl.
std::string withoutFolder(const std::wstring& fileName) {
  return std::filesystem::path(ZUtils::WideToFileName(fileName)).filename().string();
}

void setText(s_vobj* window, int32_t control, const std::string& text) {
  Ui::vobj_set_title(Ui::win_get_ctl(window, control), text.c_str());
}

// The map list: 24 entries per layer, layer by layer; `selected` is chosen.
void fuelle_kennfelder(s_vobj* window, int32_t selected) {
  s_vobj* list = Ui::win_get_ctl(window, kControlMapList);
  Ui::list_suspend(list);
  Ui::list_clear(list);
  // The order of the two loops fixes the list index: layer 2, slot 3 stands at (2 - 1) * 24 + (3 -
  // 1) = 26. setze_akt_schicht reverses this, so both must change together.
  for (int32_t layer = 1; layer <= EmissionLayerCount(); ++layer)
    for (int32_t slot = 1; slot <= kMapSlots; ++slot) Ui::list_add(list, -1, MapListEntry(layer, slot).c_str());
  Ui::list_set_sel(list, selected, true);
  Ui::list_resume(list);
}

void kennfeld_fuelle_schicht(s_vobj* list, int32_t selected) {
  Ui::list_suspend(list);
  Ui::list_clear(list);
  for (int32_t layer = 1; layer <= EmissionLayerCount(); ++layer) Ui::list_add(list, -1, LayerListEntry(layer).c_str());
  Ui::list_set_sel(list, selected, true);
  Ui::list_resume(list);
}

void updateControls(s_vobj* window) {
  // Without a named layer file there are no maps to edit, so the list, its label and the edit
  // button are disabled. Call this again whenever the working copy changes.
  const bool named = !namesNoLayerFile(state().workingCopy);
  for (int32_t control : {kControlMapListLabel, kControlMapList, kControlEditMap})
    Ui::vobj_set_enabled(Ui::win_get_ctl(window, control), named);
  for (int32_t control : {kControlTemperatureLabel, kControlTemperature, kControlTemperatureUnit})
    Ui::vobj_set_enabled(Ui::win_get_ctl(window, control), true);
}

// Takes the current layer and slot from the map list's selection.
bool setze_akt_schicht(s_vobj* window) {
  const int32_t selection = Ui::list_get_sel_index(Ui::win_get_ctl(window, kControlMapList));
  // A negative index means that no entry is selected. It is reported, and the false result stops
  // editMap before the engine-map dialog opens.
  if (selection < 0) {
    ZUtils::PostAssert(kModule, __LINE__, "void setze_akt_schicht(void*)");
    return false;
  }
  // Turns the zero-based list index into 1-based numbers: index 26 gives layer 26 / 24 + 1 = 2 and
  // slot 26 % 24 + 1 = 3.
  state().currentLayer = selection / kMapSlots + 1;
  state().currentSlot = selection % kMapSlots + 1;
  return true;
}

// The chosen layer file into the dialog's working copy and the table.
void chooseLayerFile(s_vobj* window) {
  std::wstring chosen;
  // Leaving the file dialog without a choice ends here, before the working copy or the table is
  // touched.
  if (!Graveyard::FilenameDlg(kChooseLayerFile, kLayerFileFilter, kFileDialogMustExist, chosen)) return;
  state().workingCopy = withoutFolder(chosen);
  app::statusln_show_message(kReading, kStatusField);
  set_busy_cursor();
  setText(window, kControlLayerFile, state().workingCopy);
  // The table is replaced now and not at OK, since the map list and the engine-map dialog both
  // show the loaded layers.
  LeseFzSchichten(ZUtils::Utf8ToWide(state().workingCopy));
  // Has to follow the reading, as vehicle types are checked against the new number of layers.
  ResetInvalidEmissionLayers();
  fuelle_kennfelder(window, 0);
  updateControls(window);
  app::statusln_clear(kStatusField);
}

void editMap(s_vobj* window) {
  if (!setze_akt_schicht(window)) return;
  if (!kennfeld_dlg()) return;
  const DialogState& s = state();
  // Uses the layer and slot chosen in the engine-map dialog, which may differ from the entry it
  // was opened for.
  SetzeKennfelddateiname(s.chosenLayer, s.chosenSlot, s.chosenFile);
  fuelle_kennfelder(window, (s.chosenLayer - 1) * kMapSlots + s.chosenSlot);
  // Set after every accepted map dialog, even if the name is the same as before. From then on
  // Cancel behaves like OK and the layer file is written.
  state().changed = true;
}

// The network keeps the layer file, so that its next runs read the same one.
void keepInNetwork(const std::wstring& name) {
  CNetwork* network = GetGlobalNetwork();
  const std::string narrow = ZUtils::WideToUtf8(name);
  // An unchanged name runs no command, so closing the dialog with OK alone adds no undo step.
  if (!network || network->GetSimulation().emissionLayerFile == narrow) return;
  auto* command = new CChangeAttrCmd<CSimulation>(*network, CSimulation::GetAttrIF().Bind("emissionLayerFile"), true,
                                                  0, CStringFormat());
  // The command carries the UTF-8 form of the name, the same form the comparison above uses.
  command->AddObject(&network->GetSimulation(), narrow);
  network->GetCommandProcessor().DoCommand(command, kLayerFileUndoText);
}

bool accept(s_vobj* window) {
  // Every field is checked before any is taken: a dialog that stays open
  // with an error has changed nothing the next run computes with.
  double density = AirDensity();
  if (!Graveyard::REAL_okay(Ui::win_get_ctl(window, kControlAirDensity), kMinAirDensity, kMaxAirDensity, density))
    return false;
  double temperature = AmbientTemperature();
  if (!Graveyard::REAL_okay(Ui::win_get_ctl(window, kControlTemperature), kLowestAmbientTemperature,
                            kHighestAmbientTemperature, temperature))
    return false;
  std::string name = Ui::vobj_get_title(Ui::win_get_ctl(window, kControlLayerFile));
  // The placeholder counts as no name, so OK is refused below until a layer file is chosen.
  if (equalsIgnoringCase(name, kNoLayerFileShown)) name.clear();
  state().workingCopy = name;
  if (name.empty()) {
    Graveyard::zeigeFehler(window, kNoLayerFile, kControlChooseLayerFile);
    return false;
  }
  SetAirDensity(density);
  SetAmbientTemperature(temperature);
  // Must come before the next steps: both the network's copy and the file written below take their
  // name from CurrentLayerFileName().
  SetCurrentLayerFileName(ZUtils::Utf8ToWide(name));
  keepInNetwork(CurrentLayerFileName());
  state().workingCopy.clear();
  // Choosing another layer file does not set this flag, so the file is rewritten only after a map
  // edit.
  if (state().changed) {
    app::statusln_show_message(kWriting, kStatusField);
    set_busy_cursor();
    SchreibeFzSchichten(CurrentLayerFileName());
    app::statusln_clear(kStatusField);
  }
  return true;
}

void emissionDialogCreated(s_vobj* window) {
  // The dialog shows the layers the next run computes with: those of the
  // file the network names, read now unless they are loaded.
  if (const CNetwork* network = GetGlobalNetwork()) ReadNetworkLayerFile(*network);
  DialogState& s = state();
  // The state still holds the values of the previous opening. A leftover changed flag would make
  // Cancel write the layer file.
  s.currentLayer = 0;
  s.currentSlot = 0;
  s.changed = false;
  setText(window, kControlAirDensity, Graveyard::dtoa(AirDensity(), kAirDensityDecimals));
  setText(window, kControlTemperature, Graveyard::dtoa(AmbientTemperature(), kTemperatureDecimals));
  s.workingCopy = ZUtils::WideToUtf8(CurrentLayerFileName());
  if (s.workingCopy.empty()) s.workingCopy = kNoLayerFileShown;
  setText(window, kControlLayerFile, s.workingCopy);
  fuelle_kennfelder(window, 0);
  updateControls(window);
}

void emissionDialogControl(s_vobj* window, const LEGACYUIBRIDGE::s_ctlinfo& control) {
  switch (control.id) {
    case kControlCancel:
      // With an edited map name Cancel goes through accept as well, so an air density or
      // temperature out of range keeps the dialog open even then.
      if (!state().changed) {
        Ui::vobj_destroy(window);
        break;
      }
      [[fallthrough]];
    case kControlOk:
      if (accept(window)) Ui::vobj_destroy(window);
      break;
    case kControlChooseLayerFile:
      chooseLayerFile(window);
      break;
    case kControlMapList:
      // Merely selecting an entry does nothing; the list opens the engine-map dialog only for an
      // event marked as activated.
      if (control.activated) editMap(window);
      break;
    case kControlEditMap:
      editMap(window);
      break;
    default:
      break;
  }
}

void mapDialogCreated(s_vobj* window) {
  const DialogState& s = state();
  // Opens on the layer that setze_akt_schicht stored, converted from 1-based to the list's
  // zero-based index; 0, for none, falls back to the first entry.
  kennfeld_fuelle_schicht(Ui::win_get_ctl(window, kControlLayerList), s.currentLayer > 0 ? s.currentLayer - 1 : 0);
  s_vobj* slots = Ui::win_get_ctl(window, kControlSlotList);
  Ui::list_suspend(slots);
  Ui::list_clear(slots);
  // Slots beyond the number of pollutants start again at the first one, so slot kSchadstoffCount +
  // 1 shows the same name as slot 1.
  for (int32_t slot = 1; slot <= kMapSlots; ++slot)
    Ui::list_add(slots, -1, GetPollutantName((slot - 1) % kSchadstoffCount + 1, 0).c_str());
  Ui::list_set_sel(slots, s.currentSlot > 0 ? s.currentSlot - 1 : 0, true);
  Ui::list_resume(slots);
  // The file field is filled only for an existing layer and a real slot; an empty slot shows "?".
  if (GetEmissionLayer(s.currentLayer) && s.currentSlot >= 1) {
    const std::string name = GebeKennfelddateiname(s.currentLayer, s.currentSlot);
    setText(window, kControlMapFile, name.empty() ? kNoMapFileShown : name);
  }
}

void mapDialogControl(s_vobj* window, const LEGACYUIBRIDGE::s_ctlinfo& control) {
  DialogState& s = state();
  switch (control.id) {
    case kControlOk: {
      std::string name = Ui::vobj_get_title(Ui::win_get_ctl(window, kControlMapFile));
      // An empty name skips the file check below, so accepting "?" stores an empty name for the
      // slot.
      if (name == kNoMapFileShown) name.clear();
      std::error_code error;
      // A relative name is looked for below the emission folder, an absolute one as it stands. The
      // error_code overload returns false on a file system error instead of throwing, so the user
      // gets the message and the dialog stays open.
      if (!name.empty() && !std::filesystem::is_regular_file(InEmissionDirectory(std::filesystem::path(name)), error)) {
        Graveyard::zeigeFehler(window, kNoMapFile, kControlChooseMapFile);
        s.mapDialogAccepted = false;
        break;
      }
      s.chosenFile = name;
      // The lists count from zero, the layer table from 1. The selections are read before the
      // window that owns the controls is destroyed.
      s.chosenSlot = Ui::list_get_sel_index(Ui::win_get_ctl(window, kControlSlotList)) + 1;
      s.chosenLayer = Ui::list_get_sel_index(Ui::win_get_ctl(window, kControlLayerList)) + 1;
      s.mapDialogAccepted = true;
      Ui::vobj_destroy(window);
      break;
    }
    case kControlCancel:
      // Stores nothing; the accepted flag is still false from kennfeld_dlg, so editMap leaves the
      // slot alone.
      Ui::vobj_destroy(window);
      break;
    case kControlChooseMapFile: {
      std::wstring chosen;
      if (Graveyard::FilenameDlg(kChooseMapFile, L"", kFileDialogOpen, chosen))
        setText(window, kControlMapFile, withoutFolder(chosen));
      break;
    }
    default:
      break;
  }
}

// Every handler body in one guard: what escapes becomes an assertion report
// and the dialog stays.
template <class Body>
long guarded(const char* signature, Body body) {
  try {
    body();
  } catch (const std::exception& exception) {
    // The line number is this helper's for both dialogs, so the signature is what tells which
    // handler failed.
    ZUtils::PostAssertWithMessage(std::string(exception.what()), kModule, __LINE__, signature);
  } catch (...) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
  }
  // The result is 0 whether or not the body threw, so the toolkit cannot tell a failed event from
  // a handled one.
  return 0;
}

}  // namespace

double AmbientTemperature() { return gAmbientTemperature.load(std::memory_order_relaxed); }
void SetAmbientTemperature(double celsius) { gAmbientTemperature.store(celsius, std::memory_order_relaxed); }

std::string LayerListEntry(int32_t layer) {
  const TFzSchicht* found = GetEmissionLayer(layer);
  // A number without a loaded layer still gives an entry, with nothing after the comma: "7, ".
  return std::to_string(layer) + ", " + (found ? found->name() : std::string());
}

std::string MapListEntry(int32_t layer, int32_t slot) {
  const std::string pollutant = GetPollutantName((slot - 1) % kSchadstoffCount + 1, 0);
  // The outer width covers the layer text and the pollutant together: with the layer text at 25
  // characters, 38 - 25 = 13 remain for the pollutant before the file name starts.
  return Graveyard::Auffuellen(Graveyard::Auffuellen(LayerListEntry(layer), kLayerColumnWidth) + pollutant,
                               kPollutantColumnWidth) +
         GebeKennfelddateiname(layer, slot);
}

bool ResetInvalidEmissionLayers() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return false;
  auto* command = new CChangeAttrCmd<CVehicleType>(*network, CVehicleType::GetAttrIF().Bind(kVehicleTypeEmissionLayerAttr),
                                                   true, 0, CStringFormat());
  // Layers are numbered from 1, so with 5 layers loaded a type naming layer 6 is reset. With none
  // loaded the count is 0 and every type goes to layer 0.
  const auto count = static_cast<uint32_t>(EmissionLayerCount());
  for (CVehicleType& type : network->GetVehicleTypeManager())
    if (type.emissionLayer == 0 || type.emissionLayer > count) command->AddObject(&type, uint32_t{0});
  if (command->GetObjectCount() == 0) {
    // A command that is not handed to the command processor still belongs to this function.
    delete command;
    return false;
  }
  network->GetCommandProcessor().DoCommand(command, kResetUndoText);
  return true;
}

long dlg_eh(s_vobj* window, s_event* event) {
  return guarded("long dlg_eh(void*, s_event*)", [&] {
    if (!event) return;
    if (event->type == LEGACYUIBRIDGE::kEventCreated) emissionDialogCreated(window);
    else if (event->type == LEGACYUIBRIDGE::kEventControl) emissionDialogControl(window, event->control);
  });
}

long dlg_kennfeld_eh(s_vobj* window, s_event* event) {
  return guarded("long dlg_kennfeld_eh(void*, s_event*)", [&] {
    if (!event) return;
    if (event->type == LEGACYUIBRIDGE::kEventCreated) mapDialogCreated(window);
    else if (event->type == LEGACYUIBRIDGE::kEventControl) mapDialogControl(window, event->control);
  });
}

void EmissionDlg() {
  try {
    registerResources();
    CEmissionUI dialog(dlg_eh);
    dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kEmissionDialogResource, nullptr, nullptr);
  } catch (const std::exception& exception) {
    ZUtils::PostAssertWithMessage(std::string(exception.what()), kModule, __LINE__, "void EmissionDlg()");
  }
}

bool kennfeld_dlg() {
  // Cleared before opening, or an OK from an earlier call would make a cancelled or failed dialog
  // look accepted.
  state().mapDialogAccepted = false;
  try {
    registerResources();
    CKennfeldUI dialog(dlg_kennfeld_eh);
    dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kEngineMapDialogResource, nullptr, nullptr);
  } catch (const std::exception& exception) {
    ZUtils::PostAssertWithMessage(std::string(exception.what()), kModule, __LINE__, "bool kennfeld_dlg()");
  }
  return state().mapDialogAccepted;
}

}  // namespace zolvan::emission
