#include "example_networks.h"

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr double kLaneWidthM = 3.5;
constexpr uint32_t kQueueCounterSet = 104;  // the time-interval set of the queue counters
constexpr double kQueueIntervalS = 300.0;

template <class T>
T* insert(CNetworkBase& net, std::unique_ptr<T> obj) {
  T* raw = obj.get();
  net.InsertObject(std::move(obj), "");
  return raw;
}

template <class T>
T* make(CNetworkBase& net, uint32_t no) {
  return insert(net, net.GetManager<T>().New(no));
}

struct Fleet {
  CVehicleType* car = nullptr;
  CVehicleType* hgv = nullptr;
  CVehicleClass* carClass = nullptr;
  CVehicleClass* hgvClass = nullptr;
  CLinkBehaviorType* behaviorType = nullptr;
};

template <class F>
F* function(CNetworkBase& net, uint32_t no, const char* name,
            std::initializer_list<std::array<double, 4>> points) {
  F* f = make<F>(net, no);
  f->name = name;
  for (const auto& p : points) f->points.emplace_back(p[0], p[1], p[2], p[3]);
  return f;
}

// A one-segment model: its rear reference point a body length behind the
// front, the front and rear axle (the joints its body trails behind) at
// `frontAxleM` and `rearAxleM` from the front.
CModel2D3DDistribution* modelDistribution(CNetworkBase& net, uint32_t no, const char* name, double lengthM,
                                          double widthM, double heightM, double frontAxleM, double rearAxleM) {
  CModel2D3D* m = make<CModel2D3D>(net, no);
  m->name = name;
  CModel2D3DSegment seg;
  seg.length = lengthM;
  seg.width = widthM;
  seg.height = heightM;
  seg.distA = lengthM;
  seg.distD = frontAxleM;
  seg.distE = rearAxleM;
  seg.distF = lengthM;
  m->AddSegment(seg);
  CModel2D3DDistribution* d = make<CModel2D3DDistribution>(net, no);
  d->name = name;
  d->AddElement(m, 1.0);
  return d;
}

// Vehicle types, classes and behaviours shared by both examples; speeds of
// the road given by the desired-speed distribution of cars and HGVs.
Fleet buildFleet(CNetworkBase& net, bool urban) {
  Fleet f;
  CTimeIntervalSet* set = make<CTimeIntervalSet>(net, TimeIntervalSetNoVehicleInput);
  set->name = "Vehicle inputs";
  set->AddInterval(0.0);

  CColorDistribution* colors = make<CColorDistribution>(net, 1);
  colors->name = "Cars";
  for (const auto& [colour, share] : {std::pair{0xFFC0C0C0u, 0.4}, std::pair{0xFF202020u, 0.3},
                                      std::pair{0xFFFFFFFFu, 0.2}, std::pair{0xFFB01010u, 0.1}})
    colors->AddElement(colour, share);
  CColorDistribution* white = make<CColorDistribution>(net, 2);
  white->name = "HGVs";
  white->AddElement(0xFFFFFFFFu, 1.0);

  CPowerDistribution* power = make<CPowerDistribution>(net, 1);
  power->name = "HGV engines";
  power->SetDataPoints({{150, 0}, {300, 0.5}, {450, 1}});
  CWeightDistribution* weight = make<CWeightDistribution>(net, 1);
  weight->name = "HGV weights";
  weight->SetDataPoints({{8, 0}, {20, 0.6}, {40, 1}});
  COccupancyDistribution* occupancy = make<COccupancyDistribution>(net, 1);
  occupancy->name = "Car occupancy";
  occupancy->SetDataPoints({{1, 0}, {1.5, 0.8}, {4, 1}});

  auto* carMaxAcc = function<CMaxAccelerationFunction>(
      net, 1, "Car", {{{0, 3.5, 3.0, 4.0}}, {{50, 2.5, 2.0, 3.0}}, {{100, 1.5, 1.0, 2.0}}, {{150, 0.8, 0.5, 1.0}}});
  auto* carDesAcc = function<CDesAccelerationFunction>(
      net, 1, "Car", {{{0, 3.0, 2.5, 3.5}}, {{50, 1.8, 1.5, 2.1}}, {{100, 1.0, 0.8, 1.2}}, {{150, 0.5, 0.3, 0.7}}});
  auto* carMaxDec = function<CMaxDecelerationFunction>(
      net, 1, "Car", {{{0, -7.5, -8.0, -7.0}}, {{100, -6.5, -7.0, -6.0}}, {{150, -6.0, -6.5, -5.5}}});
  auto* carDesDec = function<CDesDecelerationFunction>(net, 1, "Car", {{{0, -2.8, -3.0, -2.5}}, {{150, -2.8, -3.0, -2.5}}});
  auto* hgvMaxAcc = function<CMaxAccelerationFunction>(
      net, 2, "HGV", {{{0, 1.6, 1.2, 2.0}}, {{50, 0.9, 0.6, 1.2}}, {{100, 0.3, 0.1, 0.5}}});
  auto* hgvDesAcc = function<CDesAccelerationFunction>(
      net, 2, "HGV", {{{0, 1.2, 1.0, 1.4}}, {{50, 0.6, 0.5, 0.8}}, {{100, 0.2, 0.1, 0.3}}});
  auto* hgvMaxDec = function<CMaxDecelerationFunction>(net, 2, "HGV", {{{0, -5.5, -6.0, -5.0}}, {{100, -5.0, -5.5, -4.5}}});
  auto* hgvDesDec = function<CDesDecelerationFunction>(net, 2, "HGV", {{{0, -1.8, -2.0, -1.5}}, {{100, -1.8, -2.0, -1.5}}});

  f.car = make<CVehicleType>(net, 100);
  f.car->name = "Car";
  f.car->category = VehicleCategoryCar;
  f.car->model2D3DDistr.Set(modelDistribution(net, 1, "Car", 4.5, 1.8, 1.5, 0.9, 3.6));
  f.car->color1Distr.Set(colors);
  f.car->occupDistr.Set(occupancy);
  f.car->maxAccelFunc.Set(carMaxAcc);
  f.car->desAccelFunc.Set(carDesAcc);
  f.car->maxDecelFunc.Set(carMaxDec);
  f.car->desDecelFunc.Set(carDesDec);

  f.hgv = make<CVehicleType>(net, 200);
  f.hgv->name = "HGV";
  f.hgv->category = VehicleCategoryHGV;
  f.hgv->model2D3DDistr.Set(modelDistribution(net, 2, "HGV", 12.0, 2.5, 3.6, 1.4, 7.4));
  f.hgv->color1Distr.Set(white);
  f.hgv->powerDistr.Set(power);
  f.hgv->weightDistr.Set(weight);
  f.hgv->maxAccelFunc.Set(hgvMaxAcc);
  f.hgv->desAccelFunc.Set(hgvDesAcc);
  f.hgv->maxDecelFunc.Set(hgvMaxDec);
  f.hgv->desDecelFunc.Set(hgvDesDec);

  f.carClass = make<CVehicleClass>(net, 10);
  f.carClass->name = "Car";
  f.carClass->vehTypes = {100};
  f.hgvClass = make<CVehicleClass>(net, 20);
  f.hgvClass->name = "HGV";
  f.hgvClass->vehTypes = {200};

  CDrivingBehavior* behavior = make<CDrivingBehavior>(net, 1);
  behavior->name = urban ? "Urban (motorised)" : "Rural road";
  if (!urban) behavior->CarFollowingModelType = CarFollowingModelTypeW99;
  f.behaviorType = make<CLinkBehaviorType>(net, 1);
  f.behaviorType->name = behavior->name;
  f.behaviorType->drivingBehaviorDef.Set(behavior);
  return f;
}

