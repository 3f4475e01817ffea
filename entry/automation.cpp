#include "entry/automation.h"

#include "entry/com_application_handler.h"
#include "app/com_exception.h"
#include "app/com_vehicle_handler.h"
#include "app/dynamic_data_bundle.h"
#include "app/message_writers.h"
#include "app/program.h"
#include "app/status_line.h"
#include "core/message.h"
#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "assignment/static_routing.h"
#include "evaluation/evaluation.h"
#include "evaluation/pedestrian/grid_evaluation.h"
#include "gui/command_errors.h"
#include "gui/command_ids.h"
#include "gui/edit_dialog_helpers.h"
#include "gui/editable_objects.h"
#include "gui/emission_dialog_player.h"
#include "gui/macro_editor_player.h"
#include "gui/signal_window_player.h"
#include "gui/gui.h"
#include "gui/main_window.h"
#include "gui/web/signal_windows_page.h"
#include "gui/web/web_front_end.h"
#include "exchange/exchange.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "pedestrians/pedestrians.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/msgbus/translator.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/create_new.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/ui/edit_dialogs.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/display_data.h"
#include "run/test_run.h"
#include "services/interrupt_signals.h"
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"

#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::app {
namespace {

using Words = std::vector<std::string>;

// Thrown for a command line that names no operation or gives wrong arguments.
struct UsageError {
  std::string text;
};

Words splitWords(const std::string& line) {
  std::optional<Words> words = SplitCommandWords(line);
  if (!words) throw UsageError{"Unmatched double quote."};
  return std::move(*words);
}

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }
std::string narrow(const std::wstring& text) { return ZUtils::WideToUtf8(text); }
// A path word keeps every byte, so that a name that is not UTF-8 still opens.
std::wstring fileName(const std::string& text) { return ZUtils::FileNameToWide(text); }

std::string formatDouble(double value) {
  std::ostringstream text;
  text << std::setprecision(std::numeric_limits<double>::max_digits10 - 2) << value;
  return text.str();
}

long long parseInteger(const std::string& word, const char* what) {
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size())
    throw UsageError{std::string(what) + " must be a whole number, got \"" + word + "\"."};
  return value;
}

// A number that a command hands on as a narrower type is refused when it
// does not fit: cut to 32 bits it would name another object.
template <typename T>
T parseIntegerAs(const std::string& word, const char* what) {
  const long long value = parseInteger(word, what);
  if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
      value > static_cast<long long>(std::numeric_limits<T>::max()))
    throw UsageError{std::string(what) + " must be a whole number from " +
                     std::to_string(std::numeric_limits<T>::min()) + " to " +
                     std::to_string(std::numeric_limits<T>::max()) + ", got \"" + word + "\"."};
  return static_cast<T>(value);
}

double parseDouble(const std::string& word, const char* what) {
  std::istringstream in(word);
  in.imbue(std::locale::classic());
  double value = 0.0;
  if (!(in >> value) || !in.eof()) throw UsageError{std::string(what) + " must be a number, got \"" + word + "\"."};
  return value;
}

bool parseBool(const std::string& word) {
  if (word == "1" || word == "true" || word == "True" || word == "additive") return true;
  if (word == "0" || word == "false" || word == "False") return false;
  throw UsageError{"Expected true or false, got \"" + word + "\"."};
}

CNetwork& requireNetwork() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) throw CCOMException("The object link to the ZOLVAN data is no longer valid.");
  return *network;
}

CLink& requireLink(CNetwork& network, const std::string& word) {
  CLink* link = network.GetLinkManager().GetNoThrow(parseIntegerAs<uint32_t>(word, "The link"));
  if (!link) throw CCOMException("The object with the specified identifier number doesn't exist.");
  return *link;
}

// The answer to a type name that names no type the network holds objects
// of: why, where the type has a dialog that refuses every edit.
[[noreturn]] void refuseType(const std::string& typeName) {
  const std::string reason = gui::RefusedTypeReason(typeName);
  if (!reason.empty())
    throw CCOMException(wide("No dialog edits objects of the type \"" + typeName + "\": " + reason + "."));
  throw CCOMException(L"The object type \"" + wide(typeName) + L"\" is unknown.");
}

// The object an AttValue command names: a settings object by its class
// name, a keyed object by type and number, an object owned by another (a
// signal group of its controller) by type and combined key ("1-2").
CAttrObject& attributeOwner(CNetwork& network, const std::string& typeName, const std::string& key) {
  const CTypeManager& types = network.GetTypeManager();
  const CTypeEntry* entry = types.GetByName(typeName);
  if (!entry) entry = types.GetByElement(typeName);
  if (!entry) {
    const int32_t ownedType = gui::EditableTypeNumber(network, typeName);
    if (ownedType == 0) refuseType(typeName);
    CNetObjectBase* object = gui::FindEditableObject(network, ownedType, key);
    if (!object) throw CCOMException("The object with the specified identifier number doesn't exist.");
    return *object;
  }
  if (!entry->keyed) {
    for (CAttrObject* settings : network.GetSettingsObjects())
      if (&settings->GetAttrIFBase() == entry->attrIF) return *settings;
    throw CCOMException(L"The object type \"" + wide(typeName) + L"\" is unknown.");
  }
  const long long number = parseInteger(key, "The key");
  CKeyedNetObject* object =
      number > 0 && number <= std::numeric_limits<uint32_t>::max()
          ? network.FindObject(entry->typeNumber, static_cast<uint32_t>(number))
          : nullptr;
  if (!object) throw CCOMException("The object with the specified identifier number doesn't exist.");
  return *object;
}

// Vehicles live only in the running simulation: they are looked up by number
// in the kernel, not among the network's objects.
std::string vehicleAttValue(const Words& w) {
  const long long number = parseInteger(w[2], "The key");
  if (number <= 0 || number > std::numeric_limits<int32_t>::max())
    throw CCOMException(wide("The vehicle " + w[2] + " does not exist."));
  const auto key = static_cast<int32_t>(number);
  if (w.size() == 4) return VehicleAttValue(key, w[3]);
  SetVehicleAttValue(key, w[3], w[4]);
  return {};
}

// The path data of a run in progress would be replaced by those read for
// the creation, so a run refuses it.
std::string createStaticRouting() {
  CNetwork& network = requireNetwork();
  if (run::IsSimulationRunning()) throw UsageError{"Static routing cannot be created during a simulation run."};
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(&network);
  assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths =
      bundle ? bundle->GetDynamicAssignmentDynamicDataHandler() : nullptr;
  if (!paths) throw UsageError{"The network holds no assignment data."};
  const bool made =
      assignment::CreateStaticRoutingDlg(network, *paths, [](ZUI::CReduceRoutesParameterDlg&) { return 1; });
  return made ? std::string() : std::string("false");
}

assignment::CDynamicAssignmentDynamicDataHandlerImpl* assignmentData(CNetwork& network) {
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(&network);
  return bundle ? bundle->GetDynamicAssignmentDynamicDataHandler() : nullptr;
}

// The export dialog answered by the command's words: the file and whether
// routes (rather than the demand) are exported.
std::string exportMervo(const Words& w) {
  CNetwork& network = requireNetwork();
  if (run::IsSimulationRunning()) throw UsageError{"The network cannot be exported during a simulation run."};
  bool routes = false;
  if (w.size() > 2) {
    if (w[2] != "routes" && w[2] != "demand") throw UsageError{"Expected routes or demand, got \"" + w[2] + "\"."};
    routes = w[2] == "routes";
  }
  // The target names the net file; its other files take its name with
  // their own endings. A folder (or "." or "..") would give files named
  // "..net" beside it.
  const std::filesystem::path target(w[1]);
  const std::string stem = target.stem().string();
  std::error_code ignored;
  if (stem.empty() || stem == "." || stem == ".." || std::filesystem::is_directory(target, ignored))
    throw CCOMException(wide("The export target \"" + w[1] +
                             "\" is a folder. Give the name of the net file to write, such as \"" +
                             (target / "network.net").string() + "\"."));
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ignored))
    throw CCOMException(wide("The folder \"" + folder.string() + "\" of the export target does not exist."));
  const std::wstring path = fileName(w[1]);
  // Routes asked for and none to export: an error with the reason, and no
  // file written.
  std::wstring routeRefusal;
  const bool done = exchange::ExportToMervo(
      network,
      [&](const std::wstring&, bool& chosenRoutes, std::wstring& chosenPath) {
        chosenRoutes = routes;
        chosenPath = path;
        return true;
      },
      assignmentData(network), &routeRefusal);
  if (!routeRefusal.empty()) throw CCOMException(routeRefusal);
  return done ? std::string() : std::string("false");
}

// Pedestrians, like vehicles, live only in the running simulation.
std::string pedestrianAttValue(const Words& w) {
  const long long number = parseInteger(w[2], "The key");
  if (number <= 0 || number > std::numeric_limits<uint32_t>::max())
    throw CCOMException(wide("The pedestrian " + w[2] + " does not exist."));
  CNetwork& network = requireNetwork();
  std::string value, error;
  const auto key = static_cast<uint32_t>(number);
  const bool ok = w.size() == 4 ? pedestrians::GetPedestrianAttValue(network, key, w[3], value, error)
                                : pedestrians::SetPedestrianAttValue(network, key, w[3], w[4], error);
  if (!ok) throw CCOMException(wide(error));
  return value;
}

// The keyed type an InsertObject or EditObject command names, by its class
// or element name or, failing both, as `typeNumber` (the type the name's
// dialog helper edits).
const CTypeEntry& editableType(CNetwork& network, const std::string& typeName, int32_t typeNumber) {
  const CTypeManager& types = network.GetTypeManager();
  const CTypeEntry* entry = types.GetByName(typeName);
  if (!entry) entry = types.GetByElement(typeName);
  if (!entry && typeNumber != 0) entry = types.GetByTypeNumber(typeNumber);
  if (!entry || !entry->keyed) refuseType(typeName);
  return *entry;
}

