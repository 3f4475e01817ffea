#pragma once
// Checks that scenario tests run after every time step of a whole run: no two
// bodies overlap in the world, vehicles with vehicles and pedestrians with
// vehicles, whatever links, lanes or walking areas they are on (after the
// step itself, or through OverlapWatch for runs the test does not step);
// and the vehicle states of a run do not depend on the thread count (a run
// with 1 and one with 8 threads are recorded and compared step by step).

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "kernel/step/rear_end.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/world_point.h"
#include "simdata/lane_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::testing {

// A vehicle's body counts this share of its width: two vehicles side by side
// on neighbouring lanes, each a little off its lane's middle, never count.
inline constexpr double kVehicleWidthShare = 0.9;
// Bodies must overlap by more than this to count, m: world coordinates are
// laid out from sums of doubles.
inline constexpr double kOverlapToleranceM = 1e-6;
// Bodies whose heights differ by more than this are on different levels, m.
inline constexpr double kSameLevelM = 1.0;

// One body in the world: a rectangle along the line from its rear to its
// front, `width` wide. A vehicle of several segments has one per segment.
struct WorldBody {
  int32_t vehicle = 0;      // the vehicle's number; 0 for a pedestrian
  uint32_t pedestrian = 0;  // the pedestrian's number; 0 for a vehicle
  uint32_t link = 0;        // the link or connector the vehicle's front is on
  CWorldPoint front;
  CWorldPoint rear;
  double width = 0.0;  // m
  double speed = 0.0;  // m/s
  // The transit vehicle a pedestrian boards or alights from, whose doorways
  // it walks through; 0 for none.
  int32_t passengerOf = 0;
};

// The layouts of the vehicles' segments the check made in the step before:
// a layout trails each segment behind where it was a step earlier, as the
// trajectory file and the animation record them.
struct BodyLayouts {
  struct Layout {
    int64_t step = -1;
    std::vector<kernel::SegmentPosition> segments;
  };
  std::map<int32_t, Layout> byVehicle;
};

// Every vehicle's body, from the world coordinates of its model segments (the
// front and rear reference points of each, as the trajectory file records
// them) where the vehicle stands now; its width shrunk to kVehicleWidthShare.
// With `layouts` (kept from step to step) the segments trail behind those of
// the step before, else they are laid along the lanes the vehicle passed.
// The vehicles' records are left as they were: a layout of the run's own
// trails behind the one it made before, so laying out what the run would
// not have laid out would change it.
inline std::vector<WorldBody> VehicleBodies(const CNetwork& network, BodyLayouts* layouts = nullptr) {
  constexpr std::size_t kFrontReference = 3;
  constexpr std::size_t kRearReference = 4;
  auto point = [](const std::array<double, 3>& p) { return CWorldPoint(p[0], p[1], p[2]); };
  const int64_t step = run::SimulationStepsSinceSet();
  std::vector<WorldBody> bodies;
  std::map<int32_t, BodyLayouts::Layout> laid;
  for (CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes()) {
      auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (!record) continue;
      for (kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || !e->simVehicle) continue;
        kernel::TSimFahrzeug& r = *e->simVehicle;
        std::vector<kernel::SegmentPosition> segments;
        if (!r.segmentsOutOfDate && r.segmentsLaidOutStep == step) {
          segments = r.segmentPositions;  // laid out in this step by the run
        } else {
          const std::vector<kernel::SegmentPosition> kept = r.segmentPositions;
          const auto keptStep = r.segmentsLaidOutStep;
          const bool keptOutOfDate = r.segmentsOutOfDate;
          if (layouts) {
            const auto before = layouts->byVehicle.find(e->number);
            if (before != layouts->byVehicle.end() && before->second.step == step - 1) {
              r.segmentPositions = before->second.segments;
              r.segmentsLaidOutStep = step - 1;
            }
          }
          r.segmentsOutOfDate = true;
          segments = kernel::CurrentSegmentPositions(*e);
          r.segmentPositions = kept;
          r.segmentsLaidOutStep = keptStep;
          r.segmentsOutOfDate = keptOutOfDate;
        }
        for (const kernel::SegmentPosition& s : segments)
          bodies.push_back({e->number, 0, link.GetNo(), point(s.points[kFrontReference]),
                            point(s.points[kRearReference]), r.width * kVehicleWidthShare, r.speed});
        if (layouts) laid[e->number] = {step, std::move(segments)};
      }
    }
  if (layouts) layouts->byVehicle = std::move(laid);
  return bodies;
}

