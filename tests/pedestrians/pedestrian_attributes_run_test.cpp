// What automation reads of the running pedestrians of the crossing example:
// every attribute answers on every pedestrian, and the walking object, the
// reached object, the partial route, the remaining distance and the times
// of day say what the pedestrian's record holds.

#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

// Each test runs an example network through RunNetworkFile and reads pedestrian attributes as text
// from inside the callback, while the pedestrians exist. The callback compares that text with the
// pedestrian's own getters, or with a format or range, and gathers the outcome in counters and
// strings held by the test. Most expectations on these follow once the run is over. Counts that
// must be above zero show that the example really produced the case in question, so a run without
// pedestrians cannot pass.
const fs::path kCrossing = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "crossing" / "crossing.inpx";
constexpr int32_t kPeriodS = 90;

TEST(PedestrianAttributes, EveryAttributeAnswersOnARunningPedestrian) {
  std::set<std::string> unanswered;
  int onLinks = 0, linkNumberWrong = 0;
  int onPartialRoutes = 0, partialRouteWrong = 0;
  int reached = 0, remaining = 0;
  int timesChecked = 0, timesWrong = 0;
  // Used with regex_match, so the whole text must fit: "07:05:09" and "07:05:09.50" pass, an empty
  // text or a single decimal does not.
  const std::regex clock(R"(\d\d:\d\d:\d\d(\.\d\d)?)");
  // Reading every attribute of every pedestrian costs more than the step;
  // under the sanitizers they are read after every fifth step only.
  const int readEvery = kSanitizedBuild ? 5 : 1;
  int step = 0;
  RunNetworkFile(kCrossing, 1, kPeriodS, nullptr, [&](CNetwork& network) {
    // The count goes up before the early return, so with readEvery 5 the calls 0, 5, 10 and so on
    // are read.
    if (step++ % readEvery != 0) return;
    const auto* handler = pedestrians::GetPedestrianHandler(network);
    for (const auto& [number, p] : handler->GetPedestrians()) {
      std::map<std::string, std::string> values;
      for (const std::string& name : pedestrians::PedestrianAttributeNames()) {
        std::string value, error;
        if (!pedestrians::GetPedestrianAttValue(network, number, name, value, error)) unanswered.insert(name);
        // Looking up a name that was never stored gives an empty text, just like an attribute
        // without a value. The list of names checked after the run tells the two apart.
        values[name] = value;
      }
      if (const CLink* link = p->GetWalkingObject().Get<CLink>()) {
        ++onLinks;
        // The comparisons are joined before they are added, so a pedestrian with both number and
        // type wrong counts once.
        linkNumberWrong += values["walkingObjectNo"] != std::to_string(link->GetNo()) || values["walkingObjectType"] != "3";
      }
      if (const CPedestrianRoutePartial* route = p->GetCurrentPartialRoute()) {
        ++onPartialRoutes;
        partialRouteWrong += values["partialRoute"] != std::to_string(route->GetNo()) ||
                             values["partialRoutingDecision"] != std::to_string(route->GetRoutingDecision()->GetNo());
      } else {
        // Without a partial route both attributes must be empty; a leftover number in either
        // counts as wrong.
        partialRouteWrong += !values["partialRoute"].empty() || !values["partialRoutingDecision"].empty();
      }
      if (!values["reachedObjectNo"].empty()) {
        ++reached;
        EXPECT_TRUE(values["reachedObjectType"] == "1" || values["reachedObjectType"] == "2");
      } else {
        EXPECT_EQ(values["reachedObjectType"], "4");
      }
      // std::stod throws on an empty text, so only answered distances are converted.
      if (!values["remainingDistance"].empty()) {
        ++remaining;
        EXPECT_GE(std::stod(values["remainingDistance"]), 0.0);
      }
      ++timesChecked;
      timesWrong += !std::regex_match(values["timeOfDay"], clock) || !std::regex_match(values["entryTimeOfDay"], clock);
      // Where level is empty, displayLevel is compared with itself, so the line constrains only
      // pedestrians that have a level.
      EXPECT_EQ(values["displayLevel"], values["level"].empty() ? values["displayLevel"] : values["level"]);
    }
  });
  EXPECT_TRUE(unanswered.empty()) << "first unanswered: " << (unanswered.empty() ? "" : *unanswered.begin());
  for (const char* name : {"partialRoute", "partialRoutingDecision", "reachedObjectNo", "reachedObjectType",
                           "remainingDistance", "timeOfDay", "entryTimeOfDay", "modelIndex", "displayLevel",
                           "partition", "partitionColor", "neighbourColor", "walkingObjectNo"}) {
    const auto& names = pedestrians::PedestrianAttributeNames();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_GT(onLinks, 0) << "pedestrians walked over the crossings";
  EXPECT_EQ(linkNumberWrong, 0);
  EXPECT_GT(onPartialRoutes, 0) << "pedestrians followed the partial routes to the machines";
  EXPECT_EQ(partialRouteWrong, 0);
  EXPECT_GT(reached, 0);
  EXPECT_GT(remaining, 0);
  EXPECT_GT(timesChecked, 0);
  EXPECT_EQ(timesWrong, 0);
}

// The time of day adds the run's start time and wraps at midnight.
TEST(PedestrianAttributes, TimeOfDayCountsFromTheStartTime) {
  // This is 86390 s, ten seconds before midnight, so 15 s into the run the clock has wrapped to 5
  // s.
  constexpr double kLateStartS = 23 * 3600 + 59 * 60 + 50;  // 23:59:50
  std::string at, entered;
  double entry = -1.0;
  RunNetworkFile(kCrossing, 1, 20, nullptr, [&](CNetwork& net) {
    // Set ahead of the early return, so the start time is in force from the first callback on.
    net.GetSimulation().startTm = kLateStartS;
    // Reading waits for second 15 and stops once a pedestrian has answered; while there is none,
    // the next callback tries again.
    if (run::SimulationSecond() < 15.0 || !at.empty()) return;
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(net)->GetPedestrians()) {
      std::string error;
      // A failed ASSERT leaves only this callback, not the test; the run carries on.
      ASSERT_TRUE(pedestrians::GetPedestrianAttValue(net, number, "timeOfDay", at, error)) << error;
      ASSERT_TRUE(pedestrians::GetPedestrianAttValue(net, number, "entryTimeOfDay", entered, error)) << error;
      entry = p->GetEntryTime();
      break;
    }
  });
  EXPECT_EQ(at.substr(0, 8), "00:00:05") << at << ": 15 s after 23:59:50";
  // The entry time is still -1 if no pedestrian was read, and the test ends here.
  ASSERT_GE(entry, 0.0);
  // An entry at 4 s reads 23:59:54, one at 12 s reads 00:00:02; hours and minutes are enough to
  // tell the sides of midnight apart.
  EXPECT_EQ(entered.substr(0, 6), entry < 10.0 ? "23:59:" : "00:00:") << entered << " entered at " << entry;
}

