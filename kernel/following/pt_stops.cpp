#include "kernel/following/pt_stops.h"

#include "kernel/following/driving_state.h"
#include "kernel/following/parking_stop.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/pt_stop_sim_data_handler.h"

#include <oneapi/tbb/spin_mutex.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "interakt";
constexpr char kCodeStopSign = ' ';
constexpr char kCodePTStop = 'H';
constexpr int32_t kSignalStateRed = 1;
constexpr int32_t kSignalStateAmber = 4;
constexpr int32_t kAnyStop = 0;
constexpr double kSkipReach = 50.0;          // m before the stop (less its length) where a stop is skipped
constexpr double kLeastDwellValue = 0.1;     // s: a drawn dwell up to this does not halt the vehicle
constexpr double kBeyondRepeatedStop = 1.0;  // m past the stop-sign position before the same stop applies again

PTStopWalkingSide gWalkingSide;
tbb::spin_mutex gHandOverLock;
std::vector<PTStopHandOver> gHandOvers;

bool boardsOnFoot(const CPTStop& stop) { return gWalkingSide.boardsOnFoot && gWalkingSide.boardsOnFoot(stop); }

void handOver(TFahrzeug& vehicle, const CPTStop& stop, const IPTLineStop& lineStop, bool departs) {
  tbb::spin_mutex::scoped_lock lock(gHandOverLock);
  gHandOvers.push_back({&vehicle, &stop, &lineStop, departs});
}

bool isLineStopElement(const TStreckenfolge* e) {
  if (!e) return false;
  const int32_t type = e->objectRef.GetTypeNumber();
  return type == kNetObjectTypePTLineStop || type == kNetObjectTypePartialPTLineStop;
}

const IPTLineStop* lineStopOf(const TStreckenfolge* e) {
  return isLineStopElement(e) ? LineStopOfReference(e->objectRef) : nullptr;
}

const CLane* laneOf(const TFahrzeug& element) { return element.lane ? element.lane->GetLane() : nullptr; }

const CLink* linkOf(const TFahrzeug& element) {
  const CLane* lane = laneOf(element);
  return lane ? lane->GetLink() : nullptr;
}

// Whether `e` is the element of the vehicle's current line stop (of key
// `stopKey` unless 0), whose stop lies on the vehicle's lane with the
// vehicle's front within the stop's stretch.
bool standsAtLineStop(const TFahrzeug& vehicle, const TStreckenfolge* e, int32_t stopKey) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const IPTLineStop* lineStop = lineStopOf(e);
  if (!lineStop || lineStop != r.ptRun.view().stopData) return false;
  if (stopKey != kAnyStop && static_cast<int32_t>(lineStop->GetPTStopKey()) != stopKey) return false;
  const CPTStop* stop = lineStop->GetPTStop();
  return stop && stop->GetLane() == laneOf(vehicle) && r.ptRun.view().emergencyStopPosition < vehicle.position &&
         vehicle.position < r.ptRun.view().stopSignPosition;
}

const CPTLine* lineOf(const TSimFahrzeug& r) { return static_cast<const CPTLine*>(r.ptLine); }

simdata::CPTStopSimDataHandlerImpl* ptStopHandler() {
  const CNetwork* network = GetGlobalNetwork();
  auto* registry =
      network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler()) : nullptr;
  return registry ? registry->GetPTStopSimDataHandler() : nullptr;
}

// A vehicle of the line served or passed the stop: the line stop's next
// wait time is drawn for the vehicle after it.
void stopServed(const IPTLineStop& lineStop) {
  if (!simdata::PublicTransportUseWaitTimeFromDistribution(lineStop)) return;
  if (simdata::CPTStopSimDataHandlerImpl* stops = ptStopHandler()) stops->StopServed(lineStop);
}

// Whether somebody alights from the line vehicle at the stop or waits there
// for its line: where passengers walk, the stop's waiting areas (or the line
// stop's drawn dwell, when it decides) tell; else
// its boarding volumes' waiting passengers.
bool passengersAt(const TSimFahrzeug& r, const CPTStop& stop, const IPTLineStop& lineStop) {
  const auto alighting = static_cast<uint32_t>(r.occupancy * lineStop.alightShare);
  if (alighting != 0) return true;
  if (boardsOnFoot(stop)) {
    // The line stop may let its drawn dwell decide: the vehicle then halts
    // for the dwell even with nobody waiting.
    if (lineStop.dwellValueDecides && StopDwellValue(lineStop) > kLeastDwellValue) return true;
    return gWalkingSide.hasPassengerFor && gWalkingSide.hasPassengerFor(stop, lineOf(r)->GetNo());
  }
  double boarding = 0.0;
  for (const auto& volume : stop.boardingVolumes) {
    const auto* record = volume->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    if (record && volume->IsActiveForPTLine(lineOf(r))) boarding += std::trunc(record->waiting);
  }
  return boarding != 0.0;
}