// Every pedestrian's body: its rectangle from its rear to its front point,
// its whole width. A passenger on the way into or out of a transit vehicle
// is inside that vehicle's body by design, not inside any other.
inline std::vector<WorldBody> PedestrianBodies(const CNetwork& network) {
  std::vector<WorldBody> bodies;
  const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network);
  if (!handler) return bodies;
  for (const auto& [number, p] : handler->GetPedestrians()) {
    if (!p) continue;
    const pedestrians::CPTStopVehicle* transit = p->GetPTVehicle();
    bodies.push_back({0, number, 0, p->GetFrontPoint(), p->GetRearPoint(), p->GetWidth(), p->GetSpeed(),
                      transit ? transit->GetVehicle().number : 0});
  }
  return bodies;
}

// Whether the rectangles of two bodies overlap by more than the tolerance
// (separating axes: the two rectangles' own axes).
inline bool BodiesOverlap(const WorldBody& a, const WorldBody& b) {
  if (std::abs((a.front.z + a.rear.z) - (b.front.z + b.rear.z)) / 2.0 > kSameLevelM) return false;
  struct Box {
    double cx, cy, ux, uy, halfLength, halfWidth;  // centre, unit axis along the body, half extents
  };
  auto box = [](const WorldBody& w) {
    const double dx = w.front.x - w.rear.x;
    const double dy = w.front.y - w.rear.y;
    const double length = std::hypot(dx, dy);
    Box r{(w.front.x + w.rear.x) / 2.0, (w.front.y + w.rear.y) / 2.0, 1.0, 0.0, length / 2.0, w.width / 2.0};
    if (length > 1e-12) {
      r.ux = dx / length;
      r.uy = dy / length;
    }
    return r;
  };
  const Box p = box(a);
  const Box q = box(b);
  // Half the extent of `r` projected on the axis (x, y).
  auto reach = [](const Box& r, double x, double y) {
    return r.halfLength * std::abs(r.ux * x + r.uy * y) + r.halfWidth * std::abs(-r.uy * x + r.ux * y);
  };
  const double axes[4][2] = {{p.ux, p.uy}, {-p.uy, p.ux}, {q.ux, q.uy}, {-q.uy, q.ux}};
  for (const auto& axis : axes) {
    const double apart = std::abs((q.cx - p.cx) * axis[0] + (q.cy - p.cy) * axis[1]);
    if (apart >= reach(p, axis[0], axis[1]) + reach(q, axis[0], axis[1]) - kOverlapToleranceM) return false;
  }
  return true;
}

// One overlap of a step, described for a failure message.
inline std::string DescribeOverlap(const WorldBody& a, const WorldBody& b) {
  std::ostringstream text;
  auto name = [&text](const WorldBody& w) {
    if (w.pedestrian)
      text << "pedestrian " << w.pedestrian << " at (" << w.front.x << ", " << w.front.y << ")";
    else
      text << "vehicle " << w.vehicle << " on link " << w.link << " (front at " << w.front.x << ", " << w.front.y
           << ", " << w.speed << " m/s)";
  };
  name(a);
  text << " overlaps ";
  name(b);
  return text.str();
}