// The pedestrians example's escalator carries pedestrians who stand on its
// steps: the model knows no distance to their target there (it answers an
// endless one), and their remaining distance is empty; every distance that
// is answered is one a pedestrian can walk.
TEST(PedestrianAttributes, RemainingDistanceIsEmptyWhereTheModelKnowsNone) {
  constexpr double kFarBeyondTheExampleM = 1000.0;
  int emptyOnTheEscalator = 0, answered = 0;
  std::string wrong;
  RunNetworkFile(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx", 1, 120, nullptr,
                 [&](CNetwork& network) {
                   for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
                     std::string value, error;
                     ASSERT_TRUE(pedestrians::GetPedestrianAttValue(network, number, "remainingDistance", value, error));
                     if (value.empty()) {
                       // Empty distances off the escalator are passed over uncounted.
                       emptyOnTheEscalator += p->HasEscalator() ? 1 : 0;
                       continue;
                     }
                     ++answered;
                     // The negated comparison also catches a value that is not a number, besides
                     // an endless one. Only the first offender is kept for the message.
                     if (!(std::stod(value) < kFarBeyondTheExampleM) && wrong.empty())
                       wrong = "pedestrian " + std::to_string(number) + (p->HasEscalator() ? " on the escalator" : "") +
                               ": " + value;
                   }
                 });
  EXPECT_GT(emptyOnTheEscalator, 0) << "pedestrians stood on the escalator's steps";
  EXPECT_GT(answered, 0);
  EXPECT_EQ(wrong, "");
}

}  // namespace
}  // namespace zolvan::testing