// Makes `next` the vehicle's current line stop (none: the line ends) after
// leaving or skipping `previous`.
void takeNextLineStop(TFahrzeug& vehicle, const IPTLineStop& previous) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  PtRunState& pt = r.ptRun.edit();
  const auto nextOnRoute = GetVehicleCalls().nextLineStopOnRoute;
  const IPTLineStop* next = nextOnRoute ? nextOnRoute(vehicle, &previous) : nullptr;
  if (!next) {
    pt.stopData = nullptr;
    pt.scheduledRunTime = 0.0;
    return;
  }
  const CPTStop* stop = next->GetPTStop();
  pt.scheduledDeparture = pt.ptRunStart + next->depOffset;
  pt.stopSignPosition = stop ? stop->GetInternalStopsignPosition() : kNoStopPosition;
  pt.emergencyStopPosition = stop ? stop->GetEmergencyStopPosition(r.length) : kNoStopPosition;
  pt.scheduledRunTime = next->depOffset - previous.depOffset;
  pt.stopData = const_cast<IPTLineStop*>(next);
}

// The departure bookkeeping shared by leaving and skipping a stop.
void recordDeparture(TSimFahrzeug& r, double now) {
  PtRunState& pt = r.ptRun.edit();
  pt.departureDelay = static_cast<int32_t>(now - pt.scheduledDeparture);
  pt.lastDepartureTime = now;
  pt.lastDepartureOdometer = r.odometer;
  pt.lastLineStop = pt.stopData;
}

// Moves the route of a vehicle on the stop's link past the stop element of
// `stop`, when that is the next element; the element after it must lie on
// the same link.
void moveRoutePastStop(TFahrzeug& vehicle, const CPTStop& stop) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  TListeLinks* position = r.routePosition;
  TStreckenfolge* next = GetNextRouteElement(&vehicle, position, true, true);
  const IPTLineStop* lineStop = lineStopOf(next);
  if (!lineStop || lineStop->GetPTStop() != &stop) return;
  r.route = next;
  r.routePosition = position;
  TStreckenfolge* after = NextRouteElement(r.route, r.routePosition, true);
  if (!after || after->link != stop.GetLink()) kernelAssert(kSource, __LINE__, "oev_fz_haelt_an_hst");
}

// A stop in a bay beside the vehicle's link: its route leaves the link over
// a connector, reaches the stop on the bay's link and comes back over a
// connector to the link. A vehicle that skips the stop stays on its link, so
// its route moves on to the element after the connector back; a route of
// any other shape stays as it is.
void moveRoutePastBay(TFahrzeug& vehicle, const CPTStop& stop) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const CLink* own = linkOf(vehicle);
  TStreckenfolge* element = r.route;
  TListeLinks* position = r.routePosition;
  auto next = [&]() -> const TStreckenfolge* { return NextRouteElement(element, position, true); };
  auto isConnector = [](const TStreckenfolge* e) { return e && e->link && e->link->IsConnector(); };
  if (!isConnector(next())) return;
  const TStreckenfolge* bay = next();
  if (!bay || bay->link != stop.GetLink()) return;
  const IPTLineStop* lineStop = lineStopOf(next());
  if (!lineStop || lineStop->GetPTStop() != &stop || !next()) return;
  const TStreckenfolge* back = next();
  if (!isConnector(back) || back->link->GetToLink() != own || !next()) return;
  r.route = element;
  r.routePosition = position;
}

}  // namespace

bool PT_vehicle_in_stop(const TFahrzeug& vehicle, int32_t stopKey) {
  const TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || !r->ptLine) return false;
  if (r->stopState == kStopStateHalted)
    return standsAtLineStop(vehicle, r->route, stopKey) && r->dwellTimeRemaining >= 0.0;
  if (r->stopState == kStopStateDriving) {
    if (r->speed != 0.0 || r->laneChange != 0) return false;
    TListeLinks* position = r->routePosition;
    return standsAtLineStop(vehicle, GetNextRouteElement(&vehicle, position, true, true), stopKey);
  }
  kernelAssert(kSource, __LINE__, "bool PT_vehicle_in_stop(const TFahrzeug&, int32_t)");
  return false;
}

const CPTStop* GetPTStopAtVehicle(const TFahrzeug& element) {
  const TSimFahrzeug* r = element.simVehicle;
  if (!element.isVehicle() || !r || !r->ptLine || r->stopState != kStopStateHalted || !r->route) return nullptr;
  if (!standsAtLineStop(element, r->route, kAnyStop) || r->dwellTimeRemaining < 0.0) return nullptr;
  return r->ptRun.view().stopData->GetPTStop();
}

