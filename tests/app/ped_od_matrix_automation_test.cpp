// The pedestrian OD matrix edited by automation on a copy of the transit
// example: the matrix answers as the inputs and routes give it, an edited
// cell changes the demand the next run generates, and refused edits change
// nothing.

#include "entry/automation.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/common/network_file_run.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;

const fs::path kTransit = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "transit" / "transit.inpx";

// Gives each test a private copy of the transit example and a process without a global network.
// Automation loads its network into the global slot, so the fixture sets aside whatever was there
// and hands it back at the end.
class PedODMatrixSession : public ::testing::Test {
 protected:
  PedODMatrixSession() : previous_(SetGlobalNetwork(nullptr)) {
    zolvan::testing::ResetRunState();
    fs::copy_file(kTransit, folder_ / "transit.inpx");
  }
  // The order matters: the run is stopped while its network still exists, and only then does the
  // earlier network take the slot, which destroys the one the test loaded. The run state is reset
  // last, so nothing of this test's run is carried over.
  ~PedODMatrixSession() override {
    run::StopSimulation();
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }
  // Per destination area, how many pedestrians the west sidewalk's routing
  // decision sent there in the first `periodS` s of a run of `file`.
  static std::map<uint32_t, std::size_t> routedFromTheSidewalk(const std::string& file, int32_t periodS) {
    // Sets of pedestrian numbers, not counters: the callback can meet the same pedestrian again
    // later in the run, and it must count once.
    std::map<uint32_t, std::set<uint32_t>> routed;
    zolvan::testing::RunNetworkFile(file, 1, periodS, nullptr, [&](CNetwork& network) {
      for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
        const CPedestrianRouteStatic* route = p->GetStaticRoute();
        // Pedestrians without a static route or a decision are skipped, as are those routed by a
        // decision other than number 1, so other demand in the network does not blur the counts.
        if (route && route->GetRoutingDecision() && route->GetRoutingDecision()->GetNo() == 1 &&
            route->destArea.get())
          routed[route->destArea.get()->GetNo()].insert(number);
      }
    });
    std::map<uint32_t, std::size_t> counts;
    for (const auto& [area, numbers] : routed) counts[area] = numbers.size();
    return counts;
  }

  testing::TempFolder folder_;
  // Owns the network that was global before the test, until the destructor returns it.
  std::unique_ptr<CNetwork> previous_;
};

