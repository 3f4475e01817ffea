#include "gui/web/web_front_end.h"

#include "emission/emission_dialogs.h"
#include "app/file_tasks.h"
#include "gui/about.h"
#include "gui/command_ids.h"
#include "gui/dialog_bridges.h"
#include "gui/drop_target.h"
#include "gui/emission_dialog_player.h"
#include "gui/gui.h"
#include "gui/list_windows.h"
#include "gui/main_window.h"
#include "gui/main_window_timers.h"
#include "gui/synchro_import_dlg.h"
#include "gui/web/diagnostics_drawing.h"
#include "gui/web/dialog_forms.h"
#include "gui/web/emission_form.h"
#include "gui/web/json_text.h"
#include "gui/web/live_frame.h"
#include "gui/web/menu_model.h"
#include "gui/web/network_drawing.h"
#include "gui/web/object_lists.h"
#include "gui/web/od_matrix_page.h"
#include "gui/web/page_commands.h"
#include "gui/web/page_messages.h"
#include "gui/web/result_lists.h"
#include "gui/web/served_files.h"
#include "gui/web/signal_windows_page.h"
#include "gui/web/web_server.h"
#include "simdata/abort_flag.h"
#include "exchange/cad_import_dlg.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/detector_sound.h"

#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cwctype>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <ostream>
#include <utility>
#include <vector>

namespace zolvan::gui::web {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::milliseconds(1000 / kFramesPerSecond);
// An open list or form is rebuilt at most this often while a run changes
// the network.
constexpr auto kWindowRefreshDuringRun = std::chrono::seconds(1);
// The pedestrian diagnostics follow a run at most this often.
constexpr auto kDiagnosticsRefreshDuringRun = std::chrono::seconds(1);
constexpr int kMaxPort = 65535;
constexpr const char* kReplayExtension = ".ani";
constexpr const char* kNetworkExtension = ".inpx";
constexpr const char* kLocalhost = "localhost";
constexpr const wchar_t* kMessagesWindow = L"CGlobalTextWindow";
constexpr const wchar_t* kNetworkEditorWindow = L"CNetEditor";
constexpr const wchar_t* kCadImportDialog = L"CCADImportDLG";
constexpr const wchar_t* kAnmImportDialog = L"ZUIAnmImportDlg";
constexpr const wchar_t* kMervoExportDialog = L"MervoExportNodesEdgesDlg";
constexpr int32_t kCmdNetworkEditor = 130001;
// The page's name of the CAD import form's values.
constexpr const char* kCadImportFormObject = "CADImportDialog";
// The result lists and signal windows follow a run at most this often.
constexpr auto kRunWindowsRefresh = std::chrono::seconds(1);
constexpr int32_t kEnterCharacter = 13;
constexpr int32_t kEscapeCharacter = 27;
constexpr int32_t kSpaceCharacter = 32;
// Detector sounds the page is given with one state: more in one tenth of a
// second would only be noise (they are still counted).
constexpr std::size_t kSoundsPerState = 8;

// The replay files the page may choose from: the ".ani" files in the
// network's folder (the working folder), by name. The page names one by its
// place in this list, never by a path.
std::vector<std::filesystem::path> replayFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(std::filesystem::current_path(error), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kindError;
    if (it->path().extension() == kReplayExtension && it->is_regular_file(kindError)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string namesJson(const std::vector<std::string>& names) {
  std::string json = "[";
  for (std::size_t i = 0; i < names.size(); ++i) json += (i ? "," : "") + JsonString(names[i]);
  return json + "]";
}

// The replay files by their place in the list, the network files, and the
// files the commands' choosers take, with the choosers.
std::string replaysJson(const std::vector<std::filesystem::path>& files, int chosen,
                        const std::vector<std::string>& networks, const std::vector<std::string>& choosable) {
  std::string json = "{\"chosen\":" + std::to_string(chosen) + ",\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i)
    json += (i ? "," : "") + JsonString(files[i].filename().string());
  return json + "],\"networks\":" + namesJson(networks) + ",\"choosable\":" + namesJson(choosable) +
         ",\"choosers\":" + PageFileChoosersJson() + "}";
}

// Whether a file dialog's filter ("Layout file (*.layx)|*.layx") takes
// files named `name`: the chosen file answers only a dialog of its kind.
bool filterTakes(const std::wstring& filter, const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::wstring pattern = L"*" + ZUtils::Utf8ToWide(name.substr(dot));
  std::wstring lower = filter;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  for (wchar_t& c : pattern) c = static_cast<wchar_t>(std::towlower(c));
  for (std::size_t at = lower.find(pattern); at != std::wstring::npos; at = lower.find(pattern, at + 1)) {
    const std::size_t after = at + pattern.size();
    if (after == lower.size() || !std::iswalnum(lower[after])) return true;
  }
  return false;
}

// The network files of `folder` the page may open, by name.
std::vector<std::string> networkFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    if (it->path().extension() == kNetworkExtension && it->is_regular_file(kindError) &&
        !it->is_symlink(kindError))
      names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const char* outcomeName(MenuCommandOutcome outcome) {
  switch (outcome) {
    case MenuCommandOutcome::Done: return "done";
    case MenuCommandOutcome::Failed: return "failed";
    case MenuCommandOutcome::Disabled: return "disabled";
    case MenuCommandOutcome::Unknown: return "unknown";
  }
  return "unknown";
}

std::string keyName(const MainWindowKey& key) {
  if (!key.character) {
    std::string name = std::string(key.control ? "Ctrl+" : "") + (key.alt ? "Alt+" : "") + (key.shift ? "Shift+" : "");
    return name + "key " + std::to_string(key.code);
  }
  switch (key.code) {
    case kEnterCharacter: return "Enter";
    case kEscapeCharacter: return "Escape";
    case kSpaceCharacter: return "Space";
    default: return std::string(1, static_cast<char>(key.code));
  }
}

// The parts of `text` between the separators.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  boost::algorithm::split(parts, text, [separator](char c) { return c == separator; });
  return parts;
}

bool isWebAddress(const std::wstring& target) {
  for (const wchar_t* scheme : {L"http://", L"https://", L"mailto:"})
    if (target.rfind(scheme, 0) == 0) return true;
  return false;
}

// The source the page's messages are told to come from while a command
// runs; the one before afterwards (a command chosen during a run).
class SourceScope {
 public:
  SourceScope(PageMessages& messages, std::string& current, std::string source)
      : messages_(messages), current_(current), previous_(std::exchange(current, std::move(source))) {
    messages_.SetSource(current_);
  }
  ~SourceScope() {
    current_ = std::move(previous_);
    messages_.SetSource(current_);
  }
  SourceScope(const SourceScope&) = delete;
  SourceScope& operator=(const SourceScope&) = delete;

 private:
  PageMessages& messages_;
  std::string& current_;
  std::string previous_;
};

class FrontEnd : public CEventListenerBase<CNetworkEvent> {
 public:
  explicit FrontEnd(WebServer& server) : server_(server) { CNetworkEvents::RegisterHandler(this); }
  ~FrontEnd() { DetachAll(); }

  // A network made or dropped: the page takes the new one at the next
  // publish. The address alone would not tell, since a new network may be
  // made where the one before it was.
  void HandleEvent(const CNetworkEvent&) override { networkReplaced_ = true; }

  void Install() {
    EnsureMainWindow();
    run::RunControlHooks runHooks = run::GetRunControlHooks();
    previousPump_ = runHooks.processPendingEvents;
    runHooks.processPendingEvents = [this] { pump(); };
    run::SetRunControlHooks(std::move(runHooks));
    run::AnimationHooks animation = run::SetAnimationHooks({});
    previousReplayPump_ = animation.processPendingEvents;
    animation.processPendingEvents = [this] { pump(); };
    run::SetAnimationHooks(std::move(animation));
    previousAnswerer_ = ZUI::HeadlessUi::Instance().SetAnswerer([this](const ZUI::UiRequest& request) {
      return answer(request);
    });
    previousDriver_ = LEGACYUIBRIDGE::SetModalDialogDriver(
        [this](LEGACYUIBRIDGE::s_vobj* dialog, int32_t resource) { driveDialog(dialog, resource); });
    previousSoundPlayer_ =
        signalcontrol::SetDetectorSoundPlayer([this](const signalcontrol::DetectorSound& sound) { heard(sound); });
    // The import and export dialogs take the file chosen on the page.
    previousAnmPlayer_ = ZUI::SetAnmImportDialogPlayer([this](ZUI::ZUIAnmImportDlg& dialog) {
      const std::optional<std::wstring> file = chosenFileFor(L"*.anm", "ANM");
      if (!file) return;
      dialog.parameter.anmNetworkFile = *file;
      // The imported network would be kept beside it, in the folder served.
      if (dialog.parameter.inputFile.empty())
        dialog.parameter.inputFile = ZUtils::FileNameToWide(
            std::filesystem::path(ZUtils::WideToFileName(*file)).replace_extension(kNetworkExtension).string());
      dialog.resultCode = ZUI::kAnmImportDialogConfirmed;
    });
    previousMervoPlayer_ = ZUI::SetMervoExportDialogPlayer([this](ZUI::MervoExportNodesEdgesDlg& dialog) {
      const std::optional<std::wstring> file = chosenFileFor(L"*.ver", "MERVO export's");
      if (!file) return 0;
      dialog.targetFile = ZUtils::FilePath(*file);
      dialog.option = chosenOption_;
      return 1;
    });
    // The older dialogs' file chooser (the macros') takes it as well.
    previousFileChooser_ =
        Graveyard::SetFileChooser([this](const Graveyard::FileRequest& request, std::wstring& name) {
          if (chosenFile_.empty()) {
            note("No file was chosen on the page for the file dialog \"" + ZUtils::WideToUtf8(request.title) +
                 "\"; it was cancelled.");
            return false;
          }
          const std::optional<std::wstring> file = takeChosenFile(request.filter);
          if (file) name = *file;
          return file.has_value();
        });
    pageAddress_ = server_.Url();
    publishModel();
  }

  // The chosen file for a dialog that is no file dialog, once.
  std::optional<std::wstring> chosenFileFor(const wchar_t* filter, const char* what) {
    if (chosenFile_.empty()) {
      note(std::string("Choose the ") + what + " file on the page; the dialog was cancelled.");
      return std::nullopt;
    }
    return takeChosenFile(filter);
  }

  void Remove() {
    run::RunControlHooks runHooks = run::GetRunControlHooks();
    runHooks.processPendingEvents = std::move(previousPump_);
    run::SetRunControlHooks(std::move(runHooks));
    run::AnimationHooks animation = run::SetAnimationHooks({});
    animation.processPendingEvents = std::move(previousReplayPump_);
    run::SetAnimationHooks(std::move(animation));
    ZUI::HeadlessUi::Instance().SetAnswerer(std::move(previousAnswerer_));
    LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previousDriver_));
    signalcontrol::SetDetectorSoundPlayer(std::move(previousSoundPlayer_));
    ZUI::SetAnmImportDialogPlayer(std::move(previousAnmPlayer_));
    ZUI::SetMervoExportDialogPlayer(std::move(previousMervoPlayer_));
    Graveyard::SetFileChooser(std::move(previousFileChooser_));
  }

