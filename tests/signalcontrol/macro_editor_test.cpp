// The macro editor's insertion: a request that overlaps one of the same
// detector is refused, and the list keeps its order otherwise.

#include "signalcontrol/macro_dialog.h"

#include "common/message_capture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::signalcontrol {
namespace {

// A single request has only an end time; the from fields keep their defaults. The controller is 1
// throughout, so the cases differ by detector and time alone.
MakroAnf single(uint32_t det, uint32_t cycle, double second) {
  MakroAnf r;
  r.controller = 1;
  r.detector = det;
  r.toCycle = cycle;
  r.toSecond = second;
  r.kind = simdata::kTplAnfSinglePulse;
  return r;
}

// Takes the start first and the end second, each as cycle and second, and lets single() fill in
// the end.
MakroAnf standing(uint32_t det, uint32_t fromCycle, double from, uint32_t toCycle, double to) {
  MakroAnf r = single(det, toCycle, to);
  r.fromCycle = fromCycle;
  r.fromSecond = from;
  r.kind = simdata::kTplAnfStanding;
  return r;
}

TEST(MacroEditor, OverlapsOfOneDetectorAreRefused) {
  const std::vector<MakroAnf> existing{standing(1, 2, 10, 2, 30), single(2, 2, 30)};
  struct Case {
    const char* what;
    MakroAnf request;
    bool overlaps;
  };
  // Both ends of a request belong to it: a start at 30 meets the existing end at 30, while 31 is
  // free, and an end at cycle 2 second 10 meets the existing start, while 9 is free. The cycle
  // counts before the second, so cycle 1 second 50 lies before cycle 2 second 10.
  const Case cases[] = {
      {"single inside a standing request", single(1, 2, 30), true},
      {"single on a single", single(2, 2, 30), true},
      {"single after the standing request", single(1, 2, 31), false},
      {"single of another detector", single(3, 2, 30), false},
      {"standing from the same start", standing(1, 2, 10, 2, 40), true},
      {"standing from the other's end", standing(1, 2, 30, 2, 40), true},
      {"standing one second after the end", standing(1, 2, 31, 2, 40), false},
      {"standing over the existing start", standing(1, 1, 50, 2, 10), true},
      {"standing before, ending before", standing(1, 1, 50, 2, 9), false},
      {"standing around a single", standing(2, 2, 1, 3, 1), true},
      {"standing in a later cycle", standing(1, 3, 10, 3, 30), false},
  };
  for (const Case& c : cases) EXPECT_EQ(anforderung_ueberlappt(existing, c.request), c.overlaps) << c.what;
  // The same detector and time as the second case, which is refused as a single request; only the
  // kind makes the difference.
  MakroAnf telegram = single(2, 2, 30);
  telegram.kind = simdata::kTplAnfPTTelegram;
  EXPECT_FALSE(anforderung_ueberlappt(existing, telegram)) << "telegrams are not tested";
}

TEST(MacroEditor, ARefusedInsertionLeavesTheList) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  std::vector<MakroAnf> requests{standing(1, 2, 10, 2, 30)};
  testing::MessageCapture messages;
  EXPECT_FALSE(anforderung_einfuegen(requests, 0, single(1, 2, 30)));
  EXPECT_TRUE(messages.Has(L"Einfügen wegen Überlappung mit existierender Anforderung nicht möglich!"));
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(anforderung_einfuegen(requests, 0, single(1, 2, 31)));
  // Position 99 is far beyond the two requests present, and the request lands at the end instead
  // of being refused.
  EXPECT_TRUE(anforderung_einfuegen(requests, 99, single(4, 1, 5))) << "the end line appends";
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].toSecond, 31.0) << "inserted before the selected row";
  EXPECT_EQ(requests[2].detector, 4u);
}

// Cells without a value stay empty but keep their separators, so each of these rows has six of
// them and the columns stay aligned: a single request leaves both from cells empty, and the flag
// `true` empties both cycle cells.
TEST(MacroEditor, RowTexts) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  EXPECT_EQ(anf_to_text(standing(3, 1, 10, 2, 20), false), "1 |3 |Stehend |1|10.000000|2|20.000000");
  EXPECT_EQ(anf_to_text(single(3, 2, 5), false), "1 |3 |Einzeln |||2|5.000000");
  EXPECT_EQ(anf_to_text(standing(3, 1, 10, 1, 2), true), "1 |3 |Stehend ||10.000000||2.000000")
      << "no cycle cells for a controller that takes its cycle from its program";
}

}  // namespace
}  // namespace zolvan::signalcontrol
