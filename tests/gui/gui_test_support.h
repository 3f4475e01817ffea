#pragma once
// What the tests of the main window share: a process whose settings file
// lives in a temporary folder (recent files are written there), and a scope
// that gives each test a fresh main window on a fresh network and puts every
// process-wide setting it touches back afterwards.

#include "app/file_tasks.h"
#include "services/gui_settings.h"
#include "app/gui_view_settings.h"
#include "app/recent_files.h"
#include "services/version_texts.h"
#include "gui/main_window.h"
#include "gui/test_bench_commands.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/ani_records.h"
#include "platform/os/settings_file.h"
#include "platform/ui/headless_requests.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/render_engine.h"
#include "platform/ui/view_manager.h"
#include "platform/zutils/text_conversion.h"
#include "run/execution.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace zolvan::gui::testing {

using app::testing::TempFolder;

inline std::wstring W(const std::string& text) { return ZUtils::Utf8ToWide(text); }

// The recent files and other settings go to a folder of the test process,
// never to the user's own settings file.
class SettingsInTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    Folder() = folder_.Path().string();
    setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
  }
  // The folder, empty before the environment is set up.
  static std::string& Folder() {
    static std::string folder;
    return folder;
  }

 private:
  TempFolder folder_;
};

// Answers the questions of the message bus with scripted button indices and
// keeps their texts.
class QuestionScript {
 public:
  explicit QuestionScript(std::vector<int> answers) : answers_(std::move(answers)) {
    ZMessaging::MessageBus::Instance().SetAnswerer([this](const ZMessaging::Question& question) {
      texts.push_back(question.message ? question.message->Get() : std::wstring());
      const int answer = next_ < answers_.size() ? answers_[next_] : ZMessaging::kDefaultAnswer;
      ++next_;
      return answer;
    });
  }
  ~QuestionScript() { ZMessaging::MessageBus::Instance().SetAnswerer({}); }
  QuestionScript(const QuestionScript&) = delete;
  QuestionScript& operator=(const QuestionScript&) = delete;

  std::vector<std::wstring> texts;

 private:
  std::vector<int> answers_;
  std::size_t next_ = 0;
};

// Answers the dialogs of the window toolkit (file dialogs with `file`).
class DialogScript {
 public:
  explicit DialogScript(std::function<ZUI::UiAnswer(const ZUI::UiRequest&)> answer)
      : previous_(ZUI::HeadlessUi::Instance().SetAnswerer(std::move(answer))) {}
  ~DialogScript() { ZUI::HeadlessUi::Instance().SetAnswerer(std::move(previous_)); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

 private:
  ZUI::HeadlessUi::Answerer previous_;
};

// A fresh main window over a fresh network, the process-wide settings the
// window reads at their start values, and all of it put back afterwards.
class WindowScope {
 public:
  explicit WindowScope(bool makeWindow = true)
      : folder_(std::filesystem::current_path()), previous_(SetGlobalNetwork(nullptr)) {
    zolvan::testing::ResetRunState();
    resetSettings();
    SetGlobalNetwork(std::make_unique<CNetwork>());
    if (makeWindow) CreateHeadlessMainWindow();
    // The window's start-up opens the network editor; tests count their own requests.
    ZUI::HeadlessUi::Instance().ClearRequests();
  }
  ~WindowScope() {
    ReleaseMainWindow();
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    app::SetGlobalLayout(nullptr);
    std::filesystem::current_path(folder_);
    resetSettings();
    zolvan::testing::ResetRunState();
  }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

  CHauptfensterUI& Window() const { return *CMainWindow::MainWindowUI(); }
  CNetwork& Network() const { return *GetGlobalNetwork(); }
  CommandState State(int32_t id) const { return Window().GetState(id); }

 private:
  static void resetSettings() {
    GuiSettings::ResetViewSettings();
    GuiSettings::SetUserInteractionAllowed(false);
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(false);
    CViewManager::GetViewManager().EnableQuickMode(false);
    CViewManager::GetViewManager().EnableSimpleNetworkDisplay(false);
    CGLRenderEngine::GetAVIRecorderManager().SetAVIRecording(false);
    CANIRecorderManager::SetANIRecording(false);
    set_macro_recording(false);
    ZUI::HeadlessUi::Instance().ClearRequests();
    app::SetInputPrefix("");
    // Each test starts with settings of its own (in the test's temporary
    // folder, never the user's).
    const std::string settings = ZOs::SettingsFile::DefaultPath();
    const std::string& folder = SettingsInTemporaryFolder::Folder();
    if (!folder.empty() && settings.rfind(folder, 0) == 0) std::filesystem::remove(settings);
    app::GetRecentFilesList() = app::CRecentFilesList();
  }

  std::filesystem::path folder_;
  std::unique_ptr<CNetwork> previous_;
};

// The requests of one kind the toolkit was asked for since the last clear.
inline std::vector<ZUI::UiRequest> Requests(ZUI::RequestKind kind) {
  std::vector<ZUI::UiRequest> found;
  for (const ZUI::UiRequest& request : ZUI::HeadlessUi::Instance().Requests())
    if (request.kind == kind) found.push_back(request);
  return found;
}

// A network of two 100 m links with a short run, written to `path`.
inline void WriteSmallNetwork(const std::string& path) {
  CNetwork net;
  zolvan::testing::SetShortRun(net.GetSimulation());
  zolvan::testing::AddStraightLink(net, 1, 0.0);
  zolvan::testing::AddStraightLink(net, 2, 200.0);
  net.Write(path);
}

}  // namespace zolvan::gui::testing
