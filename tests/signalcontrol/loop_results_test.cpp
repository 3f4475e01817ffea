// The result tables of the loop evaluations on loop output files written
// in code: the rows, stars and mean of a table, the order of the
// combinations with two entries, and a block of another combination.

#include "signalcontrol/loop_results.h"

#include "common/message_capture.h"
#include "platform/convert/keyword_scanner.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

// Controller 1 with a 90 s cycle, detectors 1 to 9, signal groups 1 to 4.
SchleifenNetLookup lookup() {
  SchleifenNetLookup l;
  l.controllerExists = [](uint32_t c) { return c == 1; };
  l.variableCycle = [](uint32_t) { return false; };
  l.cycleTime = [](uint32_t) { return 90.0; };
  // No calling points here: controller number 0 finds nothing, so the texts of this file use plain
  // detectors only.
  l.detectorRecordExists = [](uint32_t n, uint32_t c) { return c != 0 && n >= 1 && n <= 9; };
  l.signalGroupExists = [](uint32_t, uint32_t g) { return g >= 1 && g <= 4; };
  return l;
}

// The combinations of an entry run from `from` to `to`, both included, so entry(1, 10, 12) needs
// three blocks. Detectors 3 and 5 and group 2 are fixed because lookup() knows them.
std::string entry(int k, int from, int to) {
  return " EINTRAG " + std::to_string(k) + " VON " + std::to_string(from) + " BIS " + std::to_string(to) +
         " ANKUNFT 3 ABFAHRT 5 SIGNALGRUPPE 2 BISHALTLINIE 20 BISABFAHRT 5 RESERVE 0";
}

// Runs the evaluation on `text` (head and blocks); its tables.
bool evaluate(const std::string& text, std::string& tables) {
  // One scanner serves both steps: the head reader leaves it at the first KOMBINATION and the
  // evaluation reads on from there. A false result can therefore come from either step.
  Convert::CKeywordScanner scanner;
  scanner.InitText(text);
  SchleifenKopf head;
  if (!lies_schleifen_kopf(scanner, lookup(), head)) return false;
  return AuswertungAwz(scanner, head, tables);
}

TEST(LoopResults, OneEntryGivesOneTableWithItsMean) {
  // The blocks differ in having change lines, a DAUER or neither, and none of that alters the
  // table, which shows the ERGEBNIS values. Their mean is (3 + 0 + 5) / 3 = 2.67, printed as 2.7,
  // so the zero result counts too.
  const std::string text = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1" + entry(1, 10, 12) +
                           "\nKOMBINATION 10\n10 GRUENAN 2\nDAUER 550\nERGEBNIS 3"
                           "\nKOMBINATION 11\nERGEBNIS 0"
                           "\nKOMBINATION 12\n12 GRUENAB 2 GRUENAN 1\nERGEBNIS 5\n";
  std::string tables;
  ASSERT_TRUE(evaluate(text, tables));
  EXPECT_EQ(tables, " 10    3  ***\n 11    0  \n 12    5  *****\n       2.7\n\n") << "no header line with one entry";
}

TEST(LoopResults, TheLargestResultHasItsWholeBar) {
  // 999 is the largest accepted result; 1000 is refused with error 9 in the fault cases below. VON
  // equal to BIS gives a single combination.
  const std::string text = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1" + entry(1, 10, 10) + "\nKOMBINATION 10\nERGEBNIS 999\n";
  std::string tables;
  ASSERT_TRUE(evaluate(text, tables));
  EXPECT_EQ(tables, " 10  999  " + std::string(999, '*') + "\n     999.0\n\n");
}

TEST(LoopResults, TwoEntriesGiveATablePerValueOfTheFirst) {
  std::string text = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 2" + entry(1, 1, 2) + entry(2, 5, 6);
  // The second entry varies fastest. Each block has one result per entry: the first is 0, the
  // second repeats the first digit of the combination, so "2 5" ends in "ERGEBNIS 0 2". The tables
  // show the second number, and no 0 appears in them.
  for (const char* block : {"1 5", "1 6", "2 5", "2 6"})
    text += std::string("\nKOMBINATION ") + block + "\nERGEBNIS 0 " + std::string(1, block[0]);
  std::string tables;
  ASSERT_TRUE(evaluate(text, tables));
  EXPECT_EQ(tables,
            "KOMBINATION 1 x\n  5    1  *\n  6    1  *\n       1.0\n\n"
            "KOMBINATION 2 x\n  5    2  **\n  6    2  **\n       2.0\n\n");
}

