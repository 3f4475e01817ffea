/*
 * Brings the vehicles of public transport lines into the network and handles passengers at stops.
 * In each step OPNV_BearbeiteZufluesse tries the due departure of each line through
 * fz_eingesetzt_public_transport, then lets passengers arrive. The line's record holds the index
 * of the next departure and the vehicle that did not fit yet, which carries an attempt over to
 * later steps. An entered vehicle gets its route and first stop from ApplyPTLineRoute.
 * EinUndAussteigen later takes passengers out of the same boarding volumes that drawPassengers
 * fills.
 */
#include "demand/public_transport.h"

#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "demand/vehicle_insertion.h"
#include "emission/emission.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/leader_search.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/reserve.h"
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
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/pt_line_sim_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zolvan::demand {
namespace {

constexpr const char* kSource = "opnv";
constexpr int kLineVehicleWithoutLine = 119;
constexpr int kLineDepartureNotValid = 156;
constexpr int kLineWaitingBeforeStart = 392;
constexpr int kLineVehicleWithoutRecord = 413;
constexpr int kLineOverCapacity = 444;

// One pool per calling thread, built at its first use, so that leader searches on different
// threads share no nodes.
kernel::NeighbourNodePool& callingThreadPool() {
  thread_local kernel::NeighbourNodePool pool;
  return pool;
}

// Colour 1 is the line's; 2 to 4 the colour of a vehicle class of the type
// that colours its vehicles, else drawn from the type's distributions 2 to 4
// (colour 1 where the type has none).
void colourLineVehicle(kernel::TFahrzeug& vehicle, const CPTLine& line, ZUtils::CSimpleRandomNumberGenerator& generator) {
  kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  const CVehicleType* type = r.vehicleType;
  const auto lineColour = static_cast<int32_t>(line.color);
  if (kernel::GetVehicleClassColor(&vehicle, type)) {
    r.colours[0] = lineColour;
    return;
  }
  r.colours[0] = lineColour;
  const CColorDistribution* distributions[] = {type ? type->color2Distr.get() : nullptr,
                                               type ? type->color3Distr.get() : nullptr,
                                               type ? type->color4Distr.get() : nullptr};
  // The samples are taken in the fixed order of colours 2, 3 and 4, one for each distribution
  // present; another order would give other colours from the same generator state.
  for (std::size_t i = 0; i < 3; ++i)
    r.colours[i + 1] = distributions[i] ? static_cast<int32_t>(distributions[i]->Sample(generator)) : lineColour;
}

// A new vehicle for the line's next departure, owned by the record until placed.
kernel::TFahrzeug* createLineVehicle(CPTLine& line, simdata::CPTLineSimData& record) {
  // Needs nextDeparture to be below the number of departures; fz_eingesetzt_public_transport
  // checks this before the call.
  const CDepartureTime& departure = *line.departures[record.nextDeparture];
  CVehicleType* type = line.GetVehicleType();
  kernel::TFahrzeug* vehicle =
      kernel::CreateSimulationVehicle(type, type ? type->GetCategory() : VehicleCategoryBus, 0);
  if (!vehicle) return nullptr;
  if (!vehicle->simVehicle) {
    kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
    return nullptr;
  }
  kernel::VehicleSamplingContext sampling = SamplingContextOf(record);
  // A line vehicle's occupancy comes from its line, not from a draw.
  sampling.occupancyGenerator = nullptr;
  kernel::SampleVehicleAttributes(*vehicle, sampling, line.GetDesSpeedDistribution());
  kernel::TSimFahrzeug& r = *vehicle->simVehicle;
  // A departure with 55 passengers and a type with capacity 40 starts with 40. Without a type the
  // capacity counts as 0 and the vehicle starts empty.
  r.occupancy = std::min(type ? type->capacity : 0u, departure.GetOccupancy());
  r.ptLine = &line;
  kernel::PtRunState& pt = r.ptRun.edit();
  pt.departureValue = static_cast<int32_t>(departure.GetNo());
  // This is the timetable time, not the moment of entry, so a vehicle that enters late keeps its
  // schedule: ApplyPTLineRoute adds the stop offsets to it.
  pt.ptRunStart = departure.GetDepartureTime();
  colourLineVehicle(*vehicle, line, record.colourGenerator);
  record.pendingVehicle = vehicle;
  // While it waits outside the network the vehicle is not to be found by its number; it is entered
  // in the map again once it is placed.
  kernel::WithdrawFromNumberMap(*vehicle);
  return vehicle;
}

// The lane a line's vehicle enters on: the first lane open to its type, or
// lane 1 when every lane is closed to it.
CLane* entryLane(const CLink& link, const CVehicleType* type) {
  for (const auto& lane : link.GetLanes())
    if (!lane->IsBlockedForVehicleType(type)) return lane.get();
  return link.GetLane(1);
}

void drawPassengers(CPTStop& stop, double t, double dt) {
  std::vector<CBoardingVolume*> volumes;
  for (const auto& v : stop.boardingVolumes) volumes.push_back(v.get());
  // Sorted by index so that the volumes draw their arrivals in an order that does not depend on
  // how the stop lists them.
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const CBoardingVolume* a, const CBoardingVolume* b) { return a->GetIndex() < b->GetIndex(); });
  for (CBoardingVolume* volume : volumes) {
    auto* r = volume->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    if (!r) continue;
    // Both ends of the interval belong to it.
    if (volume->timeFrom <= t && volume->timeTo >= t) {
      r->timeToNext -= dt;
      const double arrived = r->timeToNext <= 0.0 ? r->DrawArrivals() : 0.0;
      // New arrivals start with no waiting time, then all age by one step. With 4 waiting for 10 s
      // on average, 1 arrival and a step of 0.1 s, the mean is 4 * 10 / 5 + 0.1 = 8.1 s. The
      // condition keeps the division from 0 / 0.
      if (arrived + r->waiting > 0.0) r->meanWaitingTime = r->waiting * r->meanWaitingTime / (arrived + r->waiting) + dt;
      r->waiting = std::min(r->waiting + arrived, simdata::CBoardingVolumeSimData::kMostWaiting);
    } else if (r->waiting > 0.0) {
      if (volume->timeFrom > t) ZUtils::PostAssert(kSource, kLineWaitingBeforeStart, "void OPNV_BearbeiteZufluesse()");
      r->meanWaitingTime += dt;
    }
  }
}

