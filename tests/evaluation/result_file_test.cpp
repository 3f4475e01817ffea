/*
 * Checks the life of an evaluation's text file: its name is built from the network and run number,
 * it is opened, given a header, a line of column names and lines of values, and closed, which puts
 * it in its final place. The text checks write into a stream in memory, while the checks of
 * opening and closing use real files in a folder of their own. Much of what the code under test
 * reads is process-wide: the global network, the answerer of questions, the translations, the
 * clock text and the version texts. The fixture therefore puts these back after each test, and a
 * test that sets them in a loop must also undo what the previous row left.
 */
#include "services/result_file.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/assert_reports.h"
#include "tests/common/german_texts.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // The last line end adds no empty element, but a blank last line counts: "a\n\n" gives "a" and
  // "". The expected headers therefore end in one empty string.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Collects what a writer puts into a C stream.
class MemoryFile {
 public:
  MemoryFile() : file_(open_memstream(&buffer_, &size_)) {}
  ~MemoryFile() {
    // The stream must be closed before the buffer is freed, because fclose still writes to it. The
    // buffer comes from open_memstream, which leaves freeing it to the caller.
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* get() { return file_; }
  std::string text() {
    // buffer_ and size_ are only up to date after a flush or a close, and a later write may move
    // the buffer, hence the copy.
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // buffer_ and size_ must stay declared before file_. Members are initialised in this order, so
  // placed after it their initialisers would overwrite what open_memstream had stored there.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// A global network saved as <dir>/net.inpx, so it has an input file; the
// previous global network comes back afterwards.
class ResultFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZOLVAN_BINARY_DIR) / "result_file_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of a previous execution would spoil some tests: the symbolic link to the full
    // device, for one, could not be created twice.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    previous_ = SetGlobalNetwork(std::make_unique<CNetwork>());
    network().Write((dir_ / "net.inpx").string());
  }
  void TearDown() override {
    SetGlobalNetwork(std::move(previous_));
    // An answerer may hold references to locals of the test that set it, so it must not outlive
    // the test.
    ZMessaging::MessageBus::Instance().SetAnswerer({});
    Translator::ClearTranslations();
    SetDateTimeTextSource({});
    SetProgramVersionTexts({});
  }
  static CNetwork& network() { return *GetGlobalNetwork(); }
  std::wstring wide(const fs::path& path) const { return ZUtils::Utf8ToWide(path.string()); }

  fs::path dir_;
  std::unique_ptr<CNetwork> previous_;
};

TEST_F(ResultFile, NameCarriesTheRunNumberInTheOutputFolder) {
  struct Row {
    const char* why;
    const char* outputSubfolder;  // empty: none set
    uint32_t run;
    const char* expected;  // relative to the test folder
  };
  const Row rows[] = {
      {"run 1 is padded to three digits", "out", 1, "out/net_001.fhz"},
      {"run 7", "out", 7, "out/net_007.fhz"},
      {"run 12", "out", 12, "out/net_012.fhz"},
      {"four digits are never cut", "out", 1000, "out/net_1000.fhz"},
      {"run 1234", "out", 1234, "out/net_1234.fhz"},
      {"without output folder the input file's folder", "", 3, "net_003.fhz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // An empty subfolder clears the output folder, so the name falls back to the folder of
    // net.inpx in dir_.
    network().GetEvaluation().outputDir = *row.outputSubfolder ? (dir_ / row.outputSubfolder).string() : "";
    EXPECT_EQ(GetEvaluationFileName(L"fhz", row.run), wide(dir_ / row.expected));
  }
  network().GetEvaluation().outputDir = (dir_ / "out").string();
  EXPECT_EQ(GetEvaluationFileNameFromPath(L"/elsewhere/trajectories.trj", 2), wide(dir_ / "out/trajectories_002.trj"))
      << "name and extension from the path, folder from the output folder";
  network().GetEvaluation().outputDir.clear();
  EXPECT_EQ(GetEvaluationFileNameFromPath(L"/elsewhere/trajectories.trj", 2), L"/elsewhere/trajectories_002.trj");
}

TEST_F(ResultFile, HeaderLinesAlignTheirValues) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    const wchar_t* identifierLabel;  // translation of "Kennung:", null: none
    std::vector<std::string> expected;
  };
  const std::string input = (dir_ / "net.inpx").string();
  // The longest label plus two blanks sets the column of the values. "Kennung:" has 8 characters,
  // so values start after 10; "Identifikator:" has 14, so they start after 16, and "Zolvan" is
  // followed by 10 blanks instead of 4.
  const Row rows[] = {
      {"German labels: values start in column 11",
       nullptr,
       {"", "Protokoll der eingesetzten Fahrzeuge", "", "Datei:    " + input, "Kennung:  Lauf Ost \xC3\xBC",
        "Datum:    2014-3-7 06:30:00", "Zolvan    6.00-13 [46181]", ""}},
      {"a longer translated label widens every label and the program name",
       L"Identifikator:",
       {"", "Protokoll der eingesetzten Fahrzeuge", "", "Datei:          " + input,
        "Identifikator:  Lauf Ost \xC3\xBC", "Datum:          2014-3-7 06:30:00", "Zolvan          6.00-13 [46181]",
        ""}},
  };
  network().GetSimulation().comment = "Lauf Ost \xC3\xBC";
  // A fixed text in place of the clock makes the date line comparable character by character.
  SetDateTimeTextSource([] { return std::wstring(L"2014-3-7 06:30:00"); });
  SetProgramVersionTexts({L"Zolvan", L"6.00", L"13", L"46181"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Translations last beyond one row, so the label of an earlier row has to go before the next
    // header is written.
    Translator::ClearTranslations();
    if (row.identifierLabel) Translator::AddTranslation(L"Kennung:", row.identifierLabel);
    MemoryFile file;
    WriteEvaluationFileHeader(file.get(), L"Protokoll der eingesetzten Fahrzeuge");
    const std::string text = file.text();
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end in LF alone";
    EXPECT_EQ(splitLines(text), row.expected);
  }
  WriteEvaluationFileHeader(nullptr, L"nothing happens without a file");
}