TEST(LoopResults, ABlockOfAnotherCombinationOrAMissingResultEndsTheEvaluation) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the warning as written
  const std::string head = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1" + entry(1, 10, 11);
  struct Case {
    const char* what;
    std::string blocks;
    int number;
    bool syntax;
  };
  // The entry runs from 10 to 11, so the first block must be 10 and two blocks are needed.
  // 4000000000 still fits in 32 unsigned bits, so it has to be stopped by the bound, as 1000 is,
  // before a bar of that length is built.
  const Case cases[] = {
      {"combination out of order", "\nKOMBINATION 11\nERGEBNIS 1", 35, false},
      {"file ends before the result", "\nKOMBINATION 10\n10 GRUENAN 2\n", 1, true},
      {"the second block missing", "\nKOMBINATION 10\nERGEBNIS 4", 1, true},
      {"a result beyond the three digits of its table", "\nKOMBINATION 10\nERGEBNIS 1000", 9, true},
      {"a result of four billion stars", "\nKOMBINATION 10\nERGEBNIS 4000000000", 9, true},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that the count of one warning below belongs to this case
    // alone.
    const testing::MessageCapture messages;
    Convert::CKeywordScanner scanner;
    scanner.SetReportErrors(false);
    scanner.InitText(head + c.blocks);
    SchleifenKopf parsed;
    // The head is valid in every case, so the error checked afterwards comes from the blocks.
    ASSERT_TRUE(lies_schleifen_kopf(scanner, lookup(), parsed)) << c.what;
    std::string tables;
    EXPECT_FALSE(AuswertungAwz(scanner, parsed, tables)) << c.what;
    EXPECT_EQ(scanner.Error().number, c.number) << c.what;
    EXPECT_EQ(scanner.Error().syntax, c.syntax) << c.what;
    EXPECT_EQ(messages.Count(L"Auswertung wegen fehlerhafter Schleifen-Ausgabedatei abgebrochen!"), 1) << c.what;
    // Also holds when the first block was good and the second is missing: no partial table is
    // handed out.
    EXPECT_TRUE(tables.empty()) << c.what;
  }
}

