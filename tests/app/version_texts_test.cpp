/*
 * Checks that the build stamp passed to UpdateVersionTexts is split into build and revision texts,
 * and that these reach the version line and the program title. The texts outlive a call, so a test
 * sets the stamp before it reads them.
 */
#include "services/version_texts.h"

#include <gtest/gtest.h>

namespace zolvan::app {
namespace {

TEST(VersionTexts, BuildStampDecidesBuildAndRevision) {
  struct Row { const char* why; const char* stamp; const char* build; const char* revision; };
  // The asterisk of "*9" moves behind the build, giving "13*", and the revision keeps the bare
  // "9".
  const Row rows[] = {
      {"delivered stamp", "46181", "13", "46181"},
      {"empty stamp leaves the revision empty", "", "13", ""},
      {"a leading asterisk stays on the build", "*9", "13*", "9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    UpdateVersionTexts(r.stamp);
    EXPECT_EQ(GetBuildNumber(), r.build);
    EXPECT_EQ(GetRevisionNumber(), r.revision);
  }
}

TEST(VersionTexts, VersionLineAndTitle) {
  UpdateVersionTexts("46181");
  SetProgramNames();
  EXPECT_EQ(GetVersionLong(), "6.00");
  EXPECT_EQ(GetVersionNumber(), 600);
  EXPECT_EQ(GetProgramTitle(), "NTQ Zolvan 6.00-13");
  EXPECT_EQ(FormatVersionText(), "6.00 - 13 [46181]");
  EXPECT_EQ(VersionOutput().substr(0, VersionOutput().find('\n')), "NTQ Zolvan 6.00.13-46181");
}

TEST(VersionTexts, InputPrefixKeepsAtMost253Characters) {
  SetInputPrefix(std::string(300, 'a'));
  EXPECT_EQ(GetInputPrefix().size(), 253u);
}

}  // namespace
}  // namespace zolvan::app