  // Carries out the page's requests until the window is closed.
  void Loop() {
    while (CMainWindow::MainWindowUI()) {
      if (std::optional<PageRequest> request = server_.WaitRequest(kFrameInterval)) carryOut(*request);
      if (exitDeferred_ && !run::IsSimulationRunning() && !run::IsAnimationRunning()) {
        exitDeferred_ = false;
        choose(kCmdExit);
      }
      publish(true);
    }
  }

  bool RunFailed() const { return runFailed_; }

 private:
  // What the page shows in its window area, and how to build it again
  // when the network changes.
  struct OpenWindow {
    enum class Kind { None, List, Form, Fixed, ODMatrix, Dialog } kind = Kind::None;
    int32_t listId = 0;
    std::string title;
    SettingsForm form;
  };

  // Between two steps of a run: the page's requests, then a frame when one
  // is due.
  void pump() {
    ++pumpDepth_;
    while (std::optional<PageRequest> request = server_.TakeRequest()) carryOut(*request);
    --pumpDepth_;
    publish(false);
  }

  void carryOut(const PageRequest& request) {
    switch (request.kind) {
      case PageRequest::Kind::MenuCommand:
        // The page shows no questions: Exit chosen while a run is active is
        // taken as the answer to "end the simulation?", so the run is ended
        // first. Inside a running loop the window closes once the loop has
        // returned; closing it there would pull the network away under it.
        if (request.id == kCmdExit) {
          if (pumpDepth_ > 0) {
            exitDeferred_ = true;
            if (run::IsSimulationRunning()) run::GlobalSimulationData().Stop();
            if (run::IsAnimationRunning()) run::GlobalAnimationData().Stop();
            return;
          }
          if (run::IsSimulationRunning()) run::StopSimulation();
          if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
        }
        choose(request.id);
        return;
      case PageRequest::Kind::SetSpeed:
      case PageRequest::Kind::SetMaxSpeed: {
        CNetwork* network = GetGlobalNetwork();
        if (!network) return;
        // As the speed keys set it: one undo step, and a run takes it at once.
        if (request.kind == PageRequest::Kind::SetSpeed)
          SetSimulationSpeed(network, std::clamp(request.value, kMinSimulationSpeed, kMaxSimulationSpeed));
        else
          SetUseMaxSimulationSpeed(network, request.value != 0.0);
        stateDirty_ = true;
        return;
      }
      case PageRequest::Kind::ChooseReplay: {
        // The page names a file by its place in the list it was sent.
        const std::vector<std::filesystem::path>& files = replayList_;
        const int32_t chosen = request.id < static_cast<int32_t>(files.size()) ? request.id : -1;
        replayPath_ = chosen >= 0 ? files[static_cast<std::size_t>(chosen)] : std::filesystem::path();
        refreshReplays(true);
        return;
      }
      case PageRequest::Kind::Key: key(request); return;
      case PageRequest::Kind::Edit: edit(request); return;
      case PageRequest::Kind::ListLayout: listLayout(request); return;
      case PageRequest::Kind::ChooseFile: chooseFile(request.object, request.value != 0.0); return;
      case PageRequest::Kind::DropFile: dropFile(request); return;
      case PageRequest::Kind::MenuOpens:
        OpenMainWindowMenu(request.id);
        stateDirty_ = true;
        return;
      case PageRequest::Kind::DialogAction:
        report("Dialog", 0, "failed", "No dialog is open on the page.");
        return;
      case PageRequest::Kind::Select: select(request); return;
      case PageRequest::Kind::CloseSignalWindow:
        if (CNetwork* network = GetGlobalNetwork())
          if (CloseSignalWindow(*network, request.object, static_cast<uint32_t>(request.id))) signalWindowsDirty_ = true;
        return;
    }
  }