TEST_F(ResultFile, HeaderDateTimeDefaultsToTheLocalClock) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  MemoryFile file;
  WriteEvaluationFileHeader(file.get(), L"Titel");
  const std::vector<std::string> lines = splitLines(file.text());
  // Eight lines are a blank, the title, a blank, the four labelled lines and a closing blank,
  // which makes index 5 the date line.
  ASSERT_EQ(lines.size(), 8u);
  // "Datum:    YYYY-MM-DD HH:MM:SS"
  EXPECT_EQ(lines[5].size(), std::string("Datum:    2014-03-07 06:30:00").size()) << lines[5];
  // Searching backwards from position 0 can match only at the start of the line, so this is a test
  // for a prefix.
  EXPECT_EQ(lines[5].rfind("Datum:    20", 0), 0u) << lines[5];
}

// Builds a column whose width Init takes from the length of its name; tests that need another
// width set it afterwards.
ColumnInfoT column(const wchar_t* name, ColumnType type, int16_t precision = 0) {
  ColumnInfoT c;
  c.Init(name, type, 1, precision);
  return c;
}

TEST(ColumnLines, NamesAndValuesLineUp) {
  struct Row {
    const char* why;
    std::vector<ColumnInfoT> columns;
    bool semicolon;
    const char* names;
    const char* values;
  };
  auto integer = [](const wchar_t* name, uint32_t v) {
    ColumnInfoT c = column(name, ColumnType::Integer);
    c.SetValueLong(v);
    return c;
  };
  auto real = [](const wchar_t* name, int16_t precision, double v) {
    ColumnInfoT c = column(name, ColumnType::Real, precision);
    c.SetValueDouble(v);
    return c;
  };
  auto text = [](const wchar_t* name, const wchar_t* v) {
    ColumnInfoT c = column(name, ColumnType::String);
    c.SetValueString(v);
    return c;
  };
  // Replaces the width that came from the name. Despite its name it also widens, as the row with
  // width 8 for "x" shows.
  auto narrowed = [](ColumnInfoT c, int16_t width) {
    c.width = width;
    return c;
  };
  // Values are right-aligned to the column's width: "VehNo" has 5 characters, so 42 gets three
  // blanks before it, and 13.8889 with precision 2 fills the 5 of "Speed" exactly as 13.89. A
  // longer name or value pushes the rest of its line to the right.
  const Row rows[] = {
      {"integer, real and string under their names",
       {integer(L"VehNo", 42), real(L"Speed", 2, 13.8889), text(L"Lane", L"1-2")},
       true,
       "VehNo; Speed; Lane; \n",
       "   42; 13.89;  1-2; \n"},
      {"comma separator in values only", {integer(L"No", 7), real(L"T", 1, 0.3)}, false, "No; T; \n",
       " 7, 0.3, \n"},
      {"width is a minimum, never a cut",
       {narrowed(text(L"Description", L"far longer than the name"), 4), narrowed(integer(L"N", 123456), 2)},
       true,
       "Description;  N; \n",
       "far longer than the name; 123456; \n"},
      {"4294967295 is written as -1", {integer(L"Count", 4294967295u)}, true, "Count; \n", "   -1; \n"},
      {"a wider width pads names and values", {narrowed(real(L"x", 3, -1.5), 8)}, true, "       x; \n",
       "  -1.500; \n"},
      {"width counts characters, not bytes", {text(L"Stra\u00dfe", L"\u00fc")}, true, "Stra\xC3\x9F" "e; \n",
       "     \xC3\xBC; \n"},
      {"an empty list is the line end alone", {}, true, "\n", "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    MemoryFile names;
    // The names line takes no separator choice and uses semicolons, even where the values below it
    // are separated by commas.
    WriteColumnNamesLine(names.get(), row.columns);
    EXPECT_EQ(names.text(), row.names);
    MemoryFile values;
    WriteColumnValuesLine(values.get(), row.columns, row.semicolon);
    EXPECT_EQ(values.text(), row.values);
  }
}

// The values are written as printf writes "%*.*f" and "%*d", to the byte:
// every raw file of earlier runs stays comparable. Random values of every
// magnitude, halfway cases, signed zeros, infinities and NaNs, at widths
// and precisions from none to more digits than a double has.
TEST(ColumnLines, ValuesAreWrittenAsPrintfWritesThem) {
  // The fixed seed gives the same values on each execution with the same library, so a failure can
  // be repeated.
  std::mt19937_64 random(7);
  std::vector<double> values = {0.0,    -0.0,   0.5,     1.5,     2.5,      -2.5,      0.125,    0.375,
                                1e-300, 1e300,  -1e300,  1.7e308, 4.9e-324, 123456.5,  0.045,    1.005,
                                2.675,  -0.004, 9.995,   99.9995, 1e15 + 0.5, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN()};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  // Scaling by a power of two between -30 and 30 spreads the values over many magnitudes, from
  // tiny fractions up to about a billion.
  for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(unit(random), exponent(random)));
  // Three decimals plus half a unit of the third: 123456 becomes 123.456 and then 123.4565. At
  // precision 3 this lies next to a rounding boundary, where only the exact binary value decides
  // between 123.456 and 123.457.
  for (int i = 0; i < 200; ++i) values.push_back(std::round(unit(random) * 1e6) / 1e3 + 0.0005);
  std::vector<int32_t> integers = {0, -1, 1, INT32_MIN, INT32_MAX, 42, -123456};
  std::uniform_int_distribution<int32_t> anyInteger(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 200; ++i) integers.push_back(anyInteger(random));
  // The longest text is 1.7e308 with 40 decimals: 309 digits, the point and 40 more, 350
  // characters before the separator, so nothing is cut here.
  char expected[2048];
  // To printf a negative width means left-aligned, so -6 pads to 6 on the right. A negative
  // precision counts as none given, which means 6 decimals.
  for (int16_t width : {0, 3, 8, 24, -6}) {
    for (int16_t precision : {0, 1, 2, 3, 6, 17, 40, -1}) {
      for (double v : values) {
        ColumnInfoT c = column(L"x", ColumnType::Real, precision);
        c.SetValueDouble(v);
        c.width = width;
        MemoryFile file;
        WriteColumnValuesLine(file.get(), {c}, true);
        std::snprintf(expected, sizeof expected, "%*.*f; \n", width, precision, v);
        // Stops at the first difference. With 40 pairs of width and precision and over two
        // thousand values, a faulty format would otherwise flood the output.
        ASSERT_EQ(file.text(), expected) << "width " << width << ", precision " << precision;
      }
    }
    for (int32_t v : integers) {
      ColumnInfoT c = column(L"n", ColumnType::Integer);
      // The setter takes the bits as unsigned and the line writes them as signed, so -1 goes in as
      // 4294967295 and has to come out as -1 again.
      c.SetValueLong(static_cast<uint32_t>(v));
      c.width = width;
      MemoryFile file;
      WriteColumnValuesLine(file.get(), {c}, false);
      std::snprintf(expected, sizeof expected, "%*d, \n", width, v);
      ASSERT_EQ(file.text(), expected) << "width " << width;
    }
  }
}

