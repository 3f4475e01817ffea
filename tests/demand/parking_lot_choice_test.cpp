/*
 * These tests cover the choice of a destination lot by logit shares, the check of opening times
 * and maximum stay, and the choice of an origin lot by relative flow. The logit tests give
 * candidates known utilities, let the choice write utilities and cumulative probabilities into
 * them, and compare these with values worked out by hand. Warnings go to one shared list of lines,
 * so a test clears it before a step whose warnings it counts. The German texts are compared word
 * for word.
 */
#include "assignment/parking_lot_choice.h"

#include "simdata/movement_services.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::ParkingRun;

using testing::WarningCapture;

std::vector<std::string>& warnings() { return WarningCapture::Lines(); }

// Both lower-limit warnings end with this text, whether one candidate or all of them fall below
// the limit; the maximum-utility warning does not.
const std::string kHandbook =
    " Weitere Informationen zur geeigneten Wahl der Parkplatzwahl-Koeffizienten bzw. des Logit-Skalierungsfaktors "
    "finden Sie im Handbuch.";

// Vehicle type 100 leaving lot 2 for zone 1.
constexpr ParkingChoiceOrigin kFromLot{false, 100, 2, 1, 0};

// Candidates lots 1 and 4 whose utilities are their attractions.
struct LogitCase {
  // Attractions are assigned in the fixed order spaces, abstract, empty, so at most three may be
  // given. The constructor changes the lots of the run itself: a later case on the same run
  // overwrites the attractions of an earlier one, and the run must outlive the candidates that
  // point to its lots.
  explicit LogitCase(ParkingRun& run, std::vector<double> attractions) {
    CParkingLot* lots[] = {run.lots.spaces, run.lots.abstract, run.lots.empty};
    for (std::size_t i = 0; i < attractions.size(); ++i) {
      lots[i]->attraction = attractions[i];
      candidates.push_back({lots[i]});
    }
    coefficients.attractionCoefficient = 1.0;
  }
  // The choice writes its results into the candidates, and the cumulative values are copied out
  // for comparison. The 120.0 passed here is the simulation second that the warnings print.
  std::vector<double> choose(ParkingRun& run, double scale, double lowerLimit) {
    ChooseDestinationParkingLot(kFromLot, 120.0, 600, coefficients, {scale, lowerLimit}, candidates,
                                *run.registry->GetParkingLotSimDataHandler());
    std::vector<double> cumulative;
    for (const auto& c : candidates) cumulative.push_back(c.cumulativeProbability);
    return cumulative;
  }
  std::vector<TParkingDestination> candidates;
  ParkingLotSelectionParameters coefficients;
};

TEST(ParkingLotChoice, LogitSharesAndTheLowerLimit) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  WarningCapture capture;
  struct Row {
    const char* why;
    double lowerLimit;
    std::vector<double> cumulative;
    std::size_t warningLines;
  } rows[] = {{"shares 0.25 and 0.75, none dropped", 0.2, {0.25, 1.0}, 0},
              {"the first, at the limit, is dropped", 0.25, {0.0, 1.0}, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Clearing at the start of a row, not at its end, keeps the last row's warning for the text
    // check after the loop.
    warnings().clear();
    // With scale 1 the weights are exp(0) = 1 and exp(ln 3) = 3, so the shares are 1/4 and 3/4 and
    // the cumulative values 0.25 and 1.0. A limit of 0.25 drops the first candidate because a
    // share equal to the limit counts as below it; the second then takes the whole probability.
    LogitCase logit(run, {0.0, std::log(3.0)});
    const auto cumulative = logit.choose(run, 1.0, r.lowerLimit);
    ASSERT_EQ(cumulative.size(), 2u);
    EXPECT_NEAR(cumulative[0], r.cumulative[0], 1e-12);
    EXPECT_NEAR(cumulative[1], r.cumulative[1], 1e-12);
    EXPECT_EQ(warnings().size(), r.warningLines);
  }
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0],
            "Simulationssekunde 120.0: Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp 100 von Parkplatz 2 zu "
            "Bezirk 1 liegt die Auswahlwahrscheinlichkeit von Zielparkplatz 1 unterhalb der Logit-Untergrenze. "
            "Dieser Parkplatz wird daher bei der Zielparkplatzwahl ignoriert." + kHandbook);

  // Scale 0: every candidate has the same share, nothing is clamped.
  warnings().clear();
  // Scale 0 turns each weight into exp(0) = 1 whatever the utility, so even 1e300 gives a third
  // and needs no clamping.
  LogitCase flat(run, {5.0, -7.0, 1e300});
  const auto equal = flat.choose(run, 0.0, 0.0);
  EXPECT_NEAR(equal[0], 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(equal[1], 2.0 / 3.0, 1e-12);
  EXPECT_TRUE(warnings().empty());
}