  // What the page selected with a click: a link or connector, a vehicle or
  // a pedestrian, into the global selection the network editor keeps, which
  // the commands and the pedestrian diagnostics read.
  void select(const PageRequest& request) {
    CSelectionManager& selection = CViewManager::GetViewManager().GetSelectionManager();
    if (request.object == "clear") {
      selection.Clear();
      stateDirty_ = true;
      return;
    }
    const auto type = static_cast<int32_t>(request.value);
    const auto number = static_cast<uint32_t>(request.id);
    const CNetwork* network = GetGlobalNetwork();
    const bool known = type == kNetObjectTypePedestrian || type == kNetObjectTypeVehicle ||
                       (type == kNetObjectTypeLink && network && network->GetLinkManager().GetNoThrow(number));
    if (!known) {
      report("Select", 0, "failed", "The page selects links, connectors, vehicles and pedestrians of the network.");
      return;
    }
    if (request.object != "add") selection.Clear();
    selection.Select(type, number);
    stateDirty_ = true;
  }

  std::string selectionJson() const {
    std::string json = ",\"selection\":[";
    bool first = true;
    for (const auto& [type, number] : CViewManager::GetViewManager().GetSelectionManager().GetGlobalSelection()) {
      json += std::string(first ? "" : ",") + "[" + std::to_string(type) + "," + std::to_string(number) + "]";
      first = false;
    }
    return json + "]";
  }

  // The menu text of a command, as the page shows it.
  std::string commandText(int32_t id) const {
    const CHauptfensterUI* window = CMainWindow::MainWindowUI();
    const MenuItem* item = window ? window->FindItem(id) : nullptr;
    return item ? MenuText(item->text) : "Command " + std::to_string(id);
  }

  void report(std::string what, int32_t id, std::string result, std::string reason) {
    outcome_ = "{\"n\":" + std::to_string(++outcomeCount_) + ",\"what\":" + JsonString(what) +
               ",\"id\":" + std::to_string(id) + ",\"result\":" + JsonString(result) +
               ",\"reason\":" + JsonString(reason) + "}";
    stateDirty_ = true;
    frameDirty_ = true;
  }

  void choose(int32_t id) {
    const std::string what = commandText(id);
    if (std::string why = PageUnavailableReason(id, GetGlobalNetwork()); !why.empty()) {
      report(what, id, "unavailable", std::move(why));
      return;
    }
    const SourceScope source(messages_, source_, what);
    const int32_t outer = std::exchange(currentCommand_, id);
    const bool runBefore = run::IsSimulationRunning();
    std::string reason;
    const MenuCommandOutcome outcome = ChooseMenuCommand(id, &reason);
    currentCommand_ = outer;
    // A file chosen on the page answers the dialog of this command only.
    if (pumpDepth_ == 0) chosenFile_.clear();
    // A run that this command started or went on with and that is over now
    // is announced, not only left for the status line to show.
    // (A run that failed has said why in the pane already.)
    if ((runBefore || id == kCmdSimulationContinuous) && !run::IsSimulationRunning() && pumpDepth_ == 0 &&
        outcome == MenuCommandOutcome::Done)
      note("The simulation run has ended.");
    if ((id == kCmdSimulationContinuous || id == kCmdSimulationSingleStep) &&
        run::GlobalSimulationData().WasRunAborted())
      runFailed_ = true;
    report(what, id, outcomeName(outcome), reason);
  }

  void key(const PageRequest& request) {
    MainWindowKey key;
    key.character = request.value == 1.0;
    key.code = request.id;
    key.shift = request.modifiers[0];
    key.control = request.modifiers[1];
    key.alt = request.modifiers[2];
    const std::string what = "Key " + keyName(key);
    const SourceScope source(messages_, source_, what);
    bool consumed = false;
    std::string reason;
    const MenuCommandOutcome outcome = SendMainWindowKey(key, consumed, &reason);
    if (outcome == MenuCommandOutcome::Failed)
      report(what, 0, "failed", reason);
    else if (consumed)
      report(what, 0, "done", {});
    else
      report(what, 0, "ignored", "The key does nothing now: the speed and run keys act while a run goes on.");
  }

  void edit(const PageRequest& request) {
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    const bool settings = request.id == 0;
    if (settings && request.object == kEmissionFormObject) {
      const SourceScope source(messages_, source_, "Emissions");
      const EmissionDialogOutcome outcome = PlayEmissionDialog(request.values);
      report("Emissions", 0, outcome.kept ? "done" : "failed", outcome.reason);
      return;
    }
    const std::string title =
        settings && openWindow_.kind == OpenWindow::Kind::Form && openWindow_.form.object == request.object
            ? openWindow_.form.title
            : request.object;
    const std::string what = settings ? "Edit " + title : "Edit " + request.object;
    const SourceScope source(messages_, source_, what);
    if (settings && request.object == kODMatrixObject) {
      const PageEdit result = EditODMatrixFromPage(*network, request.values, odInterval_);
      report(what, 0, result.kept ? "done" : "failed", result.reason);
      if (openWindow_.kind == OpenWindow::Kind::ODMatrix) openODMatrix();
      return;
    }
    const PageEdit result = settings ? EditSettingsFromPage(*network, request.object, title, request.values)
                                     : EditObjectFromPage(*network, request.id, request.object, request.values);
    // The pane keeps what the outcome line shows only until the next command.
    if (!result.kept) LogError(ZUtils::Utf8ToWide(what + ": " + result.reason));
    report(what, 0, result.kept ? "done" : "failed", result.reason);
  }

  // The page chose a named layout for a list, or kept its columns under a
  // name: the layout file keeps it, and the list shows it at once.
  void listLayout(const PageRequest& request) {
    const std::string what = "List layout " + (request.object.empty() ? std::string("(all columns)") : request.object);
    const std::string typeName = ListLayoutType(request.id);
    if (typeName.empty()) {
      report(what, 0, "failed", "The command " + std::to_string(request.id) + " opens no list.");
      return;
    }
    CLayout& layout = app::GetGlobalLayout();
    if (!request.values.empty()) {
      std::string columns;
      for (const auto& [key, column] : request.values) columns += (columns.empty() ? "" : ";") + column;
      CListLayout* named = layout.FindListLayout(typeName, request.object);
      if (!named) {
        layout.listLayouts.emplace_back();
        named = &layout.listLayouts.back();
        named->name = request.object;
        named->listType = typeName;
      }
      named->columns = columns;
    }
    if (!layout.ChooseListLayout(typeName, request.object)) {
      report(what, 0, "failed", "The list has no layout called \"" + request.object + "\".");
      return;
    }
    if (openWindow_.kind == OpenWindow::Kind::List && ListLayoutType(openWindow_.listId) == typeName)
      if (CNetwork* network = GetGlobalNetwork())
        if (std::optional<std::string> json = ObjectListJson(*network, openWindow_.listId, openWindow_.title, &layout))
          publishWindow(std::move(*json));
    report(what, 0, "done", {});
  }