bool StopObjectApplies(const TFahrzeug& stop, double offset, TFahrzeug& vehicle) {
  const TSimFahrzeug* r = vehicle.simVehicle;
  // Strictly below: a vehicle that has not moved yet (odometer and mark 0) sees stop objects.
  if (r && r->odometer < r->passThroughOdometer) return false;
  const int32_t state = stop.simVehicle ? stop.simVehicle->signalState : kSignalStateRed;
  if (state != kSignalStateRed && state != kSignalStateAmber) return false;
  if (stop.code == kCodeStopSign) return true;
  if (stop.code == kCodeRealParkingSpace) return ParkingSpaceStopApplies(stop, vehicle);
  // A stop is no obstacle to vehicles that serve no line.
  if (stop.code != kCodePTStop || !r || !r->ptLine) return false;
  return oev_fz_haelt_an_hst(stop, stop.position - vehicle.position - offset, vehicle);
}

double StopDwellValue(const IPTLineStop& lineStop) {
  if (!simdata::PublicTransportUseWaitTimeFromDistribution(lineStop)) return 0.0;
  simdata::CPTStopSimDataHandlerImpl* stops = ptStopHandler();
  if (!stops) return 0.0;
  try {
    return std::max(0.0, stops->GetStopDwellValue(lineStop));
  } catch (const std::out_of_range&) {
    // A line stop added after the run started has no wait time of its own.
    return 0.0;
  }
}

bool oev_fz_haelt_an_hst(const TFahrzeug& stop, double distance, TFahrzeug& vehicle) {
  TSimFahrzeug* rp = vehicle.simVehicle;
  if (!rp || !stop.simVehicle || !rp->ptLine) {
    kernelAssert(kSource, __LINE__, "bool oev_fz_haelt_an_hst(const TFahrzeug&, double, TFahrzeug&)");
    return false;
  }
  TSimFahrzeug& r = *rp;
  const IPTLineStop* lineStop = r.ptRun.view().stopData;
  const CPTStop* ptStop = stop.object.Get<CPTStop>();
  if (!lineStop || !ptStop || lineStop->GetPTStop() != ptStop) return false;
  if (!lineStop->skippable || r.dwellTimeRemaining > 0.0) return true;

  if (lineStop->dwellTimeDef == DwellTimeDefinitionCalculation) {
    if (passengersAt(r, *ptStop, *lineStop)) return true;
  } else if (StopDwellValue(*lineStop) > kLeastDwellValue) {
    return true;
  }

  if (distance - ptStop->GetLength() < kSkipReach && r.stopState == kStopStateDriving) {
    // A stop on a link the vehicle drives onto keeps the route: the
    // transfer onto that link passes over the stop element that is no
    // longer current. Only a bay is left out of the route.
    if (linkOf(vehicle) == linkOf(stop)) moveRoutePastStop(vehicle, *ptStop);
    else moveRoutePastBay(vehicle, *ptStop);
    haltepunkt_auslassen(vehicle, *lineStop);
  }
  return false;
}

void haltepunkt_auslassen(TFahrzeug& vehicle, const IPTLineStop& lineStop) {
  if (!vehicle.simVehicle) {
    kernelAssert(kSource, __LINE__, "void haltepunkt_auslassen(TFahrzeug&, const IPTLineStop&)");
    return;
  }
  TSimFahrzeug& r = *vehicle.simVehicle;
  PtRunState& pt = r.ptRun.edit();
  stopServed(lineStop);
  recordDeparture(r, run::SimulationSecond());
  pt.skippedLineStopKey = static_cast<int32_t>(lineStop.GetPTStopKey());
  takeNextLineStop(vehicle, lineStop);
  pt.servedStopKey = static_cast<int32_t>(lineStop.GetPTStopKey());
  pt.alightingPassengers = 0;
  pt.boardingPassengers = 0;
  pt.waitingPassengers = 0.0;
  r.dwellTimeRemaining = 0.0;
  pt.timeAtStop = 0.0;
}

