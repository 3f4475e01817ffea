// The main window's start-up, its event handler and its destruction.
#include "gui/network_window.h"

#include "app/program.h"
#include "services/runtime_warnings.h"
#include "gui/command_ids.h"
#include "gui/project.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/embedded_resources.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_event;
using testing::WindowScope;

long send(s_event event) { return main_eh(LEGACYUIBRIDGE::MainWindowObject(), &event); }

s_event character(int32_t c) {
  s_event event;
  event.type = LEGACYUIBRIDGE::kEventCharacter;
  event.characterCode = c;
  return event;
}

s_event key(int32_t code, bool control = false) {
  s_event event;
  event.type = LEGACYUIBRIDGE::kEventKeyPressed;
  event.keyCode = code;
  event.modifiers[1] = control ? 1 : 0;
  return event;
}

TEST(MainWindowStartUp, RunsItsSequenceAndLoadsTheStartUpNetwork) {
  WindowScope scope(false);
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "small.inpx");
  app::GetStartupNetworkFile().SetFullFileName(testing::W(folder / "small.inpx"));
  ZMessaging::ScopedRecordingWriter recorder;
  ASSERT_TRUE(StartMainWindow());
  EXPECT_FALSE(StartMainWindow());  // one main window
  ASSERT_NE(CMainWindow::MainWindowUI(), nullptr);
  ASSERT_NE(GetToolbarEngine(), nullptr);
  // The menus are built, the network named on the command line is loaded and
  // its stored path emptied, the views can decode their images.
  EXPECT_NE(CMainWindow::MainWindowUI()->FindItem(kCmdNew), nullptr);
  ASSERT_NE(GetGlobalNetwork(), nullptr);
  EXPECT_EQ(GetGlobalNetwork()->GetLinkManager().Size(), 2u);
  EXPECT_TRUE(app::GetStartupNetworkFile().IsEmpty());
  EXPECT_NE(GetEmbeddedResourceInterface(), nullptr);
  CLegacyUiBridge::app_process_pending_events();
  EXPECT_EQ(CLegacyUiBridge::focused_window(), LEGACYUIBRIDGE::MainWindowObject());
  // The start-up's own line comes first, before anything of the loading.
  std::vector<std::wstring> all;
  for (const ZMessaging::RecordedMessage& message : recorder->Messages()) all.push_back(message.text);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), L"*** Initialising ZOLVAN ***");
  const auto loading = std::find_if(all.begin(), all.end(), [](const std::wstring& text) {
    return text.find(L"small.inpx") != std::wstring::npos;
  });
  EXPECT_NE(loading, all.end());
  EXPECT_EQ(testing::Requests(ZUI::RequestKind::Window).front().name, L"CNetEditor");
}

TEST(MainWindowStartUp, ComServerErrorsGoToTheWarningsFileAndTheStartGoesOn) {
  for (int code : {0, 1, 2, 10, 29}) {
    SCOPED_TRACE(code);
    WindowScope scope(false);
    testing::TempFolder folder;
    std::filesystem::current_path(folder.Path());
    app::SetRuntimeWarningsFileName(L"startup");
    const ComServerStarter previous = SetComServerStarter([code](bool) { return code; });
    ASSERT_TRUE(StartMainWindow());
    SetComServerStarter(previous);
    EXPECT_NE(GetGlobalNetwork(), nullptr);
    EXPECT_EQ(app::IsRuntimeWarningsFileOpen(), code >= 10);
    app::SetRuntimeWarningsFileName(L"");
  }
}

// A saved network of two links (a run from the menu needs a named network).
void loadSmallNetwork(const testing::TempFolder& folder) {
  testing::WriteSmallNetwork(folder / "small.inpx");
  ASSERT_TRUE(load_network_file(L"open", testing::W(folder / "small.inpx")));
}

