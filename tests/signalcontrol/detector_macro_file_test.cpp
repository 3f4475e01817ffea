// Macro files: the line formats, reading back what was written, and the
// scanner's numbered errors with their line and column on faulty files.

#include "signalcontrol/detector_macro_file.h"

#include "common/assert_reports.h"
#include "common/message_capture.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/netmodel/network.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <unistd.h>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

// Controller 1 with detector ports 1 to 4; PT calling point 7 (controller 0).
MakroNetLookup junctionLookup() {
  // Detectors are looked up by number and controller. Calling points are asked for under
  // controller 0, so 7 exists there whatever controller number the macro line carries.
  MakroNetLookup lookup;
  lookup.controllerExists = [](uint32_t sc) { return sc == 1; };
  lookup.detectorExists = [](uint32_t det, uint32_t sc) { return sc == 0 ? det == 7 : sc == 1 && det >= 1 && det <= 4; };
  return lookup;
}

MakroAnf request(uint32_t sc, uint32_t det, uint32_t fromCycle, double fromSecond, uint32_t toCycle, double toSecond,
                 TplAnfTyp kind) {
  MakroAnf r;
  r.controller = sc;
  r.detector = det;
  r.fromCycle = fromCycle;
  r.fromSecond = fromSecond;
  r.toCycle = toCycle;
  r.toSecond = toSecond;
  r.kind = kind;
  return r;
}

TOEVTelegramm telegram() {
  TOEVTelegramm t;
  t.line = 12;
  t.route = 3;
  t.course = 45;
  t.priority = 2;
  t.trainLength = 1;
  t.rvh = 0;
  t.scheduleDeviation = -30;
  return t;
}

TEST(MacroFile, LinesAreWrittenInTheirFixedFormats) {
  const TOEVTelegramm t = telegram();
  // The from part, cycle 9 and second 9.0, is passed in but must not show up in the line.
  EXPECT_EQ(MakroZeile(1, 2, 9, 9.0, 2, 12.5, nullptr, simdata::kTplAnfSinglePulse),
            "LSA     1 DETEKTOR       2                            UMLAUF  2 ZEIT 12.500000 EINZELN\n")
      << "a single request keeps its to time only; 26 blanks stand for the from part";
  EXPECT_EQ(MakroZeile(1, 2, 1, 10.0, 1, 20.0, nullptr, simdata::kTplAnfStanding),
            "LSA     1 DETEKTOR       2 VON UMLAUF  1 ZEIT 10.000000 BIS UMLAUF  1 ZEIT 20.000000 STEHEND\n");
  // A telegram line drops its from part just as a single request does, and appends the seven
  // telegram fields in a fixed order.
  EXPECT_EQ(MakroZeile(3, 7, 1, 1.0, 1, 30.0, &t, simdata::kTplAnfPTTelegram),
            "LSA     3 MELDEPUNKT     7                            UMLAUF  1 ZEIT 30.000000 OEVTELEGRAMM LINIE 12 "
            "ROUTE 3 KURS 45 PRIORITAET 2 LAENGE 1 RVH 0 FPL -30\n");
  EXPECT_EQ(MakroDateiText({}, L"leer", 90.4), "KOMMENTAR \"leer\"\nDAUER 90\n") << "the duration without decimals";
}

// The fixture collects assert reports in reports_, so a test can count them.
class MacroFileKinds : public testing::CollectsAssertReports {};

TEST_F(MacroFileKinds, AnUnknownKindWritesNothing) {
  EXPECT_EQ(MakroZeile(1, 2, 1, 1.0, 1, 1.0, nullptr, simdata::kTplAnfNone), "");
  EXPECT_STREQ(MakroAnforderungTypString(static_cast<TplAnfTyp>(9)), "");
  // One report from each of the two calls: an unknown kind is reported as well as answered with an
  // empty string.
  EXPECT_EQ(reports_.size(), 2u);
}