bool ServeLineStop(TFahrzeug& vehicle, TaskSpecificData&) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (!r.ptLine || !r.ptRun.view().stopData) return false;
  PtRunState& pt = r.ptRun.edit();
  TListeLinks* position = r.routePosition;
  TStreckenfolge* next = GetNextRouteElement(&vehicle, position, true, true);
  if (!standsAtLineStop(vehicle, next, kAnyStop)) return false;
  const IPTLineStop& lineStop = *pt.stopData;
  const CPTStop& stop = *lineStop.GetPTStop();
  const double now = run::SimulationSecond();
  r.route = next;
  // A line's route has no path of the dynamic assignment: the cursor only follows.
  r.routePosition = position;
  haltVehicle(vehicle);
  pt.heldBefore = false;
  pt.servedStopKey = static_cast<int32_t>(lineStop.GetPTStopKey());
  pt.timeAtStop = run::TimeStepLength();
  if (boardsOnFoot(stop)) {
    // The walking side sets the dwell (and counts the passengers) when it
    // takes the vehicle over in the pedestrian sub-step of this step;
    // until then the vehicle stands the least dwell of such a stop.
    constexpr double kLeastWalkingDwellS = 6.0;
    pt.alightingPassengers = 0;
    pt.boardingPassengers = 0;
    pt.waitingPassengers = 0.0;
    pt.boardingVolumeMean = 0.0;
    r.dwellTimeRemaining = kLeastWalkingDwellS;
    handOver(vehicle, stop, lineStop, false);
    return true;
  }
  double dwell = 0.0;
  if (lineStop.dwellTimeDef == DwellTimeDefinitionCalculation) {
    if (GetVehicleCalls().boardAndAlight) dwell = GetVehicleCalls().boardAndAlight(vehicle, stop, lineStop);
  } else {
    dwell = StopDwellValue(lineStop);
    pt.timeAtStop = 0.0;
    pt.alightingPassengers = 0;
    pt.boardingPassengers = 0;
    pt.waitingPassengers = 0.0;
    stopServed(lineStop);
  }
  // A dwell time beyond a day (from a distribution or passenger times far
  // beyond any sense) is taken as a day: the vehicle stays to the run's end
  // either way, and the delay below stays a number a 32-bit count holds.
  constexpr double kLongestDwellS = 86400.0;
  if (!(dwell >= 0.0)) dwell = 0.0;
  dwell = std::min(dwell, kLongestDwellS);
  const double early = pt.scheduledDeparture - now;
  if (early > dwell) dwell += lineOf(r)->slackTimeFrac * (early - dwell);
  r.dwellTimeRemaining = dwell;
  // Summed over the stops, as the vehicle's total dwell time promises.
  pt.totalDwellTime += dwell;
  pt.departureDelay = static_cast<int32_t>(std::clamp(dwell + now - pt.scheduledDeparture, -2147483648.0, 2147483647.0));
  return true;
}

void DepartFromStop(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (!r.ptRun.view().stopData) return;
  PtRunState& pt = r.ptRun.edit();
  const IPTLineStop& lineStop = *pt.stopData;
  TListeLinks* position = r.routePosition;
  if (TStreckenfolge* next = GetNextRouteElement(&vehicle, position, true, true)) {
    r.route = next;
    r.routePosition = position;
  }
  if (const CPTStop* stop = lineStop.GetPTStop(); stop && boardsOnFoot(*stop)) handOver(vehicle, *stop, lineStop, true);
  recordDeparture(r, run::SimulationSecond());
  const double stopSign = pt.stopSignPosition;
  takeNextLineStop(vehicle, lineStop);
  if (pt.stopData == &lineStop) r.passThroughOdometer = stopSign + r.odometer + kBeyondRepeatedStop - vehicle.position;
}

void SchreibeOEVHalteDatei(const TFahrzeug& vehicle) {
  const TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || !r->ptLine) {
    kernelAssert(kSource, __LINE__, "void SchreibeOEVHalteDatei(const TFahrzeug&)");
    return;
  }
  std::FILE* file = GetVehicleCalls().ptWaitingTimesFile ? GetVehicleCalls().ptWaitingTimesFile() : nullptr;
  if (!file) return;
  const CNetwork* network = GetGlobalNetwork();
  const CLink* link = linkOf(vehicle);
  const double position =
      network ? network->GetNetPara().ConvertFromInternalToExternalLength(vehicle.position, kUnitClassShortLength)
              : vehicle.position;
  std::fprintf(file, "%5.0f %5li %5lu %7lu %7.2f %5.0f\n", run::SimulationSecond(), static_cast<long>(vehicle.number),
               static_cast<unsigned long>(lineOf(*r)->GetNo()), static_cast<unsigned long>(link ? link->GetNo() : 0u),
               position, r->ptRun.view().ptWaitingTime);
}

void SetPTStopWalkingSide(const PTStopWalkingSide& side) {
  gWalkingSide = side;
  tbb::spin_mutex::scoped_lock lock(gHandOverLock);
  gHandOvers.clear();
}

const PTStopWalkingSide& GetPTStopWalkingSide() { return gWalkingSide; }

std::vector<PTStopHandOver> TakePTStopHandOvers() {
  std::vector<PTStopHandOver> events;
  {
    tbb::spin_mutex::scoped_lock lock(gHandOverLock);
    events.swap(gHandOvers);
  }
  std::sort(events.begin(), events.end(), [](const PTStopHandOver& a, const PTStopHandOver& b) {
    if (a.departs != b.departs) return a.departs;
    if (a.stop->GetNo() != b.stop->GetNo()) return a.stop->GetNo() < b.stop->GetNo();
    return a.vehicle->number < b.vehicle->number;
  });
  return events;
}

}  // namespace zolvan::kernel