TEST(MainWindowEvents, RunKeysReachTheRunOfTheirKind) {
  WindowScope scope;
  testing::TempFolder folder;
  loadSmallNetwork(folder);
  CNetwork& network = scope.Network();
  // Nothing runs: Space, Enter and Escape do nothing, nor do the speed keys.
  for (int32_t c : {32, 13, 27, int32_t{'+'}, int32_t{'1'}}) EXPECT_EQ(send(character(c)), 0) << c;
  EXPECT_FALSE(network.GetSimulation().IsAnyRunActive());
  // The single-step key starts a simulation one step at a time.
  EXPECT_EQ(send(key(56)), 1);
  ASSERT_TRUE(network.GetSimulation().IsSimulationStarted());
  const double first = run::SimulationSecond();
  EXPECT_EQ(send(character(32)), 1);  // Space: one more step
  EXPECT_GT(run::SimulationSecond(), first);
  // A speed key is consumed while the run is in progress.
  EXPECT_EQ(send(character('*')), 1);
  EXPECT_TRUE(network.GetSimulation().useMaxSimSpeed);
  EXPECT_EQ(send(character(27)), 1);  // Escape stops
  EXPECT_FALSE(network.GetSimulation().IsAnyRunActive());
}

TEST(MainWindowEvents, OtherKeysGoToTheViewsShortcuts) {
  WindowScope scope;
  std::vector<int32_t> keys;
  SetGlobalShortcutEvaluator([&keys](CNetwork*, CLayout*, int32_t code, bool, bool, bool) {
    keys.push_back(code);
    return code == 40;
  });
  EXPECT_EQ(send(key(33)), 0);  // S without control is not Save
  EXPECT_EQ(send(key(40)), 1);
  SetGlobalShortcutEvaluator({});
  EXPECT_EQ(keys, (std::vector<int32_t>{33, 40}));
  // Kinds the window does not know, and those above 28, are not consumed.
  s_event unknown;
  unknown.type = 29;
  EXPECT_EQ(send(unknown), 0);
}

TEST(MainWindowEvents, OnlyTheHelpMenuChangesWhenItOpens) {
  WindowScope scope;
  const uint64_t revision = scope.Window().GetRevision();
  s_event opens;
  opens.type = LEGACYUIBRIDGE::kEventMenuOpens;
  opens.commandId = kMenuFile;
  EXPECT_EQ(send(opens), 0);
  EXPECT_EQ(scope.Window().GetRevision(), revision);
}

TEST(MainWindowEvents, CloseIsRefusedWhileTheUserKeepsTheRun) {
  WindowScope scope;
  testing::TempFolder folder;
  loadSmallNetwork(folder);
  CNetwork& network = scope.Network();
  send(key(56));
  ASSERT_TRUE(network.GetSimulation().IsSimulationStarted());
  GuiSettings::SetUserInteractionAllowed(true);
  testing::QuestionScript answers({1});  // "no": keep running
  s_event close;
  close.type = LEGACYUIBRIDGE::kEventCloseRequested;
  EXPECT_EQ(send(close), 1);
  EXPECT_NE(CMainWindow::MainWindowUI(), nullptr);
  EXPECT_FALSE(answers.texts.empty());
}

TEST(MainWindowEvents, DestructionFreesNetworkLayoutAndWindowOnce) {
  WindowScope scope;
  app::GetGlobalLayout();
  LEGACYUIBRIDGE::s_vobj* window = LEGACYUIBRIDGE::MainWindowObject();
  ASSERT_NE(window, nullptr);
  DestroyWindowObject(window);
  EXPECT_EQ(CMainWindow::MainWindowUI(), nullptr);
  EXPECT_EQ(GetToolbarEngine(), nullptr);
  EXPECT_EQ(GetGlobalNetwork(), nullptr);
  EXPECT_EQ(app::GetGlobalLayoutPtr(), nullptr);
  EXPECT_EQ(LEGACYUIBRIDGE::MainWindowObject(), nullptr);
  // A second end-of-window event finds nothing to delete.
  s_event ended;
  ended.type = LEGACYUIBRIDGE::kEventDestroyed;
  EXPECT_EQ(main_eh(nullptr, &ended), 0);
  DestroyWindowObject(nullptr);
}

}  // namespace
}  // namespace zolvan::gui