  // The page names the file the next file dialog gets (File, Open, Save
  // As, the layouts, the imports and exports, the macros): a plain name in
  // the folder served, never a path; a file there that is a link to
  // elsewhere is refused as well. `option` is the chooser's choice besides
  // the file (the MERVO export's routes).
  void chooseFile(const std::string& name, bool option) {
    chosenFile_.clear();
    chosenOption_ = option;
    const std::string what = "Choose file " + name;
    const std::filesystem::path path = servedFolder_ / name;
    std::error_code error;
    if (!IsChoosableFileName(name)) {
      report(what, 0, "failed",
             "A file of the page is a name in the folder served (" + servedFolder_.string() +
                 ") of letters, digits, blanks, '_', '-' and '.', ending in the extension of the files its command "
                 "takes (.inpx, .layx, .anm, .csv, .dxf, .ver, .txt or .m_i).");
    } else if (std::filesystem::is_symlink(path, error)) {
      report(what, 0, "failed", name + " is a link to another place; the page opens and writes only the files of the "
                                       "folder served.");
    } else {
      chosenFile_ = name;
      report(what, 0, "done", {});
    }
  }

  // The chosen file's full name, once: it answers one dialog only.
  std::optional<std::wstring> takeChosenFile(const std::wstring& filter) {
    if (chosenFile_.empty()) return std::nullopt;
    const std::string chosen = std::exchange(chosenFile_, std::string());
    if (!filter.empty() && !filterTakes(filter, chosen)) {
      note("The file " + chosen + " chosen on the page is no file the dialog takes (" + ZUtils::WideToUtf8(filter) +
           "); it was cancelled.");
      return std::nullopt;
    }
    return ZUtils::FileNameToWide((servedFolder_ / chosen).string());
  }

  // A file dropped on the page: kept in the folder served under its plain
  // name (never over another file), then taken as a file dropped on the
  // main window is: a network opened, a layout read, an ANM file imported.
  void dropFile(const PageRequest& request) {
    const std::string& name = request.object;
    const std::string what = "Drop " + name;
    const SourceScope source(messages_, source_, what);
    // A refusal shows in the outcome and stays in the message pane.
    const auto refuse = [&](const std::string& where, const std::string& why) {
      LogError(ZUtils::Utf8ToWide(where + ": " + why));
      report(where, 0, "failed", why);
    };
    if (!IsPlainFileName(name, {".inpx", ".inp", ".layx", ".anm"})) {
      refuse(what,
             "The page takes a dropped network (.inpx, .inp), layout (.layx) or ANM (.anm) file whose name has only "
             "letters, digits, blanks, '_', '-' and '.'.");
      return;
    }
    const std::filesystem::path path = servedFolder_ / name;
    if (!IsDropAccepted(ZUtils::FileNameToWide(path.string()))) {
      refuse(what, "A file dropped during a run is not taken; stop the run first.");
      return;
    }
    std::string why;
    switch (StoreDroppedFile(servedFolder_, name, request.data, why)) {
      case StoreOutcome::Failed:
        refuse(what, why);
        return;
      case StoreOutcome::OtherFileThere:
        refuse(what,
               "Another file named " + name + " is in the folder served (" + servedFolder_.string() +
                   "); it was left as it is. Give the dropped file another name.");
        return;
      case StoreOutcome::Stored:
        note(name + " was kept in the folder served (" + servedFolder_.string() + ").");
        break;
      case StoreOutcome::SameFileThere:
        break;
    }
    if (DropFile(ZUtils::FileNameToWide(path.string())))
      report(what, 0, "done", {});
    else
      report(what, 0, "failed", "The file was not taken; the message pane says why.");
  }

  // A detector's sound of the run: the page plays it from the folder served,
  // by its plain name. A sound file elsewhere cannot be played there; the
  // pane says so once per file.
  void heard(const signalcontrol::DetectorSound& sound) {
    const std::optional<std::string> name = servedSoundName(sound.file);
    if (!name) {
      if (unplayableSounds_.insert(sound.file).second)
        note("The sound file " + sound.file + " of detector " + std::to_string(sound.detector) +
             " is not a .wav, .ogg or .mp3 file of the folder served (" + servedFolder_.string() +
             "); the page plays only those.");
      return;
    }
    ++soundCount_;
    if (pendingSounds_.size() < kSoundsPerState) pendingSounds_.push_back({*name, sound.detector});
    stateDirty_ = true;
  }

  // The plain name of a sound file that lies in the folder served: named
  // without a folder, or with the folder served itself.
  std::optional<std::string> servedSoundName(const std::string& file) const {
    const std::size_t separator = file.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);
    if (!IsPlainSoundName(name)) return std::nullopt;
    std::error_code error;
    if (separator != std::string::npos) {
      const std::filesystem::path folder = std::filesystem::weakly_canonical(file.substr(0, separator), error);
      if (error || folder != std::filesystem::weakly_canonical(servedFolder_, error) || error) return std::nullopt;
    }
    const std::filesystem::path path = servedFolder_ / name;
    if (std::filesystem::is_symlink(path, error) || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return name;
  }

  std::string soundsJson() {
    std::string json = ",\"sounds\":{\"n\":" + std::to_string(soundCount_) + ",\"files\":[";
    for (std::size_t i = 0; i < pendingSounds_.size(); ++i)
      json += (i ? "," : "") + std::string("{\"file\":") + JsonString(pendingSounds_[i].first) +
              ",\"detector\":" + std::to_string(pendingSounds_[i].second) + "}";
    pendingSounds_.clear();
    return json + "]}";
  }

  void note(const std::string& text) { LogNote(ZUtils::Utf8ToWide(text)); }

  // The toolkit's requests: what the page can show opens on the page, the
  // rest is said in the message pane; each then gets the answer it would
  // get without a user, except the replay's file dialog, which gets the
  // file the page chose.
  ZUI::UiAnswer answer(const ZUI::UiRequest& request) {
    switch (request.kind) {
      case ZUI::RequestKind::FileDialog:
        if (request.detail.find(L"*.ani") != std::wstring::npos) {
          if (!replayPath_.empty()) return {true, ZUtils::FileNameToWide(replayPath_.string())};
          note("Choose a replay file in the page's Replay file box first.");
        } else if (request.detail == L"folder") {
          // The folder the page names is the one it was served from; only the
          // Synchro import played with a chosen file asks for one.
          if (answerFolder_) return {true, ZUtils::FileNameToWide(servedFolder_.string())};
          note("The page chooses no folders on the computer that runs the program; the folder dialog \"" +
               ZUtils::WideToUtf8(request.name) + "\" was cancelled.");
        } else if (chosenFile_.empty()) {
          note("No file was chosen on the page for the file dialog \"" + ZUtils::WideToUtf8(request.name) +
               "\"; it was cancelled.");
        } else if (std::optional<std::wstring> file = takeChosenFile(request.detail)) {
          return {true, *file};
        }
        break;
      case ZUI::RequestKind::ListWindow:
        openList(ZUtils::WideToUtf8(request.name));
        break;
      case ZUI::RequestKind::Dialog:
        if (request.name == kODMatrixDialog) {
          odInterval_ = 1;
          openODMatrix();
        } else if (const std::optional<SettingsForm> form = FindSettingsForm(request.name)) {
          openForm(*form);
        } else if (request.name == kCadImportDialog) {
          if (ZUI::CCADImportDLG* const* dialog = std::any_cast<ZUI::CCADImportDLG*>(&request.object))
            return {showCadImportForm(**dialog), {}};
        } else if (request.name == kAnmImportDialog || request.name == kMervoExportDialog) {
          // Played with the file chosen on the page (Install).
        } else if (request.name.rfind(L"Edit ", 0) != 0) {  // edit dialogs are played by the page's edits
          note("The dialog " + ZUtils::WideToUtf8(request.name) + " cannot be shown on the page; it was cancelled.");
        }
        break;
      case ZUI::RequestKind::Window:
        if (request.name == kMessagesWindow) {
          ++showMessages_;
          stateDirty_ = true;
        } else if (request.name == kNetworkEditorWindow) {
          // A further network editor: the page again, in a new tab of the
          // browser. Opening a network shows it in the page's own view.
          if (currentCommand_ == kCmdNetworkEditor) {
            link_ = pageAddress_;
            ++linkCount_;
            stateDirty_ = true;
            note("Another view of the network opened in a new tab of the browser.");
          }
        } else {
          note("The window " + ZUtils::WideToUtf8(request.name) + " cannot be shown on the page.");
        }
        break;
      case ZUI::RequestKind::Shell:
        if (isWebAddress(request.argument)) {
          link_ = ZUtils::WideToUtf8(request.argument);
          ++linkCount_;
          stateDirty_ = true;
          note("Opened in a new tab of the browser: " + link_);
        } else {
          note(ZUtils::WideToUtf8(request.argument) +
               " is on the computer that runs the program; the page cannot open it.");
        }
        break;
      case ZUI::RequestKind::Help:
        note("The help viewer cannot be shown in a browser: " + ZUtils::WideToUtf8(request.argument));
        break;
    }
    if (previousAnswerer_) return previousAnswerer_(request);
    return {};
  }