CDesSpeedDistribution* speeds(CNetworkBase& net, uint32_t no, const char* name, double fromKmh, double toKmh) {
  CDesSpeedDistribution* d = make<CDesSpeedDistribution>(net, no);
  d->name = name;
  d->SetDataPoints({{fromKmh, 0.0}, {(fromKmh + toKmh) / 2, 0.6}, {toKmh, 1.0}});
  d->RefreshBounds();
  return d;
}

CLink* link(CNetworkBase& net, uint32_t no, const char* name, const Fleet& f, std::vector<CWorldPoint> points,
            int lanes) {
  CLink* l = make<CLink>(net, no);
  l->name = name;
  l->linkBehavType.Set(f.behaviorType);
  l->polyline.points = std::move(points);
  for (int i = 0; i < lanes; ++i) l->AddLane(kLaneWidthM);
  return l;
}

CLink* connector(CNetworkBase& net, uint32_t no, const Fleet& f, CLink* from, uint32_t fromLane, double fromPos,
                 CLink* to, uint32_t toLane, double toPos, std::vector<CWorldPoint> points) {
  CLink* c = link(net, no, "", f, std::move(points), 1);
  c->isConn = true;
  c->fromLink.Set(from);
  c->fromLane = fromLane;
  c->fromPos = fromPos;
  c->toLink.Set(to);
  c->toLane = toLane;
  c->toPos = toPos;
  return c;
}

CVehicleComposition* carsAndHgvs(CNetworkBase& net, const Fleet& f, CDesSpeedDistribution* carSpeeds,
                                 CDesSpeedDistribution* hgvSpeeds, double hgvShare) {
  CVehicleComposition* c = make<CVehicleComposition>(net, 1);
  c->name = "Cars and HGVs";
  c->AddRelFlow(f.car, carSpeeds, 1.0 - hgvShare);
  c->AddRelFlow(f.hgv, hgvSpeeds, hgvShare);
  return c;
}

// Every example carries an animation recording of its runs; it is written
// only while the recorder is switched on (SetANIRecording true).
void recording(CNetworkBase& net) {
  CANIRecording* ani = make<CANIRecording>(net, 1);
  ani->name = "Whole run";
  ani->active = true;
}

void view(CLayout& layout, const char* name, double x, double y, double scale) {
  CViewSettings v;
  v.name = name;
  v.centerX = x;
  v.centerY = y;
  v.scale = scale;
  layout.views.push_back(v);
  layout.currentView = name;
}

}  // namespace

void BuildCorridorNetwork(CNetworkBase& net, CLayout& layout) {
  constexpr double kTwoLaneLengthM = 1500.0;
  constexpr double kOneLaneLengthM = 500.0;
  constexpr double kConnectorGapM = 15.0;
  CSimulation& sim = net.GetSimulation();
  sim.simPeriod = 600;
  sim.randSeed = 42;
  sim.comment = "Corridor with a lane drop";
  CEvaluation& eval = net.GetEvaluation();
  eval.dataCollActive = true;
  eval.vehTravTmActive = true;
  eval.collectFromTime = 0;
  eval.collectToTime = 600;
  eval.collectInterval = 300;

  Fleet f = buildFleet(net, false);
  CDesSpeedDistribution* car100 = speeds(net, 100, "100 km/h", 88, 110);
  CDesSpeedDistribution* hgv85 = speeds(net, 85, "HGV 85 km/h", 80, 90);
  CDesSpeedDistribution* all80 = speeds(net, 80, "80 km/h", 75, 85);

  // The polyline is the centre line: lane 1 of the two-lane link lies on
  // y = -1.75, where the one-lane link continues.
  const double rightLaneY = -kLaneWidthM / 2;
  CLink* two = link(net, 1, "Main road, two lanes", f, {{0, 0}, {kTwoLaneLengthM, 0}}, 2);
  CLink* one = link(net, 2, "Main road, one lane", f,
                    {{kTwoLaneLengthM + kConnectorGapM - 5, rightLaneY},
                     {kTwoLaneLengthM + kConnectorGapM - 5 + kOneLaneLengthM, rightLaneY}},
                    1);
  CLink* drop = connector(net, 10000, f, two, 1, kTwoLaneLengthM - 5, one, 1, 0.0,
                          {{kTwoLaneLengthM - 5, rightLaneY}, {kTwoLaneLengthM + kConnectorGapM - 5, rightLaneY}});
  drop->lnChgDist = 300.0;

  CVehicleInput* input = make<CVehicleInput>(net, 1);
  input->name = "West end";
  input->link.Set(two);
  input->AddVolume(1, 1800.0, InputVolumeTypeStochastic, carsAndHgvs(net, f, car100, hgv85, 0.1));

  for (uint32_t lane = 1; lane <= 2; ++lane) {
    CDesSpeedDecision* d = make<CDesSpeedDecision>(net, lane);
    d->name = "80 before the lane drop";
    d->link.Set(two);
    d->lane = lane;
    d->pos = 1000.0;
    d->AddVehClassDesSpeed(f.carClass, all80);
    d->AddVehClassDesSpeed(f.hgvClass, all80);
  }

  CDataCollectionPoint* point = make<CDataCollectionPoint>(net, 1);
  point->name = "After the lane drop";
  point->link.Set(one);
  point->lane = 1;
  point->pos = 250.0;
  CDataCollectionMeasurement* m = make<CDataCollectionMeasurement>(net, 1);
  m->name = "After the lane drop";
  m->dataCollectionPoints = {1};

  CVehicleTravelTimeMeasurement* tt = make<CVehicleTravelTimeMeasurement>(net, 1);
  tt->name = "Whole corridor";
  tt->startLink.Set(two);
  tt->startPos = 10.0;
  tt->endLink.Set(one);
  tt->endPos = 490.0;

  CQueueCounter* q = make<CQueueCounter>(net, 1);
  q->name = "Lane drop";
  q->link.Set(two);
  q->pos = kTwoLaneLengthM - 5;
  // Queue lengths per 5 minutes.
  eval.queueActive = true;
  CTimeIntervalSet* queues = make<CTimeIntervalSet>(net, kQueueCounterSet);
  queues->name = "Queue counters";
  for (double start = 0.0; start < sim.simPeriod; start += kQueueIntervalS) queues->AddInterval(start);

  recording(net);
  view(layout, "Corridor", 1000.0, 0.0, 2.0);
}

