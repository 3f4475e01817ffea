#pragma once
// A generated city grid for the step benchmark and the thread-count checks:
// N x N junctions 200 m apart, every block edge a link each way with one or
// two lanes, a connector for each turn, a fixed-time signal controller at
// every junction (east-west, then north-south), the permitted left turns
// yielding to the opposite straight movement at conflict areas, and a
// vehicle input on every link entering the grid with static routes straight
// through, right at one junction and left at one junction.

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/world_point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace bench::grid {

inline constexpr double kBlockM = 200.0;          // junction to junction
inline constexpr double kStopLineBackM = 10.0;    // links end this far from a junction's centre
inline constexpr double kLaneWidthM = 3.5;
inline constexpr double kInputVehPerHour = 500.0;  // per link entering the grid
inline constexpr double kDecisionPosM = 20.0;      // routing decisions on the entering links
inline constexpr double kDestinationBackM = 10.0;  // route ends this far before a leaving link's end
inline constexpr double kHeadBackM = 2.0;          // signal heads this far before a link's end
inline constexpr double kZoneHalfM = 2.0;          // half length of a crossing zone
inline constexpr double kMergeZoneM = 5.0;         // length of a merging zone
inline constexpr double kStraightShare = 0.6;
inline constexpr double kTurnShare = 0.2;          // right and left each
inline constexpr uint32_t kConnectorNoOffset = 100000;
inline constexpr const char* kSignalProgramName = "grid.sig";
// The fixed-time controller library as built into <build>/modules; the
// network runs from a folder directly under the build folder.
inline constexpr const char* kControllerLibrary = "../modules/libzolvan_fixed_time_controller.so";
inline constexpr const char* kSignalGuiLibrary = "../modules/libzolvan_signal_gui_data.so";

// The signal program every controller runs: a 60 s cycle, east-west green
// first, then north-south.
inline constexpr const char* kSignalProgram =
    "# Fixed-time program of every grid junction (60 s cycle).\n"
    "cycle 60\n"
    "offset 0\n"
    "group 1 green 0 25 amber 3 redamber 1 mingreen 5 minred 0\n"
    "group 2 green 30 55 amber 3 redamber 1 mingreen 5 minred 0\n";

struct GridOptions {
  int size = 4;          // junctions per side
  int lanes = 2;         // lanes of every link each way
  uint32_t seed = 42;
  int32_t periodS = 3600;
  double inputVehPerHour = kInputVehPerHour;  // per link entering the grid
};

namespace detail {

enum Turn { kRight = 0, kStraight = 1, kLeft = 2 };

// Directions counter-clockwise from east: 0 east, 1 north, 2 west, 3 south.
inline CWorldPoint unit(int d) {
  static const double dx[] = {1.0, 0.0, -1.0, 0.0};
  static const double dy[] = {0.0, 1.0, 0.0, -1.0};
  return {dx[d], dy[d]};
}
inline CWorldPoint leftOf(int d) { return unit((d + 1) % 4); }
inline int turned(int d, Turn t) { return t == kRight ? (d + 3) % 4 : t == kStraight ? d : (d + 1) % 4; }

template <class T>
T* make(CNetworkBase& net, uint32_t no) {
  auto obj = net.GetManager<T>().New(no);
  T* raw = obj.get();
  net.InsertObject(std::move(obj), "");
  return raw;
}

template <class F>
F* function(CNetworkBase& net, std::initializer_list<std::array<double, 4>> points) {
  F* f = make<F>(net, 1);
  for (const auto& p : points) f->points.emplace_back(p[0], p[1], p[2], p[3]);
  return f;
}

// Where two polylines cross: the position along each, or none.
inline std::optional<std::pair<double, double>> crossing(const CPolyLineSegmentList& a,
                                                         const CPolyLineSegmentList& b) {
  constexpr double kSlack = 1e-9;  // m
  for (std::size_t i = 1; i < a.points.size(); ++i)
    for (std::size_t j = 1; j < b.points.size(); ++j) {
      CWorldPoint x;
      if (!IntersectionBetweenLines2D(a.points[i - 1], a.points[i], b.points[j - 1], b.points[j], x)) continue;
      auto within = [&](const CWorldPoint& p, const CWorldPoint& q) {
        return x.x >= std::min(p.x, q.x) - kSlack && x.x <= std::max(p.x, q.x) + kSlack &&
               x.y >= std::min(p.y, q.y) - kSlack && x.y <= std::max(p.y, q.y) + kSlack;
      };
      if (within(a.points[i - 1], a.points[i]) && within(b.points[j - 1], b.points[j]))
        return std::make_pair(a.LinkPositionOfPoint2D(x), b.LinkPositionOfPoint2D(x));
    }
  return std::nullopt;
}

// Zone bounds to whole centimetres, rounded down so that they stay on the link.
inline double roundCm(double m) { return std::floor(m * 100.0) / 100.0; }

class Builder {
 public:
  Builder(CNetworkBase& net, const GridOptions& options)
      : net_(net), n_(options.size), lanes_(options.lanes), volume_(options.inputVehPerHour) {
    CSimulation& sim = net.GetSimulation();
    sim.simPeriod = options.periodS;
    sim.randSeed = static_cast<int32_t>(options.seed);
    sim.comment = "City grid of " + std::to_string(n_) + " x " + std::to_string(n_) + " signalised junctions";
    fleet();
    // Every directed block edge, the edges entering and leaving the grid included.
    for (int i = -1; i <= n_; ++i)
      for (int j = -1; j <= n_; ++j)
        for (int d = 0; d < 4; ++d) {
          const int ti = i + static_cast<int>(unit(d).x);
          const int tj = j + static_cast<int>(unit(d).y);
          if (inside(i, j) || inside(ti, tj)) edge(i, j, d);
        }
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j) junction(i, j);
    inputs();
  }

 private:
  bool inside(int i, int j) const { return i >= 0 && j >= 0 && i < n_ && j < n_; }
  CWorldPoint centre(int i, int j) const { return {i * kBlockM, j * kBlockM}; }
  // Right of the road's centre line by this much: the centre of the link.
  double linkOffset() const { return lanes_ * kLaneWidthM / 2.0; }
  // Right of the road's centre line by this much: the centre of lane `lane` (1 rightmost).
  double laneOffset(int lane) const { return (lanes_ - lane) * kLaneWidthM + kLaneWidthM / 2.0; }

  void fleet() {
    CTimeIntervalSet* set = make<CTimeIntervalSet>(net_, TimeIntervalSetNoVehicleInput);
    set->AddInterval(0.0);
    auto* model = make<CModel2D3D>(net_, 1);
    CModel2D3DSegment segment;
    segment.length = 4.5;  // m
    segment.width = 1.8;   // m
    segment.height = 1.5;  // m
    model->segments.push_back(segment);
    auto* models = make<CModel2D3DDistribution>(net_, 1);
    models->AddElement(model, 1.0);
    // Acceleration functions over speed in km/h: median, minimum, maximum.
    auto* maxAcc = function<CMaxAccelerationFunction>(
        net_, {{{0, 3.5, 3.0, 4.0}}, {{50, 2.5, 2.0, 3.0}}, {{100, 1.5, 1.0, 2.0}}, {{150, 0.8, 0.5, 1.0}}});
    auto* desAcc = function<CDesAccelerationFunction>(
        net_, {{{0, 3.0, 2.5, 3.5}}, {{50, 1.8, 1.5, 2.1}}, {{100, 1.0, 0.8, 1.2}}, {{150, 0.5, 0.3, 0.7}}});
    auto* maxDec = function<CMaxDecelerationFunction>(
        net_, {{{0, -7.5, -8.0, -7.0}}, {{100, -6.5, -7.0, -6.0}}, {{150, -6.0, -6.5, -5.5}}});
    auto* desDec = function<CDesDecelerationFunction>(net_, {{{0, -2.8, -3.0, -2.5}}, {{150, -2.8, -3.0, -2.5}}});
    auto* car = make<CVehicleType>(net_, 100);
    car->name = "Car";
    car->category = VehicleCategoryCar;
    car->model2D3DDistr.Set(models);
    car->maxAccelFunc.Set(maxAcc);
    car->desAccelFunc.Set(desAcc);
    car->maxDecelFunc.Set(maxDec);
    car->desDecelFunc.Set(desDec);
    auto* speeds = make<CDesSpeedDistribution>(net_, 50);
    speeds->SetDataPoints({{48.0, 0.0}, {53.0, 0.6}, {58.0, 1.0}});
    speeds->RefreshBounds();
    composition_ = make<CVehicleComposition>(net_, 1);
    composition_->AddRelFlow(car, speeds, 1.0);
    auto* behavior = make<CDrivingBehavior>(net_, 1);
    behavior->name = "Urban (motorised)";
    behavior->CarFollowingModelType = CarFollowingModelTypeW99;
    behaviorType_ = make<CLinkBehaviorType>(net_, 1);
    behaviorType_->name = behavior->name;
    behaviorType_->drivingBehaviorDef.Set(behavior);
  }

  CLink* newLink(uint32_t no, std::vector<CWorldPoint> points, int lanes) {
    CLink* l = make<CLink>(net_, no);
    l->linkBehavType.Set(behaviorType_);
    l->polyline.points = std::move(points);
    for (int k = 0; k < lanes; ++k) l->AddLane(kLaneWidthM);
    return l;
  }

  // The link from node (i, j) towards direction d, ending before the next
  // node when that is a junction; nodes outside the grid are the far ends
  // of the links entering and leaving it.
  void edge(int i, int j, int d) {
    const int ti = i + static_cast<int>(unit(d).x);
    const int tj = j + static_cast<int>(unit(d).y);
    const CWorldPoint side = leftOf(d) * -linkOffset();
    const CWorldPoint from = centre(i, j) + unit(d) * (inside(i, j) ? kStopLineBackM : 0.0) + side;
    const CWorldPoint to = centre(ti, tj) - unit(d) * (inside(ti, tj) ? kStopLineBackM : 0.0) + side;
    CLink* l = newLink(nextLinkNo_++, {from, to}, lanes_);
    links_[{i, j, d}] = l;
  }

  CLink* outOf(int i, int j, int d) const { return links_.at({i, j, d}); }
  CLink* into(int i, int j, int d) const {
    return links_.at({i - static_cast<int>(unit(d).x), j - static_cast<int>(unit(d).y), d});
  }

  void junction(int i, int j) {
    const uint32_t junctionNo = static_cast<uint32_t>(i * n_ + j + 1);
    CSignalController* sc = make<CSignalController>(net_, junctionNo);
    sc->name = "Junction " + std::to_string(i + 1) + "/" + std::to_string(j + 1);
    sc->type = SignalControllerTypeFixedTime;
    sc->cycleTime = 60.0;  // s, as the program says
    sc->programFile = kControllerLibrary;
    sc->dialogDllFile = kSignalGuiLibrary;
    sc->supplyFile1 = kSignalProgramName;
    sc->AddSignalGroup(1).name = "East and west";
    sc->AddSignalGroup(2).name = "North and south";

    const CWorldPoint c = centre(i, j);
    for (int d = 0; d < 4; ++d) {
      CLink* in = into(i, j, d);
      for (int lane = 1; lane <= lanes_; ++lane) {
        CSignalHead* head = make<CSignalHead>(net_, nextHeadNo_++);
        head->link.Set(in);
        head->lane = static_cast<uint32_t>(lane);
        head->pos = in->GetLength() - kHeadBackM;
        head->sc.Set(sc);
        head->sg = d % 2 == 0 ? 1 : 2;
      }
      for (Turn t : {kRight, kStraight, kLeft}) {
        const int e = turned(d, t);
        CLink* out = outOf(i, j, e);
        // Right turns use the rightmost lane, left turns the leftmost,
        // straight on every lane.
        const int fromLane = t == kLeft ? lanes_ : 1;
        const int width = t == kStraight ? lanes_ : 1;
        const double offIn = t == kStraight ? linkOffset() : laneOffset(fromLane);
        const CWorldPoint p0 = c - unit(d) * kStopLineBackM - leftOf(d) * offIn;
        const CWorldPoint p2 = c + unit(e) * kStopLineBackM - leftOf(e) * offIn;
        std::vector<CWorldPoint> points{p0, p2};
        if (t != kStraight) {
          // Where the two lane lines meet; the middle point of the curve
          // they span lies between it and the chord.
          const double along = (p2.x - p0.x) * unit(d).x + (p2.y - p0.y) * unit(d).y;
          const CWorldPoint corner = p0 + unit(d) * along;
          points = {p0, (p0 + corner * 2.0 + p2) / 4.0, p2};
        }
        CLink* con = newLink(nextConnectorNo_++, std::move(points), width);
        con->isConn = true;
        con->fromLink.Set(in);
        con->fromLane = static_cast<uint32_t>(fromLane);
        con->fromPos = in->GetLength();
        con->toLink.Set(out);
        con->toLane = static_cast<uint32_t>(fromLane);
        con->toPos = 0.0;
        turns_[{i, j, d * 3 + t}] = con;
      }
    }
    // Left turns run with the opposite straight movement and yield to it
    // and, where both end on one lane, to the opposite right turn.
    for (int d = 0; d < 4; ++d) {
      CLink* left = turns_.at({i, j, d * 3 + kLeft});
      const int o = (d + 2) % 4;
      CLink* straight = turns_.at({i, j, o * 3 + kStraight});
      CConflictArea* a = make<CConflictArea>(net_, nextAreaNo_++);
      a->link1.Set(straight);
      a->link2.Set(left);
      a->status = ConflictAreaStatusTwoYieldsOne;
      for (int lane = 1; lane <= lanes_; ++lane) {
        CPolyLineSegmentList laneLine;
        const CWorldPoint shift = leftOf(o) * (linkOffset() - laneOffset(lane));
        for (const CWorldPoint& p : straight->polyline.points) laneLine.points.push_back(p + shift);
        auto cross = crossing(laneLine, left->polyline);
        if (!cross) continue;
        a->AddLaneConflict(static_cast<uint32_t>(lane), 1, LaneConflictTypeCrossing,
                           roundCm(std::max(0.0, cross->first - kZoneHalfM)),
                           roundCm(std::min(straight->GetLength(), cross->first + kZoneHalfM)),
                           roundCm(std::max(0.0, cross->second - kZoneHalfM)),
                           roundCm(std::min(left->GetLength(), cross->second + kZoneHalfM)));
      }
      if (lanes_ == 1) {
        CLink* right = turns_.at({i, j, o * 3 + kRight});
        CConflictArea* merge = make<CConflictArea>(net_, nextAreaNo_++);
        merge->link1.Set(right);
        merge->link2.Set(left);
        merge->status = ConflictAreaStatusTwoYieldsOne;
        merge->AddLaneConflict(1, 1, LaneConflictTypeMerging, roundCm(right->GetLength() - kMergeZoneM),
                               roundCm(right->GetLength()), roundCm(left->GetLength() - kMergeZoneM),
                               roundCm(left->GetLength()));
      }
    }
  }

  // The links and connectors after the entering link of a path that enters
  // at junction (i, j) heading d and turns `turn` at its `at`-th junction,
  // and the link it leaves the grid on.
  std::pair<std::vector<uint32_t>, CLink*> path(int i, int j, int d, int at, Turn turn) const {
    std::vector<uint32_t> between;
    for (int k = 0;; ++k) {
      const Turn t = k == at ? turn : kStraight;
      between.push_back(turns_.at({i, j, d * 3 + t})->GetNo());
      d = turned(d, t);
      CLink* out = outOf(i, j, d);
      i += static_cast<int>(unit(d).x);
      j += static_cast<int>(unit(d).y);
      if (!inside(i, j)) return {between, out};
      between.push_back(out->GetNo());
    }
  }

  void inputs() {
    uint32_t no = 1;
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        for (int d = 0; d < 4; ++d) {
          const int fi = i - static_cast<int>(unit(d).x);
          const int fj = j - static_cast<int>(unit(d).y);
          if (inside(fi, fj)) continue;
          CLink* entering = into(i, j, d);
          CVehicleInput* input = make<CVehicleInput>(net_, no);
          input->link.Set(entering);
          input->AddVolume(1, volume_, InputVolumeTypeStochastic, composition_);
          CVehicleRoutingDecisionStatic* decision = make<CVehicleRoutingDecisionStatic>(net_, no);
          decision->link.Set(entering);
          decision->pos = kDecisionPosM;
          // The turning junction differs from input to input, so the turns
          // spread over the grid.
          const int at = static_cast<int>(no % static_cast<uint32_t>(n_));
          for (auto [turn, share] : {std::pair{kStraight, kStraightShare}, std::pair{kRight, kTurnShare},
                                     std::pair{kLeft, kTurnShare}}) {
            auto [between, leaving] = path(i, j, d, turn == kStraight ? -1 : at, turn);
            decision->AddRoute(leaving, leaving->GetLength() - kDestinationBackM, share, std::move(between));
          }
          ++no;
        }
  }

  CNetworkBase& net_;
  const int n_;
  const int lanes_;
  const double volume_;
  CVehicleComposition* composition_ = nullptr;
  CLinkBehaviorType* behaviorType_ = nullptr;
  uint32_t nextLinkNo_ = 1;
  uint32_t nextConnectorNo_ = kConnectorNoOffset + 1;
  uint32_t nextHeadNo_ = 1;
  uint32_t nextAreaNo_ = 1;
  std::map<std::tuple<int, int, int>, CLink*> links_;   // by from node and direction
  std::map<std::tuple<int, int, int>, CLink*> turns_;   // by junction and 3 * direction + turn
};

}  // namespace detail

// Fills `net` with the grid `options` describe.
inline void BuildGridNetwork(CNetworkBase& net, const GridOptions& options) { detail::Builder(net, options); }

// Writes the grid as `folder`/grid.inpx with its signal program beside it
// and returns the network file's path. `folder` must lie directly under the
// build folder, where the controllers find their library.
inline std::filesystem::path WriteGridNetwork(const std::filesystem::path& folder, const GridOptions& options) {
  std::filesystem::create_directories(folder);
  CNetworkBase net;
  BuildGridNetwork(net, options);
  const std::filesystem::path file = folder / "grid.inpx";
  net.Write(file.string());
  std::ofstream(folder / kSignalProgramName) << kSignalProgram;
  return file;
}

}  // namespace bench::grid