// The worked example through the whole green-time evaluation: a 90 s cycle,
// 10 PT interventions an hour, base green 30 s and 40 s of green in each
// combination's window give 32.5 s overall (108.3 %).
TEST(LoopResults, TheGreenTimeReportOfTwoCombinations) {
  const zolvan::testing::GermanTexts germanTexts;  // the report as written
  Convert::CKeywordScanner volumesFile;
  // One entry with 10 interventions an hour, then group 2 with the base green of 30 s to which the
  // percentages of the report refer.
  volumesFile.InitText("LSA 1 EINTRAEGE 1 BELASTUNG 10\nSIGNALGRUPPE 2 BELASTUNG 600 SAETTIGUNG 1800 BASISGRUEN 30\n");
  Knotenstrombelastung volumes;
  ASSERT_TRUE(lies_knotenstrombelastungsdatei(volumesFile, lookup(), volumes));
  ASSERT_EQ(volumes.groups.size(), 1u);
  EXPECT_EQ(volumes.groups[0].saturation, 1800u);

  Convert::CKeywordScanner scanner;
  // Group 2 is green from 110 to 150 and from 111 to 151, 40 s each time, hence two combinations
  // in the row for 40. A 90 s cycle gives 40 cycles an hour; 10 with 40 s and 30 with the base 30
  // s average (400 + 900) / 40 = 32.5 s.
  scanner.InitText("LSA 1 START 100 UMLAEUFE 1 EINTRAEGE 1" + entry(1, 10, 11) +
                   "\nKOMBINATION 10\n110 GRUENAN 2\n150 GRUENAB 2\nDAUER 250\nERGEBNIS 0"
                   "\nKOMBINATION 11\n111 GRUENAN 2\n151 GRUENAB 2\nERGEBNIS 0\n");
  SchleifenKopf head;
  ASSERT_TRUE(lies_schleifen_kopf(scanner, lookup(), head));
  std::string report;
  ASSERT_TRUE(AuswertungAgz(scanner, head, volumes, false, 90.0, report));
  EXPECT_NE(report.find("- mit ÖV-Eingriff              =  40.0 s (133.3%)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("- insgesamt                    =  32.5 s (108.3%)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Verteilung der Grünzeiten:\n40     2  **\n\n"), std::string::npos) << report;
}

TEST(LoopResults, TheVolumeAndDiagramFilesAreChecked) {
  struct Case {
    const char* what;
    bool diagram;
    std::string text;
    int number;
    bool syntax;
  };
  // The fifth diagram group is 1, which exists, so error 36 cannot be confused with the failed
  // look-up 18. With EINTRAEGE 0 no volumes follow BELASTUNG, and ERGEBNIS stands where a group
  // would begin.
  const Case cases[] = {
      {"five entries", false, "LSA 1 EINTRAEGE 5 BELASTUNG 1 2 3 4 5", 9, true},
      {"no such controller", false, "LSA 3 EINTRAEGE 1 BELASTUNG 1", 14, false},
      {"no such group", false, "LSA 1 EINTRAEGE 1 BELASTUNG 1 SIGNALGRUPPE 9 BELASTUNG 1 SAETTIGUNG 1 BASISGRUEN 1", 18,
       false},
      {"a word instead of a group", false, "LSA 1 EINTRAEGE 0 BELASTUNG ERGEBNIS", 1, true},
      {"a fifth diagram group", true, "LSA 1 SIGNALGRUPPE 1 2 3 4 1", 36, false},
      {"a diagram group of none", true, "LSA 1 SIGNALGRUPPE 1 7", 18, false},
      {"a word among the groups", true, "LSA 1 SIGNALGRUPPE 1 LSA", 1, true},
  };
  for (const Case& c : cases) {
    Convert::CKeywordScanner s;
    s.SetReportErrors(false);
    s.InitText(c.text);
    bool ok = false;
    if (c.diagram) {
      uint32_t controller = 0;
      std::vector<uint32_t> groups;
      ok = lies_zeit_zeit_konfiguration(s, lookup(), controller, groups);
    } else {
      Knotenstrombelastung volumes;
      ok = lies_knotenstrombelastungsdatei(s, lookup(), volumes);
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(s.Error().number, c.number) << c.what;
    EXPECT_EQ(s.Error().syntax, c.syntax) << c.what;
  }
}

TEST(LoopResults, TheDiagramLegendAxisAndRows) {
  // The letters count through the group subsets as binary numbers, the first group being the
  // lowest bit. C is 3 = 1 + 2, the first two groups, and F is 6 = 2 + 4, the last two. Three
  // groups give 2^3 - 1 = 7 lines.
  const std::string legend = schreibe_legende({2, 5, 7});
  EXPECT_EQ(legend, "A = 2\nB = 5\nC = 2 + 5\nD = 7\nE = 2 + 7\nF = 5 + 7\nG = 2 + 5 + 7\n\n")
      << "seven lines for three groups; the second and third alone are F";

  Convert::CKeywordScanner scanner;
  // Group 3 is never switched off in combination 10, so it stays green to the end of that row.
  // Combination 11 has no change lines and shows nothing green, so the state is not carried from
  // one block to the next.
  scanner.InitText("LSA 1 START 100 UMLAEUFE 1 EINTRAEGE 1" + entry(1, 10, 11) +
                   "\nKOMBINATION 10\n102 GRUENAN 2\n105 GRUENAN 3\n107 GRUENAB 2\nERGEBNIS 0"
                   "\nKOMBINATION 11\nDAUER 105\nERGEBNIS 0\n");
  SchleifenKopf head;
  ASSERT_TRUE(lies_schleifen_kopf(scanner, lookup(), head));
  std::string diagram;
  ASSERT_TRUE(AuswertungAzz(scanner, head, {2, 3}, false, 90.0, diagram));
  std::istringstream lines(diagram);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // Must stop the test on a mismatch, because the rows are indexed up to 8 below.
  ASSERT_EQ(rows.size(), 9u) << diagram;
  EXPECT_EQ(rows[0], "A = 2");
  EXPECT_EQ(rows[2], "C = 2 + 3");
  // Four characters precede the column of second 101, so second 110 is in column 14. Its cycle
  // second is 110 - 90 = 20, the first label; the last is second 200, again cycle second 20.
  EXPECT_EQ(rows[5], "            20        30        40        50        60        70        80        90        10        20")
      << "labels end in the column of their second, at cycle seconds that are multiples of 10";
  // Second 101 nothing green, 102 to 104 the first group, 105 and 106 both,
  // then the second alone up to the block end 200 (start + window + 10).
  EXPECT_EQ(rows[7], " 10  AAACC" + std::string(94, 'B'));
  // Three characters for the combination, one space, then five blank columns for seconds 101 to
  // 105. The DAUER of 105 ends this row early, while combination 10, without one, runs on to 200.
  EXPECT_EQ(rows[8], " 11      ") << "its own block end 105, nothing green";
}

}  // namespace
}  // namespace zolvan::signalcontrol
