/*
 * Plays a user at the emission dialog: the values are checked as text, then a driver and a file
 * chooser are installed that act while the modal dialog runs. Control goes from PlayEmissionDialog
 * through parse into the dialog, which calls back into Player for itself, for each engine-map
 * dialog and for the layer file. The request and the player must outlive the dialog call, because
 * the callbacks read one and write the other. The same file also gives the dialog's values as text
 * and opens the dialog for a real user.
 */
#include "gui/emission_dialog_player.h"

#include "emission/emission.h"
#include "emission/emission_dialogs.h"
#include "emission/emission_directory.h"
#include "emission/emission_layers.h"
#include "emission/gearing.h"
#include "gui/command_errors.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zolvan::gui {
namespace {

using Ui = LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;

constexpr int kAirDensityDecimals = 3;
constexpr int kTemperatureDecimals = 1;
constexpr const char* kClearedMap = "?";
constexpr const char* kRunActive = "The emission settings cannot be changed during a simulation run.";

struct MapChoice {
  int32_t layer = 0;
  int32_t slot = 0;
  std::string file;  // empty: clear the slot
};

// Numbers stay text because they are typed into the dialog as they came. An absent value means its
// control is not touched.
struct Request {
  std::optional<std::string> airDensity;
  std::optional<std::string> temperature;
  std::optional<std::string> layerFile;
  std::vector<MapChoice> maps;
};

// Without a network there is no run to protect, so the answer is false.
bool runActive() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsAnyRunActive();
}

std::optional<double> number(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "1.2kg" stops early and "1,2" stops at the comma, so both
  // are refused. The finite test is needed because from_chars also reads "inf" and "nan".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int32_t> whole(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string checkRange(const std::string& name, const std::string& text, double lowest, double highest) {
  const std::optional<double> value = number(text);
  if (value && *value >= lowest && *value <= highest) return {};
  return name + " must be a number from " + Graveyard::dtoa(lowest, 1) + " to " + Graveyard::dtoa(highest, 1) +
         ", got \"" + text + "\".";
}

// A file of the emission folder named without a folder; empty when it is one.
std::string checkEmissionFile(const std::string& what, const std::string& name) {
  if (name.empty()) return what + " is not named.";
  // Judged on the text alone, before the name is joined to the folder: "sub/car.pkw" ends here and
  // the file system is not asked.
  if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    return what + " is named without a folder (it is looked for in the emission folder), got \"" + name + "\".";
  // With an error code the test does not throw; a path that cannot be examined is reported like a
  // missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(emission::GetEmissionDirectory() / name, error))
    return what + " \"" + name + "\" is not in the emission folder " + emission::GetEmissionDirectory().string() + ".";
  return {};
}

// "mapL-S": the layer and slot; none when the name is no such slot.
std::optional<MapChoice> mapSlot(const std::string& name) {
  if (name.rfind("map", 0) != 0) return std::nullopt;
  const std::string rest = name.substr(3);
  // The first dash divides the name: "map2-3" gives layer 2 and slot 3. "map1-2-3" leaves "2-3" as
  // the slot, which is no whole number, so the name is none of ours.
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<int32_t> layer = whole(std::string_view(rest).substr(0, dash));
  const std::optional<int32_t> slot = whole(std::string_view(rest).substr(dash + 1));
  if (!layer || !slot) return std::nullopt;
  return MapChoice{*layer, *slot, {}};
}

