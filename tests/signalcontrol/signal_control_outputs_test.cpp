/*
 * Runs the shipped junction for 61 controller steps and compares the signal change protocol and
 * the green time distribution with known lines. The fixture works on a copied folder and replaces
 * the global date and time source, so the outputs land in that folder and do not depend on the
 * day. The files are read after the run object has gone out of scope. The expected lines of both
 * files describe the same signal sequence, so a change in the switching times shows up in both. A
 * separate small test covers the padding that keeps the columns aligned.
 */
#include "signalcontrol/green_time_distribution.h"

#include "common/global_run.h"
#include "common/junction_copy.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "signalcontrol/signal_changes_protocol.h"
#include "signalcontrol/signalcontrol.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, so a missing output appears as missing lines
// and not as an exception.
std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The index of `line` in `lines`, or -1.
int find(const std::vector<std::string>& lines, const std::string& line) {
  // Whole lines are compared, including the padding blanks. Index 0 is a valid hit, so callers
  // must test for >= 0.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

// The shipped junction, from a copy beside the build's modules, run through
// its first 61 s of controller steps; the outputs are closed with the run.
class SignalControlOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::CopyJunctionBesideModules("sc-outputs");
    // The replaced source is kept because it is global: TearDown has to put it back, or later
    // tests in the same process would see the fixed time.
    previousClock_ = evaluation::SetDateTimeTextSource([] { return std::wstring(L"2026-01-02 03:04:05"); });
  }
  void TearDown() override {
    evaluation::SetDateTimeTextSource(previousClock_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  evaluation::DateTimeTextSource previousClock_;
};

TEST_F(SignalControlOutputsTest, TheJunctionWritesSignalChangesAndGreenTimes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = std::make_unique<CNetwork>();
  net->Read((folder_ / "junction.inpx").string());
  // This must be set before the network is moved into the run below, after which `net` is null.
  net->GetEvaluation().databaseActive = false;
  {
    // The junction asks for the table, but here the database is switched
    // off: no table and no error about a missing database.
    ZMessaging::ScopedRecordingWriter log;
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    StartSignalControllers();
    ASSERT_EQ(run::AbortFlag(), run::kAbortNone);
    // The clock is set before each step because the controllers work at the current second. Going
    // to 61 includes the change to green at 60 that the expected lines ask for.
    for (int t = 1; t <= 61; ++t) {
      run::SetSimulationSecond(t);
      StepSignalControllers();
    }
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(GetSignalChangesProtocol(), nullptr) << "the junction ships with the protocol on";
    EXPECT_FALSE(GetSignalChangesProtocol()->HasTable());
    EXPECT_TRUE(log->Texts(ZMessaging::MessagePriority::Error).empty())
        << ZUtils::WideToUtf8(log->Texts(ZMessaging::MessagePriority::Error).front());
  }
  const std::vector<std::string> lsa = linesOf(folder_ / "junction_001.lsa");
  const std::vector<std::string> lzv = linesOf(folder_ / "junction_001.lzv");
  struct Row {
    const char* why;
    // A reference, so `lsa` and `lzv` must outlive the table.
    const std::vector<std::string>& file;
    std::string line;
  };
  // Group 1 turns red-amber at 1, green at 2, amber at 25 and red at 28, then red-amber at 59 and
  // green at 60. The sixth field of a change line is the time spent in the state just left. The
  // reds last 1 s and 31 s, hence the mean of 16.0; the green begun at 60 is unfinished and does
  // not count, so the green mean stays 23.0.
  const Row expected[] = {
      {"the protocol's title", lsa, "LSA-Umschaltungen-Protokoll"},
      {"heads of group 1 first, by head number", lsa, "SC 1  SGroup   1  Link      1  Lane  1  At  198.0"},
      {"then group 2", lsa, "SC 1  SGroup   2  Link      7  Lane  1  At  198.0"},
      {"group 1's red-amber at 1", lsa, "     1.0;     1.0;        1;       1; rotgelb   ;     1.0; Festzeit ;       0;"},
      {"a state name with an umlaut keeps the columns in line", lsa,
       "     2.0;     2.0;        1;       1; grün      ;     1.0; Festzeit ;       0;"},
      {"amber after 23 s of green", lsa, "    25.0;    25.0;        1;       1; gelb      ;    23.0; Festzeit ;       0;"},
      {"green again as the cycle begins", lsa,
       "    60.0;    60.0;        1;       1; grün      ;     1.0; Festzeit ;       0;"},
      {"the distribution's title", lzv, "LSA-Laufzeitenverteilung"},
      {"its time span, at most the simulation period", lzv, "Zeit: 0 - 900"},
      {"the mean green time title", lzv, "LSA 1, Mittlere Grünzeiten:"},
      {"the mean table's header", lzv, "   Signalgruppe;         t;"},
      {"group 1's one green of 23 s", lzv, "              1;      23.0;"},
      {"the class header", lzv, "t|Sg;    1;    2;"},
      {"class 23 of the green table", lzv, " 23;     1;    0;"},
      {"the red table's last line: 120 s and more", lzv, "120;     0;    0;"},
      {"group 1's green bars", lzv, "LSA 1, Signalgruppe 1, Grünzeiten:  (Mittelwert:  23.0)"},
      {"one bar of one phase", lzv, " 23   1  *"},
      {"group 1's reds of 1 s (from the start) and 31 s", lzv,
       "LSA 1, Signalgruppe 1, Rotzeiten:  (Mittelwert:  16.0)"},
  };
  for (const Row& r : expected) {
    SCOPED_TRACE(r.why);
    EXPECT_GE(find(r.file, r.line), 0) << "missing: \"" << r.line << "\"";
  }
  // Six of the ten changes belong to group 1 and four to group 2. The exact size also catches
  // surplus lines, which the search above would not notice.
  EXPECT_EQ(lsa.size(), 8u + 5u + 10u) << "header, head list and one line per change";
}

TEST(SignalChangesProtocol, TextsArePaddedByCharactersAndNeverCut) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // "grün" has 4 characters but 5 bytes in UTF-8. Six blanks bring it to 10 characters; padding by
  // bytes would add five and shift the columns. The second text has 13 characters and is returned
  // whole.
  EXPECT_EQ(PaddedUtf8(L"grün", 10), "grün      ");
  EXPECT_EQ(PaddedUtf8(L"grüngelb_lang", 10), "grüngelb_lang");
}

}  // namespace
}  // namespace zolvan::signalcontrol