// Whether the volume's waiting passengers may board the vehicle of `line` at `t`.
bool boardsLine(const CBoardingVolume& volume, const simdata::CBoardingVolumeSimData* r, const CPTLine* line,
                double t) {
  // The end of the interval is left out on purpose of the test: passengers who arrived in time may
  // still board after timeTo.
  return r && r->waiting > 0.0 && volume.timeFrom <= t && volume.IsActiveForPTLine(line);
}

}  // namespace

// Works in two stages: the vehicle is put on the lane on trial to find its leader and taken off
// again, then speed and gap decide whether it is placed for good. Until that placement every false
// leaves a created vehicle in pendingVehicle, so the next call goes on with the same one.
bool fz_eingesetzt_public_transport(CPTLine& line) {
  auto* record = line.GetSimDataAs<simdata::CPTLineSimData>();
  CLink* link = line.GetEntryLink();
  if (!record || !link) return false;
  kernel::TFahrzeug* vehicle = record->pendingVehicle;
  // A waiting vehicle is used again as it is, so its attributes are drawn once per departure,
  // however many steps it waits.
  if (!vehicle) {
    if (record->nextDeparture >= line.departures.size()) {
      ZUtils::PostAssertWithMessage(std::string("Internal error InsertSimulationObject(): PT input start time is not valid."),
                                    kSource, kLineDepartureNotValid, "bool fz_eingesetzt_public_transport(CPTLine*)");
      return false;
    }
    vehicle = createLineVehicle(line, *record);
    if (!vehicle) return false;
  }
  kernel::TSimFahrzeug& r = *vehicle->simVehicle;
  const CDrivingBehavior* behavior = DrivingBehaviorOnLink(*link, r.vehicleType);
  if (!behavior) return false;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  const double lookAhead = behavior->LookAheadDistMax;
  kernel::TaskSpecificData task;
  vehicle->position = 0.0;
  // An earlier failed attempt may have left a reduced speed; each attempt starts again from the
  // desired speed.
  r.speed = r.desiredSpeed;

  CLane* lane = entryLane(*link, r.vehicleType);
  auto* laneRecord = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!laneRecord) return false;
  // Only for the leader search, which starts from the vehicle's place in the lane. The Unlink
  // below must come before any return, or a vehicle that is still waiting would stay in the lane.
  laneRecord->head()->InsertAfter(vehicle);
  if (vehicle->kind != kernel::kKindTram) {
    const kernel::DriverLimits limits = kernel::driverLimitsOf(*vehicle, behavior);
    kernel::bMinimal(*vehicle, limits, true);
    kernel::bMaximal(*vehicle, limits, r.desiredSpeed, true);
  }
  kernel::TFahrzeug* leader = nullptr;
  double dist = 0.0;
  {
    kernel::Vordermaenner leaders(callingThreadPool());
    kernel::IntacLeaders(leaders, *vehicle, false, *behavior, task);
    for (const kernel::Vordermann* node = leaders.First(); node; node = node->next) {
      // A reduced speed area is not something to follow, so the search goes on to the first
      // element of another kind.
      if (node->element && node->element->kind == kernel::kKindReducedSpeedArea) continue;
      leader = node->element;
      dist = node->distanceOffset;
      break;
    }
  }
  vehicle->Unlink();
  if (run::AbortFlag() == run::kAbortRun) return false;
  // A sentinel stands for no real leader, so the road counts as free.
  if (leader && leader->isSentinel()) {
    leader = nullptr;
    dist = 0.0;
  }

  // A leader without a simulation record counts as standing.
  const double leaderSpeed = leader && leader->simVehicle ? leader->simVehicle->speed : 0.0;
  if (leader && leaderSpeed < r.desiredSpeed) {
    const double d = leader->position - dist;
    // Within the look-ahead distance the speed falls linearly from the desired speed towards the
    // leader's. With 50 desired, a leader at 30, a look-ahead of 250 and a distance of 100, it is
    // 50 - 150 / 250 * 20 = 38. A negative distance gives less than the leader's speed, hence the
    // lower bound of 0.
    if (d < lookAhead) r.speed = std::max(0.0, r.desiredSpeed - (lookAhead - d) / lookAhead * (r.desiredSpeed - leaderSpeed));
  }
  const double v = r.speed;
  double position = 0.0;
  if (leader) {
    // Behind a leader the vehicle starts one step's travel before the link. At 10 m/s and a step
    // of 0.1 s that is -1 m, so a leader at 20 m with no offset leaves a gap of 21 m.
    position = -v * dt;
    const double gap = leader->position - position - dist;
    const double leaderLength = leader->simVehicle ? leader->simVehicle->length : 0.0;
    // Does not fit yet: it stays the line's waiting vehicle.
    if (RequiredInsertionDistance(vehicle->kind, v, r.driverRandomValues[0], leaderLength) > gap) return false;
    r.gapToTarget = gap;
    r.speedDifference = v - leaderSpeed;
  } else {
    // Without a leader the gap is set to the look-ahead distance, as if the road were free that
    // far.
    r.gapToTarget = lookAhead;
    r.speedDifference = 0.0;
  }
  vehicle->position = position;
  r.acceleration = 0.0;
  r.previousSpeed = v;
  r.previousAcceleration = 0.0;
  // The previous values describe a vehicle that has been driving steadily at v, matching the
  // acceleration of 0.
  r.previousPosition = position - v * dt;
  r.creationTime = t;
  if (CNetwork* network = GetGlobalNetwork()) vehicle->AddVehicleToNetwork(*network, true);
  laneRecord->head()->InsertAfter(vehicle);
  kernel::EnterInNumberMap(*vehicle);
  // The vehicle is in the lane and the number map now, so the record must let go of it; otherwise
  // the next departure would insert it a second time.
  record->pendingVehicle = nullptr;
  // False although the vehicle is placed; the calling loop tests the same flag and ends the step.
  if (run::AbortFlag() == run::kAbortRun) return false;

  PositionModelSegments(*vehicle);
  if (r.vehicleType && r.vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(*vehicle);
  if (r.vehicleType && r.vehicleType->extEmissionModel)
    emission::vehicle_for_external_emission_model(vehicle->number, r.vehicleType->GetNo());
  if (const CNetwork* network = GetGlobalNetwork())
    WriteVehicleInputProtocolRecord(network->GetNetPara(), vehicle->number, t, link->GetNo(),
                                    static_cast<int32_t>(lane->GetNumber()), r.vehicleType ? r.vehicleType->GetNo() : 0,
                                    line.GetNo(), r.desiredSpeed);
  // Relies on r.ptLine, which createLineVehicle has set.
  ApplyPTLineRoute(*vehicle, line);
  return true;
}

