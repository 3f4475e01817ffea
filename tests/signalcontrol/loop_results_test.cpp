// The result tables of the loop evaluations on loop output files written
// in code: the rows, stars and mean of a table, the order of the
// combinations with two entries, and a block of another combination.

#include "signalcontrol/schleife_ergebnis.h"

#include "common/message_capture.h"
#include "platform/convert/keyword_scanner.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::signalcontrol {
namespace {

// Controller 1 with a 90 s cycle, detectors 1 to 9, signal groups 1 to 4.
SchleifenNetLookup lookup() {
  SchleifenNetLookup l;
  l.controllerExists = [](uint32_t c) { return c == 1; };
  l.variableCycle = [](uint32_t) { return false; };
  l.cycleTime = [](uint32_t) { return 90.0; };
  l.detectorRecordExists = [](uint32_t n, uint32_t c) { return c != 0 && n >= 1 && n <= 9; };
  l.signalGroupExists = [](uint32_t, uint32_t g) { return g >= 1 && g <= 4; };
  return l;
}

std::string entry(int k, int from, int to) {
  return " EINTRAG " + std::to_string(k) + " VON " + std::to_string(from) + " BIS " + std::to_string(to) +
         " ANKUNFT 3 ABFAHRT 5 SIGNALGRUPPE 2 BISHALTLINIE 20 BISABFAHRT 5 RESERVE 0";
}

// Runs the evaluation on `text` (head and blocks); its tables.
bool evaluate(const std::string& text, std::string& tables) {
  Convert::CKeywordScanner scanner;
  scanner.InitText(text);
  SchleifenKopf head;
  if (!lies_schleifen_kopf(scanner, lookup(), head)) return false;
  return AuswertungAwz(scanner, head, tables);
}

TEST(LoopResults, OneEntryGivesOneTableWithItsMean) {
  const std::string text = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1" + entry(1, 10, 12) +
                           "\nKOMBINATION 10\n10 GRUENAN 2\nDAUER 550\nERGEBNIS 3"
                           "\nKOMBINATION 11\nERGEBNIS 0"
                           "\nKOMBINATION 12\n12 GRUENAB 2 GRUENAN 1\nERGEBNIS 5\n";
  std::string tables;
  ASSERT_TRUE(evaluate(text, tables));
  EXPECT_EQ(tables, " 10    3  ***\n 11    0  \n 12    5  *****\n       2.7\n\n") << "no header line with one entry";
}

TEST(LoopResults, TwoEntriesGiveATablePerValueOfTheFirst) {
  std::string text = "LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 2" + entry(1, 1, 2) + entry(2, 5, 6);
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
  const Case cases[] = {
      {"combination out of order", "\nKOMBINATION 11\nERGEBNIS 1", 35, false},
      {"file ends before the result", "\nKOMBINATION 10\n10 GRUENAN 2\n", 1, true},
      {"the second block missing", "\nKOMBINATION 10\nERGEBNIS 4", 1, true},
  };
  for (const Case& c : cases) {
    const testing::MessageCapture messages;
    Convert::CKeywordScanner scanner;
    scanner.SetReportErrors(false);
    scanner.InitText(head + c.blocks);
    SchleifenKopf parsed;
    ASSERT_TRUE(lies_schleifen_kopf(scanner, lookup(), parsed)) << c.what;
    std::string tables;
    EXPECT_FALSE(AuswertungAwz(scanner, parsed, tables)) << c.what;
    EXPECT_EQ(scanner.Error().number, c.number) << c.what;
    EXPECT_EQ(scanner.Error().syntax, c.syntax) << c.what;
    EXPECT_EQ(messages.Count(L"Auswertung wegen fehlerhafter Schleifen-Ausgabedatei abgebrochen!"), 1) << c.what;
    EXPECT_TRUE(tables.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zolvan::signalcontrol