// Follows one edit all the way: the answers show the matrix after each command, the saved file is
// read back to find the route flows, and runs of both files show where pedestrians really go.
TEST_F(PedODMatrixSession, ACellSetByAutomationIsTheDemandOfTheNextRun) {
  const std::string net = folder_ / "transit.inpx";
  const std::string edited = folder_ / "edited.inpx";
  const std::vector<std::string> answers = testing::AutomationAnswers(
      "LoadNet " + net +
      "\nPedODMatrix show"
      "\nPedODMatrix addDestination 25"
      "\nPedODMatrix setCell 1 23 25 720"
      "\nPedODMatrix setCell 1 23 22 0"
      "\nSaveNetAs " + edited + "\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[1], "OK interval=1/1 origins=23 destinations=22 23-22=240") << "the example's passengers";
  // Only the start is compared, which leaves open how the new, still unset cell is shown.
  EXPECT_EQ(answers[2].rfind("OK interval=1/1 origins=23 destinations=22,25", 0), 0u) << answers[2];
  EXPECT_EQ(answers[3], "OK interval=1/1 origins=23 destinations=22,25 23-22=240 23-25=720");
  EXPECT_EQ(answers[4], "OK interval=1/1 origins=23 destinations=22,25 23-22=0 23-25=720");
  EXPECT_EQ(answers[5], "OK");

  // A separate network read from the file, so the checks see what was saved and not what
  // automation still holds in memory.
  CNetwork saved;
  saved.Read(edited);
  const auto& decision = *saved.GetManager<CPedestrianRoutingDecisionStatic>().GetNoThrow(1);
  // -1 marks a route that was not found. It fails both checks below, so a missing route to area 22
  // cannot pass for one with zero flow.
  double toEast = -1.0, toWaiting = -1.0;
  for (const auto& route : decision.routes) {
    const uint32_t destination = route->destArea.get() ? route->destArea.get()->GetNo() : 0;
    if (destination == 25) toEast = route->GetRelativeFlow(1);
    if (destination == 22) toWaiting = route->GetRelativeFlow(1);
  }
  EXPECT_GT(toEast, 0.0) << "a route from the sidewalk to the east";
  EXPECT_EQ(toWaiting, 0.0);

  // The next run sends 960 pedestrians an hour from the west sidewalk to
  // the east one and none to the waiting area, where 240 an hour went: in
  // five minutes about 80 against 20.
  constexpr int32_t kPeriodS = 300;
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of both runs
  // Not const, because the checks read with operator[], which yields 0 for an area nobody was sent
  // to; such areas have no entry in the map.
  auto before = routedFromTheSidewalk(net, kPeriodS);
  auto after = routedFromTheSidewalk(edited, kPeriodS);
  EXPECT_GT(before[22], 0u);
  EXPECT_EQ(before[25], 0u);
  EXPECT_EQ(after[22], 0u);
  // A ratio and not an exact count, as the number of arrivals in a short run need not match the
  // hourly volume. If 20 went to the waiting area before, at least 41 must now head east.
  EXPECT_GT(after[25], 2 * before[22]) << before[22] << " to the waiting area before, " << after[25]
                                       << " to the east sidewalk after";
}

// All refused commands run in one session after a single LoadNet, so an edit that slipped through
// would still be visible to the closing show.
TEST_F(PedODMatrixSession, RefusedEditsSayWhyAndChangeNothing) {
  const std::string net = folder_ / "transit.inpx";
  struct Row {
    const char* why;
    std::string command;
    std::string answer;
  };
  // Each row fails a different check. Area 999 does not exist, while 24 gets past that check and
  // is refused for not being in the matrix. "nan" and "1e300" both parse as floating-point
  // numbers; nan compares false with everything, so a plain "less than 0" test would let it
  // through.
  const Row rows[] = {
      {"an interval the sets lack", "PedODMatrix show 2", "ERROR The time interval must be a number from 1 to 1"},
      {"no such area", "PedODMatrix setCell 1 23 999 10", "ERROR There is no pedestrian area \"999\"."},
      {"a destination not in the matrix", "PedODMatrix setCell 1 23 24 10", "ERROR Area 23 is no origin or area 24"},
      {"a negative volume", "PedODMatrix setCell 1 23 22 -5", "ERROR The volume must be a number from 0"},
      {"not a number", "PedODMatrix setCell 1 23 22 nan", "ERROR The volume must be a number from 0"},
      {"a huge volume", "PedODMatrix setCell 1 23 22 1e300", "ERROR The volume must be a number from 0"},
      {"an unknown action", "PedODMatrix fly", "ERROR Unknown OD matrix command \"fly\""},
      {"missing words", "PedODMatrix setCell 1 23", "ERROR Usage: setCell"},
  };
  std::string script = "LoadNet " + net + "\n";
  for (const Row& r : rows) script += r.command + "\n";
  script += "PedODMatrix show\n";
  const std::vector<std::string> answers = testing::AutomationAnswers(script);
  // One answer per command: the rows plus LoadNet in front and show at the end. Row k is therefore
  // answered at k + 1.
  ASSERT_EQ(answers.size(), std::size(rows) + 2);
  EXPECT_EQ(answers.front(), "OK");
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].why);
    EXPECT_EQ(answers[k + 1].rfind(rows[k].answer, 0), 0u) << answers[k + 1];
  }
  EXPECT_EQ(answers.back(), "OK interval=1/1 origins=23 destinations=22 23-22=240") << "nothing changed";
  ASSERT_NE(GetGlobalNetwork(), nullptr);
  // Catches what the matrix text cannot show: a refused edit that left a command to undo although
  // the cells read the same.
  EXPECT_EQ(GetGlobalNetwork()->GetCommandProcessor().GetUndoCount(), 0u) << "no undo step was made";
}

}  // namespace
}  // namespace zolvan::app