// Plays the edit dialog as the user: sets the ATTRIBUTE=VALUE pairs one after
// the other through the network's undoable commands and presses OK; a value
// the dialog does not accept makes the user cancel, which takes everything
// back.
class DialogPlayer {
 public:
  explicit DialogPlayer(std::vector<std::pair<std::string, std::string>> values)
      : values_(std::move(values)),
        previous_(ZUI::SetEditDialogPlayer([this](CNetwork& network, CNetObjectBase& object) {
          return play(network, object);
        })) {}
  ~DialogPlayer() { ZUI::SetEditDialogPlayer(std::move(previous_)); }
  DialogPlayer(const DialogPlayer&) = delete;
  DialogPlayer& operator=(const DialogPlayer&) = delete;

  const std::string& Refusal() const { return refusal_; }

 private:
  ZUI::EditDialogResult play(CNetwork& network, CNetObjectBase& object) {
    for (const auto& [name, value] : values_) {
      try {
        network.SetAttValue(object, name, std::string_view(value));
      } catch (const CannotConvertException& error) {
        refusal_ = error.what();
        return ZUI::kEditDialogCancel;
      }
    }
    return ZUI::kEditDialogOk;
  }

  std::vector<std::pair<std::string, std::string>> values_;
  std::string refusal_;
  ZUI::EditDialogPlayer previous_;
};

std::vector<std::pair<std::string, std::string>> attributeValues(const Words& w, std::size_t first) {
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t i = first; i < w.size(); ++i) {
    const std::size_t equals = w[i].find('=');
    if (equals == std::string::npos || equals == 0)
      throw UsageError{"Expected ATTRIBUTE=VALUE, got \"" + w[i] + "\"."};
    values.emplace_back(w[i].substr(0, equals), w[i].substr(equals + 1));
  }
  return values;
}

// InsertObject and EditObject go through the type's dialog helper, as the
// editor's list windows do: one undo step, or nothing when the dialog is
// cancelled. The answer of an insert is the new object's key.
std::string editThroughDialog(const Words& w, bool insert) {
  CNetwork& network = requireNetwork();
  // The run's records point into the network's objects.
  if (run::IsSimulationRunning()) throw UsageError{"Objects cannot be inserted or edited during a simulation run."};
  // Objects owned by another (the routes of a partial routing decision)
  // are edited under their combined key, "1-2", and inserted into the
  // owner named by its key, the word after the type.
  const int32_t ownedType = gui::EditableTypeNumber(network, w[1]);
  const bool owned = ownedType != 0 && !gui::IsKeyedType(network, ownedType);
  const CTypeEntry type = owned ? CTypeEntry{ownedType, w[1], nullptr, false} : editableType(network, w[1], ownedType);
  CNetObjectBase* object = nullptr;
  CNetObjectRef owner;
  std::size_t firstValue = insert ? 2 : 3;
  if (insert && owned && IsCreatableType(type.typeNumber)) {
    const CAttributeIFBase* ownerType = gui::OwnerTypeOf(network, type.typeNumber);
    const std::string ownerName = ownerType ? ownerType->GetElementName() : std::string("object");
    if (w.size() < 3 || w[2].find('=') != std::string::npos)
      throw UsageError{"A " + w[1] + " belongs to a " + ownerName + ": give the key of the " + ownerName +
                       " after the type, as in InsertObject " + w[1] + " 1 [ATTRIBUTE=VALUE ...]."};
    CNetObjectBase* found = gui::FindOwnerFor(network, type.typeNumber, w[2]);
    if (!found)
      throw CCOMException(wide("The " + ownerName + " " + w[2] + " to insert the " + w[1] + " into doesn't exist."));
    owner = CNetObjectRef(found);
    firstValue = 3;
  }
  if (!insert) {
    if (type.keyed) {
      const long long number = parseInteger(w[2], "The key");
      object = number > 0 && number <= std::numeric_limits<uint32_t>::max()
                   ? network.FindObject(type.typeNumber, static_cast<uint32_t>(number))
                   : nullptr;
    } else {
      object = gui::FindEditableObject(network, type.typeNumber, w[2]);
    }
    if (!object) throw CCOMException("The object with the specified identifier number doesn't exist.");
  }
  // Said before anything is tried: otherwise the insert fails for a reason
  // left over from another type's creation, or for none at all.
  if (insert && !IsCreatableType(type.typeNumber))
    throw CCOMException(L"Objects of the type \"" + wide(w[1]) +
                        L"\" cannot be inserted: they come with the network file or with the objects they "
                        L"belong to. Change an existing one with AttValue or EditObject.");
  DialogPlayer player(attributeValues(w, firstValue));
  switch (gui::EditThroughDialogHelper(network, type.typeNumber, object, insert, owner)) {
    case gui::HelperEditOutcome::NoHelper:
      throw UsageError{"No dialog edits objects of the type \"" + w[1] + "\"."};
    case gui::HelperEditOutcome::NotKept:
      if (!player.Refusal().empty())
        throw CCOMException(wide("The dialog did not accept the values (" + player.Refusal() + "); nothing was changed."));
      if (insert && !LastCreateNewRefusal().empty())
        throw CCOMException(wide("The object could not be inserted: " + LastCreateNewRefusal() + "."));
      throw CCOMException(insert ? L"The object could not be inserted; nothing was changed."
                                 : L"The dialog was cancelled; nothing was changed.");
    case gui::HelperEditOutcome::Kept:
      break;
  }
  return insert && object ? object->GetCombinedKey().ToString() : std::string();
}

// The pedestrian OD matrix dialog, its actions given as words.
std::string pedODMatrix(const Words& w) {
  CNetwork& network = requireNetwork();
  if (run::IsSimulationRunning()) throw UsageError{"The pedestrian OD matrix cannot be edited during a run."};
  std::string answer, error;
  if (!pedestrians::RunPedODMatrixCommand(network, Words(w.begin() + 1, w.end()), answer, error))
    throw CCOMException(wide(error));
  return answer;
}

// The emission dialog with its fields given as NAME=VALUE and OK pressed;
// without fields, what the dialog shows.
std::string emissionDialog(const Words& w) {
  requireNetwork();
  if (w.size() == 1) return gui::EmissionDialogSummary();
  const gui::EmissionDialogOutcome outcome = gui::PlayEmissionDialog(attributeValues(w, 1));
  if (!outcome.kept) throw CCOMException(wide(outcome.reason));
  return {};
}

std::string pedestrianNumbers() {
  std::string text;
  if (CNetwork* network = GetGlobalNetwork())
    for (uint32_t number : pedestrians::GetPedestrianNumbers(*network))
      text += (text.empty() ? "" : " ") + std::to_string(number);
  return text;
}