namespace {

// Rotates p by quarter turns counter-clockwise about the origin.
CWorldPoint turn(const CWorldPoint& p, int quarters) {
  CWorldPoint r = p;
  for (int i = 0; i < quarters; ++i) r = CWorldPoint(-r.y, r.x, r.z);
  return r;
}

std::vector<CWorldPoint> turned(std::vector<CWorldPoint> points, int quarters) {
  for (CWorldPoint& p : points) p = turn(p, quarters);
  return points;
}

// Zone bounds to whole centimetres, rounded down so that they stay on the link.
double roundCm(double m) { return std::floor(m * 100.0) / 100.0; }

}  // namespace

namespace {

// Who gives way where two links overlap.
enum class GiveWay {
  First,    // link 1 of the overlap yields
  Second,   // link 2 yields
  Neither,  // neither has the right of way: whoever comes first goes, the other waits
  Passive,  // the vehicles do not see each other: something else (signals) keeps them apart
};

// Gives every pair of links of `net` whose lanes overlap a conflict area, with
// a lane conflict per pair of overlapping lanes, numbered from 1 in the order
// of the links; `giveWay` says who yields (asked once per pair of links). An
// area where one side yields has the side with the right of way as its link
// 1. Its gaps and visibility are those of the area's defaults.
void addConflictAreas(CNetworkBase& net, const std::function<GiveWay(const LaneOverlap&)>& giveWay) {
  uint32_t number = 1;
  CConflictArea* area = nullptr;
  bool swapped = false;
  for (const LaneOverlap& o : FindLaneOverlaps(net)) {
    const bool samePair = area && ((area->GetLink1() == o.link1 && area->GetLink2() == o.link2) ||
                                   (area->GetLink1() == o.link2 && area->GetLink2() == o.link1));
    if (!samePair) {
      const GiveWay who = giveWay(o);
      area = make<CConflictArea>(net, number++);
      swapped = who == GiveWay::First;
      area->link1.Set(swapped ? o.link2 : o.link1);
      area->link2.Set(swapped ? o.link1 : o.link2);
      area->status = who == GiveWay::Neither   ? ConflictAreaStatusUndetermined
                     : who == GiveWay::Passive ? ConflictAreaStatusPassive
                                               : ConflictAreaStatusTwoYieldsOne;
    }
    // Zone bounds in whole centimetres, within the lanes.
    auto low = [](double m) { return std::floor(m * 100.0) / 100.0; };
    auto high = [](double m, const CLink& link) {
      return std::min(std::ceil(m * 100.0), std::floor(link.GetLength() * 100.0)) / 100.0;
    };
    const double from1 = low(o.from1), to1 = high(o.to1, *o.link1), from2 = low(o.from2), to2 = high(o.to2, *o.link2);
    if (swapped)
      area->AddLaneConflict(o.lane2, o.lane1, o.type, from2, to2, from1, to1);
    else
      area->AddLaneConflict(o.lane1, o.lane2, o.type, from1, to1, from2, to2);
  }
}

// Where two streams of one road meet head on: a left turn gives way to the
// opposite straight and right turns; of two opposite left turns that cross,
// the one of `firstLeft` goes first. Arguments: whether each stream turns
// left and whether it is `firstLeft`'s approach.
GiveWay headOn(bool leftA, bool leftB, bool aIsFirstLeft) {
  if (leftA && !leftB) return GiveWay::First;
  if (leftB && !leftA) return GiveWay::Second;
  if (leftA && leftB) return aIsFirstLeft ? GiveWay::Second : GiveWay::First;
  return GiveWay::Neither;
}

}  // namespace