TEST(ParkingLotChoice, UtilitiesAreClampedAndAllBelowTheLimitIsReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  WarningCapture capture;
  LogitCase logit(run, {0.0, 1e308, 1.0});
  logit.choose(run, 2.0, 0.0);
  // The bound keeps the sum of weights finite: with 3 candidates and scale 2, each weight exp(2u)
  // may be at most 8.988e307 / 3, so three of them still fit into a double. The utility of 1e308
  // is therefore cut to about 354.0.
  const double maxUtility = std::log(8.988465674311579e307 / 3.0) / 2.0;
  EXPECT_EQ(logit.candidates[1].utility, maxUtility);
  // Only the first line is checked, so further warnings from the same choice do not fail the test.
  ASSERT_GE(warnings().size(), 1u);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Simulationssekunde 120.0: Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp 100 vom Parkplatz 2 zum "
                "Bezirk 1 überschritt der Parkplatz 4 (als Ziel) den maximalen Nutzwert %.3f. Bitte reduzieren Sie den "
                "Logit-Skalierungsfaktor oder die Koeffizienten.",
                maxUtility);
  EXPECT_EQ(warnings()[0], expected);

  warnings().clear();
  LogitCase two(run, {0.0, 0.0});
  // Equal utilities give 0.5 each, so a limit of 0.5 drops both and no cumulative value rises
  // above 0.0.
  const auto cumulative = two.choose(run, 1.0, 0.5);  // both exactly at the limit
  EXPECT_EQ(cumulative, (std::vector<double>{0.0, 0.0}));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0],
            "Simulationssekunde 120.0: Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp 100 von Parkplatz 2 zu "
            "Bezirk 1 liegt die Auswahlwahrscheinlichkeit für alle Parkplätze unterhalb der Logit-Untergrenze. Der "
            "gewählte Zielparkplatz ist damit undefiniert." + kHandbook);
  // Nothing can be drawn then but the last, unless the draw is exactly 0.
  EXPECT_EQ(DrawParkingDestination(two.candidates, 0.3), two.candidates.back().lot);
  // The first candidate's cumulative value of 0.0 already covers a draw of 0.0, whereas 0.3 lies
  // above both values and falls through to the last candidate.
  EXPECT_EQ(DrawParkingDestination(two.candidates, 0.0), two.candidates.front().lot);
}

TEST(ParkingLotChoice, OpeningTimeAndMaximumDuration) {
  CParkingLot lot;
  lot.openUntil = 1000;
  // The stay would end at 500 + 600 = 1100, after the closing time of 1000. The next case ends at
  // exactly 1000 and is accepted, so the closing time itself still counts as open.
  EXPECT_FALSE(ParkingLotAcceptsStay(lot, 500.0, 600)) << "closes during the stay";
  EXPECT_TRUE(ParkingLotAcceptsStay(lot, 400.0, 600));
  lot.openFrom = 450;
  EXPECT_FALSE(ParkingLotAcceptsStay(lot, 400.0, 100)) << "not open yet";
  lot.openFrom = 0;
  lot.maxParkDur = 600;
  // The opening time is back at 0 and the stay ends at 600, well before closing, so only the
  // maximum duration can refuse it. The stay has to be shorter than the maximum, not equal to it.
  EXPECT_FALSE(ParkingLotAcceptsStay(lot, 0.0, 600)) << "maximum duration equal to the stay";
}

TEST(ParkingLotChoice, OriginLotsByRelativeFlow) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ParkingRun run;
  WarningCapture capture;
  run.lots.spaces->relFlow = 1.0;
  run.lots.abstract->relFlow = 3.0;
  // The draw is scaled by the total flow of 4: 0.3 gives 1.2, past the first lot's 1.0 and into
  // the second's range, while 0.2 gives 0.8 and stays with the first.
  EXPECT_EQ(PickByRelativeFlow({run.lots.spaces, run.lots.abstract}, 0.3), run.lots.abstract) << "r = 1.2";
  EXPECT_EQ(PickByRelativeFlow({run.lots.spaces, run.lots.abstract}, 0.2), run.lots.spaces) << "r = 0.8";

  // Zone 1 without a destination: its three lots are the candidates.
  auto& handler = *run.registry->GetParkingLotSimDataHandler();
  ZUtils::CSimpleRandomNumberGenerator generator(7);
  EXPECT_NE(ParkplatzWaehlen(*run.network, 1, 0, 100, generator, "", "", handler), nullptr);
  // A full lot of real spaces is no candidate.
  simdata::GetParkingLotSimData(*run.lots.spaces)->occupiedCount = 4;
  // With the other two flows at 0, the full lot is the only one with a positive flow. If occupancy
  // were ignored, the draws below would have to return it.
  run.lots.connector->relFlow = 0.0;
  run.lots.abstract->relFlow = 0.0;
  for (int i = 0; i < 20; ++i) EXPECT_NE(ParkplatzWaehlen(*run.network, 1, 0, 100, generator, "", "", handler), run.lots.spaces);

  // No lot can reach zone 3: reported once per relation.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ParkplatzWaehlen(*run.network, 1, 3, 100, generator, "peak.fma", "", handler), nullptr);
  // Two identical calls leave one line. The list was not cleared since the test began, so the
  // earlier picks must have logged nothing either.
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0],
            "Fahrzeuge vom Typ 100 aus der Matrixdatei \"peak.fma\" konnten nicht eingesetzt werden, da kein "
            "zulässiger Quellparkplatz im Bezirk 1 gefunden wurde. Überprüfen Sie ob es mindestens einen Parkplatz "
            "gibt der nicht voll ist, eine relative Belastung größer als 0.0 hat und von dem aus der Zielbezirk 3 "
            "erreichbar ist.");
}

}  // namespace
}  // namespace zolvan::demand
