#include "demand/vehicle_insertion.h"

#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "demand/public_transport.h"
#include "emission/emission.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/follower_search.h"
#include "kernel/following/leader_search.h"
#include "kernel/lanechange/consider_adjacent_lanes.h"
#include "kernel/lanechange/lateral_position.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zolvan::demand {
namespace {

constexpr const char* kSource = "fzinput";
constexpr int kLineVehicleWithoutRecord = 337;
constexpr int kLineUnknownLateralPosition = 556;
constexpr double kBestNone = -9999.9;          // m, free distance before any lane is looked at
constexpr double kGapPerRootSpeed = 3.5;        // m per sqrt(m/s)
constexpr double kGapPerDriverRandom = 2.0;     // m
constexpr double kGapBeyondLeaderLength = 1.0;  // m
constexpr double kLateralMiddle = 0.5;
constexpr double kLateralRight = 0.1;
constexpr double kLateralLeft = 0.9;
constexpr uint32_t kNoLine = 0;
// Random arrivals of one step that are counted one gap at a time once the
// input is blocked; the rest of the step is counted in one draw. Far above
// what any link takes in a step, so every real input keeps its arrivals
// drawn gap by gap.
constexpr uint32_t kArrivalsCountedOneByOne = 1000;
constexpr double kTwoPi = 6.283185307179586;



// The most upstream vehicle on a neighbouring lane of `link` that is under
// way into lane `laneNumber`, or has just left it, with its front within
// `reach` (m) of the link's start; null when there is none. The leader
// search of a lane sees only that lane's list, and such a vehicle stays on
// the list of the lane it leaves until it crosses the boundary, and its
// body reaches back into that lane for a while after: a new vehicle must
// keep its distance to it all the same, or the two bodies overlap.
kernel::TFahrzeug* vehicleChangingInto(const CLink& link, int32_t laneNumber, double reach) {
  kernel::TFahrzeug* nearest = nullptr;
  for (const int32_t side : {-1, +1}) {
    const CLane* neighbour = link.GetLane(static_cast<std::size_t>(laneNumber + side));
    const auto* record = neighbour ? neighbour->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
    if (!record) continue;
    for (kernel::TFahrzeug* e = record->head()->next; !e->isSentinel() && e->position <= reach; e = e->next) {
      // One that has just left this lane for the neighbour still reaches
      // back into it with its body.
      if (!e->isVehicle() || !e->simVehicle ||
          (e->simVehicle->relativeTargetLane != -side && !kernel::CameOverLately(*e->simVehicle, side)))
        continue;
      if (!nearest || e->position < nearest->position) nearest = e;
      break;
    }
  }
  return nearest;
}

// Neighbour-list nodes of the calling thread. Insertion runs outside the
// parallel phases, where the thread has no scheduler record of its own; this
// pool serves it instead and keeps its nodes for the next placement.
kernel::NeighbourNodePool& callingThreadPool() {
  thread_local kernel::NeighbourNodePool pool;
  return pool;
}

// A vehicle on a connector that joins lane `lane` of the link near its start,
// with the offset D that puts its front at its position - D from the link's
// start; null element when there is none.
struct ConnectorArrival {
  kernel::TFahrzeug* element = nullptr;
  double offset = 0.0;
};

// The vehicle arriving over a connector that joins `lane` within the room a
// new vehicle needs ahead of it, and that is too near to follow the new
// vehicle, whose front starts at most `startBack` m behind the link's start.
// Such a vehicle is on the connector's list, out of reach of the lane's
// leader search, until its front crosses onto the lane: a new vehicle placed
// without it would be put on top of it. The nearest vehicle on each
// connector counts (vehicles waiting at red behind it do not); of several,
// the one whose front is furthest ahead.
ConnectorArrival vehicleArrivingOverConnector(const CLane& lane, const kernel::TFahrzeug& vehicle, double startBack,
                                              double reach, kernel::TaskSpecificData& task) {
  ConnectorArrival nearest;
  const auto* record = lane.GetSimDataAs<simdata::CLaneSimData>();
  if (!record || !vehicle.simVehicle) return nearest;
  const kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  constexpr int32_t kNearestOnly = 1;
  constexpr double kNoMinimumLookBack = 0.0;
  constexpr bool kRedEndsTheWalk = false;
  constexpr double kAlwaysFollowConnectors = 0.0;
  constexpr bool kWithNewVehicles = true;
  for (const kernel::TFahrzeug* m = record->head()->next; !m->isSentinel() && m->position < reach; m = m->next) {
    if (m->kind != kernel::kKindMarker || m->code != kernel::kCodeConnectorEntry || !m->partner) continue;
    kernel::Vordermaenner behind(callingThreadPool());
    kernel::IntacHintermaenner(behind, *m->partner, kNoMinimumLookBack, reach, m->partner->position - m->position,
                               kNearestOnly, nullptr, task, kRedEndsTheWalk, kAlwaysFollowConnectors, kWithNewVehicles);
    const kernel::Vordermann* node = behind.First();
    kernel::TFahrzeug* e = node ? node->element : nullptr;
    if (!e || !e->simVehicle) continue;
    const double front = e->position - node->distanceOffset;
    const double room = RequiredInsertionDistance(vehicle.kind, r.desiredSpeed, r.driverRandomValues[0],
                                                  e->simVehicle->length);
    // The connector joins beyond the room the new vehicle needs: the
    // arrival merges ahead of it, as any merging vehicle does.
    if (m->position >= room) continue;
    const double followerRoom = RequiredInsertionDistance(e->kind, e->simVehicle->speed,
                                                          e->simVehicle->driverRandomValues[0], r.length);
    // Far enough back to follow the new vehicle.
    if (front <= -startBack - followerRoom) continue;
    if (!nearest.element || front > nearest.element->position - nearest.offset) nearest = {e, node->distanceOffset};
  }
  return nearest;
}

// The vehicle's limits at its desired speed, cached in its record for the
// searches and the first steps.
void cacheLimits(kernel::TFahrzeug& vehicle, const CDrivingBehavior& behavior) {
  const kernel::DriverLimits limits = kernel::driverLimitsOf(vehicle, &behavior);
  kernel::bMinimal(vehicle, limits, true);
  kernel::bMaximal(vehicle, limits, vehicle.simVehicle->desiredSpeed, true);
}

// Adds `count` waiting vehicles; the count stays at its largest value
// rather than wrapping round to a few.
void addPending(simdata::InputArrivalGenerator& arrivals, uint64_t count) {
  const uint64_t sum = static_cast<uint64_t>(arrivals.pendingCount) + count;
  arrivals.pendingCount = static_cast<uint32_t>(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

// A standard normal draw (Box-Muller) from two draws of `generator`.
double standardNormal(ZUtils::CSimpleRandomNumberGenerator& generator) {
  const double u1 = 1.0 - generator.GetRandomDouble();  // in (0, 1]
  const double u2 = generator.GetRandomDouble();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

// Counts the arrivals of an exact input before `t` and moves the next
// arrival past them, as one AdvanceArrival per arrival would, by a binary
// search in the sorted times.
uint64_t skipExactArrivalsBefore(simdata::InputArrivalGenerator& arrivals, double t) {
  std::vector<double>& times = arrivals.exactTimes;
  if (arrivals.exactIndex == 0 || arrivals.exactIndex > times.size()) {
    arrivals.AdvanceArrival(true);
    return 1;
  }
  const auto from = times.begin() + static_cast<std::ptrdiff_t>(arrivals.exactIndex);
  const auto due = std::lower_bound(from, times.end(), t);
  const auto count = static_cast<uint64_t>(due - from) + 1;  // the next arrival and the times before t
  if (due == times.end()) {
    arrivals.exactIndex = static_cast<uint32_t>(times.size());
    arrivals.nextArrival = simdata::kNoArrival;
  } else {
    arrivals.exactIndex = static_cast<uint32_t>(due - times.begin()) + 1;
    arrivals.nextArrival = *due;
  }
  return count;
}

// Counts the random arrivals before `t`: gap by gap up to
// kArrivalsCountedOneByOne, then the rest at once. Gaps are negative-
// exponential with mean `meanGap` s, so the arrivals of the rest of the
// step are Poisson distributed with mean (t - next arrival) / meanGap,
// drawn here by its normal approximation (exact enough for a mean in the
// thousands), and the next arrival lies one gap after t.
uint64_t skipRandomArrivalsBefore(simdata::InputArrivalGenerator& arrivals, double t, double meanGap) {
  uint64_t count = 0;
  for (; arrivals.nextArrival < t && count < kArrivalsCountedOneByOne; ++count) arrivals.AdvanceArrival(false);
  if (!(arrivals.nextArrival < t)) return count;
  const double mean = meanGap > 0.0 ? (t - arrivals.nextArrival) / meanGap : std::numeric_limits<double>::infinity();
  const double drawn = std::round(mean + std::sqrt(mean) * standardNormal(arrivals.arrivalGenerator));
  constexpr auto kMostCounted = static_cast<double>(std::numeric_limits<uint32_t>::max());
  count += 1 + static_cast<uint64_t>(std::isfinite(drawn) ? std::clamp(drawn, 0.0, kMostCounted) : kMostCounted);
  arrivals.nextArrival = t + arrivals.gapDistribution.Sample(arrivals.arrivalGenerator);
  return count;
}

}  // namespace

double RequiredInsertionDistance(int32_t kind, double speed, double firstDriverRandom, double leaderLength) {
  if (kind == kernel::kKindPedestrian) return firstDriverRandom;
  return kGapPerRootSpeed * std::sqrt(speed) + kGapPerDriverRandom * firstDriverRandom +
         (leaderLength + kGapBeyondLeaderLength);
}

void BestimmeInitialenYAnteilFuerFahrzeug(const CDrivingBehavior& behavior,
                                          ZUtils::CSimpleRandomNumberGenerator& generator,
                                          kernel::TSimFahrzeug& vehicle) {
  switch (behavior.DesLateralPos) {
    case LateralPositionMiddle:
      vehicle.lateralPosition = kLateralMiddle;
      return;
    case LateralPositionAny:
      vehicle.lateralPosition = generator.GetRandomDouble();
      return;
    case LateralPositionRight:
      vehicle.lateralPosition = kLateralRight;
      return;
    case LateralPositionLeft:
      vehicle.lateralPosition = kLateralLeft;
      return;
  }
  ZUtils::PostAssert(kSource, kLineUnknownLateralPosition,
                     "void BestimmeInitialenYAnteilFuerFahrzeug(const CDrivingBehavior&, CSimpleRandomNumberGenerator&, "
                     "TSimFahrzeug*)");
}

void ApplyLateralShareToLaneWidth(double laneWidth, kernel::TSimFahrzeug& vehicle) {
  const double w = vehicle.width;
  if (laneWidth < w) {
    vehicle.lateralPosition = kLateralMiddle;
    return;
  }
  vehicle.lateralPosition = ((laneWidth - w) * vehicle.lateralPosition + w * kLateralMiddle) / laneWidth;
}

CLane* DetermineInsertionLane(kernel::TFahrzeug& vehicle, kernel::TFahrzeug*& leader, CLink& link, double& offset,
                              const CDrivingBehavior& behavior, kernel::TaskSpecificData& task) {
  kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  const double lookAhead = behavior.LookAheadDistMax;
  const bool linkClosed = link.IsBlockedForVehicleType(r.vehicleType);
  kernel::NeighbourNodePool& pool = callingThreadPool();
  double best = kBestNone;
  CLane* chosen = nullptr;
  leader = nullptr;
  offset = 0.0;
  double savedLateral = 0.0;
  bool firstLane = true;
  for (const auto& lanePtr : link.GetLanes()) {
    CLane* lane = lanePtr.get();
    if (!linkClosed && lane->IsBlockedForVehicleType(r.vehicleType)) continue;
    auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
    if (!record) continue;
    vehicle.position = 0.0;
    // Deliberately from the value the previous lane's conversion left.
    ApplyLateralShareToLaneWidth(lane->GetWidthFrom(), r);
    r.speed = r.desiredSpeed;
    record->head()->InsertAfter(&vehicle);
    if (firstLane) {
      cacheLimits(vehicle, behavior);
      firstLane = false;
    }
    kernel::Vordermaenner leaders(pool);
    kernel::IntacLeaders(leaders, vehicle, false, behavior, task);
    const kernel::Vordermann* head = leaders.First();
    kernel::TFahrzeug* aheadElement = nullptr;
    double aheadOffset = 0.0;
    if (head && head->element && !head->element->isSentinel()) {
      vehicle.position = 0.0;
      const kernel::Vordermaenner noLeft(pool);
      const kernel::Vordermaenner noRight(pool);
      r.lateralPosition = kernel::DesiredYPosOnLane(vehicle, leaders, behavior, noLeft, noRight);
      if (const kernel::Vordermann* ahead =
              kernel::LeaderDecidingTheStart(leaders, vehicle, static_cast<int32_t>(lane->GetNumber()), behavior, true)) {
        aheadElement = ahead->element;
        aheadOffset = ahead->distanceOffset;
      }
    }
    vehicle.Unlink();
    // A vehicle moving over into this lane is a leader on it too, when its
    // rear is nearer than that of the leader on the lane's own list.
    const double reach = aheadElement ? aheadElement->position - aheadOffset : lookAhead;
    if (kernel::TFahrzeug* merging = vehicleChangingInto(link, static_cast<int32_t>(lane->GetNumber()), reach);
        merging && (!aheadElement || !aheadElement->simVehicle ||
                    merging->position - merging->simVehicle->length <
                        aheadElement->position - aheadOffset - aheadElement->simVehicle->length)) {
      aheadElement = merging;
      aheadOffset = 0.0;
    }
    // A vehicle arriving over a connector at the lane's start is a leader on
    // it too, when its front is nearer than that of the lane's own leader.
    const double startBack = r.desiredSpeed * run::TimeStepLength();
    if (const ConnectorArrival arriving = vehicleArrivingOverConnector(*lane, vehicle, startBack, lookAhead, task);
        arriving.element &&
        (!aheadElement || arriving.element->position - arriving.offset < aheadElement->position - aheadOffset)) {
      aheadElement = arriving.element;
      aheadOffset = arriving.offset;
    }
    if (!aheadElement) {
      chosen = lane;
      leader = nullptr;
      offset = 0.0;
      savedLateral = r.lateralPosition;
      break;
    }
    if (aheadElement->position - aheadOffset > best) {
      best = aheadElement->position - aheadOffset;
      chosen = lane;
      leader = aheadElement;
      offset = aheadOffset;
      savedLateral = r.lateralPosition;
    }
  }
  if (!chosen) return nullptr;
  r.lateralPosition = savedLateral;
  r.speed = r.desiredSpeed;
  if (leader && leader->simVehicle && leader->simVehicle->speed < r.desiredSpeed) {
    const double d = leader->position - offset;
    if (d < lookAhead) {
      if (vehicle.kind == kernel::kKindPedestrian) {
        r.speed = std::min(r.desiredSpeed, d - r.driverRandomValues[0]);
      } else {
        r.speed = r.desiredSpeed - (lookAhead - d) / lookAhead * (r.desiredSpeed - leader->simVehicle->speed);
      }
      r.speed = std::max(r.speed, 0.0);
    }
  }
  return chosen;
}

bool InsertSimulationObject(CVehicleInput& input, const CTimeInterval& interval, double arrival) {
  simdata::VehicleInputSimData* source = simdata::GetVehicleInputSimData(input);
  CLink* link = input.GetLink();
  if (!source || !link) return false;
  kernel::TFahrzeug* vehicle = source->pendingVehicle;
  const CDrivingBehavior* behavior = nullptr;
  if (vehicle) {
    behavior = DrivingBehaviorOnLink(*link, vehicle->simVehicle->vehicleType);
  } else {
    const CVehicleComposition* composition = input.GetVehicleComposition(interval);
    const CVehicleCompositionRelFlow* flow =
        composition ? composition->Sample(source->arrivals.compositionGenerator) : nullptr;
    if (!flow) return false;
    CVehicleType* type = flow->GetVehicleType();
    vehicle = kernel::CreateSimulationVehicle(type, type ? type->GetCategory() : VehicleCategoryCar, 0);
    if (!vehicle) return false;
    if (!vehicle->simVehicle) {
      ZUtils::PostAssert(kSource, kLineVehicleWithoutRecord, "bool InsertSimulationObject(CVehicleInput*, ...)");
      kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
      return false;
    }
    kernel::VehicleSamplingContext sampling = SamplingContextOf(*source);
    kernel::SampleVehicleAttributes(*vehicle, sampling, flow->GetDesSpeedDistribution());
    kernel::SampleOccupancy(*vehicle, sampling);
    kernel::SampleVehicleColors(*vehicle, source->colourGenerator);
    if (vehicle->kind == kernel::kKindPedestrian)
      vehicle->simVehicle->desiredLeaderDistance = vehicle->simVehicle->driverRandomValues[0];
    behavior = DrivingBehaviorOnLink(*link, type);
    if (behavior) BestimmeInitialenYAnteilFuerFahrzeug(*behavior, source->lateralGenerator, *vehicle->simVehicle);
    // Kept from here on, so that a vehicle that does not fit is not drawn
    // again. Until it is placed the input's record alone owns it: the run's
    // clean-up, which releases every vehicle of the number map, and the
    // record's own release must not both reach it.
    source->pendingVehicle = vehicle;
    kernel::WithdrawFromNumberMap(*vehicle);
  }
  if (!behavior) return false;

  kernel::TaskSpecificData task;
  kernel::TFahrzeug* leader = nullptr;
  double offset = 0.0;
  CLane* lane = DetermineInsertionLane(*vehicle, leader, *link, offset, *behavior, task);
  // Every lane closed to the vehicle on an open link: it keeps waiting.
  if (!lane) return false;
  kernel::TSimFahrzeug& r = *vehicle->simVehicle;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  const double v = r.speed;
  const double age = t - arrival;
  double position = v * age - v * dt;
  double protocolTime = arrival;
  if (leader && !leader->isSentinel()) {
    const double leaderLength = leader->simVehicle ? leader->simVehicle->length : 0.0;
    const double c = RequiredInsertionDistance(vehicle->kind, v, r.driverRandomValues[0], leaderLength);
    position = std::min(position, leader->position - offset - c);
    if (position <= -v * dt) return false;
    r.gapToTarget = leader->position - position - offset;
    r.speedDifference = v - (leader->simVehicle ? leader->simVehicle->speed : 0.0);
    if (v > 0.0) protocolTime = position / v + t;
  } else {
    r.gapToTarget = behavior->LookAheadDistMax;
    r.speedDifference = 0.0;
  }
  vehicle->position = position;
  r.acceleration = 0.0;
  r.previousSpeed = v;
  r.previousAcceleration = 0.0;
  r.previousPosition = position - v * dt;
  r.creationTime = t;
  auto* laneRecord = lane->GetSimDataAs<simdata::CLaneSimData>();
  if (CNetwork* network = GetGlobalNetwork()) vehicle->AddVehicleToNetwork(*network, true);
  laneRecord->head()->InsertAfter(vehicle);
  kernel::EnterInNumberMap(*vehicle);
  source->pendingVehicle = nullptr;
  if (run::AbortFlag() == run::kAbortRun) return false;

  PositionModelSegments(*vehicle);
  if (r.vehicleType && r.vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(*vehicle);
  if (r.vehicleType && r.vehicleType->extEmissionModel)
    emission::vehicle_for_external_emission_model(vehicle->number, r.vehicleType->GetNo());
  const CNetwork* network = GetGlobalNetwork();
  if (network)
    WriteVehicleInputProtocolRecord(network->GetNetPara(), vehicle->number, protocolTime, link->GetNo(),
                                    static_cast<int32_t>(lane->GetNumber()), r.vehicleType ? r.vehicleType->GetNo() : 0,
                                    kNoLine, r.desiredSpeed);
  return true;
}

namespace {

void insertInputVehicles() {
  CNetwork* network = GetGlobalNetwork();
  simdata::CVehicleInputSimDataHandlerImpl* handler = simdata::GetVehicleInputSimDataHandler();
  if (!network || !handler) return;
  handler->UpdateTimeInterval(*network);
  const CTimeInterval* interval = handler->GetCurrentTimeInterval();
  if (!interval) return;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  for (CVehicleInput& input : network->GetManager<CVehicleInput>()) {
    simdata::VehicleInputSimData* record = simdata::GetVehicleInputSimData(input);
    if (!record || !input.HasVolume(*interval)) continue;
    const bool exact = input.HasVolumeType(*interval) && input.GetVolumeType(*interval) == InputVolumeTypeExact;
    simdata::InputArrivalGenerator& arrivals = record->arrivals;
    // Waiting vehicles first, in their order: the first that does not fit
    // stops the others.
    while (arrivals.pendingCount > 0) {
      if (!InsertSimulationObject(input, *interval, t - dt)) break;
      --arrivals.pendingCount;
    }
    // Once an arrival does not fit, none after it in this step fits either:
    // the same waiting vehicle meets the same lanes, and a later arrival may
    // only start further back. The rest of the step's arrivals are then
    // counted without trying, so the work of a step is bounded by what the
    // lanes take, whatever the volume.
    while (arrivals.nextArrival < t) {
      if (InsertSimulationObject(input, *interval, arrivals.nextArrival)) {
        arrivals.AdvanceArrival(exact);
        continue;
      }
      addPending(arrivals, 1);
      arrivals.AdvanceArrival(exact);
      if (!record->pendingVehicle || !(arrivals.nextArrival < t)) continue;
      const double volume = input.GetVolume(*interval);
      addPending(arrivals, exact ? skipExactArrivalsBefore(arrivals, t)
                                 : skipRandomArrivalsBefore(arrivals, t, simdata::kSecondsPerHour / volume));
    }
  }
}

}  // namespace

template <>
void calculateTimeGaps<CVehicleInput>() {
  insertInputVehicles();
  if (run::AbortFlag() == run::kAbortRun) return;
  OPNV_BearbeiteZufluesse();
}


const CDrivingBehavior* DrivingBehaviorOnLink(const CLink& link, const CVehicleType* type) {
  const CLinkBehaviorType* linkType = link.GetLinkBehaviorType();
  return linkType ? linkType->GetDrivingBehaviorForVehicleType(type) : nullptr;
}

kernel::VehicleSamplingContext SamplingContextOf(simdata::VehicleSourceSimData& source) {
  kernel::VehicleSamplingContext context;
  context.mainGenerator = &source.driverGenerator;
  context.driverDistributions = {&source.driverDistribution1, &source.driverDistribution2,
                                 &source.driverDistribution3, &source.driverDistribution4};
  context.modelGenerator = &source.modelGenerator;
  context.weightGenerator = &source.weightGenerator;
  context.powerGenerator = &source.powerGenerator;
  context.occupancyGenerator = &source.occupancyGenerator;
  return context;
}

}  // namespace zolvan::demand