// Counts internal-error reports and keeps them off standard error.
class ColumnReports : public zolvan::testing::CollectsAssertReports {};

TEST_F(ColumnReports, WrongTypesAreReportedAndProcessingGoesOn) {
  ColumnInfoT c = column(L"Speed", ColumnType::Real, 1);
  // Two setters that do not fit a Real column, then the one that does. Only the first two may
  // report, and the column has to stay Real, so the line below shows 2.5 and not 5.
  c.SetValueLong(5);
  c.SetValueString(L"x");
  c.SetValueDouble(2.5);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].message, L"Internal error SetValueLong: wrong column type?");
  EXPECT_EQ(reports_[1].message, L"Internal error SetValueString: wrong column type?");
  EXPECT_EQ(reports_[0].file, "EvaluationsTypes");
  EXPECT_EQ(c.valueLong, 5u) << "the value is stored all the same";

  // The date-time column comes first, so the expected line also shows that skipping it leaves
  // neither a blank nor a separator and that the columns after it are still written.
  const std::vector<ColumnInfoT> columns = {column(L"When", ColumnType::DateTime), c};
  MemoryFile file;
  WriteColumnValuesLine(file.get(), columns, true);
  EXPECT_EQ(file.text(), "  2.5; \n") << "a date-time column is left out of the text line";
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_EQ(reports_[2].message, L"Internal error: unknown column type!");
}