  // The modal dialogs of the window toolkit: the about box shows on the
  // page with every text it holds; others as without the page.
  void driveDialog(LEGACYUIBRIDGE::s_vobj* dialog, int32_t resource) {
    using LEGACYUIBRIDGE::CLegacyUiBridge;
    auto text = [&](int32_t control) { return CLegacyUiBridge::vobj_get_title(CLegacyUiBridge::win_get_ctl(dialog, control)); };
    // The emission dialog shows as the page's form of what it holds; the
    // form's OK plays the values into it again (edit()).
    if (resource == emission::kEmissionDialogResource) {
      std::string layerFile = text(emission::kControlLayerFile);
      if (layerFile == emission::kNoLayerFileShown) layerFile.clear();
      showWindow({OpenWindow::Kind::Fixed, 0, {}, {}},
                 EmissionFormJson(commandText(kCmdEmissions), text(emission::kControlAirDensity),
                                  text(emission::kControlTemperature), layerFile));
      return;
    }
    if (const DialogFormLayout* layout = FindDialogForm(resource)) {
      showDialogForm(dialog, *layout);
      return;
    }
    if (resource == kSynchroResource && CLegacyUiBridge::win_get_ctl(dialog, kSynchroBrowseFolder)) {
      playSynchroImport(dialog);
      return;
    }
    if (resource != kAboutResource) {
      if (previousDriver_) {
        previousDriver_(dialog, resource);
      } else {
        note("This dialog cannot be shown on the page; it was closed.");
      }
      return;
    }
    std::vector<std::string> lines = {text(kAboutProgramLine), text(kAboutAddressLine), text(kAboutCreditText1)};
    const std::string link = text(kAboutWebLink);
    CLegacyUiBridge::PressControl(dialog, kAboutCredits);
    lines.push_back(text(kAboutCreditText1));
    lines.push_back(text(kAboutCreditText2));
    std::string json = "{\"kind\":\"about\",\"title\":" + JsonString(commandText(kCmdAbout)) + ",\"link\":" +
                       JsonString(link) + ",\"lines\":[";
    bool first = true;
    for (const std::string& line : lines) {
      if (line.empty() || line == " ") continue;
      json += (first ? "" : ",") + JsonString(line);
      first = false;
    }
    showWindow({OpenWindow::Kind::Fixed, 0, {}, {}}, json + "]}");
  }

  // A modal dialog of the legacy toolkit as a form of the page, open until
  // the dialog ends itself (OK, Cancel, Close), a nested one above it while
  // that one is open. Meanwhile the page's requests are the dialog's: the
  // menus wait, as under a modal dialog; File, Exit cancels the dialogs and
  // ends the program.
  void showDialogForm(LEGACYUIBRIDGE::s_vobj* dialog, const DialogFormLayout& layout) {
    dialogs_.push_back({dialog, &layout});
    publishDialog(true);
    runModal([&] { return LEGACYUIBRIDGE::CLegacyUiBridge::vobj_is_destroyed(dialog); });
    dialogs_.pop_back();
    // The dialog below shows again, also when the page's user closed the
    // window of the one above.
    if (!dialogs_.empty()) {
      publishDialog(true);
    } else {
      openWindow_ = {};
      publishWindow("{\"kind\":\"none\"}");
    }
  }

  // Carries out the page's requests as a modal window's until `done`.
  template <typename Done>
  void runModal(Done done) {
    ++modalDepth_;
    while (!done() && !exitDeferred_ && CMainWindow::MainWindowUI()) {
      if (std::optional<PageRequest> request = server_.WaitRequest(kFrameInterval)) carryOutModal(*request);
      publish(true);
    }
    --modalDepth_;
  }

  void publishDialog(bool opened) {
    const OpenDialog& top = dialogs_.back();
    std::string json = DialogFormJson(top.dialog, *top.layout, static_cast<int>(dialogs_.size()) - 1);
    if (opened) {
      showWindow({OpenWindow::Kind::Dialog, 0, top.layout->title, {}}, std::move(json));
    } else {
      openWindow_ = {OpenWindow::Kind::Dialog, 0, top.layout->title, {}};
      publishWindow(std::move(json));
    }
  }

  // What the page asks while a modal window is open.
  void carryOutModal(const PageRequest& request) {
    switch (request.kind) {
      case PageRequest::Kind::DialogAction: dialogAction(request); return;
      case PageRequest::Kind::Edit:
        if (request.id == 0 && request.object == kCadImportFormObject) {
          cadFormValues_ = request.values;
          cadFormAnswered_ = true;
          return;
        }
        break;
      case PageRequest::Kind::ChooseFile:
      case PageRequest::Kind::SetSpeed:
      case PageRequest::Kind::SetMaxSpeed:
      case PageRequest::Kind::ChooseReplay:
      case PageRequest::Kind::MenuOpens:
        carryOut(request);
        return;
      case PageRequest::Kind::MenuCommand:
        if (request.id == kCmdExit) {
          // The dialogs close unconfirmed; the program ends once the command
          // that opened them (and a run) has returned.
          exitDeferred_ = true;
          if (run::IsSimulationRunning()) run::GlobalSimulationData().Stop();
          if (run::IsAnimationRunning()) run::GlobalAnimationData().Stop();
          return;
        }
        report(commandText(request.id), request.id, "unavailable", modalReason());
        return;
      default:
        break;
    }
    report("Request", 0, "unavailable", modalReason());
  }

  std::string modalReason() const {
    const std::string title = !dialogs_.empty() ? dialogs_.back().layout->title : "CAD import";
    return "The dialog \"" + title + "\" is open on the page: finish it with its buttons first.";
  }

