// The head of a loop output file: what it reads and the numbered errors of
// its bounds and look-ups.

#include "signalcontrol/loop_head.h"

#include "platform/convert/keyword_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::signalcontrol {
namespace {

// Controller 1 with a 90 s cycle and controller 2 with variable cycle;
// detectors 1 to 9 on each, calling point 7, signal groups 1 to 4.
SchleifenNetLookup lookup() {
  SchleifenNetLookup l;
  l.controllerExists = [](uint32_t c) { return c == 1 || c == 2; };
  l.variableCycle = [](uint32_t c) { return c == 2; };
  // Controller 2 has no fixed cycle length, so its 0.0 must not feed a division or a cycle bound.
  // The cases for it expect MESSDAUER in the head instead of UMLAEUFE.
  l.cycleTime = [](uint32_t c) { return c == 1 ? 90.0 : 0.0; };
  // A controller number of 0 asks for a calling point instead of a detector. Only 7 exists there,
  // which is the number kEntry gives after OEVELEMENT.
  l.detectorRecordExists = [](uint32_t n, uint32_t c) { return c == 0 ? n == 7 : n >= 1 && n <= 9; };
  l.signalGroupExists = [](uint32_t, uint32_t g) { return g >= 1 && g <= 4; };
  return l;
}

// The leading space lets the entry be appended directly to a head. Only the arrival has a VERSATZ,
// so ReadsEveryPart expects two approach items but one departure item. The detector, calling point
// and group numbers must exist in lookup(), or the cases built on this entry would stop at a
// different error.
constexpr const char* kEntry =
    " EINTRAG 1 VON 10 BIS 12 ANKUNFT 3 VERSATZ 4 VERSATZELEMENT OEVELEMENT 7 LINIE 5 ROUTE 1 KURS 2 PRIORITAET 1"
    " LAENGE 1 RVH 0 FPL -20 ABFAHRT 5 SIGNALGRUPPE 2 ZWEITESIGNALGRUPPE 3 BISHALTLINIE 20 BISABFAHRT 5 RESERVE 0";

TEST(LoopHead, ReadsEveryPart) {
  SchleifenKopf head;
  // The trailing KOMBINATION 10 begins the first result block. It shows that a head followed by
  // blocks is still read successfully.
  const std::string text =
      std::string("LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1 STEHENDE 2 STEHENDLISTE 1 2 LAUFENDE 1 LAUFENDLISTE 4") +
      kEntry + " KOMBINATION 10";
  ASSERT_TRUE(LiesSchleifenKopfText(text, lookup(), head));
  EXPECT_EQ(head.start, 100u);
  EXPECT_EQ(head.cycles, 5u);
  EXPECT_EQ(head.standing.size(), 2u);
  ASSERT_EQ(head.running.size(), 1u);
  // An ASSERT, because entries[0] is taken next and would be out of range in an empty vector.
  ASSERT_EQ(head.entries.size(), 1u);
  const SchleifenEintrag& e = head.entries[0];
  EXPECT_EQ(e.from, 10u);
  EXPECT_EQ(e.to, 12u);
  ASSERT_EQ(e.approach.size(), 2u);
  EXPECT_EQ(e.approach[1].offset, 4u);
  ASSERT_TRUE(e.approach[1].item.telegram.has_value());
  EXPECT_EQ(e.approach[1].item.telegram->scheduleDeviation, -20);
  EXPECT_EQ(e.departure.size(), 1u);
  EXPECT_EQ(e.secondSignalGroup, 3u);
  EXPECT_EQ(e.toStopLine, 20u);
}

struct HeadFault {
  // Becomes the gtest parameter name through the lambda of the instantiation, so it must be unique
  // and free of spaces.
  const char* name;
  std::string text;
  // In the cases below, true goes with missing keywords and values out of range, false with failed
  // look-ups and an entry out of order.
  bool syntax;
  int32_t number;
  // The limit that was broken, or the missing keyword in quotes. Empty when the error carries
  // neither.
  const char* bound;  // the text of a bound error
};

class LoopHeadFaults : public ::testing::TestWithParam<HeadFault> {};

TEST_P(LoopHeadFaults, GiveTheirNumberedError) {
  const HeadFault& c = GetParam();
  SchleifenKopf head;
  Convert::ScannerError error;
  EXPECT_FALSE(LiesSchleifenKopfText(c.text, lookup(), head, &error, false));
  EXPECT_EQ(error.syntax, c.syntax);
  EXPECT_EQ(error.number, c.number);
  EXPECT_EQ(error.text, c.bound);
}

const std::string kOneEntry = std::string("LSA 1 START 100 UMLAEUFE 5 EINTRAEGE 1") + kEntry;

// Changes the first occurrence only. `from` must occur in the text: otherwise find gives npos and
// std::string::replace throws std::out_of_range.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// The bounds follow from the last second, 999. With a 90 s cycle START may be at most 999 - 90 =
// 909, and from 909 only (999 - 909) / 90 = 1 cycle fits. MESSDAUER after START 10 may be 989, and
// 887 equals 999 - 100 - 12 for START 100 and BIS 12. Truncated cuts the ten characters of "
// RESERVE 0", so that keyword is the one reported. Each text must be valid up to its fault, since
// the first error is the one compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopHeadFaults,
    ::testing::Values(
        HeadFault{"StartAfterTheLastCycle", "LSA 1 START 910 UMLAEUFE 1 EINTRAEGE 0", true, 9, "909"},
        HeadFault{"StartAtTheLastCycle", "LSA 1 START 909 UMLAEUFE 11 EINTRAEGE 0", true, 9, "1"},
        HeadFault{"NoSuchController", "LSA 3 START 0", false, 14, ""},
        HeadFault{"VariableCycleNeedsDuration", "LSA 2 START 10 EINTRAEGE 0", true, 1, "\"MESSDAUER\""},
        HeadFault{"DurationBeyond999", "LSA 2 START 10 MESSDAUER 990 EINTRAEGE 0", true, 9, "989"},
        HeadFault{"FixedCycleNeedsCycles", "LSA 1 START 10 EINTRAEGE 0", true, 1, "\"UMLAEUFE\""},
        HeadFault{"FiveEntries", "LSA 1 START 10 UMLAEUFE 1 EINTRAEGE 5", true, 9, "4"},
        HeadFault{"TooManyStanding", "LSA 1 START 10 UMLAEUFE 1 EINTRAEGE 0 STEHENDE 97", true, 9, "96"},
        HeadFault{"NoDetectorRecord", "LSA 1 START 10 UMLAEUFE 1 EINTRAEGE 0 STEHENDE 1 STEHENDLISTE 12", false, 33,
                  ""},
        HeadFault{"ItemZero", "LSA 1 START 10 UMLAEUFE 1 EINTRAEGE 0 LAUFENDE 1 LAUFENDLISTE 0", true, 3, ""},
        HeadFault{"CallingPointZero",
                  "LSA 1 START 10 UMLAEUFE 1 EINTRAEGE 0 LAUFENDE 1 LAUFENDLISTE OEVELEMENT 0 LINIE 5", true, 3, ""},
        HeadFault{"EntryOutOfOrder", replace(kOneEntry, "EINTRAG 1", "EINTRAG 2"), false, 34, ""},
        HeadFault{"FromBeyondTheCycle", replace(kOneEntry, "VON 10", "VON 91"), true, 9, "90"},
        HeadFault{"ToBeforeFrom", replace(kOneEntry, "BIS 12", "BIS 9"), true, 10, "10"},
        HeadFault{"NoSuchSignalGroup", replace(kOneEntry, "SIGNALGRUPPE 2", "SIGNALGRUPPE 8"), false, 18, ""},
        HeadFault{"ToStopLineTooLong", replace(kOneEntry, "BISHALTLINIE 20", "BISHALTLINIE 888"), true, 9, "887"},
        HeadFault{"Truncated", kOneEntry.substr(0, kOneEntry.size() - 10), true, 1, "\"RESERVE\""}),
    [](const ::testing::TestParamInfo<HeadFault>& info) { return std::string(info.param.name); });

TEST(LoopHead, NumberTexts) {
  // The fraction is cut toward zero: rounding would give 910 here, and rounding down would turn
  // -12.9 into -13.
  EXPECT_EQ(zahl_als_text(909.7), "909");
  EXPECT_EQ(zahl_als_text(0.0), "0");
  EXPECT_EQ(zahl_als_text(-12.9), "-12");
}

}  // namespace
}  // namespace zolvan::signalcontrol