TEST(ColumnInfo, InitAndResetAndNameLengths) {
  ColumnInfoT c;
  c.Init(L"Zeit", ColumnType::Real, 3, 1);
  EXPECT_EQ(c.width, 4);
  EXPECT_EQ(c.index, 3);
  c.Reset();
  EXPECT_EQ(c.index, -1);
  EXPECT_EQ(c.secondIndex, -1);
  EXPECT_EQ(c.type, ColumnType::None);
  EXPECT_TRUE(c.name.empty());

  // An empty list has the maximum 0. Lengths count characters, so the sharp s in the second list
  // counts once although it takes two bytes in UTF-8.
  EXPECT_EQ(GetMaxColumnNameLength({}), 0u);
  EXPECT_EQ(GetMaxColumnNameLength({column(L"a", ColumnType::Integer), column(L"Stra\u00dfe", ColumnType::String)}),
            6u);
  std::wstring text = L"ab";
  PadWithBlanks(text, 4);
  EXPECT_EQ(text, L"ab  ");
  PadWithBlanks(text, 1);
  EXPECT_EQ(text, L"ab  ") << "a longer text stays";
}

TEST_F(ResultFile, AFileThatCannotBeOpenedAsksWhetherToGoOn) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    int answer;  // button index; -1: nobody answers
    bool expected;
  };
  const Row rows[] = {
      {"yes: the run goes on without the evaluation", 1, true},
      {"no: the run does not start", 0, false},
      {"headless without answerer: the default no refuses the start", -1, false},
  };
  // The folder "missing" is not created, so opening fails. The check after the loop makes sure
  // that the attempt did not create it either.
  const std::wstring fileName = wide(dir_ / "missing" / "net_001.fhz");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::vector<std::wstring> asked;
    std::vector<std::wstring> buttons;
    if (row.answer >= 0) {
      ZMessaging::MessageBus::Instance().SetAnswerer([&](const ZMessaging::Question& q) {
        asked.push_back(q.message->Get());
        buttons = q.buttons;
        return row.answer;
      });
    } else {
      // Without this the answerer of the previous row would reply in the headless case, through
      // references to vectors that no longer exist.
      ZMessaging::MessageBus::Instance().SetAnswerer({});
    }
    std::FILE* file = nullptr;
    // True only means that the run may go on, not that a file is open: after a yes the result is
    // true and the pointer null. Callers must check the pointer before they write.
    EXPECT_EQ(OpenEvaluationFile(file, fileName, false), row.expected);
    EXPECT_EQ(file, nullptr);
    if (row.answer >= 0) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], L"Die Datei\n\"" + fileName +
                              L"\"\nkonnte nicht ge\u00f6ffnet werden. M\u00f6chten Sie ohne diese Auswertung fortfahren?");
      EXPECT_EQ(buttons, (std::vector<std::wstring>{L"No", L"Yes"})) << "no is the default";
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // A folder in the file's place cannot become the result file.
  fs::create_directories(dir_ / "taken.fhz");
  // Answers with button 0, "No", so that the failed opening comes back as false; a yes would turn
  // it into true.
  ZMessaging::MessageBus::Instance().SetAnswerer([](const ZMessaging::Question&) { return 0; });
  std::FILE* file = nullptr;
  EXPECT_FALSE(OpenEvaluationFile(file, wide(dir_ / "taken.fhz"), false));
  EXPECT_FALSE(OpenEvaluationFile(file, L"", false)) << "an empty name is no file";
}