  void dialogAction(const PageRequest& request) {
    const std::string what = "Dialog";
    if (dialogs_.empty() || request.value != dialogs_.back().layout->resource) {
      report(what, 0, "failed", "That dialog is no longer open.");
      return;
    }
    const OpenDialog top = dialogs_.back();
    DialogAction action;
    action.control = static_cast<int16_t>(request.id);
    action.what = request.object;
    for (const auto& [name, value] : request.values) {
      if (name == "text") action.text = value;
      if (name == "index") action.index = std::atoi(value.c_str());
      if (name == "marks")
        for (const std::string& number : splitAt(value, ','))
          if (!number.empty()) action.marks.push_back(std::atoi(number.c_str()));
    }
    const SourceScope source(messages_, source_, top.layout->title);
    const std::string reason = ApplyDialogAction(top.dialog, *top.layout, action);
    if (!reason.empty()) report(top.layout->title, 0, "failed", reason);
    // The action may have closed it, or opened a dialog above it (shown by then).
    if (!LEGACYUIBRIDGE::CLegacyUiBridge::vobj_is_destroyed(top.dialog) && dialogs_.back().dialog == top.dialog)
      publishDialog(false);
  }

  // The CAD import's dialog as a form of the drawing's layers: each imported
  // as pedestrian areas or obstacles on a level and display type, or not.
  // True when the page sent it with OK; the settings are refused as the
  // import refuses them, with the reason.
  bool showCadImportForm(ZUI::CCADImportDLG& dialog) {
    CNetwork& network = dialog.GetNetwork();
    std::string json = "{\"kind\":\"cadImport\",\"object\":" + JsonString(kCadImportFormObject) + ",\"title\":" +
                       JsonString(commandText(kCmdImportCad)) + ",\"file\":" +
                       JsonString(std::filesystem::path(ZUtils::WideToFileName(dialog.GetFileName())).filename().string()) +
                       ",\"level\":" + std::to_string(dialog.GetDefaultLevel()) + ",\"displayType\":" +
                       std::to_string(dialog.GetDefaultDisplayType()) + ",\"layers\":[";
    bool first = true;
    for (const std::wstring& layer : dialog.GetImporter().GetLayers()) {
      json += (first ? "" : ",") + JsonString(ZUtils::WideToUtf8(layer));
      first = false;
    }
    json += "],\"levels\":[";
    first = true;
    for (const CLevel& level : network.GetManager<CLevel>()) {
      json += std::string(first ? "" : ",") + "[" + std::to_string(level.GetNo()) + "," + JsonString(level.name) + "]";
      first = false;
    }
    json += "],\"displayTypes\":[";
    first = true;
    for (const CDisplayType& type : network.GetManager<CDisplayType>()) {
      json += std::string(first ? "" : ",") + "[" + std::to_string(type.GetNo()) + "," + JsonString(type.name) + "]";
      first = false;
    }
    showWindow({OpenWindow::Kind::Fixed, 0, {}, {}}, json + "]}");
    cadFormAnswered_ = false;
    cadFormValues_.clear();
    runModal([&] { return cadFormAnswered_; });
    openWindow_ = {};
    publishWindow("{\"kind\":\"none\"}");
    // "action=ok" (or cancel), then per layer imported
    // "layer:NAME=area|LEVEL|DISPLAYTYPE|ZOFFSET|THICKNESS" (or obstacle).
    if (!cadFormAnswered_ || cadFormValues_.empty() || cadFormValues_.front() != std::pair<std::string, std::string>{"action", "ok"})
      return false;
    constexpr std::string_view kLayerPrefix = "layer:";
    for (const auto& [name, value] : cadFormValues_) {
      if (name.rfind(kLayerPrefix, 0) != 0) continue;
      const std::string layer = name.substr(kLayerPrefix.size());
      const std::vector<std::string> fields = splitAt(value, '|');
      ZUI::CADLayerImportSettings settings;
      settings.layer = ZUtils::Utf8ToWide(layer);
      const auto number = [](const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size();
      };
      double level = 0, displayType = 0, zOffset = 0, thickness = 0;
      if (fields.size() != 5 || (fields[0] != "area" && fields[0] != "obstacle") || !number(fields[1], level) ||
          !number(fields[2], displayType) || !number(fields[3], zOffset) || !number(fields[4], thickness) ||
          level < 0 || displayType < 0 || level != std::floor(level) || displayType != std::floor(displayType)) {
        LogError(ZUtils::Utf8ToWide("The layer " + layer +
                                    " needs area or obstacle, a level, a display type, a z offset and a thickness."));
        return false;
      }
      settings.type = fields[0] == "area" ? ZUI::PedAreaTypePedestrianArea : ZUI::PedAreaTypePedestrianObstacle;
      settings.level = static_cast<uint32_t>(level);
      settings.displayType = static_cast<uint32_t>(displayType);
      settings.zOffset = zOffset;
      settings.thickness = thickness;
      if (const std::wstring refusal = dialog.RefusalOf(settings); !refusal.empty()) {
        LogError(L"The CAD import is refused: " + refusal + L".");
        return false;
      }
      dialog.GetImportSettings().push_back(settings);
    }
    return true;
  }

  // The Synchro import's dialog played with the file chosen on the page and
  // the folder served as the folder of the files it would write.
  void playSynchroImport(LEGACYUIBRIDGE::s_vobj* dialog) {
    using LEGACYUIBRIDGE::CLegacyUiBridge;
    if (chosenFile_.empty()) {
      note("Choose the Synchro 7 file on the page; the import's dialog was cancelled.");
      return;
    }
    CLegacyUiBridge::PressControl(dialog, kSynchroBrowseFile);
    answerFolder_ = true;
    CLegacyUiBridge::PressControl(dialog, kSynchroBrowseFolder);
    answerFolder_ = false;
    CLegacyUiBridge::PressControl(dialog, kSynchroOk);
  }

  void openList(const std::string& typeName) {
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    // The entry chosen, or the first that lists that type.
    int32_t id = 0;
    if (const ListWindowEntry* entry = FindListWindow(currentCommand_); entry && ZUtils::WideToUtf8(entry->typeName) == typeName)
      id = currentCommand_;
    else if (const ListWindowEntry* first = FindListWindowOfType(ZUtils::Utf8ToWide(typeName)))
      id = first->id;
    const std::string title = commandText(id);
    if (std::optional<std::string> json = ObjectListJson(*network, id, title, app::GetGlobalLayoutPtr())) {
      showWindow({OpenWindow::Kind::List, id, title, {}}, std::move(*json));
      resultsRunning_ = network->GetSimulation().IsAnyRunActive();
    } else {
      note(ObjectListUnavailable(*network, id));
    }
  }

  void openForm(const SettingsForm& form) {
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    if (std::optional<std::string> json = SettingsFormJson(*network, form))
      showWindow({OpenWindow::Kind::Form, 0, form.title, form}, std::move(*json));
  }

  void openODMatrix() {
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    const std::string title = commandText(kCmdPedestrianODMatrix);
    showWindow({OpenWindow::Kind::ODMatrix, 0, title, {}}, ODMatrixWindowJson(*network, title, odInterval_));
  }

  void showWindow(OpenWindow window, std::string json) {
    openWindow_ = std::move(window);
    CNetwork* network = GetGlobalNetwork();
    windowState_ = network ? network->GetCommandProcessor().GetState() : 0;
    windowBuilt_ = Clock::now();
    ++windowOpened_;
    publishWindow(std::move(json));
  }

