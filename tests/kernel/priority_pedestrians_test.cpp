// Priority rules and conflict markers used for pedestrians: a marker closes
// its rule while a pedestrian walks towards it within its minimum headway or
// gap time (and is the lane's blocker), pedestrians walking away or faster
// than the marker's maximum do not count, and a rule that holds pedestrians
// gives those standing in front of its stop line the rule to wait at.

#include "simdata/pedestrian_ground.h"
#include "kernel/conflicts/priority_rules.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/priority_rule.h"
#include "simdata/priority_rule_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr double kStopLineM = 60.0;
constexpr double kMarkerM = 30.0;
constexpr double kMarkerY = 50.0;

class Walker : public CPedestrian {
 public:
  Walker(uint32_t number, double x, double y, double dx, double speed)
      : number_(number), x_(x), y_(y), dx_(dx), speed_(speed) {}
  uint32_t PedestrianNumber() const override { return number_; }
  const CPedestrianType* PedestrianTypeOf() const override { return nullptr; }
  CWorldPoint PedestrianPosition() const override { return {x_, y_, 0.0}; }
  CWorldPoint MovementDirection() const override { return {dx_, 0.0, 0.0}; }
  double CurrentSpeed() const override { return speed_; }
  double WantedSpeed() const override { return 1.3; }
  CPriorityRule* WaitingRule() const override { return rule_; }
  void SetWaitingRule(CPriorityRule* rule) override { rule_ = rule; }
  double WaitingValue() const override { return rule_ ? 0.0 : -1.0; }

 private:
  uint32_t number_;
  double x_, y_, dx_, speed_;
  CPriorityRule* rule_ = nullptr;
};

// Who stands on which ground, as the test says.
class Ground : public IPedestrianGround {
 public:
  void PedestriansOn(const CNetObjectBase& geometry, std::vector<CPedestrian*>& out) const override {
    auto it = on.find(&geometry);
    out = it == on.end() ? std::vector<CPedestrian*>{} : it->second;
  }
  std::map<const CNetObjectBase*, std::vector<CPedestrian*>> on;
};

// Rule 1 on link 1 (y = 0) at 60 m, used for pedestrians; its marker on
// link 2 (y = 50) at 30 m, used for pedestrians: 5 m minimum headway, 3 s
// minimum gap time, up to 9 km/h.
std::unique_ptr<CNetwork> pedestrianRule() {
  auto net = std::make_unique<CNetwork>();
  zolvan::testing::SetShortRun(net->GetSimulation());
  CLink* ruleLink = zolvan::testing::AddStraightLink(*net, 1, 0.0);
  CLink* markerLink = zolvan::testing::AddStraightLink(*net, 2, kMarkerY);
  auto rule = net->GetManager<CPriorityRule>().New(1);
  rule->link.Set(ruleLink);
  rule->lane = 1;
  rule->pos = kStopLineM;
  rule->useForPeds = true;
  CPriorityRule* raw = rule.get();
  net->GetManager<CPriorityRule>().Insert(std::move(rule));
  CConflictMarker& marker = raw->AddConflictMarker(markerLink, 1, kMarkerM);
  marker.useForPeds = true;
  marker.minHeadway = 5.0;
  marker.minGapTime = 3.0;
  marker.maxSpeed = 9.0;
  return net;
}

TEST(PedestrianPriorityRules, AMarkerSeesPedestriansWalkingTowardsItWithinItsGaps) {
  struct Case {
    const char* what;
    double x, dx, speed;
    bool closed;
  };
  const Case cases[] = {
      {"within the minimum headway", 27.0, 1.0, 1.0, true},
      {"beyond the headway, arriving after the gap time", 20.0, 1.0, 1.5, false},
      {"beyond the headway, arriving within the gap time", 24.0, 1.0, 2.4, true},
      {"walking away from the marker", 27.0, -1.0, 1.0, false},
      {"faster than the marker's maximum", 27.0, 1.0, 3.0, false},
  };
  zolvan::testing::GlobalKernelRun run(pedestrianRule());
  ASSERT_TRUE(run.built);
  run.Start();
  IPedestrianGround* installed = PedestrianGround();
  ASSERT_NE(installed, nullptr) << "the run installs the pedestrians' ground";
  CPriorityRule& rule = run.network->GetManager<CPriorityRule>().Get(1);
  auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  auto* marker = rule.conflictMarkers[0]->GetSimDataAs<simdata::CConflictMarkerSimData>();
  ASSERT_TRUE(record && marker);
  ASSERT_EQ(marker->lanes.size(), 1u);
  ASSERT_EQ(marker->pedestrianGeometries.count(1), 1u);
  ASSERT_EQ(record->pedestrianCrossings.count(1), 1u);
  Ground ground;
  SetPedestrianGround(&ground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Walker walker(7, c.x, kMarkerY, c.dx, c.speed);
    ground.on = {{marker->pedestrianGeometries[1], {&walker}}};
    HandlePriorityRules(*run.network);
    EXPECT_EQ(record->stopLines[0]->simVehicle->signalState,
              c.closed ? simdata::kStopLineClosed : simdata::kStopLineFree);
    EXPECT_EQ(record->pedestriansMayPass, !c.closed) << "the rule's line across the stop line";
    EXPECT_EQ(marker->lanes[0].blockingPedestrian, c.closed ? &walker : nullptr);
    marker->lanes[0].blockingPedestrian = nullptr;
  }
  SetPedestrianGround(installed);
}

TEST(PedestrianPriorityRules, PedestriansStandingBeforeAClosedRuleWaitAtIt) {
  zolvan::testing::GlobalKernelRun run(pedestrianRule());
  ASSERT_TRUE(run.built);
  run.Start();
  IPedestrianGround* installed = PedestrianGround();
  CPriorityRule& rule = run.network->GetManager<CPriorityRule>().Get(1);
  auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  auto* marker = rule.conflictMarkers[0]->GetSimDataAs<simdata::CConflictMarkerSimData>();
  ASSERT_TRUE(record && marker);
  Ground ground;
  SetPedestrianGround(&ground);
  Walker approaching(1, 27.0, kMarkerY, 1.0, 1.0);
  Walker standing(2, kStopLineM - 0.5, 0.0, 1.0, 0.1);
  Walker walking(3, kStopLineM - 1.0, 0.0, 1.0, 1.2);
  Walker turnedAway(4, kStopLineM - 1.5, 0.0, -1.0, 0.1);
  ground.on = {{marker->pedestrianGeometries[1], {&approaching}},
               {record->pedestrianCrossings[1].geometry, {&standing, &walking, &turnedAway}}};
  HandlePriorityRules(*run.network);
  EXPECT_EQ(standing.WaitingRule(), &rule);
  EXPECT_EQ(walking.WaitingRule(), nullptr) << "faster than 0.2 m/s";
  EXPECT_EQ(turnedAway.WaitingRule(), nullptr) << "not walking towards the stop line";
  // With the marker clear the rule is open and nobody is made to wait.
  standing.SetWaitingRule(nullptr);
  ground.on.erase(marker->pedestrianGeometries[1]);
  HandlePriorityRules(*run.network);
  EXPECT_EQ(standing.WaitingRule(), nullptr);
  SetPedestrianGround(installed);
}

}  // namespace
}  // namespace zolvan::kernel