TEST(MacroFile, WhatIsWrittenReadsBack) {
  // One request of each kind. The first has a from part of cycle 7, second 7.0, which its line
  // format cannot carry, so the test can see what the reader puts in its place.
  const std::vector<MakroAnf> written{
      request(1, 2, 7, 7.0, 2, 12.5, simdata::kTplAnfSinglePulse),
      request(1, 3, 1, 10.0, 2, 20.25, simdata::kTplAnfStanding),
      request(1, 4, 2, 1.0, 3, 59.0, simdata::kTplAnfRunning),
      [] {
        // Controller 3 is unknown to the lookup; the line still reads back because it names a
        // calling point.
        MakroAnf r = request(3, 7, 1, 1.0, 1, 30.0, simdata::kTplAnfPTTelegram);
        r.telegram = telegram();
        return r;
      }(),
  };
  Makro read;
  ASSERT_TRUE(LiesMakroText(MakroDateiText(written, L"Früh \"Spitze\"\nzwei", 600.0), read, junctionLookup()));
  EXPECT_EQ(read.comment, L"Früh 'Spitze' zwei") << "quotes and line breaks cannot stand in the quoted comment";
  EXPECT_EQ(read.duration, 600.0);
  ASSERT_EQ(read.requests.size(), written.size());
  EXPECT_EQ(read.requests[0].fromCycle, 1u) << "a single request's from part comes back as cycle 1";
  EXPECT_EQ(read.requests[0].fromSecond, 1.0);
  EXPECT_EQ(read.requests[0].toCycle, 2u);
  EXPECT_EQ(read.requests[0].toSecond, 12.5);
  // Starts at 1 because request 0 loses its from part. The telegram in request 3 loses it too, but
  // was given cycle 1 and second 1.0, the values the reader fills in, so it compares equal.
  for (std::size_t i = 1; i < written.size(); ++i) {
    const MakroAnf& w = written[i];
    const MakroAnf& r = read.requests[i];
    EXPECT_EQ(std::tie(r.controller, r.detector, r.fromCycle, r.fromSecond, r.toCycle, r.toSecond, r.kind),
              std::tie(w.controller, w.detector, w.fromCycle, w.fromSecond, w.toCycle, w.toSecond, w.kind))
        << "request " << i;
  }
  const TOEVTelegramm& t = read.requests[3].telegram;
  EXPECT_EQ(std::tie(t.line, t.route, t.course, t.priority, t.trainLength, t.rvh, t.scheduleDeviation),
            std::make_tuple(12, 3, 45, 2, 1, 0, -30));
}

TEST(MacroFile, OnlyCommentAndDurationIsAnEmptyMacro) {
  Makro read;
  ASSERT_TRUE(LiesMakroText("KOMMENTAR \"\" DAUER 0", read, junctionLookup()));
  EXPECT_TRUE(read.requests.empty());
  EXPECT_EQ(read.duration, 0.0);
}

// One faulty macro text and the error it must give. Line and column count from 1 and point at the
// start of the word or value where reading stopped.
struct FaultCase {
  const char* name;
  const char* text;
  // True when the text itself is wrong, false when it is well formed but names a controller or
  // detector that the network lacks.
  bool syntax;
  int32_t number;
  int32_t line;
  int32_t column;
  // Requests completed before the fault; the reader leaves them in the macro even though it
  // returns false.
  std::size_t requestsKept;
};

class MacroFileFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MacroFileFaults, GiveTheNumberedErrorWithLineAndColumn) {
  const FaultCase& c = GetParam();
  testing::MessageCapture messages;
  Makro read;
  Convert::ScannerError error;
  EXPECT_FALSE(LiesMakroText(c.text, read, junctionLookup(), &error));
  EXPECT_EQ(error.syntax, c.syntax);
  EXPECT_EQ(error.number, c.number);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);
  EXPECT_EQ(read.requests.size(), c.requestsKept) << "the requests before the fault stay in the list";
  // Widened character by character, which is enough as long as the description is plain ASCII.
  const std::string described = error.Describe();
  EXPECT_TRUE(messages.Has(std::wstring(described.begin(), described.end()))) << messages.All();
}

// A complete request that the lookup accepts, ending in a line break so that further lines can
// follow it.
constexpr const char* kGoodLine = "LSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 EINZELN\n";