namespace {

// The four-arm junction under signals, or with priority to the west-east
// road (no signals, the minor approaches without left turns).
void buildJunction(CNetworkBase& net, CLayout& layout, bool signalised) {
  constexpr double kArmLengthM = 200.0;
  constexpr double kStopLineBackM = 10.0;  // arms end this far from the centre
  CSimulation& sim = net.GetSimulation();
  sim.simPeriod = 900;
  sim.randSeed = 7;
  sim.comment = signalised ? "Signalised four-arm junction" : "Four-arm junction, the west-east road has priority";
  net.GetEvaluation().dataCollActive = true;
  if (signalised) {
    // The signal changes and the green-time distribution of the controller.
    net.GetEvaluation().signalChangesActive = true;
    net.GetEvaluation().signalChangesWriteFile = true;
    net.GetEvaluation().signalChangesWriteDatabase = true;
    net.GetEvaluation().greenTimeDistrWriteFile = true;
  }

  Fleet f = buildFleet(net, true);
  CDesSpeedDistribution* car50 = speeds(net, 50, "50 km/h", 48, 58);
  CDesSpeedDistribution* hgv50 = speeds(net, 45, "HGV 50 km/h", 45, 52);
  CVehicleComposition* mix = carsAndHgvs(net, f, car50, hgv50, 0.05);

  CSignalController* sc = nullptr;
  if (signalised) {
    sc = make<CSignalController>(net, 1);
    sc->name = "Junction";
    sc->type = SignalControllerTypeFixedTime;
    sc->cycleTime = 60.0;
    // The shipped fixed-time controller and its GUI-data library, as built
    // into <build>/modules; the example runs from a copy in <build>/example-run.
    sc->programFile = "libzolvan_fixed_time_controller.so";
    sc->dialogDllFile = "libzolvan_signal_gui_data.so";
    sc->supplyFile1 = "junction.sig";
    CSignalGroup& eastWest = sc->AddSignalGroup(1);
    eastWest.name = "West and east";
    CSignalGroup& northSouth = sc->AddSignalGroup(2);
    northSouth.name = "South and north";
  }

  // Arms counter-clockwise from the west: 0 west, 1 south, 2 east, 3 north.
  // Arm k's inbound link is 2k+1, its outbound link 2k+2; the west arm's
  // geometry turned by k quarter turns gives arm k's.
  const char* armNames[] = {"West", "South", "East", "North"};
  const double h = kLaneWidthM / 2;
  CLink* inbound[4];
  CLink* outbound[4];
  for (int k = 0; k < 4; ++k) {
    std::string n = armNames[k];
    inbound[k] = link(net, 2 * k + 1, (n + " approach").c_str(), f,
                      turned({{-kArmLengthM - kStopLineBackM, -h}, {-kStopLineBackM, -h}}, k), 1);
    outbound[k] = link(net, 2 * k + 2, (n + " exit").c_str(), f,
                       turned({{-kStopLineBackM, h}, {-kArmLengthM - kStopLineBackM, h}}, k), 1);
  }
  // Turns of the west arm: right into the south exit, straight into the
  // east exit, left into the north exit.
  const std::vector<CWorldPoint> westTurns[3] = {
      {{-kStopLineBackM, -h}, {-4.5, -4.5}, {-h, -kStopLineBackM}},
      {{-kStopLineBackM, -h}, {kStopLineBackM, -h}},
      {{-kStopLineBackM, -h}, {-2.0, -1.2}, {1.2, 2.5}, {h, kStopLineBackM}},
  };
  const char* turnNames[] = {"right", "straight", "left"};
  // Under priority the main road (west, east) turns as at the signals; the
  // minor roads (south, north) have no left turn, which would have to wait
  // for the other minor road inside the junction.
  const double signalShares[] = {0.2, 0.6, 0.2};
  const double mainShares[] = {0.15, 0.7, 0.15};
  const double minorShares[] = {0.4, 0.6, 0.0};
  CLink* turns[4][3] = {};
  for (int k = 0; k < 4; ++k) {
    const bool major = k % 2 == 0;
    const double* turnShares = signalised ? signalShares : major ? mainShares : minorShares;
    CVehicleRoutingDecisionStatic* d = make<CVehicleRoutingDecisionStatic>(net, k + 1);
    d->name = std::string(armNames[k]) + " approach";
    d->link.Set(inbound[k]);
    d->pos = 20.0;
    for (int t = 0; t < 3; ++t) {
      if (turnShares[t] == 0.0) continue;
      CLink* exit = outbound[(k + t + 1) % 4];
      turns[k][t] = connector(net, 10000 + 10 * k + t + 1, f, inbound[k], 1, kArmLengthM, exit, 1, 0.0,
                              turned(westTurns[t], k));
      turns[k][t]->name = std::string(armNames[k]) + " " + turnNames[t];
      d->AddRoute(exit, kArmLengthM - 10.0, turnShares[t], {turns[k][t]->GetNo()}).name = turns[k][t]->name;
    }

    CVehicleInput* input = make<CVehicleInput>(net, k + 1);
    input->name = armNames[k];
    input->link.Set(inbound[k]);
    const double signalVolume = major ? 600.0 : 400.0;
    const double priorityVolume = major ? 400.0 : 150.0;
    input->AddVolume(1, signalised ? signalVolume : priorityVolume, InputVolumeTypeStochastic, mix);
    if (!signalised) continue;

    CSignalHead* head = make<CSignalHead>(net, k + 1);
    head->name = armNames[k];
    head->link.Set(inbound[k]);
    head->lane = 1;
    head->pos = kArmLengthM - 2.0;
    head->sc.Set(sc);
    head->sg = k % 2 == 0 ? 1 : 2;

    CDetector* det = make<CDetector>(net, k + 1);
    det->name = armNames[k];
    det->link.Set(inbound[k]);
    det->lane = 1;
    det->pos = kArmLengthM - 40.0;
    det->sc.Set(sc);
    det->portNo = k + 1;
  }

  // A conflict area wherever two movements overlap. Under signals the
  // program separates the movements of the two phases; the areas between
  // them are undetermined, so a vehicle starting at green waits for one
  // still clearing the junction. Within a phase a left turn gives way to the
  // opposite straight movement and right turn, and the west (south) left
  // turn goes before the opposite one where they cross. Without signals the
  // minor roads give way to the main road, and the main road's streams to
  // each other as within a phase. Movements that branch off one approach
  // follow each other until they part.
  auto movementOf = [](const CLink& link, int& arm, int& turn) {
    const int n = static_cast<int>(link.GetNo()) - 10000;
    if (!link.IsConnector() || n < 1) return false;
    arm = n / 10;
    turn = n % 10 - 1;
    return true;
  };
  constexpr int kLeft = 2;
  addConflictAreas(net, [&](const LaneOverlap& o) {
    int armA = 0, turnA = 0, armB = 0, turnB = 0;
    if (o.type == LaneConflictTypeBranching || !movementOf(*o.link1, armA, turnA) ||
        !movementOf(*o.link2, armB, turnB))
      return GiveWay::Neither;
    const bool majorA = armA % 2 == 0;
    const bool majorB = armB % 2 == 0;
    if (majorA != majorB) return !signalised ? (majorA ? GiveWay::Second : GiveWay::First) : GiveWay::Neither;
    if (armB != (armA + 2) % 4) return GiveWay::Neither;
    return headOn(turnA == kLeft, turnB == kLeft, armA < 2);
  });

  if (!signalised) {
    // Each minor approach stops at a stop sign and then waits at a priority
    // rule until the main road offers a gap: no main-road vehicle within
    // the critical gap of 4 s before the junction, and none left on a
    // main-road movement through it.
    constexpr double kStopSignBackM = 2.0;    // before the arm's end
    constexpr double kRuleLineBackM = 1.5;
    constexpr double kCriticalGapS = 4.0;
    constexpr double kApproachHeadwayM = 5.0;
    constexpr double kMarkerBackM = 0.5;      // markers this far before a link's end
    constexpr double kClearanceM = 1.0;       // a movement's look-back beyond its connector
    for (int k = 1; k < 4; k += 2) {
      CStopSign* sign = make<CStopSign>(net, static_cast<uint32_t>(k / 2 + 1));
      sign->name = armNames[k];
      sign->link.Set(inbound[k]);
      sign->lane = 1;
      sign->pos = kArmLengthM - kStopSignBackM;
      CPriorityRule* rule = make<CPriorityRule>(net, static_cast<uint32_t>(k / 2 + 1));
      rule->name = std::string(armNames[k]) + " yields";
      rule->link.Set(inbound[k]);
      rule->lane = 1;
      rule->pos = kArmLengthM - kRuleLineBackM;
      for (int main = 0; main < 4; main += 2) {
        CConflictMarker& approach = rule->AddConflictMarker(inbound[main], 1, kArmLengthM - kMarkerBackM);
        approach.minGapTime = kCriticalGapS;
        approach.minHeadway = kApproachHeadwayM;
        for (CLink* movement : turns[main]) {
          CConflictMarker& inside =
              rule->AddConflictMarker(movement, 1, roundCm(movement->GetLength() - kMarkerBackM));
          inside.minGapTime = 0.0;
          inside.minHeadway = roundCm(movement->GetLength() + kClearanceM);
        }
      }
    }
  }

  // Data collection: a point on each approach before its stop line, one
  // measurement per approach, results per 5 minutes for cars and HGVs, and
  // the raw file.
  {
    constexpr double kCountPosM = 150.0;
    constexpr double kCountIntervalS = 300.0;
    constexpr uint32_t kDataCollectionSet = 103;
    CEvaluation& eval = net.GetEvaluation();
    eval.dataCollRawWriteFile = true;
    eval.vehClasses = {f.carClass->GetNo(), f.hgvClass->GetNo()};
    CTimeIntervalSet* counts = make<CTimeIntervalSet>(net, kDataCollectionSet);
    counts->name = "Data collection";
    for (double start = 0.0; start < sim.simPeriod; start += kCountIntervalS) counts->AddInterval(start);
    const std::pair<uint32_t, const char*> approaches[] = {{1, "West"}, {3, "South"}, {5, "East"}, {7, "North"}};
    uint32_t number = 1;
    for (const auto& [linkNo, name] : approaches) {
      CDataCollectionPoint* point = make<CDataCollectionPoint>(net, number);
      point->name = name;
      point->link.Set(net.GetLinkManager().GetNoThrow(linkNo));
      point->lane = 1;
      point->pos = kCountPosM;
      CDataCollectionMeasurement* m = make<CDataCollectionMeasurement>(net, number);
      m->name = name;
      m->dataCollectionPoints = {number};
      ++number;
    }
  }

  // A queue counter at each stop line, queue lengths per 5 minutes.
  {
    net.GetEvaluation().queueActive = true;
    CTimeIntervalSet* queues = make<CTimeIntervalSet>(net, kQueueCounterSet);
    queues->name = "Queue counters";
    for (double start = 0.0; start < sim.simPeriod; start += kQueueIntervalS) queues->AddInterval(start);
    for (int k = 0; k < 4; ++k) {
      CQueueCounter* q = make<CQueueCounter>(net, k + 1);
      q->name = armNames[k];
      q->link.Set(inbound[k]);
      q->pos = kArmLengthM - 2.0;
    }
  }
  // Network performance per 5 minutes and link segments of 10 m over the
  // whole period, for all vehicles, cars and HGVs.
  {
    constexpr double kPerformanceIntervalS = 300.0;
    constexpr uint32_t kNetworkPerformanceSet = 100;
    constexpr uint32_t kLinkSegmentSet = 105;
    CEvaluation& eval = net.GetEvaluation();
    eval.netPerfActive = true;
    eval.linkResActive = true;
    CTimeIntervalSet* performance = make<CTimeIntervalSet>(net, kNetworkPerformanceSet);
    performance->name = "Network performance";
    for (double start = 0.0; start < sim.simPeriod; start += kPerformanceIntervalS) performance->AddInterval(start);
    CTimeIntervalSet* segments = make<CTimeIntervalSet>(net, kLinkSegmentSet);
    segments->name = "Link segments";
    segments->AddInterval(0.0);
  }
  // Travel times: one measurement per approach, from its start straight
  // through the junction into the opposite exit, results per 5 minutes, the
  // raw file and the database table.
  {
    constexpr double kTravelStartM = 10.0;
    constexpr double kTravelEndM = 50.0;
    constexpr double kTravelIntervalS = 300.0;
    constexpr uint32_t kTravelTimeSet = 101;
    CEvaluation& eval = net.GetEvaluation();
    eval.vehTravTmActive = true;
    eval.vehTravTmRawWriteFile = true;
    eval.vehTravTmRawWriteDatabase = true;
    eval.databaseActive = true;
    CTimeIntervalSet* travels = make<CTimeIntervalSet>(net, kTravelTimeSet);
    travels->name = "Vehicle travel times";
    for (double start = 0.0; start < sim.simPeriod; start += kTravelIntervalS) travels->AddInterval(start);
    for (int k = 0; k < 4; ++k) {
      CVehicleTravelTimeMeasurement* tt = make<CVehicleTravelTimeMeasurement>(net, k + 1);
      tt->name = std::string(armNames[k]) + " straight";
      tt->startLink.Set(inbound[k]);
      tt->startPos = kTravelStartM;
      tt->endLink.Set(outbound[(k + 2) % 4]);
      tt->endPos = kTravelEndM;
    }
    // Delays over the four straight movements together, per 5 minutes.
    constexpr uint32_t kDelaySet = 102;
    eval.delayActive = true;
    CTimeIntervalSet* delays = make<CTimeIntervalSet>(net, kDelaySet);
    delays->name = "Delays";
    for (double start = 0.0; start < sim.simPeriod; start += kTravelIntervalS) delays->AddInterval(start);
    CDelayMeasurement* delay = make<CDelayMeasurement>(net, 1);
    delay->name = "Straight through";
    delay->vehicleTravelTimeMeasurements = {1, 2, 3, 4};
  }
  // The protocols of the whole period: lane changes of all vehicles, the
  // trajectories for conflict analysis, the insertion protocol of the
  // inputs and the memory report at the run's end.
  {
    CEvaluation& eval = net.GetEvaluation();
    eval.laneChangesActive = true;
    eval.laneChangesWriteFile = true;
    eval.laneChangesFromTime = 0;
    eval.laneChangesToTime = static_cast<int32_t>(sim.simPeriod);
    eval.laneChangesFilter = LaneChangesFilterAll;
    eval.ssamWriteFile = true;
    eval.vehInputProtocol = true;
    eval.memUsageReport = true;
  }

  CNode* node = make<CNode>(net, 1);
  node->name = "Junction";
  node->polygon = {{-15, -15}, {15, -15}, {15, 15}, {-15, 15}};
  // Node evaluation of the junction: movement results per 5 minutes and the
  // raw file.
  {
    constexpr double kNodeIntervalS = 300.0;
    constexpr uint32_t kNodeSet = 111;
    node->useForEval = true;
    CEvaluation& eval = net.GetEvaluation();
    eval.nodeResActive = true;
    eval.nodeRawActive = true;
    eval.nodeRawWriteFile = true;
    eval.nodeRawWriteDatabase = true;
    CTimeIntervalSet* movements = make<CTimeIntervalSet>(net, kNodeSet);
    movements->name = "Node movements";
    for (double start = 0.0; start < sim.simPeriod; start += kNodeIntervalS) movements->AddInterval(start);
  }

  if (signalised) recording(net);
  view(layout, signalised ? "Junction" : "Priority", 0.0, 0.0, 0.5);
}

}  // namespace

