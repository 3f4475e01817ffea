// Files dropped on the main window: taken by their extension, not during a
// run, and a drop that fails leaves the network, its name and its folder
// as they were.
#include "gui/drop_target.h"

#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "gui/project.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network_file.h"
#include "services/version_texts.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::W;
using testing::WindowScope;

bool logged(const ZMessaging::ScopedRecordingWriter& recorder, const std::wstring& part) {
  const std::vector<ZMessaging::RecordedMessage> all = recorder->Messages();
  return std::any_of(all.begin(), all.end(), [&](const auto& m) { return m.text.find(part) != std::wstring::npos; });
}

TEST(DropTarget, TakesNetworkAndLayoutFilesByTheirExtension) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "net.inpx");
  testing::WriteSmallNetwork(folder / "Other.INPX");
  CLayout layout;
  layout.listLayouts.emplace_back();
  layout.listLayouts.back().name = "dropped";
  layout.listLayouts.back().listType = "CLink";
  WriteLayoutFile(layout, folder / "view.layx");
  std::ofstream(folder / "notes.txt") << "text";

  EXPECT_TRUE(IsDropAccepted(W(folder / "net.inpx")));
  EXPECT_TRUE(IsDropAccepted(W(folder / "any.ANM")));
  EXPECT_FALSE(IsDropAccepted(W(folder / "notes.txt")));
  EXPECT_FALSE(DropFile(W(folder / "notes.txt")));

  ASSERT_TRUE(DropFile(W(folder / "net.inpx")));
  EXPECT_EQ(app::GetInputPrefix(), "net");
  EXPECT_EQ(fs::current_path(), folder.Path()) << "the dropped file's folder is the working folder";
  EXPECT_TRUE(DropFile(W(folder / "Other.INPX"))) << "the extension in any case";
  EXPECT_EQ(app::GetInputPrefix(), "Other");
  ASSERT_TRUE(DropFile(W(folder / "view.layx")));
  EXPECT_NE(app::GetGlobalLayout().FindListLayout("CLink", "dropped"), nullptr);

  ASSERT_TRUE(Hauptmenue(kCmdSimulationSingleStep));
  EXPECT_FALSE(IsDropAccepted(W(folder / "net.inpx"))) << "not during a run";
  EXPECT_FALSE(DropFile(W(folder / "net.inpx")));
  EXPECT_EQ(app::GetInputPrefix(), "Other");
}

TEST(DropTarget, AFailedDropKeepsTheNetworkItsNameAndItsFolder) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "net.inpx");
  ASSERT_TRUE(DropFile(W(folder / "net.inpx")));
  CNetwork* before = GetGlobalNetwork();
  testing::TempFolder other;
  std::ofstream(other / "broken.inpx") << "<network";
  struct Row {
    const char* why;
    std::wstring path;
    const wchar_t* logged;  // part of the message, or null
  };
  const Row rows[] = {
      {"a broken file", W(other / "broken.inpx"), nullptr},
      {"a missing folder", W((other.Path() / "gone" / "net.inpx").string()), L"Ungültiger Pfad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ZMessaging::ScopedRecordingWriter recorder;
    EXPECT_FALSE(LoadNetworkFile(row.path));
    EXPECT_EQ(GetGlobalNetwork(), before);
    EXPECT_EQ(app::GetInputPrefix(), "net") << "saving later must not write over the dropped file";
    EXPECT_EQ(fs::current_path(), folder.Path());
    if (row.logged) EXPECT_TRUE(logged(recorder, row.logged));
  }
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_FALSE(LoadLayoutFile(nullptr));
  EXPECT_TRUE(logged(recorder, L"Ungültiger Pfad (NULL)"));
}

// An ANM file dropped on the window, or on the page, which hands its drops
// here, that cannot be imported (no ANM parser) leaves the open network with
// its name and folder: it used to leave an empty network in its place, which
// File, Save then wrote over the user's network file.
TEST(DropTarget, AnAnmFileThatCannotBeImportedLeavesTheNetworkAndItsFile) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "net.inpx");
  ASSERT_TRUE(DropFile(W(folder / "net.inpx")));
  CNetwork* before = GetGlobalNetwork();
  std::ofstream(folder / "plan.anm") << "<NETWORK>broken";
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_FALSE(DropFile(W(folder / "plan.anm")));
  EXPECT_TRUE(logged(recorder, L"ANM import failed!"));
  EXPECT_EQ(GetGlobalNetwork(), before);
  EXPECT_EQ(app::GetInputPrefix(), "net");
  EXPECT_EQ(fs::current_path(), folder.Path());
  ASSERT_TRUE(Hauptmenue(kCmdSave));
  CNetwork saved;
  saved.Read(folder / "net.inpx");
  EXPECT_EQ(saved.GetLinkManager().Size(), 2u) << "File, Save wrote the network that was open";
}

}  // namespace
}  // namespace zolvan::gui