// The values read and checked as far as they can be before the dialog
// opens; the reason of the first refusal, or empty.
std::string parse(const std::vector<std::pair<std::string, std::string>>& values, Request& request) {
  // Of a single value given twice the last one counts, while map entries are all kept and played
  // in the order given.
  for (const auto& [name, value] : values) {
    if (name == "airDensity") {
      if (std::string why = checkRange(name, value, emission::kMinAirDensity, emission::kMaxAirDensity); !why.empty())
        return why;
      request.airDensity = value;
    } else if (name == "temperature") {
      if (std::string why = checkRange(name, value, emission::kLowestAmbientTemperature,
                                       emission::kHighestAmbientTemperature);
          !why.empty())
        return why;
      request.temperature = value;
    } else if (name == "layerFile") {
      if (std::string why = checkEmissionFile("The layer file", value); !why.empty()) return why;
      request.layerFile = value;
    } else if (std::optional<MapChoice> map = mapSlot(name)) {
      // Only the slot can be checked here. How many layers there are depends on the layer file,
      // which the dialog may still change, so fill checks the layer.
      if (map->slot < 1 || map->slot > emission::kMapSlots)
        return "The slot of " + name + " must be from 1 to " + std::to_string(emission::kMapSlots) + ".";
      // "?" and an empty value both become an empty name, which skips the file check; chooseMap
      // later types "?" for it.
      map->file = value == kClearedMap ? std::string() : value;
      if (!map->file.empty())
        if (std::string why = checkEmissionFile("The engine-map file", map->file); !why.empty()) return why;
      request.maps.push_back(*map);
    } else {
      return "The emission dialog has no field \"" + name +
             "\" (airDensity, temperature, layerFile, mapLAYER-SLOT).";
    }
  }
  return {};
}

void typeInto(s_vobj* dialog, int32_t control, const std::string& text) {
  Ui::vobj_set_title(Ui::win_get_ctl(dialog, control), text.c_str());
}

// Plays the user of the emission dialog and of the engine-map dialogs it
// opens; other dialogs go to the driver installed before.
class Player {
 public:
  explicit Player(const Request& request) : request_(request) {
    // The driver in place before is kept, both to pass it the dialogs that are not played here and
    // to put it back at the end.
    previousDriver_ = LEGACYUIBRIDGE::SetModalDialogDriver(
        [this](s_vobj* dialog, int32_t resource) { drive(dialog, resource); });
    previousChooser_ = Graveyard::SetFileChooser([this](const Graveyard::FileRequest&, std::wstring& name) {
      // Without a layer file in the request no name is supplied; the earlier chooser is not asked.
      if (!request_.layerFile) return false;
      name = ZUtils::FileNameToWide((emission::GetEmissionDirectory() / *request_.layerFile).string());
      return true;
    });
  }
  // The installed callbacks hold a pointer to this object, so they must be gone before it is.
  ~Player() {
    LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previousDriver_));
    Graveyard::SetFileChooser(std::move(previousChooser_));
  }
  // A copy would put the earlier callbacks back a second time, and the installed ones would still
  // point at the first object.
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Accepted() const { return accepted_; }
  const std::string& Refusal() const { return refusal_; }

 private:
  // Runs nested: pressing the edit button inside fill brings the engine-map dialog here before
  // that press returns.
  void drive(s_vobj* dialog, int32_t resource) {
    if (resource == emission::kEngineMapDialogResource) {
      chooseMap(dialog);
    } else if (resource == emission::kEmissionDialogResource) {
      fill(dialog);
    } else if (previousDriver_) {
      previousDriver_(dialog, resource);
    }
  }

  void fill(s_vobj* dialog) {
    // The layer file comes first because it decides the layer count tested next and the slots the
    // maps go into.
    if (request_.layerFile) Ui::PressControl(dialog, emission::kControlChooseLayerFile);
    // All layers are checked before the first map is set, so a bad one stops the play with no slot
    // edited.
    for (const MapChoice& map : request_.maps) {
      if (map.layer < 1 || map.layer > emission::EmissionLayerCount()) {
        refusal_ = "Layer " + std::to_string(map.layer) + " is not in the layer file (it has " +
                   std::to_string(emission::EmissionLayerCount()) + " layers).";
        return;  // the dialog is closed without OK
      }
    }
    for (const MapChoice& map : request_.maps) {
      current_ = &map;
      // The list holds the slots of layer 1, then those of layer 2, and so on, counted from 0.
      // With 24 slots a layer, map2-3 is entry (2 - 1) * 24 + 3 - 1 = 26.
      Ui::list_set_sel(Ui::win_get_ctl(dialog, emission::kControlMapList),
                       (map.layer - 1) * emission::kMapSlots + map.slot - 1, true);
      Ui::PressControl(dialog, emission::kControlEditMap);
      current_ = nullptr;
      // chooseMap leaves its refusal here; going on would press OK with only some of the maps
      // taken.
      if (!refusal_.empty()) return;
    }
    if (request_.airDensity) typeInto(dialog, emission::kControlAirDensity, *request_.airDensity);
    if (request_.temperature) typeInto(dialog, emission::kControlTemperature, *request_.temperature);
    Ui::PressControl(dialog, emission::kControlOk);
    // A dialog that takes its values closes, so its being destroyed is the sign of success. One
    // that still stands has refused, and its last error is the reason.
    accepted_ = Ui::vobj_is_destroyed(dialog);
    if (!accepted_) refusal_ = ZUtils::WideToUtf8(Graveyard::LastDialogError(dialog));
  }

  void chooseMap(s_vobj* dialog) {
    if (!current_) return;  // opened by nothing of ours: closed as it stands
    typeInto(dialog, emission::kControlMapFile, current_->file.empty() ? kClearedMap : current_->file);
    Ui::PressControl(dialog, emission::kControlOk);
    if (!Ui::vobj_is_destroyed(dialog)) refusal_ = ZUtils::WideToUtf8(Graveyard::LastDialogError(dialog));
  }

  // Refers to the caller's request, which therefore has to be declared before the player and live
  // longer.
  const Request& request_;
  // Set only while the edit button is pressed; it tells chooseMap which slot the engine-map dialog
  // was opened for.
  const MapChoice* current_ = nullptr;
  bool accepted_ = false;
  std::string refusal_;
  LEGACYUIBRIDGE::ModalDialogDriver previousDriver_;
  Graveyard::FileChooser previousChooser_;
};

}  // namespace