void BuildJunctionNetwork(CNetworkBase& net, CLayout& layout) { buildJunction(net, layout, true); }

void BuildPriorityNetwork(CNetworkBase& net, CLayout& layout) { buildJunction(net, layout, false); }

namespace {

// The pedestrian side of the transit example's first stop.
constexpr const char* kMarketPedestrians = R"xml(<network version="1">
  <timeIntervalSets>
    <timeIntervalSet no="5" name="Pedestrian inputs">
      <timeInts>
        <timeInterval start="0"/>
      </timeInts>
    </timeIntervalSet>
    <timeIntervalSet no="11" name="Static pedestrian routes">
      <timeInts>
        <timeInterval start="0"/>
      </timeInts>
    </timeIntervalSet>
  </timeIntervalSets>
  <models2D3D>
    <model2D3D no="100" name="Pedestrian">
      <segments>
        <segment length="0.3" width="0.5" height="1.75"/>
      </segments>
    </model2D3D>
  </models2D3D>
  <model2D3DDistributions>
    <model2D3DDistribution no="100" name="Pedestrian">
      <elements>
        <element model2D3D="100" share="1"/>
      </elements>
    </model2D3DDistribution>
  </model2D3DDistributions>
  <colorDistributions>
    <colorDistribution no="100" name="Clothes">
      <elements>
        <element color="4278190335" share="0.5"/>
        <element color="4294901760" share="0.5"/>
      </elements>
    </colorDistribution>
  </colorDistributions>
  <desSpeedDistributions>
    <desSpeedDistribution no="5" name="Walking 5 km/h">
      <points>
        <point x="4" fx="0"/>
        <point x="5.8" fx="1"/>
      </points>
    </desSpeedDistribution>
  </desSpeedDistributions>
  <levels>
    <level no="1" name="Street" zCoord="0"/>
  </levels>
  <walkingBehaviors>
    <walkingBehavior no="1" name="Normal, no side preference" tau="0.4" reactToN="8" ASocIso="2.72" BSocIso="0.2" lambda="0.176" ASocMean="0.4" BSocMean="2.8" VD="3" noise="1.2" sidePref="1"/>
  </walkingBehaviors>
  <pedestrianTypes>
    <pedestrianType no="100" name="Passenger" model2D3DDistr="100" lengthVariance="0.2" widthVariance="0.2" heightVariance="0" colorDistr1="100" colorDistr2="100" colorDistr3="100" colorDistr4="100" walkingBehavior="1"/>
  </pedestrianTypes>
  <pedestrianClasses>
    <pedestrianClass no="1" name="Passengers" pedTypes="100" color="0" useColor="false"/>
  </pedestrianClasses>
  <pedestrianCompositions>
    <pedestrianComposition no="1" name="Passengers">
      <relFlows>
        <pedestrianCompositionRelativeFlow pedType="100" desSpeedDistr="5" relFlow="1"/>
      </relFlows>
    </pedestrianComposition>
  </pedestrianCompositions>
  <areaBehaviorTypes>
    <areaBehaviorType no="1" name="Normal">
      <elements>
        <areaBehaviorTypeElement pedClass="1" timeInt="0" walkingBehavior="1" desSpeedDistr=""/>
      </elements>
    </areaBehaviorType>
  </areaBehaviorTypes>
  <pedestrianAreas>
    <pedestrianArea no="21" name="Market platform edge south" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="platformEdge">
      <points>
        <point x="240" y="-3" z="0"/>
        <point x="280" y="-3" z="0"/>
        <point x="280" y="-1.75" z="0"/>
        <point x="240" y="-1.75" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="22" name="Market waiting area south" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="waiting">
      <points>
        <point x="250" y="-7" z="0"/>
        <point x="270" y="-7" z="0"/>
        <point x="270" y="-4.25" z="0"/>
        <point x="250" y="-4.25" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="23" name="Sidewalk west" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="none">
      <points>
        <point x="230" y="-7" z="0"/>
        <point x="240" y="-7" z="0"/>
        <point x="240" y="-1.75" z="0"/>
        <point x="230" y="-1.75" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="24" name="Platform south west" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="none">
      <points>
        <point x="240" y="-7" z="0"/>
        <point x="250" y="-7" z="0"/>
        <point x="250" y="-4.25" z="0"/>
        <point x="240" y="-4.25" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="25" name="Sidewalk east" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="none">
      <points>
        <point x="270" y="-7" z="0"/>
        <point x="280" y="-7" z="0"/>
        <point x="280" y="-4.25" z="0"/>
        <point x="270" y="-4.25" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="26" name="Platform south" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="none">
      <points>
        <point x="240" y="-4.25" z="0"/>
        <point x="280" y="-4.25" z="0"/>
        <point x="280" y="-3" z="0"/>
        <point x="240" y="-3" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="31" name="Market platform edge north" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="platformEdge">
      <points>
        <point x="240" y="1.75" z="0"/>
        <point x="280" y="1.75" z="0"/>
        <point x="280" y="3" z="0"/>
        <point x="240" y="3" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="32" name="Market waiting area north" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="waiting">
      <points>
        <point x="250" y="3" z="0"/>
        <point x="270" y="3" z="0"/>
        <point x="270" y="5.5" z="0"/>
        <point x="250" y="5.5" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="33" name="Sidewalk north east" level="1" areaBehavType="1" dwellTmDistr="" ptUsage="none">
      <points>
        <point x="270" y="3" z="0"/>
        <point x="280" y="3" z="0"/>
        <point x="280" y="5.5" z="0"/>
        <point x="270" y="5.5" z="0"/>
      </points>
    </pedestrianArea>
  </pedestrianAreas>
  <pedestrianInputs>
    <pedestrianInput no="1" name="Passengers to Market" area="23">
      <timeIntPedVols>
        <timeIntPedVol timeInt="1" volume="240" volType="2" pedComp="1"/>
      </timeIntPedVols>
    </pedestrianInput>
  </pedestrianInputs>
  <pedestrianRoutingDecisionsStatic>
    <pedestrianRoutingDecisionStatic no="1" name="To the platform" area="23" allPedTypes="true" pedClasses="">
      <pedRoutSta>
        <pedestrianRouteStatic no="1" name="Wait for the bus" destArea="22" destRamp="" relFlow="1"/>
      </pedRoutSta>
    </pedestrianRoutingDecisionStatic>
    <pedestrianRoutingDecisionStatic no="2" name="Off the bus" area="21" allPedTypes="true" pedClasses="">
      <pedRoutSta>
        <pedestrianRouteStatic no="1" name="Away east" destArea="25" destRamp="" relFlow="1"/>
      </pedRoutSta>
    </pedestrianRoutingDecisionStatic>
    <pedestrianRoutingDecisionStatic no="3" name="Off the bus north" area="31" allPedTypes="true" pedClasses="">
      <pedRoutSta>
        <pedestrianRouteStatic no="1" name="Away east" destArea="33" destRamp="" relFlow="1"/>
      </pedRoutSta>
    </pedestrianRoutingDecisionStatic>
  </pedestrianRoutingDecisionsStatic>
</network>
)xml";

}  // namespace