  // "n" counts every text of the window area, "opened" the windows opened:
  // the page shows a newly opened window, and refreshes one only while it
  // still shows it.
  void publishWindow(std::string json) {
    json.insert(1, "\"n\":" + std::to_string(++windowCount_) + ",\"opened\":" + std::to_string(windowOpened_) + ",");
    server_.PublishWindow(std::move(json));
    stateDirty_ = true;
  }

  // An open list or form follows the network: edits, undo, redo, a run.
  void refreshWindow(CNetwork& network, Clock::time_point now) {
    if (openWindow_.kind != OpenWindow::Kind::List && openWindow_.kind != OpenWindow::Kind::Form &&
        openWindow_.kind != OpenWindow::Kind::ODMatrix)
      return;
    // A result list follows the run itself, and shows it once more when it ends.
    if (openWindow_.kind == OpenWindow::Kind::List && IsResultList(openWindow_.listId)) {
      const bool running = network.GetSimulation().IsAnyRunActive();
      if (!running && !resultsRunning_) return;
      if (running && now - windowBuilt_ < kRunWindowsRefresh) return;
      resultsRunning_ = running;
      windowBuilt_ = now;
      if (std::optional<std::string> json = ObjectListJson(network, openWindow_.listId, openWindow_.title))
        publishWindow(std::move(*json));
      return;
    }
    const uint64_t state = network.GetCommandProcessor().GetState();
    if (state == windowState_) return;
    if (network.GetSimulation().IsAnyRunActive() && now - windowBuilt_ < kWindowRefreshDuringRun) return;
    windowState_ = state;
    windowBuilt_ = now;
    if (openWindow_.kind == OpenWindow::Kind::ODMatrix) {
      publishWindow(ODMatrixWindowJson(network, openWindow_.title, odInterval_));
      return;
    }
    std::optional<std::string> json = openWindow_.kind == OpenWindow::Kind::List
                                          ? ObjectListJson(network, openWindow_.listId, openWindow_.title,
                                                           app::GetGlobalLayoutPtr())
                                          : SettingsFormJson(network, openWindow_.form);
    if (json) publishWindow(std::move(*json));
  }

  // The menu model, the drawing and the replay list, again whenever the
  // network was replaced; a window of the old network closes.
  void publishModel() {
    CNetwork* network = GetGlobalNetwork();
    publishedNetwork_ = network;
    networkReplaced_ = false;
    // The moving objects of the old network go too.
    frameDirty_ = true;
    if (const CHauptfensterUI* window = CMainWindow::MainWindowUI())
      server_.PublishMenu(MenuModelJson(*window, PageUnavailableCommands(*window, network)));
    if (network) {
      const DrawingOrigin origin = NetworkOrigin(*network);
      builder_.SetOrigin(origin.x, origin.y);
      server_.PublishNetwork(NetworkDrawingJson(*network));
    } else {
      server_.PublishNetwork("{}");
    }
    refreshReplays(true);
    if (openWindow_.kind != OpenWindow::Kind::None) {
      openWindow_ = {};
      publishWindow("{\"kind\":\"none\"}");
    }
    ++modelVersion_;
    stateDirty_ = true;
  }

  // The replay files again when they changed (a run recorded one, a file
  // was removed); the file chosen stays chosen while it is there.
  void refreshReplays(bool always) {
    std::vector<std::filesystem::path> files = replayFiles();
    std::vector<std::string> networks = networkFiles(servedFolder_);
    std::vector<std::string> choosable = ChoosableFiles(servedFolder_.string());
    if (!always && files == replayList_ && networks == networkList_ && choosable == choosableList_) return;
    replayList_ = std::move(files);
    networkList_ = std::move(networks);
    choosableList_ = std::move(choosable);
    const auto chosen = std::find(replayList_.begin(), replayList_.end(), replayPath_);
    chosenReplay_ = replayPath_.empty() || chosen == replayList_.end() ? -1 : static_cast<int32_t>(chosen - replayList_.begin());
    if (chosenReplay_ < 0) replayPath_.clear();
    server_.PublishReplays(replaysJson(replayList_, chosenReplay_, networkList_, choosableList_));
    ++replaysVersion_;
    stateDirty_ = true;
  }

  // The messages, the window and the state when they changed, and a frame
  // when one is due: at most kFramesPerSecond a second. `idle`: no run steps
  // now, so a frame is sent only when something changed since the last one.
  void publish(bool idle) {
    const Clock::time_point now = Clock::now();
    if (now - lastFrame_ < kFrameInterval) return;
    const CHauptfensterUI* window = CMainWindow::MainWindowUI();
    if (!window) return;
    if (networkReplaced_ || GetGlobalNetwork() != publishedNetwork_) publishModel();
    if (const uint64_t count = messages_.Count(); count != publishedMessages_) {
      publishedMessages_ = count;
      server_.PublishMessages(messages_.Json());
      stateDirty_ = true;
    }
    if (CNetwork* network = GetGlobalNetwork()) refreshWindow(*network, now);
    refreshDiagnostics(now);
    refreshSignalWindows(now);
    // Whatever changed the state may have written a replay file.
    if (stateDirty_) refreshReplays(false);
    if (stateDirty_ || window->GetRevision() != lastRevision_) {
      lastRevision_ = window->GetRevision();
      stateDirty_ = false;
      std::string state = MenuStateJson(*window, 0, "");
      state.pop_back();
      state += ",\"model\":" + std::to_string(modelVersion_) + speedJson() + ",\"messages\":" +
               std::to_string(publishedMessages_) + ",\"window\":" + std::to_string(windowCount_) +
               ",\"showMessages\":" + std::to_string(showMessages_) + ",\"link\":{\"n\":" +
               std::to_string(linkCount_) + ",\"url\":" + JsonString(link_) + "}" +
               ",\"replays\":" + std::to_string(replaysVersion_) + soundsJson() +
               ",\"diagnostics\":" + std::to_string(diagnosticsVersion_) +
               ",\"signalWindows\":" + std::to_string(signalWindowsVersion_) + selectionJson() +
               (outcome_.empty() ? std::string() : ",\"outcome\":" + outcome_) + "}";
      server_.PublishState(std::move(state));
    }
    const CNetwork* current = GetGlobalNetwork();
    const bool running = run::IsSimulationRunning() || run::IsAnimationRunning() ||
                         (current && current->GetSimulation().IsTestRunActive());
    if (idle && !running && !frameDirty_) return;
    frameDirty_ = running;  // the frame after a run ends shows it empty
    CNetwork* network = GetGlobalNetwork();
    if (!network) return;
    auto frame = std::make_shared<std::string>();
    builder_.Build(*network, *frame);
    server_.PublishFrame(std::move(frame));
    lastFrame_ = now;
  }