// Column example: in "LSA 1 SENSOR 2" the unknown word starts at column 7. A missing controller is
// reported at the keyword after its number, also column 7, since only DETEKTOR or MELDEPUNKT
// decides whether the controller must exist. For the same reason TelegramWordMissing passes with
// controller 5 and fails only at KURS, where ROUTE is due. An end before the start is reported at
// the to second, even when the cycle is what is too early: column 56 in EndsACycleBeforeItStarts.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroFileFaults,
    ::testing::Values(
        FaultCase{"Empty", "", true, 1, 1, 1, 0},
        FaultCase{"NoString", "KOMMENTAR 5", true, 1, 1, 11, 0},
        FaultCase{"UnterminatedString", "KOMMENTAR \"abc\nDAUER 5", true, 2, 1, 11, 0},
        FaultCase{"TruncatedNoDuration", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 EINZELN\n", true, 1, 3,
                  1, 1},
        FaultCase{"UnknownKeyword", "KOMMENTAR \"\"\nLSA 1 SENSOR 2", true, 1, 2, 7, 0},
        FaultCase{"NoSuchController", "KOMMENTAR \"\"\nLSA 3 DETEKTOR 2 UMLAUF 1 ZEIT 5 EINZELN", false, 14, 2, 7, 0},
        FaultCase{"NoSuchDetector", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 9 UMLAUF 1 ZEIT 5 EINZELN", false, 33, 2, 16, 0},
        FaultCase{"NoSuchCallingPoint", "KOMMENTAR \"\"\nLSA 1 MELDEPUNKT 2 UMLAUF 1 ZEIT 5 EINZELN", false, 33, 2,
                  18, 0},
        FaultCase{"StandingWithoutFrom", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 STEHEND", true, 1, 2, 34,
                  0},
        FaultCase{"SingleWithFrom",
                  "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 6 EINZELN", true, 1, 2, 58,
                  0},
        FaultCase{"NoKind", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 DAUER 9", true, 1, 2, 34, 0},
        FaultCase{"CycleNotWhole", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1.5 ZEIT 5 EINZELN", true, 1, 2, 25, 0},
        FaultCase{"NegativeCycle", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF -1 ZEIT 5 EINZELN", true, 10, 2, 25, 0},
        FaultCase{"HugeNumber", "KOMMENTAR \"\"\nLSA 99999999999999999999 DETEKTOR 2", true, 1, 2, 5, 0},
        FaultCase{"SecondWithLetters", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5x EINZELN", true, 1, 2, 32, 0},
        FaultCase{"SecondLine", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 EINZELN\n  LSA 1 DETEKTOR 8", false,
                  33, 3, 18, 1},
        FaultCase{"TelegramFromADetector", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 5 OEVTELEGRAMM LINIE 1",
                  true, 1, 2, 34, 0},
        FaultCase{"SingleFromACallingPoint", "KOMMENTAR \"\"\nLSA 1 MELDEPUNKT 7 UMLAUF 1 ZEIT 5 EINZELN", true, 1, 2,
                  36, 0},
        FaultCase{"EndsBeforeItStarts",
                  "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 VON UMLAUF 1 ZEIT 30 BIS UMLAUF 1 ZEIT 10 STEHEND", true, 10, 2,
                  57, 0},
        FaultCase{"EndsACycleBeforeItStarts",
                  "KOMMENTAR \"\"\nLSA 1 DETEKTOR 2 VON UMLAUF 2 ZEIT 5 BIS UMLAUF 1 ZEIT 50 LAUFEND", true, 10, 2,
                  56, 0},
        FaultCase{"TelegramWordMissing",
                  "KOMMENTAR \"\"\nLSA 5 MELDEPUNKT 7 UMLAUF 1 ZEIT 5 OEVTELEGRAMM LINIE 1 KURS 2", true, 1, 2, 57, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(MacroFile, ACallingPointNeedsNoController) {
  Makro read;
  // Mixes a detector line, whose controller must exist, with a calling point line under controller
  // 3, which does not. The words after DAUER 10 must not turn into an error, because reading ends
  // with the duration.
  const std::string text = std::string("KOMMENTAR \"\"\n") + kGoodLine +
                           "LSA 3 MELDEPUNKT 7 UMLAUF 1 ZEIT 5 OEVTELEGRAMM LINIE 1 ROUTE 2 KURS 3 PRIORITAET 4 "
                           "LAENGE 5 RVH 6 FPL -7\nDAUER 10 whatever follows is not read";
  ASSERT_TRUE(LiesMakroText(text, read, junctionLookup()));
  ASSERT_EQ(read.requests.size(), 2u);
  EXPECT_EQ(read.requests[1].controller, 3u) << "the controller number is kept as read";
  EXPECT_EQ(read.requests[1].telegram.scheduleDeviation, -7);
}

class MacroFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("zolvan-macro-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(MacroFileOnDisk, AMissingFileIsAnErrorAndIsNotCreated) {
  testing::MessageCapture messages;
  Convert::CKeywordScanner scanner;
  const fs::path missing = folder_ / "nichts.m_i";
  EXPECT_FALSE(scanner.InitScanner(missing.wstring()));
  // Number 0 marks a file that could not be opened, apart from the numbered errors found in a
  // text.
  EXPECT_EQ(scanner.Error().number, 0);
  EXPECT_TRUE(messages.Has(L"cannot be read"));
  // Opening for reading must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(missing));
}

// Every reader of test-bench files (macros, loop files and their inputs)
// opens through the scanner: what is no regular file is refused at once,
// with the reason, a named pipe that no program writes to included.
TEST_F(MacroFileOnDisk, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const fs::path pipe = folder_ / "pipe.m_i";
  // Opening a pipe for reading normally blocks until some program opens it for writing, which is
  // the wait this test rules out.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Row {
    const char* why;
    fs::path path;
  };
  const Row rows[] = {
      {"a named pipe no program writes to", pipe},
      {"a folder", folder_},
      {"a device", "/dev/null"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::MessageCapture messages;
    Convert::CKeywordScanner scanner;
    // Runs in a thread of its own so that the test can put a limit on the wait. Scanner and path
    // are captured by reference and outlive the call, since the future is collected before the
    // loop body ends.
    auto opened = std::async(std::launch::async, [&] { return scanner.InitScanner(r.path.wstring()); });
    // Even after a time-out the call must be brought to an end: both get() and the future's
    // destructor wait for the thread.
    if (opened.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      // A writer releases the waiting open, so the test fails instead of hanging.
      const int writer = ::open(r.path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the open waited for a writer";
    }
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(scanner.Error().number, 0);
    EXPECT_EQ(scanner.Error().reason, "it is not a regular file");
    EXPECT_TRUE(messages.Has(L"cannot be read (it is not a regular file).")) << messages.All();
  }
  // The run-macro command's reader, on the same pipe.
  const CNetwork network;
  Makro macro;
  Convert::ScannerError error;
  // The network is empty, which does not matter here: the file is refused before any controller or
  // detector is looked up.
  auto read = std::async(std::launch::async, [&] { return LiesMakroDatei(pipe.wstring(), macro, network, &error); });
  if (read.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the macro reader waited for a writer";
  }
  // Collected only after the time-out branch, which may have had to release the reader first.
  EXPECT_FALSE(read.get());
  EXPECT_EQ(error.reason, "it is not a regular file");
}

TEST_F(MacroFileOnDisk, WritingReplacesTheFileWhole) {
  std::wstring name = (folder_ / "a.m_i").wstring();
  ASSERT_TRUE(SchreibeMakroDatei(name, {request(1, 2, 1, 1.0, 1, 12.5, simdata::kTplAnfSinglePulse)}, L"x", 30.0));
  std::ifstream in(folder_ / "a.m_i");
  std::stringstream text;
  text << in.rdbuf();
  // The file must hold exactly the text that MakroDateiText builds from the same arguments, with
  // nothing added or cut off.
  EXPECT_EQ(text.str(), MakroDateiText({request(1, 2, 1, 1.0, 1, 12.5, simdata::kTplAnfSinglePulse)}, L"x", 30.0));
  EXPECT_FALSE(fs::exists(folder_ / "a.m_i.tmp")) << "no temporary file stays behind";
  std::wstring unnamed;
  EXPECT_FALSE(SchreibeMakroDatei(unnamed, {}, L"", 1.0)) << "no name: the headless chooser cancels";
  // The folder "no" was never created, and the writer is expected to fail rather than create it.
  std::wstring inMissingFolder = (folder_ / "no" / "b.m_i").wstring();
  EXPECT_FALSE(SchreibeMakroDatei(inMissingFolder, {}, L"", 1.0));
}

}  // namespace
}  // namespace zolvan::signalcontrol