TEST_F(ResultFile, AnEarlierFileStaysWholeUntilTheNewOneIsClosed) {
  const fs::path path = dir_ / "net_001.fhz";
  { std::ofstream(path) << "earlier run\n"; }
  std::FILE* file = nullptr;
  ASSERT_TRUE(OpenEvaluationFile(file, wide(path), false));
  ASSERT_NE(file, nullptr);
  WriteEvaluationFileHeader(file, L"Titel");
  WriteColumnNamesLine(file, {column(L"Zeit", ColumnType::Real)});
  // Opening the result file itself for writing would already have emptied it, so the old text
  // shows that the new lines go elsewhere until the close.
  EXPECT_EQ(readFile(path), "earlier run\n");
  CloseEvaluationFile(file, wide(path));
  EXPECT_EQ(file, nullptr);
  const std::vector<std::string> lines = splitLines(readFile(path));
  // Eight header lines and the line of column names, which is therefore at index 8.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], "Titel");
  EXPECT_EQ(lines[8], "Zeit; ");
  int named = 0;
  // Counts whatever starts with "net_001", so a leftover with an added suffix would make it two.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().rfind("net_001", 0) == 0) ++named;
  EXPECT_EQ(named, 1) << "no temporary file is left beside the result file";
  CloseEvaluationFile(file, wide(path));  // nothing open: nothing happens
}

// A disk that fills while a result file is written (its temporary file is
// the full device, where every write fails with "No space left on device"):
// the message gives that reason, not "Input/output error", the file is not
// put in place, and the older file of its name, an earlier run's, is removed
// so that it cannot pass for one of this run's files.
TEST_F(ResultFile, AFileThatCannotBeWrittenLeavesNoOlderFileOfItsName) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no full device here";
  struct Row {
    const char* why;
    std::size_t bytes;
  };
  constexpr std::size_t kBeyondTheStreamBuffer = 256 * 1024;
  const Row rows[] = {
      {"a file beyond the stream's buffer fails while it is written", kBeyondTheStreamBuffer},
      {"a short file fails only when it is closed", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const fs::path path = dir_ / "net_001.trj";
    const fs::path temporary = dir_ / "net_001.trj.tmp";
    { std::ofstream(path) << "earlier run\n"; }
    // The link sits where the temporary file is expected, so opening it follows the link to the
    // device. If the suffix of the temporary file changes, this name must change with it, or the
    // test no longer meets a full disk.
    fs::create_symlink("/dev/full", temporary);
    const zolvan::testing::MessageCapture messages;
    std::FILE* file = nullptr;
    // Opening the full device succeeds; only writing to it fails, so the error can first show in
    // the write or the close.
    ASSERT_TRUE(OpenEvaluationFile(file, wide(path), true));
    const std::string bytes(row.bytes, 'x');
    // The result is ignored on purpose, since the close has to notice the failure. The 256 KiB
    // overrun the stream's buffer and fail here, while the 3 bytes stay in the buffer until the
    // close flushes them.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    CloseEvaluationFile(file, wide(path));
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(messages.Has(L"No space left on device")) << messages.All();
    EXPECT_FALSE(messages.Has(L"Input/output error")) << messages.All();
    EXPECT_TRUE(messages.Has(L"of an earlier run was removed")) << messages.All();
    EXPECT_FALSE(fs::exists(path)) << "no older file of the name is left";
    std::error_code error;
    // symlink_status looks at the link itself, not at the device behind it, so a link left in the
    // folder would be found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary, error))) << "nor the temporary file";
  }
}

TEST_F(ResultFile, StartDateAndTimeText) {
  struct Row {
    const char* why;
    const char* startDate;
    double startSeconds;
    const wchar_t* expected;
  };
  // Worked times: 23400 is 6 hours and 1800 seconds, so 06:30:00; 90000 less the 86400 of a day
  // leaves 3600, so 01:00:00 on the same date. Rounding 86399.9 instead of cutting it would give
  // 86400 and jump to midnight.
  const Row rows[] = {
      {"date without padding, time with two digits", "2014-03-07", 23400.0, L"2014-3-7 06:30:00"},
      {"seconds are taken modulo one day, the date stays", "2014-03-07", 90000.0, L"2014-3-7 01:00:00"},
      {"fractions are cut", "2020-12-31", 86399.9, L"2020-12-31 23:59:59"},
      {"no start date: no text", "", 23400.0, L""},
      {"a date of another form: no text", "07.03.2014", 0.0, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    network().GetSimulation().startDate = row.startDate;
    network().GetSimulation().startTm = row.startSeconds;
    // Starts with old text, so the rows without a usable date show that the output is cleared and
    // not just left alone.
    std::wstring text = L"stale";
    GetSimulationStartText(network(), text);
    EXPECT_EQ(text, row.expected);
  }
}

}  // namespace
}  // namespace zolvan::evaluation