EmissionDialogOutcome PlayEmissionDialog(const std::vector<std::pair<std::string, std::string>>& values) {
  if (runActive()) return {false, kRunActive};
  Request request;
  // A refusal here comes before any callback is installed, so nothing has to be undone.
  if (std::string why = parse(values, request); !why.empty()) return {false, why};
  const Player player(request);
  emission::EmissionDlg();
  if (player.Accepted()) return {true, {}};
  return {false, player.Refusal().empty() ? std::string("The emission dialog did not take the values.")
                                          : "The emission dialog did not take the values: " + player.Refusal()};
}

std::string EmissionDialogSummary() {
  // What the dialog shows when it opens: the network's layer file.
  if (const CNetwork* network = GetGlobalNetwork()) emission::ReadNetworkLayerFile(*network);
  std::string text = "airDensity=" + Graveyard::dtoa(emission::AirDensity(), kAirDensityDecimals) +
                     " temperature=" + Graveyard::dtoa(emission::AmbientTemperature(), kTemperatureDecimals) +
                     " layerFile=" + ZUtils::WideToUtf8(emission::CurrentLayerFileName()) +
                     " layers=" + std::to_string(emission::EmissionLayerCount());
  // Layers and slots count from 1, as in the names parse reads, and empty slots are left out.
  for (int32_t layer = 1; layer <= emission::EmissionLayerCount(); ++layer)
    for (int32_t slot = 1; slot <= emission::kMapSlots; ++slot)
      if (const std::string file = emission::GebeKennfelddateiname(layer, slot); !file.empty())
        text += " map" + std::to_string(layer) + "-" + std::to_string(slot) + "=" + file;
  return text;
}

// No player is installed here, so the controls are left to the user.
void OpenEmissionDialog() {
  if (runActive()) {
    ReportCommandNotDone(kRunActive);
    return;
  }
  emission::EmissionDlg();
}

}  // namespace zolvan::gui
