#include "gui/web/web_front_end.h"

#include "emission/emission_dialogs.h"
#include "app/file_tasks.h"
#include "gui/about.h"
#include "gui/command_ids.h"
#include "gui/drop_target.h"
#include "gui/emission_dialog_player.h"
#include "gui/gui.h"
#include "gui/list_windows.h"
#include "gui/main_window.h"
#include "gui/main_window_timers.h"
#include "gui/web/diagnostics_drawing.h"
#include "gui/web/emission_form.h"
#include "gui/web/json_text.h"
#include "gui/web/live_frame.h"
#include "gui/web/menu_model.h"
#include "gui/web/network_drawing.h"
#include "gui/web/object_lists.h"
#include "gui/web/od_matrix_page.h"
#include "gui/web/page_commands.h"
#include "gui/web/page_messages.h"
#include "gui/web/served_files.h"
#include "gui/web/web_server.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/detector_sound.h"

#include <algorithm>
#include <cctype>
#include <charconv>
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

std::string replaysJson(const std::vector<std::filesystem::path>& files, int chosen,
                        const std::vector<std::string>& networks) {
  std::string json = "{\"chosen\":" + std::to_string(chosen) + ",\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i)
    json += (i ? "," : "") + JsonString(files[i].filename().string());
  json += "],\"networks\":[";
  for (std::size_t i = 0; i < networks.size(); ++i) json += (i ? "," : "") + JsonString(networks[i]);
  return json + "]}";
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

// Whether `name` is a plain name of a network file: no folder, no hidden
// file, nothing but letters, digits, blanks, '_', '-' and '.', ending in
// ".inpx". Only such a name, in the folder served, answers a file dialog.
bool isPlainNetworkName(const std::string& name) { return IsPlainFileName(name, {kNetworkExtension}); }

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
    publishModel();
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
    enum class Kind { None, List, Form, Fixed, ODMatrix } kind = Kind::None;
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
      case PageRequest::Kind::ChooseFile: chooseFile(request.object); return;
      case PageRequest::Kind::DropFile: dropFile(request); return;
      case PageRequest::Kind::MenuOpens:
        OpenMainWindowMenu(request.id);
        stateDirty_ = true;
        return;
    }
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

  // The page names the file the next file dialog (File, Open or Save As)
  // gets: a plain name in the folder served, never a path; a file there
  // that is a link to elsewhere is refused as well.
  void chooseFile(const std::string& name) {
    chosenFile_.clear();
    const std::string what = "Choose file " + name;
    const std::filesystem::path path = servedFolder_ / name;
    std::error_code error;
    if (!isPlainNetworkName(name)) {
      report(what, 0, "failed",
             "A file of the page is a name ending in .inpx in the folder served (" + servedFolder_.string() +
                 "), of letters, digits, blanks, '_', '-' and '.'.");
    } else if (std::filesystem::is_symlink(path, error)) {
      report(what, 0, "failed", name + " is a link to another place; the page opens and writes only the files of the "
                                       "folder served.");
    } else {
      chosenFile_ = name;
      report(what, 0, "done", {});
    }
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
        } else if (!chosenFile_.empty()) {
          const std::string chosen = std::exchange(chosenFile_, std::string());
          return {true, ZUtils::FileNameToWide((servedFolder_ / chosen).string())};
        } else {
          note("The page cannot choose files on the computer that runs the program; the file dialog \"" +
               ZUtils::WideToUtf8(request.name) + "\" was cancelled.");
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
        } else if (request.name.rfind(L"Edit ", 0) != 0) {  // edit dialogs are played by the page's edits
          note("The dialog " + ZUtils::WideToUtf8(request.name) + " cannot be shown on the page; it was cancelled.");
        }
        break;
      case ZUI::RequestKind::Window:
        if (request.name == kMessagesWindow) {
          ++showMessages_;
          stateDirty_ = true;
        } else if (request.name != kNetworkEditorWindow) {  // the page's own view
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
    if (!always && files == replayList_ && networks == networkList_) return;
    replayList_ = std::move(files);
    networkList_ = std::move(networks);
    const auto chosen = std::find(replayList_.begin(), replayList_.end(), replayPath_);
    chosenReplay_ = replayPath_.empty() || chosen == replayList_.end() ? -1 : static_cast<int32_t>(chosen - replayList_.begin());
    if (chosenReplay_ < 0) replayPath_.clear();
    server_.PublishReplays(replaysJson(replayList_, chosenReplay_, networkList_));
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
  // The folder the page was served from: the only one its file names name.
  std::filesystem::path servedFolder_ = std::filesystem::current_path();
  std::string chosenFile_;
  uint64_t replaysVersion_ = 0;
  std::string diagnosticsShown_;
  bool diagnosticsRunning_ = false;
  std::string diagnosticsJson_;
  uint64_t diagnosticsVersion_ = 0;
  Clock::time_point diagnosticsBuilt_{};
  Clock::time_point lastFrame_{};
  int pumpDepth_ = 0;
  bool exitDeferred_ = false;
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