void BuildTransitNetwork(CNetworkBase& net, CLayout& layout) {
  constexpr double kStreetLengthM = 1000.0;
  constexpr double kStopLengthM = 25.0;
  constexpr double kFirstDepartureS = 60.0;
  constexpr double kHeadwayS = 300.0;
  constexpr uint32_t kOccupancy = 40;
  CSimulation& sim = net.GetSimulation();
  sim.simPeriod = 1800;
  sim.randSeed = 11;
  sim.comment = "A street with two bus stops and a bus line every 5 minutes; at Market the passengers walk";
  net.GetEvaluation().ptWaitingTimesWriteFile = true;

  Fleet f = buildFleet(net, true);
  CDesSpeedDistribution* car50 = speeds(net, 50, "50 km/h", 48, 58);
  CDesSpeedDistribution* bus50 = speeds(net, 45, "Bus 50 km/h", 46, 52);

  CVehicleType* bus = make<CVehicleType>(net, 300);
  bus->name = "Bus";
  bus->category = VehicleCategoryBus;
  bus->model2D3DDistr.Set(modelDistribution(net, 3, "Bus", 12.0, 2.5, 3.2, 2.7, 8.6));
  bus->maxAccelFunc.Set(net.GetManager<CMaxAccelerationFunction>().GetNoThrow(2));
  bus->desAccelFunc.Set(net.GetManager<CDesAccelerationFunction>().GetNoThrow(2));
  bus->maxDecelFunc.Set(net.GetManager<CMaxDecelerationFunction>().GetNoThrow(2));
  bus->desDecelFunc.Set(net.GetManager<CDesDecelerationFunction>().GetNoThrow(2));
  // Passengers: 50 places, 1 s per alighting and 2 s per boarding
  // passenger, 5 s to close the doors; boarding after alighting.
  bus->capacity = 50;
  bus->alightTime = 1.0;
  bus->boardTime = 2.0;
  bus->clearanceTime = 5.0;
  bus->boardAfterAlight = true;
  for (double doorPos : {1.5, 6.0}) {
    auto door = std::make_unique<CDoor>();
    door->pos = doorPos;
    door->width = 1.2;
    door->SetOwner(bus);
    bus->doors.push_back(std::move(door));
  }
  CVehicleClass* busClass = make<CVehicleClass>(net, 30);
  busClass->name = "Bus";
  busClass->vehTypes = {300};

  CLink* street = link(net, 1, "Main street", f, {{0, 0}, {kStreetLengthM, 0}}, 1);
  CVehicleComposition* cars = make<CVehicleComposition>(net, 1);
  cars->name = "Cars";
  cars->AddRelFlow(f.car, car50, 1.0);
  CVehicleInput* input = make<CVehicleInput>(net, 1);
  input->name = "West end";
  input->link.Set(street);
  input->AddVolume(1, 200.0, InputVolumeTypeStochastic, cars);

  // The first stop fills the bus with about 25 waiting passengers a course;
  // at the second few wait, and the line passes it when nobody does.
  const std::tuple<uint32_t, const char*, double, double> stops[] = {{1, "Market", 250.0, 300.0},
                                                                       {2, "Station", 700.0, 10.0}};
  for (const auto& [no, name, pos, perHour] : stops) {
    CPTStop* stop = make<CPTStop>(net, no);
    stop->name = name;
    stop->link.Set(street);
    stop->lane = 1;
    stop->pos = pos;
    stop->length = kStopLengthM;
    auto volume = std::make_unique<CBoardingVolume>();
    volume->volume = perHour;
    volume->timeFrom = 0;
    volume->timeTo = sim.simPeriod;
    volume->SetOwner(stop);
    stop->boardingVolumes.push_back(std::move(volume));
  }

  CPTLine* line = make<CPTLine>(net, 1);
  line->name = "Line 1";
  line->link.Set(street);
  line->destLink.Set(street);
  line->destPos = kStreetLengthM - 10.0;
  line->vehType.Set(bus);
  line->desSpeedDistr.Set(bus50);
  line->color = 0xFFE0A000u;
  for (uint32_t course = 1; kFirstDepartureS + (course - 1) * kHeadwayS < sim.simPeriod; ++course) {
    auto departure = std::make_unique<CDepartureTime>();
    departure->no = course;
    departure->dep = kFirstDepartureS + (course - 1) * kHeadwayS;
    departure->occup = kOccupancy;
    departure->SetOwner(line);
    line->departures.push_back(std::move(departure));
  }
  // Kerbside parking of ten 6 m spaces from 400 m; half of the cars stop
  // there for about a minute, chosen by the parking decision at 100 m.
  constexpr uint32_t kSpaces = 10;
  constexpr double kSpaceM = 6.0;
  CParkingLot* kerb = make<CParkingLot>(net, 1);
  kerb->name = "Kerb";
  kerb->type = ParkingLotTypeRealParkingSpace;
  kerb->link.Set(street);
  kerb->lane = 1;
  kerb->pos = 400.0;
  kerb->spaceLen = kSpaceM;
  kerb->capacity = kSpaces;
  kerb->length = kSpaceM * kSpaces;
  CTimeDistribution* stay = make<CTimeDistribution>(net, 1);
  stay->name = "Short stay";
  stay->type = TimeDistributionTypeNormal;
  stay->mean = 60.0;
  stay->stdDev = 10.0;
  CVehicleRoutingDecisionParking* parking = make<CVehicleRoutingDecisionParking>(net, 1);
  parking->name = "Kerb parking";
  parking->link.Set(street);
  parking->pos = 100.0;
  parking->allVehTypes = false;
  parking->vehClasses = {f.carClass->no};
  parking->parkRate = 50.0;
  parking->parkDurDistr.Set(stay);
  parking->AddRoute(kerb);

  const std::tuple<uint32_t, double, bool, double> lineStops[] = {{1, 90.0, false, 0.25}, {2, 180.0, true, 0.0}};
  for (const auto& [stopNo, offset, skippable, alightShare] : lineStops) {
    auto lineStop = std::make_unique<IPTLineStop>();
    lineStop->ptStop.Set(net.GetManager<CPTStop>().GetNoThrow(stopNo));
    lineStop->depOffset = offset;
    lineStop->skippable = skippable;
    lineStop->alightShare = alightShare;
    lineStop->dwellTimeDef = DwellTimeDefinitionCalculation;
    lineStop->SetOwner(line);
    line->lineStops.push_back(std::move(lineStop));
  }

  // At Market the passengers walk: a platform on each side of the street
  // (an edge along the kerb where the doors open, a waiting area behind),
  // passengers arriving from the west sidewalk (240 an hour) with a route to
  // the south waiting area, and routes from both edges away east for those
  // who alight. The bus's doors open to the right only; those in a doorway
  // finish boarding.
  ReadNetworkText("transit pedestrians", kMarketPedestrians, net);
  CPTStop* market = net.GetManager<CPTStop>().GetNoThrow(1);
  market->pedAreas = {21, 22, 31, 32};
  for (const auto& lineStop : line->lineStops) {
    if (lineStop->GetPTStopKey() != 1) continue;
    lineStop->alightPedComp.Set(net.GetManager<CPedestrianComposition>().GetNoThrow(1));
    lineStop->doorway = true;
  }

  recording(net);
  view(layout, "Main street", 500.0, 0.0, 1.0);
}

