// The macro editor played through the automation's MacroEditor: requests
// inserted (each after the others) and deleted as the editor's user does
// it, refused where the editor refuses them (nothing then saved), and the
// file written only by Save and Save As, a file that could not be written
// said so. The texts are the program's own (German in these tests).
#include "entry/automation.h"

#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::WindowScope;

constexpr const char* kMacro =
    "KOMMENTAR \"west\"\n"
    "LSA     1 DETEKTOR       1 VON UMLAUF  2 ZEIT 10.000000 BIS UMLAUF  2 ZEIT 30.000000 STEHEND\n"
    "DAUER 120\n";

std::size_t requestLines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("LSA "); at != std::string::npos; at = text.find("LSA ", at + 1)) ++n;
  return n;
}

TEST(MacroEditorPlayer, InsertsDeletesAndSavesAsTheEditorsUser) {
  WindowScope scope(false);
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("macro-editor");
  std::ofstream(folder / "peak.m_i", std::ios::binary) << kMacro;
  const std::string load = "LoadNet \"" + (folder / "junction.inpx").string() + "\"\n";
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      load +
      "MacroEditor peak.m_i\n"
      "MacroEditor peak.m_i insert=1,1,single,2,30\n"
      "MacroEditor peak.m_i insert=1,1,single,2,31 insert=1,2,running,1,5,1,15 comment=evening duration=300 save\n"
      "MacroEditor peak.m_i delete=1 saveAs=copy.m_i\n"
      "MacroEditor peak.m_i delete=9 save\n"
      "MacroEditor peak.m_i insert=1,9,single,1,5\n"
      "MacroEditor peak.m_i duration=0 save\n"
      "MacroEditor missing.m_i\n"
      "MacroEditor peak.m_i insert=1,1,sometimes,1,5\n"
      "AttValue simulation 0 useMaxSimSpeed true\n"
      "RunMacro peak.m_i 60\n");
  ASSERT_EQ(answers.size(), 12u);
  EXPECT_EQ(answers[0], "OK");
  // The rows as the editor lists them: controller, detector, kind, the times.
  EXPECT_EQ(answers[1], "OK \"1 |1 |Stehend |2|10.000000|2|30.000000\"");
  EXPECT_EQ(answers[2], "ERROR The request was not inserted. Einfügen wegen Überlappung mit existierender Anforderung nicht möglich!");
  EXPECT_EQ(answers[3],
            "OK \"1 |1 |Stehend |2|10.000000|2|30.000000\" \"1 |1 |Einzeln |||2|31.000000\" "
            "\"1 |2 |Laufend |1|5.000000|1|15.000000\"");
  EXPECT_EQ(answers[4], "OK \"1 |1 |Einzeln |||2|31.000000\" \"1 |2 |Laufend |1|5.000000|1|15.000000\"");
  EXPECT_EQ(answers[5], "ERROR The macro has no request row 9; it has 3.");
  EXPECT_EQ(answers[6], "ERROR Signal controller 1 has no detector 9.");
  EXPECT_EQ(answers[7].rfind("ERROR The macro was not saved. Please enter a number from 1", 0), 0u) << answers[7];
  EXPECT_EQ(answers[8].rfind("ERROR The macro file ", 0), 0u) << answers[8];
  EXPECT_EQ(answers[9].rfind("ERROR A request is insert=", 0), 0u) << answers[9];
  EXPECT_EQ(answers[11], "OK") << "the macro saved runs";

  const std::string peak = app::testing::ReadFile((folder / "peak.m_i").string());
  EXPECT_NE(peak.find("KOMMENTAR \"evening\""), std::string::npos) << peak;
  EXPECT_NE(peak.find("DAUER 300"), std::string::npos) << peak;
  EXPECT_EQ(requestLines(peak), 3u) << "refused and unsaved edits left it as saved";
  const std::string copy = app::testing::ReadFile((folder / "copy.m_i").string());
  EXPECT_EQ(requestLines(copy), 2u) << copy;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The editor closes after Save even when the file cannot be written, as it
// must; the edits are then not kept, and that is said rather than answered OK.
TEST(MacroEditorPlayer, AFileThatCannotBeWrittenIsSaid) {
  WindowScope scope(false);
  const fs::path folder = zolvan::testing::CopyJunctionBesideModules("macro-editor-unwritable");
  std::ofstream(folder / "peak.m_i", std::ios::binary) << kMacro;
  const std::string target = (folder / "no-such-folder" / "copy.m_i").string();
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet \"" + (folder / "junction.inpx").string() + "\"\n" + "MacroEditor peak.m_i delete=1 saveAs=\"" + target +
      "\"\n");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], "ERROR Die Datei \"" + target + "\" konnte nicht geschrieben werden.");
  EXPECT_FALSE(fs::exists(target));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zolvan::gui