void OPNV_BearbeiteZufluesse() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  for (CPTLine& line : network->GetManager<CPTLine>()) {
    auto* record = line.GetSimDataAs<simdata::CPTLineSimData>();
    if (!record || record->nextDeparture >= line.departures.size()) continue;
    const CDepartureTime& next = *line.departures[record->nextDeparture];
    // Strictly before t: with an entry offset of 5 s, a departure at 105 s is not yet due at t =
    // 100, while one at 104.9 s is.
    if (!(next.GetDepartureTime() - line.GetEntryTimeOffset() < t)) continue;
    if (fz_eingesetzt_public_transport(line)) {
      // Moves on only after a successful entry, so a failed attempt meets the same departure again
      // in the next step.
      ++record->nextDeparture;
      ++record->departureCount;
    }
    if (run::AbortFlag() == run::kAbortRun) return;
  }
  // Reached only when no line ended the step by an abort, so passengers arrive after all line
  // vehicles have been tried.
  for (CPTStop& stop : network->GetManager<CPTStop>()) drawPassengers(stop, t, dt);
}

void ApplyPTLineRoute(kernel::TFahrzeug& vehicle, const CPTLine& line) {
  kernel::TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || !r->ptLine) {
    ZUtils::PostAssert(kSource, kLineVehicleWithoutLine, "void ApplyPTLineRoute(TFahrzeug*, CPTLine*)");
    return;
  }
  const auto* record = line.GetSimDataAs<simdata::CPTLineSimData>();
  r->routeObject = CNetObjectRef(const_cast<CPTLine*>(&line));
  // Has to be set before NextPTLineStopOnRoute is called, which walks this very route. Without a
  // record the route is null, and the vehicle gets no stop from it.
  r->route = record ? record->route : nullptr;
  r->routeEnd = line.GetDestinationPosition();
  const IPTLineStop* first = NextPTLineStopOnRoute(vehicle, nullptr);
  kernel::PtRunState& pt = r->ptRun.edit();
  if (!first) return;
  const CPTStop* stop = first->GetPTStop();
  pt.stopData = const_cast<IPTLineStop*>(first);
  // A run that starts at 600 s with an offset of 45 s is due to leave its first stop at 645 s.
  pt.scheduledDeparture = pt.ptRunStart + first->depOffset;
  pt.stopSignPosition = stop ? stop->GetInternalStopsignPosition() : kernel::kNoStopPosition;
  pt.emergencyStopPosition = stop ? stop->GetEmergencyStopPosition(r->length) : kernel::kNoStopPosition;
}