std::string AssignmentMatrixText() {
  // Trips an hour between the eight zones; about 2,000 in all.
  constexpr uint32_t kZones = 8;
  std::string text = "$V\n0.00 1.00\n1.00\n8\n1 2 3 4 5 6 7 8\n";
  for (uint32_t from = 1; from <= kZones; ++from) {
    for (uint32_t to = 1; to <= kZones; ++to) {
      // Opposite sides exchange more traffic than neighbouring ones.
      const uint32_t fromSide = (from - 1) / 2;
      const uint32_t toSide = (to - 1) / 2;
      const bool opposite = fromSide + 2 == toSide || toSide + 2 == fromSide;
      const uint32_t trips = from == to ? 0 : opposite ? 48 : 32;
      text += (to > 1 ? " " : "") + std::to_string(trips);
    }
    text += "\n";
  }
  return text;
}

void BuildAssignmentNetwork(CNetworkBase& net, CLayout& layout) {
  constexpr uint32_t kSize = 4;
  constexpr double kSpacingM = 250.0;
  constexpr double kHalfNodeM = 20.0;
  constexpr double kInsetM = 10.0;
  constexpr double kSideM = 2.0;
  constexpr double kLinkLengthM = kSpacingM - 2.0 * kInsetM;
  constexpr double kConnectorFromM = kLinkLengthM;
  constexpr double kConnectorToM = 0.0;
  // Links meeting at a smaller angle than this (its sine) go straight on.
  constexpr double kStraightOnSine = 0.5;
  CSimulation& sim = net.GetSimulation();
  sim.simPeriod = 900;
  sim.simRes = 5;
  sim.randSeed = 17;
  sim.randSeedIncr = 1;
  sim.numRuns = 10;
  sim.comment = "A small town of 4 x 4 junctions with an origin-destination matrix";
  // Each run of the multi-run reports how far it moved from the one before.
  net.GetEvaluation().convergenceWriteFile = true;

  CDynamicAssignment& assignment = net.GetDynamicAssignment();
  assignment.useDynAssign = true;
  assignment.useMatrices = true;
  assignment.evalInt = 300;
  assignment.costFile = "assignment.bew";
  assignment.storeCosts = true;
  assignment.routeGuid1Int = 900;
  assignment.routeGuid2Int = 900;

  Fleet f = buildFleet(net, true);
  CDesSpeedDistribution* car50 = speeds(net, 50, "50 km/h", 48, 58);
  CVehicleComposition* cars = make<CVehicleComposition>(net, 1);
  cars->name = "Cars";
  cars->AddRelFlow(f.car, car50, 1.0);

  const auto centre = [&](uint32_t node) {
    return CWorldPoint{((node - 1) % kSize) * kSpacingM, ((node - 1) / kSize) * kSpacingM, 0.0};
  };
  // Neighbours towards east, north, west, south.
  const auto neighbours = [&](uint32_t n) {
    const uint32_t column = (n - 1) % kSize;
    const uint32_t row = (n - 1) / kSize;
    std::vector<uint32_t> result;
    if (column + 1 < kSize) result.push_back(n + 1);
    if (row + 1 < kSize) result.push_back(n + kSize);
    if (column > 0) result.push_back(n - 1);
    if (row > 0) result.push_back(n - kSize);
    return result;
  };
  for (uint32_t n = 1; n <= kSize * kSize; ++n) {
    CNode* node = make<CNode>(net, n);
    const CWorldPoint c = centre(n);
    node->polygon = {{c.x - kHalfNodeM, c.y - kHalfNodeM, 0.0},
                     {c.x + kHalfNodeM, c.y - kHalfNodeM, 0.0},
                     {c.x + kHalfNodeM, c.y + kHalfNodeM, 0.0},
                     {c.x - kHalfNodeM, c.y + kHalfNodeM, 0.0}};
    node->useForDynAssign = true;
  }
  std::map<std::pair<uint32_t, uint32_t>, CLink*> links;
  uint32_t number = 1;
  for (uint32_t n = 1; n <= kSize * kSize; ++n) {
    for (uint32_t to : neighbours(n)) {
      const CWorldPoint a = centre(n);
      const CWorldPoint b = centre(to);
      const CWorldPoint direction = (b - a) / kSpacingM;
      const CWorldPoint right{direction.y, -direction.x, 0.0};
      links[{n, to}] = link(net, number++, "", f,
                            {a + direction * kInsetM + right * kSideM, b - direction * kInsetM + right * kSideM}, 1);
    }
  }
  // Every turn but the U-turn in every junction.
  const auto pointOn = [](const CLink& l, double pos) {
    const CWorldPoint& a = l.polyline.points.front();
    const CWorldPoint& b = l.polyline.points.back();
    return a + (b - a) * (pos / (b - a).Length2D());
  };
  number = 1001;
  for (uint32_t via = 1; via <= kSize * kSize; ++via) {
    for (uint32_t from : neighbours(via)) {
      for (uint32_t to : neighbours(via)) {
        if (to == from) continue;
        CLink* arriving = links[{from, via}];
        CLink* leaving = links[{via, to}];
        CLink* turn = connector(net, number++, f, arriving, 1, kConnectorFromM, leaving, 1, kConnectorToM,
                                {pointOn(*arriving, kConnectorFromM), pointOn(*leaving, kConnectorToM)});
        // A turn says which way it turns: a vehicle past the end of its
        // route goes straight on and leaves the town at its border.
        const auto direction = [](const CLink& link) {
          return link.polyline.points.back() - link.polyline.points.front();
        };
        const CWorldPoint in = direction(*arriving);
        const CWorldPoint out = direction(*leaving);
        const double sine = (in.x * out.y - in.y * out.x) / (in.Length2D() * out.Length2D());
        turn->conDir = std::abs(sine) < kStraightOnSine ? ConnectorDirectionAll
                       : sine > 0.0                   ? ConnectorDirectionLeft
                                                      : ConnectorDirectionRight;
      }
    }
  }
  // Two zones on each side: the border junctions between the corners, each
  // with a parking lot on the border link that leaves it counter-clockwise.
  const uint32_t last = kSize - 1;
  std::vector<std::pair<uint32_t, uint32_t>> sides;  // node, next node counter-clockwise
  for (uint32_t c = 1; c < last; ++c) sides.push_back({c + 1, c + 2});
  for (uint32_t r = 1; r < last; ++r) sides.push_back({r * kSize + kSize, (r + 1) * kSize + kSize});
  for (uint32_t c = last - 1; c >= 1; --c) sides.push_back({last * kSize + c + 1, last * kSize + c});
  for (uint32_t r = last - 1; r >= 1; --r) sides.push_back({r * kSize + 1, (r - 1) * kSize + 1});
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const auto zoneNo = static_cast<uint32_t>(k + 1);
    CZone* zone = make<CZone>(net, zoneNo);
    const CWorldPoint c = centre(sides[k].first);
    zone->centerX = c.x;
    zone->centerY = c.y;
    CParkingLot* lot = make<CParkingLot>(net, zoneNo);
    lot->name = "Zone " + std::to_string(zoneNo);
    lot->type = ParkingLotTypeZoneConnector;
    lot->link.Set(links[sides[k]]);
    lot->pos = 100.0;
    lot->length = 20.0;
    lot->capacity = 1000;
    lot->relFlow = 1.0;
    lot->zone.Set(zone);
    // The cars a lot sends off drive at the town's speed.
    lot->AddVehClassDesSpeed(f.carClass, car50);
  }
  // No signals in town: the west-east streets have the right of way over
  // the south-north ones; on one street a left turn gives way to the
  // opposite straight and right turns, and the eastbound (northbound) left
  // turn goes before the opposite one. A turn gives way to a street it
  // touches (only the street's ends, where nobody drives).
  addConflictAreas(net, [](const LaneOverlap& o) {
    if (o.type == LaneConflictTypeBranching) return GiveWay::Neither;
    if (!o.link1->IsConnector() || !o.link2->IsConnector())
      return o.link1->IsConnector() ? GiveWay::First : o.link2->IsConnector() ? GiveWay::Second : GiveWay::Neither;
    const auto heading = [](const CLink& turn) {
      const CLink& from = *turn.GetFromLink();
      return from.polyline.points.back() - from.polyline.points.front();
    };
    const CWorldPoint a = heading(*o.link1);
    const CWorldPoint b = heading(*o.link2);
    const bool mainA = std::abs(a.x) > std::abs(a.y);
    const bool mainB = std::abs(b.x) > std::abs(b.y);
    if (mainA != mainB) return mainA ? GiveWay::Second : GiveWay::First;
    if (a.x * b.x + a.y * b.y >= 0.0) return GiveWay::Neither;  // not head on
    return headOn(o.link1->GetConnectorDirection() == ConnectorDirectionLeft,
                  o.link2->GetConnectorDirection() == ConnectorDirectionLeft, a.x + a.y > 0.0);
  });

  CDynAssignDemand* demand = make<CDynAssignDemand>(net, 1);
  demand->matrixFile = "assignment.fma";
  demand->vehComp.Set(cars);
  demand->fromTm = 0.0;
  demand->toTm = 3600.0;

  recording(net);
  view(layout, "Town", (kSize - 1) * kSpacingM / 2, (kSize - 1) * kSpacingM / 2, 0.5);
}