// The CAD import with its dialog answered by the command's words: after the
// drawing, one word per layer to import, "LAYER|area" or "LAYER|obstacle",
// optionally followed by "|LEVEL|DISPLAYTYPE|ZOFFSET|THICKNESS" (the level
// and display type default to the network's first). Without layer words it
// answers the drawing's layers and imports nothing.
std::string importCad(const Words& w) {
  CNetwork& network = requireNetwork();
  if (run::IsSimulationRunning()) throw UsageError{"A drawing cannot be imported during a simulation run."};
  std::string answer;
  bool opened = false;
  bool saved = true;
  ZUI::CCADImportDLG dialog(network);
  dialog.Execute(fileName(w[1]), [&](ZUI::CCADImportDLG& d) {
    opened = true;
    if (w.size() == 2) {
      for (const std::wstring& layer : d.GetImporter().GetLayers()) answer += (answer.empty() ? "\"" : " \"") + narrow(layer) + "\"";
      return;
    }
    for (std::size_t i = 2; i < w.size(); ++i) {
      std::vector<std::string> fields;
      std::string field;
      for (char c : w[i]) {
        if (c == '|') {
          fields.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      fields.push_back(field);
      // A layer name holding "|" keeps it: the settings are the last fields.
      while (fields.size() > 6) {
        fields[0] += "|" + fields[1];
        fields.erase(fields.begin() + 1);
      }
      if (fields.size() < 2 || (fields[1] != "area" && fields[1] != "obstacle"))
        throw UsageError{"A layer is given as LAYER|area or LAYER|obstacle[|LEVEL|DISPLAYTYPE|ZOFFSET|THICKNESS], got \"" +
                         w[i] + "\"."};
      ZUI::CADLayerImportSettings settings;
      settings.layer = wide(fields[0]);
      settings.type = fields[1] == "area" ? ZUI::PedAreaTypePedestrianArea : ZUI::PedAreaTypePedestrianObstacle;
      settings.displayType = d.GetDefaultDisplayType();
      settings.level = d.GetDefaultLevel();
      if (fields.size() > 2) settings.level = parseIntegerAs<uint32_t>(fields[2], "The level");
      if (fields.size() > 3) settings.displayType = parseIntegerAs<uint32_t>(fields[3], "The display type");
      if (fields.size() > 4) settings.zOffset = parseDouble(fields[4], "The z offset");
      if (fields.size() > 5) settings.thickness = parseDouble(fields[5], "The thickness");
      // Refused as the import refuses it, with the reason, before anything is made.
      if (const std::wstring refusal = d.RefusalOf(settings); !refusal.empty())
        throw CCOMException(L"The CAD import is refused: " + refusal + L".");
      d.GetImportSettings().push_back(settings);
    }
    saved = d.Save(0) == 0;
  });
  if (!opened) throw UsageError{"The CAD import did not run (see the messages)."};
  if (w.size() == 2) return answer;
  return saved ? std::string() : std::string("false");
}

std::string export3D(const Words& w) {
  CNetwork& network = requireNetwork();
  exchange::C3dsMaxExportWriter writer(fileName(w[1]));
  if (!writer.IsOpen()) throw UsageError{"The file cannot be written (see the messages)."};
  writer.WriteNetwork(network);
  if (writer.Close() != 0) throw UsageError{"The file cannot be written (see the messages)."};
  return {};
}

std::string vehicleNumbers() {
  std::string text;
  for (int32_t number : VehicleNumbersInNetwork()) text += (text.empty() ? "" : " ") + std::to_string(number);
  return text;
}

bool isSignalGroupType(const std::string& typeName) { return typeName == "signalGroup" || typeName == "SignalGroup"; }
bool isSignalHeadType(const std::string& typeName) { return typeName == "signalHead" || typeName == "SignalHead"; }

// A signal group by its key "controller-group", as the network keys it.
const CSignalGroup& requireSignalGroup(CNetwork& network, const std::string& key) {
  const std::size_t dash = key.find('-');
  if (dash == std::string::npos)
    throw UsageError{"A signal group's key is its controller and group number, like 1-2; got \"" + key + "\"."};
  const long long controllerNo = parseInteger(key.substr(0, dash), "The signal controller");
  const long long groupNo = parseInteger(key.substr(dash + 1), "The signal group");
  constexpr long long kMaxKey = std::numeric_limits<uint32_t>::max();
  const CSignalController* controller =
      controllerNo > 0 && controllerNo <= kMaxKey
          ? network.GetManager<CSignalController>().GetNoThrow(static_cast<uint32_t>(controllerNo))
          : nullptr;
  const CSignalGroup* group =
      controller && groupNo > 0 && groupNo <= kMaxKey ? controller->GetSignalGroup(static_cast<uint32_t>(groupNo)) : nullptr;
  if (!group) throw CCOMException("The object with the specified identifier number doesn't exist.");
  return *group;
}

// The state of a signal group or head lives in its run-time record, so it
// is answered only while a simulation runs.
std::string signalStateAttValue(const Words& w) {
  CNetwork& network = requireNetwork();
  if (w.size() == 5) throw CCOMException(L"The attribute state of " + wide(w[1]) + L" can only be read.");
  int32_t state = 0;
  bool running = false;
  if (isSignalGroupType(w[1])) {
    const auto* record = requireSignalGroup(network, w[2]).GetSimDataAs<simdata::CSignalGroupSimData>();
    running = record != nullptr;
    if (record) state = record->currentState;
  } else {
    const long long number = parseInteger(w[2], "The key");
    const CSignalHead* head = number > 0 && number <= std::numeric_limits<uint32_t>::max()
                                  ? network.GetManager<CSignalHead>().GetNoThrow(static_cast<uint32_t>(number))
                                  : nullptr;
    if (!head) throw CCOMException("The object with the specified identifier number doesn't exist.");
    const auto* record = head->GetSimDataAs<simdata::CSignalHeadSimData>();
    const kernel::TFahrzeug* element = record ? record->GetElement() : nullptr;
    running = element && element->simVehicle;
    if (running) state = element->simVehicle->signalState;
  }
  if (!running) throw CCOMException("The signal state is only available while a simulation runs.");
  return simdata::SignalizationStateName(state);
}

// A result of the result store, `text` being ATTRIBUTE(RUN,INTERVAL,CLASS)
// with RUN and INTERVAL a number or Avg, Min, Max, Sum, and CLASS All or a
// vehicle class number; ATTRIBUTE one the evaluation `kind` keeps. `object`
// empty: an object without results. Empty when the store holds no value.
std::string storedResult(int32_t kind, std::optional<uint32_t> object, const std::string& text) {
  const std::size_t open = text.find('(');
  std::vector<std::string> parts;
  if (open != std::string::npos && text.back() == ')') {
    const std::string inner = text.substr(open + 1, text.size() - open - 2);
    for (std::size_t from = 0;;) {
      const std::size_t comma = inner.find(',', from);
      parts.push_back(inner.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  evaluation::ResultSelector run;
  evaluation::ResultSelector interval;
  uint32_t vehicleClass = evaluation::kAllVehicleTypesClass;
  const bool valid = parts.size() == 3 && evaluation::ParseResultSelector(parts[0], run) &&
                     evaluation::ParseResultSelector(parts[1], interval) &&
                     (parts[2] == "All" || (std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(),
                                                            vehicleClass).ec == std::errc() &&
                                            vehicleClass != 0));
  if (!valid)
    throw CCOMException(L"The result " + wide(text) +
                        L" must read ATTRIBUTE(RUN,INTERVAL,CLASS): RUN and INTERVAL a number, Avg, Min, Max or Sum; "
                        L"CLASS All or a vehicle (or pedestrian) class number.");
  const std::string attribute = text.substr(0, open);
  bool known = false;
  for (const evaluation::IntervalEvaluation& entry : evaluation::IntervalEvaluations())
    if (entry.kind == kind) {
      for (const evaluation::SlotInit& slot : entry.perInterval) known = known || attribute == slot.attribute;
      for (const evaluation::SlotInit& slot : entry.perClass) known = known || attribute == slot.attribute;
    }
  if (!known) throw CCOMException(L"The specified attribute " + wide(attribute) + L" is unknown.");
  // A run that does not exist has no results, which is not the same as an empty one.
  if (const CNetwork* network = GetGlobalNetwork();
      network && run.aggregate == evaluation::Aggregate::None &&
      !network->GetManager<CSimulationRun>().GetNoThrow(run.number))
    throw CCOMException(L"There is no simulation run " + std::to_wstring(run.number) + L" in the network.");
  if (!object) return {};
  const std::optional<double> value = evaluation::Results().Read(kind, *object, run, interval, vehicleClass, attribute);
  return value ? formatDouble(*value) : std::string();
}

// A result of an evaluation object of type T keyed by its number.
template <typename T>
std::string intervalResult(const Words& w, int32_t evaluationKind) {
  CNetwork& network = requireNetwork();
  const long long number = parseInteger(w[2], "The key");
  if (number <= 0 || number > std::numeric_limits<uint32_t>::max() ||
      !network.GetManager<T>().GetNoThrow(static_cast<uint32_t>(number)))
    throw CCOMException("The object with the specified identifier number doesn't exist.");
  return storedResult(evaluationKind, static_cast<uint32_t>(number), w[3]);
}

// A network performance result; the network is the one object, whatever
// the key.
std::string networkPerformanceResult(const Words& w) {
  requireNetwork();
  parseInteger(w[2], "The key");
  return storedResult(evaluation::kKindNetworkPerformance, evaluation::kNetworkPerformanceObject, w[3]);
}

// A link evaluation segment result; the key is LINK-INDEX, or LINK-LANE-INDEX
// for results per lane (segments from 1 along the link).
std::string linkEvalSegmentResult(const Words& w) {
  CNetwork& network = requireNetwork();
  std::vector<long long> numbers;
  for (std::size_t from = 0;;) {
    const std::size_t dash = w[2].find('-', from);
    numbers.push_back(parseInteger(w[2].substr(from, dash - from), "The link evaluation segment"));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  if (numbers.size() != 2 && numbers.size() != 3)
    throw UsageError{"A link evaluation segment's key is its link, lane and index, like 1-2-3, or its link and index "
                     "for results of the whole link, like 1-3; got \"" + w[2] + "\"."};
  const long long lane = numbers.size() == 3 ? numbers[1] : 0;
  const long long index = numbers.back();
  constexpr long long kMaxKey = std::numeric_limits<uint32_t>::max();
  const CLink* link = numbers[0] > 0 && numbers[0] <= kMaxKey
                          ? network.GetLinkManager().GetNoThrow(static_cast<uint32_t>(numbers[0]))
                          : nullptr;
  if (!link || lane < 0 || lane > static_cast<long long>(link->GetNumLanes()) || index < 1 ||
      index > static_cast<long long>(CLinkEvalSegment::SegmentCount(*link)))
    throw CCOMException("The object with the specified identifier number doesn't exist.");
  CLinkEvalSegment segment;
  segment.SetLink(link);
  segment.SetLane(static_cast<uint32_t>(lane));
  segment.SetIndex(static_cast<uint32_t>(index));
  return storedResult(evaluation::kKindLinkEvaluationSegments, evaluation::FindLinkEvalSegmentObject(segment), w[3]);
}

// A node movement result; the key is NODE-FROMLINK-TOLINK.
std::string movementResult(const Words& w) {
  CNetwork& network = requireNetwork();
  std::vector<long long> numbers;
  for (std::size_t from = 0;;) {
    const std::size_t dash = w[2].find('-', from);
    numbers.push_back(parseInteger(w[2].substr(from, dash - from), "The movement"));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  if (numbers.size() != 3)
    throw UsageError{"A movement's key is its node, from-link and to-link, like 1-3-6; got \"" + w[2] + "\"."};
  constexpr long long kMaxKey = std::numeric_limits<uint32_t>::max();
  for (long long number : numbers)
    if (number <= 0 || number > kMaxKey) throw CCOMException("The object with the specified identifier number doesn't exist.");
  if (!network.GetManager<CNode>().GetNoThrow(static_cast<uint32_t>(numbers[0])))
    throw CCOMException("The object with the specified identifier number doesn't exist.");
  return storedResult(evaluation::kKindNodeMovements,
                      evaluation::FindMovementObject(static_cast<uint32_t>(numbers[0]),
                                                     static_cast<uint32_t>(numbers[1]),
                                                     static_cast<uint32_t>(numbers[2])),
                      w[3]);
}

// A cell of the density grid of a level or ramp while a simulation runs:
// the key LEVEL-COLUMN-ROW (or RAMP-COLUMN-ROW) and a cell attribute
// (Density, Speed, DensityWorstInterval, SpeedWorstInterval), empty when the
// cell has no value; or the key LEVEL and the attribute Size: "columns rows
// cell size origin x origin y".
std::string gridAttValue(const Words& w) {
  CNetwork& network = requireNetwork();
  if (w.size() == 5) throw CCOMException(L"The attribute " + wide(w[3]) + L" of " + wide(w[1]) + L" can only be read.");
  std::vector<long long> numbers;
  for (std::size_t from = 0;;) {
    const std::size_t dash = w[2].find('-', from);
    numbers.push_back(parseInteger(w[2].substr(from, dash - from), "The grid cell"));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  const bool ofRamp = w[1] == "rampGrid" || w[1] == "RampGrid";
  const bool size = w[3] == "Size";
  if ((size && numbers.size() != 1) || (!size && numbers.size() != 3))
    throw UsageError{"A grid cell's key is its level (or ramp), column and row, like 1-4-7; the grid itself is named "
                     "by the level alone, with the attribute Size; got \"" + w[2] + "\"."};
  constexpr long long kMaxKey = std::numeric_limits<uint32_t>::max();
  for (long long n : numbers)
    if (n < 0 || n > kMaxKey) throw CCOMException("The object with the specified identifier number doesn't exist.");
  const auto* handler = evaluation::GetGridHandler(network);
  if (!handler) throw CCOMException("The grid results are only available while a simulation with grid evaluation runs.");
  const auto key = static_cast<uint32_t>(numbers[0]);
  const evaluation::IPedestrianAreaRampGrid* grid = nullptr;
  if (ofRamp) {
    if (const CPedestrianRamp* ramp = network.GetManager<CPedestrianRamp>().GetNoThrow(key))
      grid = handler->GetRampGrid(*ramp);
  } else if (const CLevel* level = network.GetManager<CLevel>().GetNoThrow(key)) {
    grid = handler->GetLevelGrid(*level);
  }
  if (!grid) throw CCOMException("The object with the specified identifier number doesn't exist.");
  if (size) {
    const CWorldPoint origin = grid->GetOrigin();
    return std::to_string(grid->GetColumnCount()) + " " + std::to_string(grid->GetRowCount()) + " " +
           formatDouble(grid->GetCellSize()) + " " + formatDouble(origin.x) + " " + formatDouble(origin.y);
  }
  const std::string& attribute = w[3];
  if (attribute != evaluation::kPedestrianGridCellDataDensityAttr &&
      attribute != evaluation::kPedestrianGridCellDataSpeedAttr &&
      attribute != evaluation::kPedestrianGridCellDataDensityWorstIntvAttr &&
      attribute != evaluation::kPedestrianGridCellDataSpeedWorstIntvAttr)
    throw CCOMException(L"The specified attribute " + wide(attribute) + L" is unknown.");
  double value = 0.0;
  return grid->GetCellValue(attribute, static_cast<uint32_t>(numbers[1]), static_cast<uint32_t>(numbers[2]), value)
             ? formatDouble(value)
             : std::string();
}

// The attributes that place an object on the network (its link, lane and
// position, or a length along a link): a run takes them up once, when it
// starts and puts the object's elements into the lanes' lists.
bool isPlacementAttribute(const std::string& attribute) {
  static const char* const kPlacement[] = {"pos",      "lane",      "link",     "length",   "fromLink", "fromLane",
                                           "fromPos",  "toLink",    "toLane",   "toPos",    "startLink", "startPos",
                                           "endLink",  "endPos",    "destLink", "destPos",  "linkEvalSegLen"};
  for (const char* name : kPlacement)
    if (attribute == name) return true;
  return false;
}

// Why an attribute of `owner` cannot change while a run is active, beyond
// the placement attributes: the run took it up once, when it started, so a
// new value would answer OK and change nothing (or, for the evaluation's
// settings, send the results of the run's end elsewhere than its start).
// Empty when the attribute may change.
std::wstring takenUpAtRunStart(const CAttrObject& owner, const std::string& attribute) {
  static const char* const kSimulation[] = {"simRes",   "randSeed",         "randSeedIncr",     "useAllCores",
                                            "numCores", "startTm",          "startDate",        "dynAssignVolIncr",
                                            "emissionLayerFile", "emissionModelDll"};
  static const char* const kSignalHead[] = {"sc", "sg", "sg2", "type", "isBlockSignal", "blockSpeed"};
  static const char* const kDetector[] = {"sc", "portNo"};
  const auto listed = [&attribute](const auto& names) {
    return std::any_of(std::begin(names), std::end(names), [&attribute](const char* name) { return attribute == name; });
  };
  if (dynamic_cast<const CEvaluation*>(&owner))
    return L"the run opened its result files and chose what to collect when it started";
  if ((dynamic_cast<const CSimulation*>(&owner) && listed(kSimulation)) ||
      (dynamic_cast<const CSignalHead*>(&owner) && listed(kSignalHead)) ||
      (dynamic_cast<const CDetector*>(&owner) && listed(kDetector)))
    return L"the run took it up when it started and would not change with it";
  return {};
}

std::string attValue(const Words& w) {
  if (w[1] == "vehicle" || w[1] == "Vehicle") return vehicleAttValue(w);
  if (w[1] == "pedestrian" || w[1] == "Pedestrian") return pedestrianAttValue(w);
  if ((isSignalGroupType(w[1]) || isSignalHeadType(w[1])) && w[3] == "state") return signalStateAttValue(w);
  if ((w[1] == "dataCollectionMeasurement" || w[1] == "DataCollectionMeasurement") && w.size() == 4 &&
      w[3].find('(') != std::string::npos)
    return intervalResult<CDataCollectionMeasurement>(w, evaluation::kKindDataCollection);
  if ((w[1] == "queueCounter" || w[1] == "QueueCounter") && w.size() == 4 && w[3].find('(') != std::string::npos)
    return intervalResult<CQueueCounter>(w, evaluation::kKindQueueCounters);
  if ((w[1] == "network" || w[1] == "Network") && w.size() == 4 && w[3].find('(') != std::string::npos)
    return networkPerformanceResult(w);
  if ((w[1] == "linkEvalSegment" || w[1] == "LinkEvalSegment") && w.size() == 4)
    return linkEvalSegmentResult(w);
  if ((w[1] == "movement" || w[1] == "Movement") && w.size() == 4) return movementResult(w);
  if ((w[1] == "vehicleTravelTimeMeasurement" || w[1] == "VehicleTravelTimeMeasurement") && w.size() == 4 &&
      w[3].find('(') != std::string::npos)
    return intervalResult<CVehicleTravelTimeMeasurement>(w, evaluation::kKindVehicleTravelTimes);
  if ((w[1] == "delayMeasurement" || w[1] == "DelayMeasurement") && w.size() == 4 &&
      w[3].find('(') != std::string::npos)
    return intervalResult<CDelayMeasurement>(w, evaluation::kKindDelays);
  if ((w[1] == "managedLanesFacility" || w[1] == "ManagedLanesFacility") && w.size() == 4 &&
      w[3].find('(') != std::string::npos)
    return intervalResult<CManagedLanesFacility>(w, evaluation::kKindManagedLanes);
  const bool isResult = w.size() == 4 && w[3].find('(') != std::string::npos;
  if ((w[1] == "areaMeasurement" || w[1] == "AreaMeasurement") && isResult)
    return intervalResult<CPedestrianAreaMeasurement>(w, evaluation::kKindPedestrianAreaMeasurements);
  if ((w[1] == "pedTravelTimeMeasurement" || w[1] == "PedTravelTimeMeasurement") && isResult)
    return intervalResult<CPedestrianTravelTimeMeasurement>(w, evaluation::kKindPedestrianTravelTimes);
  if ((w[1] == "pedestrianArea" || w[1] == "PedestrianArea") && isResult)
    return intervalResult<CPedestrianArea>(w, evaluation::kKindPedestrianAreas);
  if ((w[1] == "ramp" || w[1] == "Ramp") && isResult) return intervalResult<CPedestrianRamp>(w, evaluation::kKindRamps);
  if (w[1] == "levelGrid" || w[1] == "LevelGrid" || w[1] == "rampGrid" || w[1] == "RampGrid") return gridAttValue(w);
  CNetwork& network = requireNetwork();
  CAttrObject& owner = attributeOwner(network, w[1], w[2]);
  const std::string& attribute = w[3];
  if (!owner.GetAttrIFBase().Find(attribute))
    throw CCOMException(L"The specified attribute " + wide(attribute) + L" is unknown.");
  if (w.size() == 4) return owner.AttValueText(attribute);
  // The run's records hold on to the items an object owns (routes, groups,
  // per-interval volumes) as they were at its start, as EditObject says.
  if (run::GetSimulationRunState() && dynamic_cast<const CNetObjectBase*>(&owner) != nullptr &&
      dynamic_cast<const CKeyedNetObject*>(&owner) == nullptr)
    throw CCOMException(L"The attribute " + wide(attribute) + L" of " + wide(w[1]) + L" " + wide(w[2]) +
                        L" cannot be changed while a run is active: the run took up the objects it belongs to "
                        L"when it started. Stop the run (Stop), change it, and start again.");
  if (isPlacementAttribute(attribute) && dynamic_cast<const CKeyedNetObject*>(&owner) != nullptr &&
      run::GetSimulationRunState())
    throw CCOMException(L"The attribute " + wide(attribute) + L" of " + wide(w[1]) + L" " + wide(w[2]) +
                        L" cannot be changed while a run is active: the run placed the object on its lane when "
                        L"it started and would not move it. Stop the run (Stop), change it, and start again.");
  if (run::GetSimulationRunState())
    if (const std::wstring reason = takenUpAtRunStart(owner, attribute); !reason.empty())
      throw CCOMException(L"The attribute " + wide(attribute) + L" of " + wide(w[1]) + L" " + wide(w[2]) +
                          L" cannot be changed while a run is active: " + reason +
                          L". Stop the run (Stop), change it, and start again.");
  network.SetAttValue(owner, attribute, w[4]);
  return {};
}

constexpr double kKmhPerMs = 3.6;
constexpr double kmhToMs(double kmh) { return kmh / kKmhPerMs; }

// The arguments are checked here, where the client can be told what is
// wrong; the handler answers only whether a vehicle was made.
std::string addVehicleAtLinkCoordinate(ICOMSimulationHandler& sim, const Words& w) {
  CNetwork& network = requireNetwork();
  const long long typeNumber = parseInteger(w[1], "The vehicle type");
  const double desiredSpeedKmh = parseDouble(w[2], "The desired speed");
  CLink& link = requireLink(network, w[3]);
  const long long lane = parseInteger(w[4], "The lane");
  const double x = parseDouble(w[5], "The coordinate");
  const bool interaction = w.size() > 6 && parseBool(w[6]);
  if (typeNumber <= 0 || typeNumber > std::numeric_limits<uint32_t>::max() ||
      !network.GetVehicleTypeManager().GetNoThrow(static_cast<uint32_t>(typeNumber)))
    throw CCOMException(wide("The vehicle type " + w[1] + " does not exist."));
  if (!(desiredSpeedKmh > 0.0) || !std::isfinite(desiredSpeedKmh))
    throw UsageError{"The desired speed must be a positive number of km/h, got \"" + w[2] + "\"."};
  if (lane < 1 || static_cast<unsigned long long>(lane) > link.GetNumLanes())
    throw CCOMException(
        wide("Link " + w[3] + " has no lane " + w[4] + " (lanes 1 to " + std::to_string(link.GetNumLanes()) + ")."));
  if (!(x >= 0.0 && x <= link.GetLength()))
    throw CCOMException(wide("The coordinate " + w[5] + " is not on link " + w[3] + " (0 to " +
                             formatDouble(link.GetLength()) + " m)."));
  if (!run::IsSimulationRunning())
    throw CCOMException("A vehicle can only be added while a simulation runs; start one with RunSingleStep.");
  kernel::TFahrzeug* vehicle = sim.AddVehicleAtLinkCoordinate(network, static_cast<uint32_t>(typeNumber),
                                                              kmhToMs(desiredSpeedKmh), link,
                                                              static_cast<uint32_t>(lane), x, interaction);
  if (!vehicle)
    throw CCOMException(wide("No vehicle was added: link " + w[3] +
                             " has no driving behaviour for the vehicle type, no lane open to it, or the vehicle "
                             "reserve is exhausted."));
  return std::to_string(vehicle->number);
}

// The vehicle-type number of `word`; an error when no type has it.
uint32_t requireVehicleType(const CNetwork& network, const std::string& word) {
  const long long typeNumber = parseInteger(word, "The vehicle type");
  if (typeNumber <= 0 || typeNumber > std::numeric_limits<uint32_t>::max() ||
      !network.GetVehicleTypeManager().GetNoThrow(static_cast<uint32_t>(typeNumber)))
    throw CCOMException(wide("The vehicle type " + word + " does not exist."));
  return static_cast<uint32_t>(typeNumber);
}

std::string addVehicleInZone(ICOMSimulationHandler& sim, const Words& w) {
  CNetwork& network = requireNetwork();
  const uint32_t type = requireVehicleType(network, w[1]);
  const long long zone = parseInteger(w[2], "The zone");
  if (zone <= 0 || zone > std::numeric_limits<uint32_t>::max() ||
      !network.GetManager<CZone>().GetNoThrow(static_cast<uint32_t>(zone)))
    throw CCOMException(wide("The zone " + w[2] + " does not exist."));
  if (!run::IsSimulationRunning())
    throw CCOMException("A vehicle can only be added while a simulation runs; start one with RunSingleStep.");
  kernel::TFahrzeug* vehicle = sim.AddVehicleInZone(network, type, static_cast<uint32_t>(zone));
  if (!vehicle)
    throw CCOMException(wide("No vehicle was added in zone " + w[2] +
                             ": the zone has no parking lot that takes it (a lot of real spaces must have a free "
                             "space), or the vehicle reserve is exhausted."));
  return std::to_string(vehicle->number);
}

std::string addVehicleInParkingLot(ICOMSimulationHandler& sim, const Words& w) {
  CNetwork& network = requireNetwork();
  const uint32_t type = requireVehicleType(network, w[1]);
  const long long lot = parseInteger(w[2], "The parking lot");
  if (lot <= 0 || lot > std::numeric_limits<uint32_t>::max() ||
      !network.GetManager<CParkingLot>().GetNoThrow(static_cast<uint32_t>(lot)))
    throw CCOMException(wide("The parking lot " + w[2] + " does not exist."));
  if (!run::IsSimulationRunning())
    throw CCOMException("A vehicle can only be added while a simulation runs; start one with RunSingleStep.");
  kernel::TFahrzeug* vehicle = sim.AddVehicleInParkingLot(network, type, static_cast<uint32_t>(lot));
  if (!vehicle)
    throw CCOMException(wide("No vehicle was added in parking lot " + w[2] + ": the vehicle reserve is exhausted."));
  return std::to_string(vehicle->number);
}

std::string addVehicleToPTLine(ICOMSimulationHandler& sim, const Words& w) {
  CNetwork& network = requireNetwork();
  const long long typeNumber = parseInteger(w[1], "The vehicle type");
  const long long lineNumber = parseInteger(w[2], "The line");
  if (typeNumber <= 0 || typeNumber > std::numeric_limits<uint32_t>::max() ||
      !network.GetVehicleTypeManager().GetNoThrow(static_cast<uint32_t>(typeNumber)))
    throw CCOMException(wide("The vehicle type " + w[1] + " does not exist."));
  if (lineNumber <= 0 || lineNumber > std::numeric_limits<uint32_t>::max() ||
      !network.GetManager<CPTLine>().GetNoThrow(static_cast<uint32_t>(lineNumber)))
    throw CCOMException(wide("The public-transport line " + w[2] + " does not exist."));
  if (!run::IsSimulationRunning())
    throw CCOMException("A vehicle can only be added while a simulation runs; start one with RunSingleStep.");
  kernel::TFahrzeug* vehicle =
      sim.AddVehicleToPTLine(network, static_cast<uint32_t>(typeNumber), static_cast<uint32_t>(lineNumber));
  if (!vehicle)
    throw CCOMException(wide("No vehicle was added to line " + w[2] +
                             ": the line has no entry link with a first lane or no desired-speed distribution, "
                             "its link has no driving behaviour for the vehicle type, or the vehicle reserve is "
                             "exhausted."));
  return std::to_string(vehicle->number);
}

// The test bench: a test run started, continued or stepped; an error when
// it could not start.
std::string testRun(bool singleStep) {
  requireNetwork();
  signalcontrol::CGlobalTestRunData& bench = signalcontrol::GlobalTestRunData();
  bench.RunTestRun(singleStep);
  if (bench.LastStartFailed()) throw CCOMException("The test run could not be started.");
  return {};
}

std::string runMacro(const Words& w) {
  CNetwork& network = requireNetwork();
  const double period = static_cast<double>(network.GetSimulation().simPeriod);
  double endTime = period;
  bool singleStep = false;
  for (std::size_t i = 2; i < w.size(); ++i) {
    if (w[i] == "single") {
      singleStep = true;
      continue;
    }
    endTime = parseDouble(w[i], "The end time");
    if (!(endTime >= 1.0 && endTime <= period))
      throw UsageError{"The end time must lie between 1 and the simulation period " + formatDouble(period) + "."};
  }
  if (signalcontrol::is_test_run_active()) throw UsageError{"A test run exists; stop it first."};
  signalcontrol::CGlobalTestRunData& bench = signalcontrol::GlobalTestRunData();
  // What went wrong (the macro reader's numbered error, a file that cannot
  // be read, a test run that cannot start) is posted while the macro is
  // read and started; the answer carries it.
  const gui::CommandErrorScope errors;
  if (!bench.RunMacroFile(fileName(w[1]), endTime, singleStep) || bench.LastStartFailed()) {
    const std::string reason = errors.Reason();
    throw CCOMException(wide("The macro could not be run." + (reason.empty() ? std::string() : " " + reason)));
  }
  return {};
}

// One recorded step of a controller's signal-times history, `STEPSBACK`
// steps before the newest: its cycle second, the state of each signal
// group, the display state of each detector port and PT calling point.
std::string signalTimes(const Words& w) {
  CNetwork& network = requireNetwork();
  const long long scNo = parseInteger(w[1], "The signal controller");
  const long long back = parseInteger(w[2], "The step");
  const CSignalController* sc = scNo > 0 && scNo <= std::numeric_limits<uint32_t>::max()
                                    ? network.GetManager<CSignalController>().GetNoThrow(static_cast<uint32_t>(scNo))
                                    : nullptr;
  if (sc == nullptr) throw UsageError{"No signal controller " + w[1] + "."};
  signalcontrol::CSignalizationDynamicDataHandlerImpl* display = signalcontrol::GetSignalizationDisplayData();
  const signalcontrol::SignalControllerDisplayData* record = display ? display->GetControllerData(*sc) : nullptr;
  if (record == nullptr) throw UsageError{"Signal controller " + w[1] + " has no signal-times history."};
  const signalcontrol::tagSZPDaten& data = record->signalTimes;
  if (back < 0 || back >= data.recordedCount)
    throw UsageError{"The history of signal controller " + w[1] + " holds " + std::to_string(data.recordedCount) +
                     " steps; the step must lie from 0 to one less."};
  const auto k = static_cast<std::size_t>(signalcontrol::SignalTimesRingIndex(data, static_cast<int32_t>(back)));
  std::string out = "cycle=" + formatDouble(data.cycleSeconds[k]);
  for (const auto& [group, states] : data.groups)
    out += " group" + std::to_string(group->GetNo()) + "=" + std::to_string((*states)[k]);
  for (const auto& [port, states] : data.detectors) out += " det" + std::to_string(port) + "=" + std::to_string((*states)[k]);
  for (const auto& [port, states] : data.ptCallingPoints)
    out += " pt" + std::to_string(port) + "=" + std::to_string((*states)[k]);
  return out;
}

// Lines on one answer line, each in double quotes, separated by blanks.
std::string quotedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "\"" : " \"") + line + "\"";
  return text;
}

// The parts of `text` between the separators.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  boost::algorithm::split(parts, text, [separator](char c) { return c == separator; });
  return parts;
}

// One request of the macro editor's words: SC,DETECTOR,single,CYCLE,SECOND;
// SC,DETECTOR,standing|running,FROMCYCLE,FROMSECOND,TOCYCLE,TOSECOND;
// SC,CALLINGPOINT,pt,CYCLE,SECOND[,LINE,ROUTE,COURSE,PRIORITY,LENGTH,DIRECTION,DEVIATION].
gui::MacroEditorAction macroRequest(const std::string& text) {
  const std::vector<std::string> fields = splitAt(text, ',');
  const char* kUsage =
      "A request is insert=SC,DETECTOR,single,CYCLE,SECOND, insert=SC,DETECTOR,standing|running,FROMCYCLE,FROMSECOND,"
      "TOCYCLE,TOSECOND or insert=SC,CALLINGPOINT,pt,CYCLE,SECOND[,LINE,ROUTE,COURSE,PRIORITY,LENGTH,DIRECTION,"
      "DEVIATION]";
  if (fields.size() < 5) throw UsageError{std::string(kUsage) + ", got \"" + text + "\"."};
  gui::MacroEditorAction action;
  action.kind = gui::MacroEditorAction::Kind::Insert;
  action.request.controller = parseIntegerAs<uint32_t>(fields[0], "The signal controller");
  action.request.detector = parseIntegerAs<uint32_t>(fields[1], "The detector");
  const std::string& kind = fields[2];
  const bool span = kind == "standing" || kind == "running";
  if (kind == "single" || kind == "pt") {
    action.request.kind = kind == "single" ? simdata::kTplAnfSinglePulse : simdata::kTplAnfPTTelegram;
    action.request.toCycle = parseIntegerAs<uint32_t>(fields[3], "The cycle");
    action.request.toSecond = parseDouble(fields[4], "The second");
    const std::size_t telegramFields = kind == "pt" && fields.size() > 5 ? 7 : 0;
    if (fields.size() != 5 + telegramFields) throw UsageError{std::string(kUsage) + ", got \"" + text + "\"."};
    if (telegramFields) {
      int32_t* values[] = {&action.request.telegram.line,        &action.request.telegram.route,
                           &action.request.telegram.course,      &action.request.telegram.priority,
                           &action.request.telegram.trainLength, &action.request.telegram.rvh,
                           &action.request.telegram.scheduleDeviation};
      for (std::size_t i = 0; i < telegramFields; ++i) *values[i] = parseIntegerAs<int32_t>(fields[5 + i], "A telegram value");
      action.telegram = true;
    }
  } else if (span && fields.size() == 7) {
    action.request.kind = kind == "standing" ? simdata::kTplAnfStanding : simdata::kTplAnfRunning;
    action.request.fromCycle = parseIntegerAs<uint32_t>(fields[3], "The from cycle");
    action.request.fromSecond = parseDouble(fields[4], "The from second");
    action.request.toCycle = parseIntegerAs<uint32_t>(fields[5], "The to cycle");
    action.request.toSecond = parseDouble(fields[6], "The to second");
  } else {
    throw UsageError{std::string(kUsage) + ", got \"" + text + "\"."};
  }
  return action;
}

// The macro editor on FILE, played by the words after it in their order;
// answers the editor's request rows at the end.
std::string macroEditor(const Words& w) {
  requireNetwork();
  std::vector<gui::MacroEditorAction> actions;
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::string& word = w[i];
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
    gui::MacroEditorAction action;
    if (name == "comment" && equals != std::string::npos) {
      action.kind = gui::MacroEditorAction::Kind::Comment;
      action.text = value;
    } else if (name == "duration" && equals != std::string::npos) {
      action.kind = gui::MacroEditorAction::Kind::Duration;
      action.text = value;
    } else if (name == "insert" && equals != std::string::npos) {
      action = macroRequest(value);
    } else if (name == "delete" && equals != std::string::npos) {
      action.kind = gui::MacroEditorAction::Kind::Delete;
      action.row = parseIntegerAs<uint32_t>(value, "The row");
    } else if (word == "save") {
      action.kind = gui::MacroEditorAction::Kind::Save;
    } else if (name == "saveAs" && !value.empty()) {
      action.kind = gui::MacroEditorAction::Kind::SaveAs;
      action.text = value;
    } else {
      throw UsageError{"The macro editor takes comment=TEXT, duration=SECONDS, insert=REQUEST, delete=ROW, save and "
                       "saveAs=FILE, got \"" + word + "\"."};
    }
    actions.push_back(std::move(action));
  }
  const gui::MacroEditorOutcome outcome = gui::PlayMacroEditor(fileName(w[1]), actions);
  if (!outcome.done) throw CCOMException(wide(outcome.reason));
  return quotedLines(outcome.rows);
}

// The dialog of the signal windows played: KIND times or protocol, then
// all, none or the controllers (1,3), and groups= and detectors= numbers
// or names. Answers the controllers whose windows of the kind are open.
std::string signalWindows(const Words& w) {
  CNetwork& network = requireNetwork();
  gui::SignalWindowChoice choice;
  if (w[1] != gui::web::kSignalTimesWindow && w[1] != gui::web::kProtocolWindow)
    throw UsageError{"The signal windows are times or protocol, got \"" + w[1] + "\"."};
  choice.protocolWindows = w[1] == gui::web::kProtocolWindow;
  for (std::size_t i = 2; i < w.size(); ++i) {
    const std::string& word = w[i];
    const auto byNumber = [&](const std::string& value) {
      if (value != "numbers" && value != "names")
        throw UsageError{"Signal groups and detectors are named by numbers or names, got \"" + word + "\"."};
      return value == "numbers";
    };
    if (word.rfind("groups=", 0) == 0) {
      choice.groupNumbers = byNumber(word.substr(7));
    } else if (word.rfind("detectors=", 0) == 0) {
      choice.detectorNumbers = byNumber(word.substr(10));
    } else if (word == "all") {
      choice.controllers.reset();
    } else if (word == "none") {
      choice.controllers.emplace();
    } else {
      choice.controllers.emplace();
      for (const std::string& part : splitAt(word, ',')) {
        const long long number = parseInteger(part, "The signal controller");
        if (number <= 0 || number > std::numeric_limits<uint32_t>::max())
          throw UsageError{"A signal controller is a positive whole number, got \"" + word + "\"."};
        choice.controllers->push_back(static_cast<uint32_t>(number));
      }
    }
  }
  if (const std::string refusal = gui::PlaySignalWindowSelection(choice); !refusal.empty())
    throw CCOMException(wide(refusal));
  std::string open;
  for (const uint32_t number : gui::web::OpenSignalWindows(network, w[1]))
    open += (open.empty() ? "" : " ") + std::to_string(number);
  return open;
}

// The lines a signal window shows: times SC, protocol SC or changes.
std::string signalWindowText(const Words& w) {
  CNetwork& network = requireNetwork();
  const bool changes = w[1] == gui::web::kSignalChangesWindow;
  if (changes != (w.size() == 2))
    throw UsageError{"A signal window is named times SC, protocol SC or changes, got \"" + w[1] + "\"."};
  const uint32_t controller = changes ? 0 : parseIntegerAs<uint32_t>(w[2], "The signal controller");
  std::string error;
  const std::optional<std::vector<std::string>> lines = gui::web::SignalWindowLines(network, w[1], controller, error);
  if (!lines) throw CCOMException(wide(error));
  return quotedLines(*lines);
}

// The objects a user can select in the network editor, by the names the
// selection takes.
constexpr std::pair<const char*, int32_t> kSelectableTypes[] = {
    {"link", kNetObjectTypeLink}, {"vehicle", kNetObjectTypeVehicle}, {"pedestrian", kNetObjectTypePedestrian}};

// The global selection set to the objects named: TYPE NUMBER... per type
// (link 1 2 pedestrian 5); none: nothing is selected.
std::string selectObjects(const Words& w) {
  CNetwork& network = requireNetwork();
  CSelectionManager::Selection chosen;
  int32_t type = 0;
  for (std::size_t i = 1; i < w.size(); ++i) {
    bool named = false;
    for (const auto& [name, number] : kSelectableTypes)
      if (w[i] == name) {
        type = number;
        named = true;
      }
    if (named) continue;
    if (type == 0) throw UsageError{"A selection names link, vehicle or pedestrian before the numbers, got \"" + w[i] + "\"."};
    const uint32_t number = parseIntegerAs<uint32_t>(w[i], "The object");
    if (number == 0 || (type == kNetObjectTypeLink && !network.GetLinkManager().GetNoThrow(number)))
      throw CCOMException("The object with the specified identifier number doesn't exist.");
    chosen.insert({type, number});
  }
  CSelectionManager& selection = CViewManager::GetViewManager().GetSelectionManager();
  selection.Clear();
  for (const auto& [t, number] : chosen) selection.Select(t, number);
  return {};
}

std::string getSelection() {
  std::string text;
  for (const auto& [type, number] : CViewManager::GetViewManager().GetSelectionManager().GetGlobalSelection())
    for (const auto& [name, t] : kSelectableTypes)
      if (t == type) text += (text.empty() ? "" : " ") + std::string(name) + " " + std::to_string(number);
  return text;
}

// Keeps the errors posted while the session runs: a run command whose run
// ended in an error answers with the reason, and an error that a run survived
// (a result file that could not be written) makes the exit code a failure.
class ErrorCapture : public ZMessaging::ProtocolWriter {
 public:
  ErrorCapture()
      : ProtocolWriter(kErrorCaptureWriterId, ZMessaging::MessagePriority::Exception,
                       ZMessaging::MessagePriority::Error, false) {}

  void WriteMessage(const ZMessaging::MessageContext*, ZMessaging::MessagePriority priority, ZMessaging::MessageTime,
                    const ZMessaging::Message& message) override {
    // The bus delivers one message at a time, so no lock is needed here.
    ++errors_;
    if (firstError_.empty()) firstError_ = narrow(message.Get());
    if (runEnding_.empty() && priority <= ZMessaging::MessagePriority::Critical) runEnding_ = narrow(message.Get());
  }

  // Forgets the reasons kept for the command before.
  void StartCommand() {
    runEnding_.clear();
    firstError_.clear();
  }
  // Why a start was refused: its first error, which the checks that follow
  // only sum up; empty when none was posted.
  const std::string& FirstError() const { return firstError_; }
  // Why a run ended: the first message that ended it, else its first error.
  const std::string& RunEnding() const { return runEnding_.empty() ? firstError_ : runEnding_; }
  bool AnyError() const { return errors_ > 0; }

 private:
  std::string runEnding_;
  std::string firstError_;
  std::size_t errors_ = 0;
};

class Session {
 public:
  Session() {
    auto capture = std::make_unique<ErrorCapture>();
    capture_ = capture.get();
    ZMessaging::MessageBus::Instance().AddWriter(std::move(capture));
    registerCommands();
  }
  ~Session() { ZMessaging::MessageBus::Instance().RemoveWriter(capture_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One answer line for one command line.
  std::string Execute(const Words& words) {
    const auto it = commands_.find(words.front());
    if (it == commands_.end()) throw UsageError{"Unknown command \"" + words.front() + "\"."};
    const Command& command = it->second;
    const std::size_t arguments = words.size() - 1;
    if (arguments < command.minArguments || arguments > command.maxArguments)
      throw UsageError{"Usage: " + words.front() + (command.usage.empty() ? "" : " " + command.usage)};
    return command.run(words);
  }

  bool IsExitRequested() const { return handler_.IsExitRequested() || windowClosed_; }
  bool RunAborted() const { return runAborted_; }
  // Whether the session made the main window (for the menu commands).
  bool MadeMainWindow() const { return madeMainWindow_; }
  bool AnyError() const { return capture_->AnyError(); }

 private:
  struct Command {
    std::size_t minArguments = 0;
    std::size_t maxArguments = 0;
    std::string usage;
    std::function<std::string(const Words&)> run;
  };

  void add(const std::string& name, std::size_t minArguments, std::size_t maxArguments, std::string usage,
           std::function<std::string(const Words&)> run) {
    commands_[name] = Command{minArguments, maxArguments, std::move(usage), std::move(run)};
  }
  void add(const std::string& name, std::function<void()> run) {
    add(name, 0, 0, {}, [run](const Words&) {
      run();
      return std::string();
    });
  }

  // A run command; an aborted run makes the session fail even when the call itself succeeded.
  // A run command: a start the program refused and a run that ended in an
  // error answer ERROR with the first reason posted.
  std::string runCommand(const std::function<bool()>& run) {
    capture_->StartCommand();
    bool result = false;
    try {
      result = run();
    } catch (const CCOMException& error) {
      const std::string reason = capture_->FirstError();
      if (reason.empty()) throw;
      throw CCOMException(wide(error.Text() + " " + reason));
    }
    if (run::GlobalSimulationData().WasRunAborted()) {
      runAborted_ = true;
      const std::string reason = capture_->RunEnding();
      throw CCOMException(wide("The simulation run ended with an error at simulation second " +
                               formatDouble(run::GlobalSimulationData().LastRunSecond()) + ": " +
                               (reason.empty() ? std::string("no reason was given.") : reason)));
    }
    return result ? std::string() : std::string("false");
  }

  void registerCommands() {
    ICOMSimulationHandler& sim = handler_.GetSimulationHandler();
    ICOMPresentationHandler& presentation = handler_.GetPresentationHandler();

    add("LoadNet", 1, 2, "PATH [additive]", [this](const Words& w) {
      handler_.LoadNet(fileName(w[1]), w.size() > 2 && parseBool(w[2]));
      return std::string();
    });
    add("SaveNet", [this] { handler_.SaveNet(); });
    add("SaveNetAs", 1, 1, "PATH", [this](const Words& w) {
      handler_.SaveNetAs(fileName(w[1]));
      return std::string();
    });
    add("LoadLayout", 1, 1, "PATH", [this](const Words& w) {
      handler_.LoadLayout(fileName(w[1]));
      return std::string();
    });
    add("SaveLayout", 1, 1, "PATH", [this](const Words& w) {
      handler_.SaveLayout(fileName(w[1]));
      return std::string();
    });
    add("New", [this] { handler_.New(); });
    add("BringToFront", [this] { handler_.BringToFront(); });
    add("Exit", [this] { handler_.Exit(); });
    add("ImportANM", 6, 6, "NETFILE ROUTESFILE INPUTFILE IMPORTTYPE OPTIONS INTERVAL", [this](const Words& w) {
      handler_.ImportANM(wide(w[1]), wide(w[2]), wide(w[3]), parseIntegerAs<int>(w[4], "The import type"),
                         parseIntegerAs<int>(w[5], "The options"),
                         parseIntegerAs<int>(w[6], "The interval"));
      return std::string();
    });
    add("ImportSynchro", 3, 3, "FILE WORKINGDIRECTORY ADAPTIVE", [this](const Words& w) {
      handler_.ImportSynchro(wide(w[1]), wide(w[2]), parseBool(w[3]));
      return std::string();
    });
    add("SetTitle", 1, 1, "TITLE", [this](const Words& w) {
      handler_.SetTitle(wide(w[1]));
      return std::string();
    });
    add("SetPreviewMode", [this] { handler_.SetPreviewMode(); });
    add("GetLanguage", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetLanguage()); });
    add("SetLanguage", 1, 1, "CODE", [this](const Words& w) {
      handler_.SetLanguage(wide(w[1]));
      return std::string();
    });
    add("GetRevision", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetRevision()); });
    add("GetProgramTitle", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetProgramTitle()); });
    add("GetLastFile", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetLastFile()); });
    add("GetWorkingDirectory", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetWorkingDirectory()); });
    add("GetExecutableDirectory", 0, 0, {}, [this](const Words&) { return narrow(handler_.GetExecutableDirectory()); });
    add("GetShowMessagesWhenStartedFromCom", 0, 0, {},
        [this](const Words&) { return std::string(handler_.GetShowMessagesWhenStartedFromCom() ? "true" : "false"); });
    add("SetShowMessagesWhenStartedFromCom", 1, 1, "true|false", [this](const Words& w) {
      handler_.SetShowMessagesWhenStartedFromCom(parseBool(w[1]));
      return std::string();
    });

    add("RunContinuous", 0, 0, {}, [this, &sim](const Words&) { return runCommand([&] { return sim.RunContinuous(); }); });
    add("RunSingleStep", 0, 0, {}, [this, &sim](const Words&) { return runCommand([&] { return sim.RunSingleStep(); }); });
    add("Stop", [&sim] { sim.Stop(); });
    add("RunTestRun", 0, 0, {}, [](const Words&) { return testRun(false); });
    add("RunTestRunSingleStep", 0, 0, {}, [](const Words&) { return testRun(true); });
    add("StopTestRun", [] { signalcontrol::stop_test_run(); });
    add("RunMacro", 1, 3, "PATH [ENDTIME] [single]", [](const Words& w) { return runMacro(w); });
    add("SetMacroRecording", 1, 1, "true|false", [](const Words& w) {
      if (signalcontrol::is_test_run_active())
        throw UsageError{"The macro recording cannot be switched while a test run exists."};
      signalcontrol::set_macro_recording(parseBool(w[1]));
      return std::string();
    });
    add("GetMacroRecording", 0, 0, {},
        [](const Words&) { return std::string(signalcontrol::is_macro_recording() ? "true" : "false"); });
    add("GetMacroFile", 0, 0, {}, [](const Words&) { return narrow(signalcontrol::GetMakroState().fileName); });
    add("SignalTimes", 2, 2, "SIGNALCONTROLLER STEPSBACK", [](const Words& w) { return signalTimes(w); });
    add("MacroEditor", 1, 256, "FILE [comment=TEXT] [duration=SECONDS] [insert=REQUEST] [delete=ROW] [save|saveAs=FILE]",
        &macroEditor);
    add("SignalWindows", 1, 4, "times|protocol [all|none|SC[,SC...]] [groups=numbers|names] [detectors=numbers|names]",
        &signalWindows);
    add("SignalWindowText", 1, 2, "times SC | protocol SC | changes", &signalWindowText);
    add("Select", 0, 256, "[link|vehicle|pedestrian NUMBER...]...", &selectObjects);
    add("GetSelection", 0, 0, {}, [](const Words&) { return getSelection(); });
    add("SimulationSecond", 0, 0, {}, [&sim](const Words&) { return formatDouble(sim.SimulationSecond()); });
    add("AttValue", 3, 4, "OBJECTTYPE KEY ATTRIBUTE [VALUE]", &attValue);
    add("VehicleNumbers", 0, 0, {}, [](const Words&) { return vehicleNumbers(); });
    add("PedestrianNumbers", 0, 0, {}, [](const Words&) { return pedestrianNumbers(); });
    add("PedODMatrix", 1, 64,
        "show [INTERVAL] | setCell INTERVAL ORIGIN DESTINATION VOLUME|empty | addOrigin AREA | addDestination AREA "
        "| removeOrigins AREA... | removeDestinations AREA...",
        &pedODMatrix);
    add("EmissionDialog", 0, 64,
        "[airDensity=KG/M3] [temperature=CELSIUS] [layerFile=FILE] [mapLAYER-SLOT=FILE|?]...", &emissionDialog);
    // The menu command with its dialog confirmed as it stands.
    add("CreateStaticRouting", 0, 0, {}, [](const Words&) { return createStaticRouting(); });
    // Every failure of the export answers ERROR with its first reason: the
    // files it could not write and a version file the converter did not make.
    add("ExportMervo", 1, 2, "PATH [routes|demand]", [this](const Words& w) {
      capture_->StartCommand();
      const std::string done = exportMervo(w);
      if (!capture_->FirstError().empty()) throw CCOMException(wide(capture_->FirstError()));
      if (!done.empty()) throw CCOMException(L"The export to MERVO was not completed.");
      return done;
    });
    add("ImportCAD", 1, 64, "FILE [LAYER|area|obstacle[|LEVEL|DISPLAYTYPE|ZOFFSET|THICKNESS]]...", &importCad);
    add("Export3D", 1, 1, "FILE", &export3D);
    add("CalculateMervoAssignment", 0, 0, {}, [](const Words&) {
      CNetwork& network = requireNetwork();
      if (run::IsSimulationRunning()) throw UsageError{"The start solution cannot be calculated during a run."};
      return exchange::CalculateMervoAssignmentForDTA(network) ? std::string() : std::string("false");
    });

    // AddVehicleAtLinkCoordinate answers the number of the new vehicle; a
    // vehicle that cannot be added is an error that says why.
    add("AddVehicleInZone", 2, 2, "VEHICLETYPE ZONE", [&sim](const Words& w) { return addVehicleInZone(sim, w); });
    add("AddVehicleInParkingLot", 2, 2, "VEHICLETYPE PARKINGLOT",
        [&sim](const Words& w) { return addVehicleInParkingLot(sim, w); });
    add("AddVehicleAtLinkCoordinate", 5, 6, "VEHICLETYPE DESIREDSPEED(km/h) LINK LANE X(m) [INTERACTION]",
        [&sim](const Words& w) { return addVehicleAtLinkCoordinate(sim, w); });
    add("AddVehicleToPTLine", 2, 2, "VEHICLETYPE LINE",
        [&sim](const Words& w) { return addVehicleToPTLine(sim, w); });
    add("MoveToLinkCoordinate", 4, 4, "VEHICLE LINK LANE X", [&sim](const Words& w) {
      CNetwork& network = requireNetwork();
      kernel::TFahrzeug* vehicle =
          kernel::FindVehicleByNumber(parseIntegerAs<int32_t>(w[1], "The vehicle"));
      if (!vehicle) throw CCOMException("The object with the specified identifier number doesn't exist.");
      sim.MoveToLinkCoordinate(*vehicle, requireLink(network, w[2]),
                               parseIntegerAs<uint32_t>(w[3], "The lane"), parseDouble(w[4], "The coordinate"));
      return std::string();
    });
    add("RemoveVehicle", 1, 1, "VEHICLE", [this](const Words& w) {
      return std::to_string(
          handler_.GetVehicleHandler().RemoveVehicle(parseIntegerAs<int32_t>(w[1], "The vehicle")));
    });
    add("RemovePedestrian", 1, 1, "PEDESTRIAN", [this](const Words& w) {
      return std::to_string(
          handler_.GetPedestrianHandler().RemovePedestrian(parseIntegerAs<int32_t>(w[1], "The pedestrian")));
    });

    add("GetANIRecording", 0, 0, {},
        [&presentation](const Words&) { return std::string(presentation.GetANIRecording() ? "true" : "false"); });
    add("SetANIRecording", 1, 1, "true|false", [&presentation](const Words& w) {
      presentation.SetANIRecording(parseBool(w[1]));
      return std::string();
    });
    add("GetAVIRecording", 0, 0, {},
        [&presentation](const Words&) { return std::string(presentation.GetAVIRecording() ? "true" : "false"); });
    add("SetAVIRecording", 1, 1, "true|false", [&presentation](const Words& w) {
      presentation.SetAVIRecording(parseBool(w[1]));
      return std::string();
    });
    add("LoadAnimation", 1, 1, "PATH", [&presentation](const Words& w) {
      presentation.LoadAnimation(wide(w[1]));
      return std::string();
    });
    add("RunContinuousForward", [&presentation] { presentation.RunContinuousForward(); });
    add("RunSingleStepForward", [&presentation] { presentation.RunSingleStepForward(); });
    add("RunContinuousBackward", [&presentation] { presentation.RunContinuousBackward(); });
    add("RunSingleStepBackward", [&presentation] { presentation.RunSingleStepBackward(); });
    add("StopAnimation", [&presentation] { presentation.Stop(); });

    add("InsertObject", 1, 256, "OBJECTTYPE [OWNERKEY] [ATTRIBUTE=VALUE ...]",
        [](const Words& w) { return editThroughDialog(w, true); });
    add("EditObject", 2, 256, "OBJECTTYPE KEY [ATTRIBUTE=VALUE ...]",
        [](const Words& w) { return editThroughDialog(w, false); });
    add("MenuCommand", 1, 1, "ID", [this](const Words& w) { return menuCommand(w); });
    add("MenuState", 1, 1, "ID", [this](const Words& w) { return menuState(w); });
    add("MenuTree", 0, 1, "[ID]", [this](const Words& w) { return menuTree(w); });
    add("Key", 1, 1, "CHARACTER | Space | Enter | Escape | Ctrl+S | Ctrl+O", [this](const Words& w) { return key(w); });
    add("Serve", 0, 1, "[PORT | ADDRESS:PORT]", [this](const Words& w) { return serve(w); });
  }

  // The main window as the first Menu command or Serve makes it; a title
  // the client set before shows in it, not the one the window's start-up
  // gives itself.
  void ensureWindow() {
    if (!gui::EnsureMainWindow()) return;
    madeMainWindow_ = true;
    if (!handler_.GetTitle().empty()) handler_.SetTitle(handler_.GetTitle());
  }

  // The main window in a browser until the page closes it (File, Exit),
  // which ends the session as MenuCommand 110009 does. The address goes to
  // standard error at once; the answer comes when the window is closed.
  std::string serve(const Words& w) {
    std::string error;
    const std::optional<gui::web::ServeEndpoint> endpoint =
        gui::web::ParseServeEndpoint(w.size() > 1 ? w[1] : std::string(), error);
    if (!endpoint) throw UsageError{error};
    ensureWindow();
    std::ostringstream failure;
    const int code = gui::web::RunWebFrontEnd(*endpoint, std::cerr, failure);
    if (!CMainWindow::MainWindowUI()) windowClosed_ = true;
    if (code != 0) {
      if (failure.str().empty()) runAborted_ = true;
      throw CCOMException(wide(failure.str().empty() ? "A run started on the page ended with an error."
                                                     : failure.str().substr(0, failure.str().find('\n'))));
    }
    return {};
  }

  // A command of the main window's menus, as a click chooses it.
  std::string menuCommand(const Words& w) {
    const int32_t id = menuId(w[1]);
    ensureWindow();
    std::string reason;
    const gui::MenuCommandOutcome outcome = gui::ChooseMenuCommand(id, &reason);
    if (outcome == gui::MenuCommandOutcome::Disabled)
      throw UsageError{"The menu command " + w[1] + " is disabled now."};
    if (outcome == gui::MenuCommandOutcome::Unknown)
      throw CCOMException(Translator::GetTranslated(std::wstring(L"Unberücksichtigter Fall im Hauptmenü!")));
    if (id == gui::kCmdSimulationContinuous || id == gui::kCmdSimulationSingleStep) {
      if (run::GlobalSimulationData().WasRunAborted()) runAborted_ = true;
    }
    // Exit closes the window, which ends the session as Exit does.
    if (id == gui::kCmdExit && !CMainWindow::MainWindowUI()) windowClosed_ = true;
    // A command that posted an error failed: it answers with that error.
    if (outcome == gui::MenuCommandOutcome::Failed) throw CCOMException(wide(reason));
    return {};
  }

  // A key typed into the main window: one character, Space, Enter, Escape,
  // or Ctrl+S and Ctrl+O. Answers whether the window took it; a command the
  // key chose that failed answers its error.
  std::string key(const Words& w) {
    gui::MainWindowKey key;
    const std::string& word = w[1];
    if (word == "Space") {
      key.code = ' ';
    } else if (word == "Enter") {
      key.code = '\r';
    } else if (word == "Escape") {
      key.code = kEscapeCharacter;
    } else if (word == "Ctrl+S" || word == "Ctrl+O") {
      key = {false, word == "Ctrl+S" ? kViewKeyS : kViewKeyO, false, true, false};
    } else if (word.size() == 1 && word[0] > ' ' && word[0] < kDeleteCharacter) {
      key.code = word[0];
    } else {
      throw UsageError{"A key is one character, Space, Enter, Escape, Ctrl+S or Ctrl+O, got \"" + word + "\"."};
    }
    ensureWindow();
    bool consumed = false;
    std::string reason;
    if (gui::SendMainWindowKey(key, consumed, &reason) == gui::MenuCommandOutcome::Failed)
      throw CCOMException(wide(reason));
    if (!CMainWindow::MainWindowUI()) windowClosed_ = true;
    return consumed ? "true" : "false";
  }
  static constexpr int32_t kEscapeCharacter = 27;
  static constexpr char kDeleteCharacter = 127;
  static constexpr int32_t kViewKeyS = 33;  // the view library's key code of S
  static constexpr int32_t kViewKeyO = 29;  // and of O

  static int32_t menuId(const std::string& word) {
    const long long id = parseInteger(word, "The menu command id");
    if (id <= 0 || id > std::numeric_limits<int32_t>::max())
      throw UsageError{"A menu command id is a positive whole number, got \"" + word + "\"."};
    return static_cast<int32_t>(id);
  }

  std::string menuState(const Words& w) {
    ensureWindow();
    const std::string state = gui::MenuStateText(menuId(w[1]));
    if (state.empty()) throw UsageError{"No menu entry or toolbar button has the id " + w[1] + "."};
    return state;
  }

  std::string menuTree(const Words& w) {
    ensureWindow();
    const std::string tree = gui::MenuTreeText(w.size() > 1 ? menuId(w[1]) : 0);
    if (tree.empty()) throw UsageError{"No menu has the id " + w[1] + "."};
    return tree;
  }

  CCOMZolvanHandlerImpl handler_;
  std::map<std::string, Command> commands_;
  bool runAborted_ = false;
  bool madeMainWindow_ = false;
  bool windowClosed_ = false;
  ErrorCapture* capture_ = nullptr;  // owned by the message bus while the session lasts
};

}  // namespace

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(word);
  return words;
}