// The pairs of bodies that overlap now: vehicles with vehicles and, when
// `withPedestrians`, pedestrians with vehicles (pedestrians among themselves
// are the pedestrian model's business). Each pair once, with its
// description. `layouts` as for VehicleBodies.
inline std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> BodyOverlaps(
    CNetwork& network, bool withPedestrians = true, BodyLayouts* layouts = nullptr) {
  std::vector<WorldBody> bodies = VehicleBodies(network, layouts);
  const std::size_t vehicles = bodies.size();
  if (withPedestrians) {
    std::vector<WorldBody> walking = PedestrianBodies(network);
    bodies.insert(bodies.end(), walking.begin(), walking.end());
  }
  // Pedestrians are keyed negative, so a pair's keys tell what met what.
  auto key = [](const WorldBody& w) { return w.pedestrian ? -static_cast<int64_t>(w.pedestrian) : w.vehicle; };
  // Only bodies whose circles round their middles meet along x can
  // overlap: they are swept in the order of their circles' left ends.
  struct Reach {
    double from, to;  // x of the circle's ends
    std::size_t body;
  };
  std::vector<Reach> reach;
  reach.reserve(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const WorldBody& b = bodies[i];
    const double middle = (b.front.x + b.rear.x) / 2.0;
    const double radius = std::hypot(b.front.x - b.rear.x, b.front.y - b.rear.y) / 2.0 + b.width / 2.0;
    reach.push_back({middle - radius, middle + radius, i});
  }
  std::sort(reach.begin(), reach.end(), [](const Reach& a, const Reach& b) {
    return a.from < b.from || (a.from == b.from && a.body < b.body);
  });
  std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> found;
  std::set<std::pair<int64_t, int64_t>> seen;
  for (std::size_t m = 0; m < reach.size(); ++m)
    for (std::size_t n = m + 1; n < reach.size() && reach[n].from <= reach[m].to; ++n) {
      const WorldBody& a = bodies[std::min(reach[m].body, reach[n].body)];
      const WorldBody& b = bodies[std::max(reach[m].body, reach[n].body)];
      if (&a - bodies.data() >= static_cast<std::ptrdiff_t>(vehicles)) continue;  // two pedestrians
      if (b.vehicle == a.vehicle) continue;                                     // segments of one vehicle
      if (b.passengerOf == a.vehicle) continue;
      if (!BodiesOverlap(a, b)) continue;
      const std::pair<int64_t, int64_t> pair = std::minmax(key(a), key(b));
      if (seen.insert(pair).second) found.push_back({pair, DescribeOverlap(a, b)});
    }
  return found;
}

// The first pair of bodies that overlaps now, described for a failure
// message; empty when there is none. `layouts` as for VehicleBodies.
inline std::string FirstOverlap(CNetwork& network, bool withPedestrians = true, BodyLayouts* layouts = nullptr) {
  const auto found = BodyOverlaps(network, withPedestrians, layouts);
  return found.empty() ? std::string() : found.front().second;
}

// The first pair of neighbours on one lane list whose bodies overlap (the
// follower's front beyond the leader's rear), described for a failure
// message; empty when there is none. Sees only vehicles of one lane: for
// networks whose streams cross without conflict areas (the benchmark's city
// grid), where FirstOverlap would find those.
inline std::string FirstLaneOverlap(const CNetwork& network) {
  for (CLink& link : network.GetLinkManager()) {
    for (std::size_t index = 0; index < link.GetLanes().size(); ++index) {
      const auto* lane = link.GetLanes()[index]->GetSimDataAs<simdata::CLaneSimData>();
      if (!lane) continue;
      const kernel::TFahrzeug* follower = nullptr;
      for (const kernel::TFahrzeug* e = lane->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || !e->simVehicle) continue;
        if (follower && follower->position > e->position - e->simVehicle->length + kOverlapToleranceM) {
          std::ostringstream text;
          text << "vehicle " << follower->number << " (front at " << follower->position << " m) overlaps vehicle "
               << e->number << " (rear at " << e->position - e->simVehicle->length << " m) on link "
               << link.GetNo() << " lane " << index + 1;
          return text.str();
        }
        follower = e;
      }
    }
  }
  return {};
}

// The overlaps of a whole run, gathered step by step: how many pairs of
// bodies ever overlapped, in how many step-pairs, and the first few.
struct OverlapTally {
  std::set<std::pair<int64_t, int64_t>> pairs;
  int64_t stepPairs = 0;
  int64_t pedestrianPairs = 0;  // of `pairs`, those of a pedestrian and a vehicle
  std::vector<std::string> first;
  BodyLayouts layouts;