  // The pedestrian diagnostics again when what they show changed: their
  // settings, a run that began or ended, and during a run its data (looked
  // at no more than once per kDiagnosticsRefreshDuringRun). Nothing is built
  // while none of them is on.
  void refreshDiagnostics(Clock::time_point now) {
    std::string shown = DiagnosticsShown();
    const CNetwork* network = GetGlobalNetwork();
    const bool running = network && network->GetSimulation().IsAnyRunActive();
    const bool settingsChanged = shown != diagnosticsShown_ || running != diagnosticsRunning_;
    diagnosticsShown_ = std::move(shown);
    diagnosticsRunning_ = running;
    // Turned off: the page hears so once.
    if (diagnosticsShown_.empty() && !settingsChanged) return;
    if (!settingsChanged && !(running && now - diagnosticsBuilt_ >= kDiagnosticsRefreshDuringRun)) return;
    diagnosticsBuilt_ = now;
    std::string json = PedestrianDiagnosticsJson(network);
    if (json == diagnosticsJson_) return;
    diagnosticsJson_ = json;
    server_.PublishDiagnostics(std::move(json));
    ++diagnosticsVersion_;
    stateDirty_ = true;
  }

  // The open signal windows again when they may show something new: after
  // a command or a change on the page, and during a run at most once per
  // kRunWindowsRefresh.
  void refreshSignalWindows(Clock::time_point now) {
    const CNetwork* network = GetGlobalNetwork();
    const bool running = network && network->GetSimulation().IsAnyRunActive();
    const bool due = running ? now - signalWindowsBuilt_ >= kRunWindowsRefresh : stateDirty_ || signalWindowsRunning_;
    if (!due && !signalWindowsDirty_) return;
    signalWindowsDirty_ = false;
    signalWindowsRunning_ = running;
    signalWindowsBuilt_ = now;
    std::string json = SignalWindowsJson(network);
    if (json == signalWindowsJson_) return;
    signalWindowsJson_ = json;
    server_.PublishSignalWindows(std::move(json));
    ++signalWindowsVersion_;
    stateDirty_ = true;
  }

  std::string speedJson() const {
    const CNetwork* network = GetGlobalNetwork();
    if (!network) return {};
    const CSimulation& simulation = network->GetSimulation();
    return ",\"speed\":" + JsonNumber(simulation.simSpeed, 3) +
           ",\"maxSpeed\":" + (simulation.useMaxSimSpeed ? "true" : "false") +
           ",\"startTime\":" + JsonNumber(simulation.startTm, 3);
  }

  WebServer& server_;
  PageMessages messages_;
  LiveFrameBuilder builder_;
  std::function<void()> previousPump_;
  std::function<void()> previousReplayPump_;
  ZUI::HeadlessUi::Answerer previousAnswerer_;
  LEGACYUIBRIDGE::ModalDialogDriver previousDriver_;
  signalcontrol::DetectorSoundPlayer previousSoundPlayer_;
  ZUI::AnmImportDialogPlayer previousAnmPlayer_;
  ZUI::MervoExportDialogPlayer previousMervoPlayer_;
  Graveyard::FileChooser previousFileChooser_;
  // The detector sounds not yet sent (plain name, detector), all counted.
  std::vector<std::pair<std::string, uint32_t>> pendingSounds_;
  uint64_t soundCount_ = 0;
  std::set<std::string> unplayableSounds_;
  const CNetwork* publishedNetwork_ = nullptr;
  bool networkReplaced_ = false;
  uint64_t modelVersion_ = 0;
  uint64_t lastRevision_ = 0;
  bool stateDirty_ = true;
  bool frameDirty_ = true;
  std::string source_;
  int32_t currentCommand_ = 0;
  std::string outcome_;
  uint64_t outcomeCount_ = 0;
  uint64_t publishedMessages_ = 0;
  OpenWindow openWindow_;
  uint32_t odInterval_ = 1;  // the time interval the OD matrix window shows, from 1
  uint64_t windowCount_ = 0;
  uint64_t windowOpened_ = 0;
  uint64_t windowState_ = 0;
  Clock::time_point windowBuilt_{};
  uint64_t showMessages_ = 0;
  std::string link_;
  uint64_t linkCount_ = 0;
  int32_t chosenReplay_ = -1;
  std::filesystem::path replayPath_;
  std::vector<std::filesystem::path> replayList_;  // as last published
  std::vector<std::string> networkList_;           // as last published
  std::vector<std::string> choosableList_;         // as last published
  // The folder the page was served from: the only one its file names name.
  std::filesystem::path servedFolder_ = std::filesystem::current_path();
  std::string chosenFile_;
  bool chosenOption_ = false;
  uint64_t replaysVersion_ = 0;
  std::string diagnosticsShown_;
  bool diagnosticsRunning_ = false;
  std::string diagnosticsJson_;
  uint64_t diagnosticsVersion_ = 0;
  Clock::time_point diagnosticsBuilt_{};
  std::string signalWindowsJson_;
  uint64_t signalWindowsVersion_ = 0;
  bool signalWindowsDirty_ = false;
  bool signalWindowsRunning_ = false;
  Clock::time_point signalWindowsBuilt_{};
  bool resultsRunning_ = false;
  Clock::time_point lastFrame_{};
  int pumpDepth_ = 0;
  int modalDepth_ = 0;
  bool exitDeferred_ = false;
  struct OpenDialog {
    LEGACYUIBRIDGE::s_vobj* dialog;
    const DialogFormLayout* layout;
  };
  std::vector<OpenDialog> dialogs_;  // the legacy dialogs shown as forms, the newest last
  AttributeValues cadFormValues_;
  bool cadFormAnswered_ = false;
  bool answerFolder_ = false;
  std::string pageAddress_;
  bool runFailed_ = false;
};

}  // namespace

std::optional<ServeEndpoint> ParseServeEndpoint(const std::string& word, std::string& error) {
  ServeEndpoint endpoint;
  if (word.empty()) return endpoint;
  std::string portText = word;
  const std::size_t colon = word.rfind(':');
  if (colon != std::string::npos) {
    std::string address = word.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    if (address.empty()) {
      error = "The address before the port is missing in \"" + word + "\".";
      return std::nullopt;
    }
    // The name of this computer's own address is served on that address.
    endpoint.address = address == kLocalhost ? std::string(kLoopbackAddress) : address;
    portText = word.substr(colon + 1);
  }
  int port = -1;
  const auto [end, parseError] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (parseError != std::errc() || end != portText.data() + portText.size() || port < 0 || port > kMaxPort) {
    error = "The port must be a whole number from 0 to 65535, got \"" + portText + "\".";
    return std::nullopt;
  }
  endpoint.port = static_cast<uint16_t>(port);
  return endpoint;
}

int RunWebFrontEnd(const ServeEndpoint& endpoint, std::ostream& out, std::ostream& err) {
  WebServer server;
  server.SetServedFolder(std::filesystem::current_path());
  try {
    server.Start(endpoint.address, endpoint.port);
  } catch (const std::exception& error) {
    err << "zolvan: " << error.what() << "\n";
    return 1;
  }
  if (!IsLoopbackAddress(endpoint.address))
    err << "zolvan: the main window is served on " << endpoint.address
        << ", not only on this computer; anyone who has the address with its token can drive the simulator.\n";
  {
    FrontEnd frontEnd(server);
    frontEnd.Install();
    out << "Open " << server.Url() << " in a browser.\n" << std::flush;
    frontEnd.Loop();
    frontEnd.Remove();
    server.Stop();
    // A run left paused ends with its data, as at the end of an automation session.
    if (run::IsSimulationRunning()) run::StopSimulation();
    if (run::IsAnimationRunning()) run::GlobalAnimationData().FinishAnimation();
    if (frontEnd.RunFailed()) return 1;
  }
  return 0;
}

}  // namespace zolvan::gui::web