int RunAutomation(std::istream& in, std::ostream& out) {
  // Ctrl-C, SIGTERM and SIGHUP end a run at the end of its step with its
  // results written, then the session; a command line being waited for is
  // not read.
  const run::InterruptSignalScope interrupts;
  Session session;
  bool failed = false;
  std::string line;
  while (!session.IsExitRequested() && std::getline(in, line)) {
    std::string answer;
    try {
      const Words words = splitWords(line);
      if (words.empty()) continue;
      const std::string result = session.Execute(words);
      answer = result.empty() ? "OK" : "OK " + result;
    } catch (const UsageError& error) {
      answer = "ERROR " + error.text;
    } catch (const CCOMException& error) {
      answer = "ERROR " + error.Text();
    } catch (const ZUtils::CZExceptions& error) {
      answer = "ERROR " + narrow(error.GetMessage());
    } catch (const std::exception& error) {
      answer = "ERROR " + std::string(error.what());
    }
    if (answer.rfind("ERROR", 0) == 0) failed = true;
    // A status line left open on the terminal must not take the answer.
    FinishHeadlessStatusLine();
    // One line per command: texts of several lines are joined.
    for (char& c : answer)
      if (c == '\n' || c == '\r') c = ' ';
    out << answer << '\n' << std::flush;
    if (run::PendingInterruptSignal() != 0) break;
  }
  const int interrupt = run::PendingInterruptSignal();
  // A paused run that a signal ends is aborted like a running one.
  if (interrupt != 0 && run::IsSimulationRunning()) {
    LogCritical(L"The run was interrupted by %s at simulation second %.2f; its results so far are written and it "
                L"is marked as aborted.",
                wide(run::InterruptSignalName(interrupt)), run::SimulationSecond());
    run::SetAbortFlag(run::kAbortRun);
  }
  // The end, like Exit: a paused run is ended so that its data are cleaned up.
  if (run::IsSimulationRunning()) run::StopSimulation();
  if (signalcontrol::is_test_run_active()) signalcontrol::stop_test_run();
  if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
  if (session.MadeMainWindow()) gui::ReleaseMainWindow();
  if (interrupt != 0) {
    LogWarning(L"The session was ended by %s; the commands after it were not read.",
               wide(run::InterruptSignalName(interrupt)));
    return run::InterruptExitCode(interrupt);
  }
  return failed || session.RunAborted() || session.AnyError() ? kExitFailure : kExitSuccess;
}

}  // namespace zolvan::app