  // Adds the overlaps of the step that ended at `now` (s).
  void Add(CNetwork& network, double now, bool withPedestrians = true) {
    constexpr std::size_t kKept = 5;
    for (const auto& [pair, text] : BodyOverlaps(network, withPedestrians, &layouts)) {
      ++stepPairs;
      if (!pairs.insert(pair).second) continue;
      if (pair.first < 0) ++pedestrianPairs;
      if (first.size() < kKept) first.push_back("t=" + std::to_string(now) + ": " + text);
    }
  }
  bool Empty() const { return pairs.empty(); }
  // "N pairs in M step-pairs, first: ...".
  std::string Summary() const {
    std::string text = std::to_string(pairs.size()) + " pairs (" + std::to_string(pedestrianPairs) +
                       " with a pedestrian) in " + std::to_string(stepPairs) + " step-pairs";
    for (const std::string& line : first) text += "\n  " + line;
    return text;
  }
};

// Gathers the body overlaps after every time step of whatever run goes on
// while it lives, in this process: for tests whose steps run out of their
// sight (the program's run control, the automation).
class OverlapWatch : public CEventListener<CSimulationEvent> {
 public:
  OverlapWatch() { CSimulationEvents::RegisterHandler(this); }
  OverlapWatch(const OverlapWatch&) = delete;
  OverlapWatch& operator=(const OverlapWatch&) = delete;
  void HandleEvent(const CSimulationEvent& event) override {
    if (event.kind != CSimulationEvent::SimulationStepCompleted) return;
    if (auto* network = dynamic_cast<CNetwork*>(event.network)) {
      ++steps;
      tally.Add(*network, run::SimulationSecond());
    }
  }
  OverlapTally tally;
  int64_t steps = 0;
};

// An OverlapWatch that fails the test it lives in when bodies overlapped in
// any step of a run while it lived.
class ExpectNoBodyOverlaps : public OverlapWatch {
 public:
  ~ExpectNoBodyOverlaps() override {
    if (!tally.Empty()) ADD_FAILURE() << "bodies overlapped: " << tally.Summary();
  }
};

// What a vehicle's state is, for comparing runs.
struct ScenarioVehicleState {
  int32_t number = 0;
  uint32_t link = 0;
  int32_t laneNumber = 0;
  double position = 0.0;
  double speed = 0.0;
  double acceleration = 0.0;
  double lateralPosition = 0.0;
  int32_t laneChange = 0;
  int32_t interactionState = 0;
  friend bool operator==(const ScenarioVehicleState&, const ScenarioVehicleState&) = default;
};
using ScenarioStep = std::vector<ScenarioVehicleState>;

// The states of every vehicle in the lanes of `network`, by link, lane and
// list order.
inline ScenarioStep SnapshotScenario(const CNetwork& network) {
  ScenarioStep states;
  for (CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
        for (const kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next)
          if (e->isVehicle() && e->simVehicle)
            states.push_back({e->number, link.GetNo(), e->laneNumber, e->position, e->simVehicle->speed,
                              e->simVehicle->acceleration, e->simVehicle->lateralPosition,
                              e->simVehicle->laneChange, e->simVehicle->interactionState});
  return states;
}

// The first step at which two recorded runs differ, described for a failure
// message; empty when they are the same at every step.
inline std::string FirstDifference(const std::vector<ScenarioStep>& a, const std::vector<ScenarioStep>& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " steps against " + std::to_string(b.size());
  for (std::size_t step = 0; step < a.size(); ++step) {
    if (a[step] == b[step]) continue;
    std::size_t at = 0;
    while (at < a[step].size() && at < b[step].size() && a[step][at] == b[step][at]) ++at;
    std::string text = "step " + std::to_string(step + 1) + ": " + std::to_string(a[step].size()) + " against " +
                       std::to_string(b[step].size()) + " vehicles, first difference at entry " + std::to_string(at);
    if (at < a[step].size()) text += " (vehicle " + std::to_string(a[step][at].number) + ")";
    return text;
  }
  return {};
}

}  // namespace zolvan::testing
