/*
 * Checks the main window's model without a screen: when observers are told of a change, how the
 * recent files are replaced, and how requests for dialogs are answered. Observers are counted by a
 * callback, while the revision number shows changes that nobody listens to. The dialog requests go
 * through one shared instance, so that test clears the log and puts the previous answerer back.
 */
#include "platform/ui/main_window_ui.h"

#include "platform/ui/headless_requests.h"

#include <gtest/gtest.h>

TEST(MainWindowUI, ObserversHearEachChangeOrOnceForAnUpdateBracket) {
  CHauptfensterUI window;
  int heard = 0;
  const std::size_t observer = window.AddObserver([&] { ++heard; });
  window.AddMenu(L"&File", 110000);
  window.AddMenuEntry(L"File", 110000, L"&New", 110001, true, false, false, L"");
  EXPECT_EQ(heard, 2);
  // Setting a state it already has is no change.
  window.SetToolEnabled(110001, true);
  EXPECT_EQ(heard, 2);
  // Brackets nest: the inner EndUpdate reports nothing, and the outer one reports the three
  // changes together as one.
  window.BeginUpdate();
  window.SetToolEnabled(110001, false);
  window.SetItemChecked(110001, true);
  window.BeginUpdate();
  window.SetUndoText("Insert link");
  window.EndUpdate();
  EXPECT_EQ(heard, 2);
  window.EndUpdate();
  EXPECT_EQ(heard, 3);
  const uint64_t revision = window.GetRevision();
  window.RemoveObserver(observer);
  window.SetTitle(L"ZOLVAN");
  EXPECT_EQ(heard, 3);
  // The revision rises with the new title although no observer is left.
  EXPECT_GT(window.GetRevision(), revision);
}

TEST(MainWindowUI, RecentFilesStandBelowTheAnchorAndAreReplacedAsAWhole) {
  CHauptfensterUI window;
  window.AddMenu(L"&File", 110000);
  window.AddRecentFilesEntry(L"File", 110000, L"Recently Used File", 119901, true);
  window.LetzteDateienEinfuegen(L"1 /a.inpx", 119902);
  window.LetzteDateienEinfuegen(L"2 /b.inpx", 119903);
  ASSERT_NE(window.FindItem(119903), nullptr);
  EXPECT_EQ(window.FindItem(119903)->parentId, 110000);
  EXPECT_TRUE(window.HasCommand(119903));
  // Removes the two inserted files but leaves the anchor entry 119901, below which new ones can be
  // inserted.
  window.LetzteDateienLoeschen();
  EXPECT_FALSE(window.HasCommand(119902));
  EXPECT_TRUE(window.HasCommand(119901));
}

TEST(HeadlessUi, DialogsTakeTheirDefaultAnswerAndTheLogKeepsTheLatestRequests) {
  ZUI::HeadlessUi& ui = ZUI::HeadlessUi::Instance();
  ui.ClearRequests();
  EXPECT_FALSE(ZUI::ShowDialog(L"CNetParaDialog"));
  EXPECT_FALSE(ZUI::ChooseFile(L"Open", L"/tmp", L"*.inpx", 0).has_value());
  // Accepts each request, but gives a path only to file dialogs.
  const ZUI::HeadlessUi::Answerer previous = ui.SetAnswerer([](const ZUI::UiRequest& request) {
    return ZUI::UiAnswer{true, request.kind == ZUI::RequestKind::FileDialog ? L"/tmp/x.inpx" : L""};
  });
  EXPECT_TRUE(ZUI::ShowDialog(L"CNetParaDialog"));
  EXPECT_EQ(ZUI::ChooseFile(L"Open", L"/tmp", L"*.inpx", 0), std::optional<std::wstring>(L"/tmp/x.inpx"));
  ui.SetAnswerer(previous);
  // Ten requests more than the log holds, so it must drop some to stay at its size.
  for (std::size_t i = 0; i < ZUI::kRequestLogSize + 10; ++i) ZUI::ShowWindow(L"CGlobalTextWindow");
  EXPECT_EQ(ui.Requests().size(), ZUI::kRequestLogSize);
  ui.ClearRequests();
}
