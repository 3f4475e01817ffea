/*
 * Turns the pedestrians found on a marker's or rule's ground areas into what the priority rules
 * work with: gaps, a blocking pedestrian and waiting rules. LookUpPedsOnPrioLeaf serves the
 * evaluation of a single rule; FindPedBeforeTree runs after that evaluation, because it reads the
 * `pedestriansMayPass` flag the evaluation may have closed, and before the deadlock search, which
 * follows the waiting rules it sets. The short functions at the end give that search its access to
 * a pedestrian.
 */
#include "kernel/conflicts/priority_pedestrians.h"

#include "simdata/pedestrian_ground.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/priority_rule.h"
#include "simdata/lane_sim_data.h"
#include "simdata/priority_rule_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "struktur";
constexpr const char* kLookUpSignature = "void LookUpPedsOnPrioLeaf(CConflictMarker*, PrioLeafLaneT*, double&, double&)";
constexpr int kLineBehindMarker = 2983;
constexpr double kKmhPerMs = 3.6;
constexpr double kBehindTolerance = 0.001;   // m
constexpr double kStandingTolerance = 0.001;  // m/s
constexpr double kNearestTolerance = 0.01;    // m

// The lane a marker's leaf lies on.
uint32_t laneNumberOf(const simdata::PrioLeafLaneT& leaf) {
  return leaf.marker && leaf.marker->lane && leaf.marker->lane->GetLane() ? leaf.marker->lane->GetLane()->GetNumber()
                                                                          : 0;
}

}  // namespace

void LookUpPedsOnPrioLeaf(const CConflictMarker& marker, simdata::PrioLeafLaneT& leaf, double& gapDistance,
                          double& gapTime) {
  IPedestrianGround* ground = PedestrianGround();
  const auto* record = marker.GetSimDataAs<simdata::CConflictMarkerSimData>();
  const CLink* link = marker.GetLink();
  if (!ground || !record || !link) return;
  auto geometry = record->pedestrianGeometries.find(laneNumberOf(leaf));
  if (geometry == record->pedestrianGeometries.end() || !geometry->second) return;
  std::vector<CPedestrian*> pedestrians;
  ground->PedestriansOn(*geometry->second, pedestrians);
  if (pedestrians.empty()) return;
  // Replaces the caller's values rather than lowering them: when people are on the area but none
  // of them counts, both gaps end at the largest double. The returns above leave the values as
  // they were passed in.
  gapDistance = std::numeric_limits<double>::max();
  gapTime = std::numeric_limits<double>::max();
  const double maxSpeed = marker.maxSpeed / kKmhPerMs;
  const CPolyLineSegmentList& line = link->GetPolyLineSegmentList();
  for (CPedestrian* pedestrian : pedestrians) {
    const double speed = pedestrian->CurrentSpeed();
    // The limit itself is already too fast: at 18 km/h, which is 5 m/s, a pedestrian walking
    // exactly 5 m/s is left out.
    if (speed >= maxSpeed || !marker.GetPedestrianTypeIsAffected(pedestrian->PedestrianTypeOf())) continue;
    double distance = marker.GetPosition() - line.LinkPositionOfPoint2D(pedestrian->PedestrianPosition());
    if (distance < -kBehindTolerance) kernelAssert(kModule, kLineBehindMarker, kLookUpSignature);
    // A pedestrian slightly past the marker counts as standing at it, so neither gap can turn
    // negative.
    distance = std::max(distance, 0.0);
    double projection = 0.0;
    if (!PedestrianWalksAlongLink(*pedestrian, *link, projection)) continue;
    gapDistance = std::min(gapDistance, distance);
    // Only the share of the speed along the link counts: 6 m at 1.5 m/s with a projection of 0.8
    // gives 6 / 1.2 = 5 s. Standing pedestrians and those without a positive projection leave the
    // time alone, which also keeps the divisor above zero.
    if (std::abs(speed) > kStandingTolerance && projection > 0.0)
      gapTime = std::min(gapTime, distance / (std::abs(projection) * speed));
    // `gapDistance` already includes this pedestrian, so the test holds for the nearest so far and
    // for anyone within 1 cm of it. After 4.000 m, one at 4.005 m takes over as blocker while the
    // gap stays 4.000 m.
    if (std::abs(gapDistance - distance) <= kNearestTolerance) leaf.blockingPedestrian = pedestrian;
  }
}

void FindPedBeforeTree() {
  IPedestrianGround* ground = PedestrianGround();
  CNetwork* network = GetGlobalNetwork();
  if (!ground || !network) return;
  std::vector<CPedestrian*> pedestrians;
  for (CPriorityRule& rule : network->GetManager<CPriorityRule>()) {
    if (!rule.GetUseForPedestrians()) continue;
    const auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
    const CLink* link = rule.GetLink();
    // Pedestrians wait only in front of a rule that holds them.
    if (!record || !link || record->pedestriansMayPass) continue;
    for (const auto& [laneNo, crossing] : record->pedestrianCrossings) {
      if (!crossing.geometry) continue;
      ground->PedestriansOn(*crossing.geometry, pedestrians);
      for (CPedestrian* pedestrian : pedestrians) {
        double projection = 0.0;
        // The projection is not used here, only the answer whether the pedestrian walks along the
        // link. A pedestrian found on the crossings of several rules is given each in turn, the
        // last one at the end.
        if (pedestrian->CurrentSpeed() < kPedestrianStandingSpeedMs &&
            PedestrianWalksAlongLink(*pedestrian, *link, projection))
          pedestrian->SetWaitingRule(&rule);
      }
    }
  }
}

void SetPedestrianMembranes(CPriorityRule& rule, bool open) {
  if (auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>()) record->pedestriansMayPass = open;
}

CPriorityRule* PedestrianWaitingRule(const CPedestrian& pedestrian) { return pedestrian.WaitingRule(); }

void ClearPedestrianWaitingRule(CPedestrian& pedestrian) { pedestrian.SetWaitingRule(nullptr); }

// Compared directly with the standstill seconds of vehicles when the deadlock search picks whom to
// release, so it must stay in the same unit.
double PedestrianWaitingValue(const CPedestrian& pedestrian) { return pedestrian.WaitingValue(); }

double PedestrianSpeed(const CPedestrian& pedestrian) { return pedestrian.CurrentSpeed(); }

}  // namespace zolvan::kernel