// Walks from the head of the current route and then through the continuations, skipping only the
// given stop. With A and B on the route, A as given yields B, but B as given yields A, so served
// stops must have left the route for the result to be the next one.
const IPTLineStop* NextPTLineStopOnRoute(const kernel::TFahrzeug& vehicle, const IPTLineStop* given) {
  const kernel::TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return nullptr;
  auto firstIn = [given](const TStreckenfolge* e) -> const IPTLineStop* {
    for (; e; e = e->next) {
      // The stops of a line and those of a partial PT route it was sent on.
      const IPTLineStop* s = LineStopOfReference(e->objectRef);
      if (s && s != given) return s;
    }
    return nullptr;
  };
  if (const IPTLineStop* s = firstIn(r->route)) return s;
  for (const kernel::RouteContinuation* c = r->routeContinuation; c; c = c->next)
    if (const IPTLineStop* s = firstIn(c->resumeAt)) return s;
  return nullptr;
}

// Passengers alight first, which makes room for those boarding. The volumes are passed twice: once
// to count who wants to board, once to take out as many as fit. The dwell time is both stored in
// the vehicle and returned.
double EinUndAussteigen(kernel::TFahrzeug& vehicle, const CPTStop& stop, const IPTLineStop& lineStop) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kSource, kLineVehicleWithoutRecord, "void EinUndAussteigen(TFahrzeug*, CPTStop*, IPTLineStop*)");
    return 0.0;
  }
  kernel::TSimFahrzeug& v = *vehicle.simVehicle;
  const CVehicleType* type = v.vehicleType;
  const CPTLine* line = static_cast<const CPTLine*>(v.ptLine);
  const double t = run::SimulationSecond();
  const uint32_t capacity = type ? type->capacity : 0u;
  const double alightTime = type ? type->alightTime : 0.0;
  const double boardTime = type ? type->boardTime : 0.0;
  const double clearanceTime = type ? type->clearanceTime : 0.0;
  uint32_t o = v.occupancy;

  // Rounded down: a share of 0.3 of 25 passengers is 7.
  const auto alighting = static_cast<uint32_t>(o * lineStop.alightShare);
  const double alightingTime = alighting * alightTime;
  o -= alighting;

  uint32_t wanted = 0;
  for (const auto& volume : stop.boardingVolumes) {
    const auto* r = volume->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    // Waiting numbers may be fractional, and only whole passengers board: 2.7 counts as 2. The
    // second pass cuts off in the same way, so the volumes can supply exactly the number boarding.
    if (boardsLine(*volume, r, line, t)) wanted += static_cast<uint32_t>(r->waiting);
  }
  if (capacity < o) ZUtils::PostAssert(kSource, kLineOverCapacity, "void EinUndAussteigen(TFahrzeug*, CPTStop*, IPTLineStop*)");
  // The comparison guards the unsigned subtraction, which would wrap to a huge number of places
  // when the vehicle is over capacity.
  const uint32_t boarding = std::min(wanted, capacity > o ? capacity - o : 0u);
  o += boarding;
  const double boardingTime = boarding * boardTime;

  double sumOfWaits = 0.0;
  uint32_t remaining = boarding;
  for (const auto& volume : stop.boardingVolumes) {
    if (remaining == 0) break;
    auto* r = volume->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    if (!boardsLine(*volume, r, line, t)) continue;
    // Volumes earlier in the stop's list are served first: 5 places for volumes of 4 and 3 take 4
    // and 1.
    const uint32_t k = std::min(remaining, static_cast<uint32_t>(r->waiting));
    remaining -= k;
    sumOfWaits += k * r->meanWaitingTime;
    r->waiting -= k;
  }

  // With 3 s clearance, 4 s alighting and 6 s boarding the dwell is 13 s one after the other, or 9
  // s when both happen at once and the longer one counts.
  const double dwell = type && type->boardAfterAlight ? clearanceTime + alightingTime + boardingTime
                                                      : clearanceTime + (boardingTime > alightingTime ? boardingTime : alightingTime);
  v.dwellTimeRemaining = dwell;
  kernel::PtRunState& pt = v.ptRun.edit();
  pt.alightingPassengers = alighting;
  // The number who wanted to board, including those now aboard, not the number left behind.
  pt.waitingPassengers = wanted;
  pt.boardingPassengers = boarding;
  pt.boardingVolumeMean = boarding > 0 ? sumOfWaits / boarding : 0.0;
  v.occupancy = o;
  return dwell;
}

}  // namespace zolvan::demand
