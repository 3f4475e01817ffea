// The controller and detector protocol: vertical column titles, the signal
// and detector characters and the rolling protocol text.

#include "signalcontrol/controller_protocol.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/protocol_window_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

TEST(SCDetProtocol, TitlesStandVerticallyAndBottomAligned) {
  CNetwork net;
  net.GetManager<CSignalController>().Insert(net.GetManager<CSignalController>().New(1));
  CSignalController& sc = *net.GetManager<CSignalController>().GetNoThrow(1);
  sc.AddSignalGroup(3).name = "Nord";
  const std::vector<ScDetColumn> columns{
      {kColumnBlank, 0, nullptr, L"abcd", {}, false, 1},
      {kColumnBlank, 0, nullptr, L"uvwxyz", {}, false, 3},
      {kColumnSignalGroup, 3, sc.GetSignalGroup(3), {}, L"SG", true, 1, WTTConfigurationCategorySignalGroup},
  };
  EXPECT_EQ(BuildSCDetHeaderLines(columns, sc, net),
            (std::vector<std::wstring>{L"   u ", L"   vS", L"a  wG", L"b  x ", L"c  y ", L"d  z3"}))
      << "the 4-character title starts in line 2, the 6-character one in line 0";
  // The option is global state, and the header check above already relied on it being true. It is
  // set back below so that later tests still get numbers.
  GetSignalWindowDisplayOptions().SCDetRecordDisplaySgrNr = false;
  EXPECT_EQ(GetSCDetColumnTitle(columns[2], sc, net), L"SG Nord") << "names instead of numbers";
  GetSignalWindowDisplayOptions().SCDetRecordDisplaySgrNr = true;
  EXPECT_EQ(GetSCDetColumnTitle(columns[2], sc, net), L"SG  3");
}

TEST(SCDetProtocol, SignalAndDetectorCharacters) {
  // The position in the string is the state number: state 3 gives 'I', state 11 gives 'X'. A
  // flashing amber, state 4 with the flag set, borrows the 'T' of state 7.
  const std::string states = "?.=I/ ?T:;!X";
  for (int32_t state = 0; state <= 11; ++state)
    EXPECT_EQ(SignalStateCharacter(state, false), states[static_cast<std::size_t>(state)]) << "state " << state;
  EXPECT_EQ(SignalStateCharacter(4, true), 'T') << "amber of a flashing group shows as flashing amber";
  EXPECT_EQ(SignalStateCharacter(6, false), '?') << "undefined";
  struct Case {
    bool occupied;
    int32_t fronts;
    int32_t rears;
    char shown;
  };
  // A front and a rear in the same step give '+' whether or not the detector is still occupied. A
  // front without a rear gives '|' while occupied but '?' when not, as the two facts do not fit
  // together.
  for (const Case& c : {Case{true, 1, 1, '+'}, Case{true, 1, 0, '|'}, Case{true, 0, 0, '|'}, Case{false, 2, 1, '+'},
                        Case{false, 1, 0, '?'}, Case{false, 0, 1, '.'}, Case{false, 0, 0, '.'}})
    EXPECT_EQ(DetectorCharacter(c.occupied, c.fronts, c.rears), c.shown)
        << c.occupied << " " << c.fronts << " " << c.rears;
}

TEST(ProtocolText, The101stLineDropsTheOldest) {
  // The limit of 100 counts rows without the two header lines, so row 101 is the first to push one
  // out. The width is the longest line so far: 4 from "head", later 7 from "row 101".
  PFDaten text(30, 100);
  text.Reset({L"head", L""});
  EXPECT_EQ(text.headerCount, 2);
  EXPECT_EQ(text.maximumWidth, 4);
  for (int i = 1; i <= 101; ++i) text.AddLine(L"row " + std::to_wstring(i));
  EXPECT_EQ(text.lineCount, 100);
  EXPECT_TRUE(text.full);
  EXPECT_EQ(text.Lines().front(), L"row 2");
  EXPECT_EQ(text.Lines().back(), L"row 101");
  EXPECT_EQ(text.maximumWidth, 7);
  // Resetting a full text must empty the rows and clear the flag as well as replace the header.
  text.Reset({L"h"});
  EXPECT_EQ(text.lineCount, 0);
  EXPECT_FALSE(text.full);
}

}  // namespace
}  // namespace zolvan::signalcontrol
