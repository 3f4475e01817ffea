/*
 * Books runs of free real parking spaces for vehicles and builds their route to the run and, where
 * one is found, back to the route they left. Decision handlers pass an iterator over the lots to
 * select_best_parking_space, which scans them, settles the way back, swaps the bookings and only
 * then replaces the route. A booking lives in two places that must agree: the lot record's
 * spaceOccupants and the vehicle's reservedParkingSpace, which is the run's highest index. Later
 * calls choose again when the space cannot be reached, halt the vehicle in it, and release the
 * spaces when it leaves.
 */
#include "kernel/routes/parking_space_choice.h"

#include "kernel/following/driving_state.h"
#include "kernel/following/parking_stop.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/route_positions.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/routes/lane_info.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/structure_update.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/opcore/link_graph.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "fahren";
constexpr const char* kSelectSignature =
    "void select_best_parking_space(TFahrzeug&, int32_t, double, IVehicleRoutesRealParkingSpaceIterator&, bool)";
constexpr int kLineReservedBeyondLot = 1;
constexpr int kLineNegativeSpace = 2;
constexpr int kLineEmptySequence = 3;
constexpr int kLineRecordOffRoute = 4;

constexpr int32_t kTypeParkingRoute = 11200;
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;
// The way into a lot ends this far before the end of the lot or of a space, m.
constexpr double kApproachShortfallM = 2.1;
// Braking distance = speed² / (2 x 3 m/s²).
constexpr double kBrakingDivisor = 6.0;
// A run with a space already behind the vehicle is chosen only without any other.
constexpr double kBehindPenalty = -99999.0;
// Return targets: into a connector, and beyond a connector's arrival, m.
constexpr double kIntoConnectorM = 0.1;
constexpr double kBeyondArrivalM = 0.001;
// Link marks: bit 1 tells that the link was visited.
constexpr int32_t kMarkVisited = 2;
constexpr int32_t kMarkVisitedTwice = 3;

// Held here around the parking, unparking and release of vehicles. A tbb::spin_mutex is not
// recursive: code that runs under it must not call ReleaseReservedSpaces, which takes the lock
// itself and would spin forever.
tbb::spin_mutex gReservationLock;

// Both warning texts are formats for the same snprintf call, so they and their translations must
// take time, vehicle number, destination number and lot number in this order and with these types.
constexpr const char* kLotOfOtherZoneWarning =
    "Simulationszeit %.1f: Fahrzeug %li mit Zielbezirk %lu erreicht den Parkplatz %lu, welcher nicht zu diesem "
    "Bezirk gehört. Das Fahrzeug hält für einen Zeitschritt an und fährt dann weiter.";
constexpr const char* kOtherLotOfZoneWarning =
    "Simulationszeit %.1f: Fahrzeug %li mit Zielparkplatz %lu erreicht den Parkplatz %lu aus dem gleichen Bezirk. "
    "Das Fahrzeug hält für einen Zeitschritt an und fährt dann weiter.";
constexpr std::size_t kWarningTextSize = 512;

simdata::CParkingLotSimData* lotRecord(const CParkingLot& lot) { return simdata::GetParkingLotSimData(lot); }

const CLink* linkOf(const TFahrzeug& vehicle) {
  return vehicle.lane && vehicle.lane->GetLane() ? vehicle.lane->GetLane()->GetLink() : nullptr;
}

// Positions of the first and the last space: their order tells in which
// direction the space indices run along the lane.
double space0Position(const CParkingLot& lot) { return lot.GetStartPosition(); }
double lastSpacePosition(const CParkingLot& lot) {
  const uint32_t n = lot.GetCapacity();
  return lot.GetStartPosition() + lot.GetSpaceLength() * (n > 0 ? n - 1 : 0);
}
// The position of space `index` interpolated between the first and the last.
double interpolatedPosition(const CParkingLot& lot, int32_t index) {
  // At least one step, so that a lot with a single space does not divide by zero. Five 6 m spaces
  // from 100 m have their first and last positions at 100 and 124, and index 2 gives 100 + 24 * 2
  // / 4 = 112.
  const double steps = std::max(static_cast<double>(lot.GetCapacity()) - 1.0, 1.0);
  return space0Position(lot) + (lastSpacePosition(lot) - space0Position(lot)) * index / steps;
}

// Whether the route from `first`, entered at `x0` and ending at `end`, covers (link, x).
TStreckenfolge* covering(const CLink* link, double x, double x0, TStreckenfolge* first, double end) {
  TStreckenfolge* found = nullptr;
  return str_pos_auf_route(link, x, x0, first, end, found) ? found : nullptr;
}

bool isRealSpaceElement(const TFahrzeug& e) { return e.kind == kKindStopObject && e.code == kCodeRealParkingSpace; }

bool laneHoldsRealSpaces(const CLane& lane) {
  const auto* record = lane.GetSimDataAs<simdata::CLaneSimData>();
  if (!record) return false;
  for (const TFahrzeug* e = record->head()->next; e && !e->isSentinel(); e = e->next)
    if (isRealSpaceElement(*e)) return true;
  return false;
}

// Clears the entries of `record` that name `vehicle` from `last` downwards,
// up to the first entry that does not.
void releaseFrom(simdata::CParkingLotSimData& record, int32_t last, const TFahrzeug& vehicle) {
  for (int32_t i = last; i >= 0; --i) {
    auto index = static_cast<std::size_t>(i);
    // The length of a run is not stored, so the first entry that does not name the vehicle marks
    // its end. A start index of -1 clears nothing.
    if (index >= record.spaceOccupants.size() || record.spaceOccupants[index] != &vehicle) break;
    record.spaceOccupants[index] = nullptr;
  }
}

// The best run found so far.
struct Choice {
  double score = std::numeric_limits<double>::lowest();
  CParkingLot* lot = nullptr;
  int32_t last = -1;
  TStreckenfolge* route = nullptr;
  CNetObjectRef routeRef;
};

// The way back from the lot to the route the vehicle left.
struct ReturnPath {
  double cost = std::numeric_limits<double>::infinity();
  std::vector<CLink*> links;
  TStreckenfolge* element = nullptr;
  double target = 0.0;
  RouteContinuation* record = nullptr;  // the record whose route holds `element`; null: the old route
};

// One route of the old route chain: from `first` (exclusive) on, ending at
// `end`, held by `record` (null: the old route itself).
struct OldRoute {
  TStreckenfolge* start = nullptr;  // the element before the first target
  double end = 0.0;
  RouteContinuation* record = nullptr;
};

void writeBrokenRouteWarning(const TFahrzeug& vehicle, const CNetObjectRef& route) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  char text[512];
  if (r.ptLine) {
    std::snprintf(text, sizeof text,
                  "Simulationszeit %.1f: Fahrzeug %li ignoriert die Parkplatz-Entscheidung (Linie %lu ist unterbrochen).",
                  run::SimulationSecond(), static_cast<long>(vehicle.number),
                  static_cast<unsigned long>(static_cast<const CPTLine*>(r.ptLine)->GetNo()));
  } else {
    const CNetObjectBase* object = route.IsValid() ? route.GetObject() : nullptr;
    const std::string name = object ? object->GetKeyString() : std::string();
    std::snprintf(text, sizeof text,
                  "Simulationszeit %.1f: Fahrzeug %li ignoriert die Parkplatz-Entscheidung (Route %s ist unterbrochen).",
                  run::SimulationSecond(), static_cast<long>(vehicle.number), name.c_str());
  }
  writeRuntimeWarningText(text);
}

// The decision that handed out the vehicle's current parking route: its link
// and position; false for another route.
bool parkingDecisionOf(const CNetObjectRef& route, const CLink*& link, double& position) {
  if (route.GetTypeNumber() != kTypeParkingRoute) return false;
  const CVehicleRouteParking* parking = route.Get<CVehicleRouteParking>();
  const CVehicleRoutingDecisionParking* decision = parking ? parking->GetVehicleRoutingDecision() : nullptr;
  if (!decision) return false;
  link = decision->GetLink();
  position = decision->GetPosition();
  return true;
}

// Finds the return path from the end of `lot` to the old route. False when
// the old route is broken (the vehicle then ignores the decision).
bool findReturnPath(const TFahrzeug& vehicle, const CParkingLot& lot, bool rechoice, ReturnPath& best) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  std::vector<OldRoute> chain;
  CNetObjectRef oldObject;
  if (!rechoice) {
    if (r.routeChoice.view().parkingPath || !r.route) return true;
    chain.push_back({r.route, r.routeEnd, nullptr});
    oldObject = r.routeObject;
    // The continuations follow the old route in the order they would be driven, so the return may
    // skip the rest of one route and join a later one.
    for (RouteContinuation* c = r.routeContinuation; c; c = c->next) chain.push_back({c->resumeAt, c->routeEnd, c});
  } else {
    RouteContinuation* top = r.routeContinuation;
    if (!top) return true;
    const CLink* decisionLink = nullptr;
    double decisionPosition = 0.0;
    // On a re-choice the current route already leads to a lot, so the route to return to is the
    // top continuation's. Its search starts at the place of the decision, not at the vehicle.
    TStreckenfolge* start = nullptr;
    if (parkingDecisionOf(r.routeObject, decisionLink, decisionPosition) && top->routeObject.IsValid())
      str_pos_auf_route(decisionLink, decisionPosition, top->routeObject, start);
    if (!start) return true;
    chain.push_back({start, top->routeEnd, nullptr});
    oldObject = top->routeObject;
    for (RouteContinuation* c = top->next; c; c = c->next) chain.push_back({c->resumeAt, c->routeEnd, c});
  }

  const CNetworkBase* network = lot.GetNetwork();
  if (!network || !lot.GetLink()) return true;
  const GGraph graph(*network);
  const double from = lot.GetStartPosition() + lot.GetLength();
  const CLink* endedOn = nullptr;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const OldRoute& part = chain[k];
    if (!part.start) continue;
    if (endedOn && part.start->link != endedOn) kernelAssert(kSource, kLineRecordOffRoute, kSelectSignature);
    const bool lastRoute = k + 1 == chain.size();
    TStreckenfolge* previous = part.start;
    for (TStreckenfolge* e = part.start->next; e; previous = e, e = e->next) {
      const CLink* link = e->link;
      if (!link) continue;
      bool hasTarget = false;
      double target = 0.0;
      // Two elements on different links need a connector between them. Without one the old route
      // is interrupted, and the caller leaves the vehicle's route and bookings unchanged.
      if (!link->IsConnector() && previous->link != link && !(previous->link && previous->link->IsConnector())) {
        writeBrokenRouteWarning(vehicle, oldObject);
        return false;
      }
      if (lastRoute && !e->next) {
        hasTarget = part.end != -1.0;
        target = part.end;
      } else if (link->IsConnector()) {
        hasTarget = true;
        // A short connector is entered only to its middle: one of 0.12 m gets the target 0.06
        // instead of 0.1, which keeps the point away from its end.
        target = std::min(kIntoConnectorM, link->GetLength() / 2.0);
      } else if (previous->link != link) {
        hasTarget = true;
        // The previous element is a connector here, since the check above has ruled out other
        // links. The target lies just past the point where it arrives, but not beyond the link's
        // end.
        target = std::min(previous->link->GetToX() + kBeyondArrivalM, link->GetLength());
      }
      if (!hasTarget) continue;
      std::vector<CLink*> path;
      double cost = 0.0;
      // Only a strictly cheaper path replaces the best one, so on equal cost the target met first
      // along the old route is kept.
      if (!graph.ComputeShortestPath(lot.GetLink(), from, link, target, path, cost) || !(cost < best.cost)) continue;
      best.cost = cost;
      best.links = std::move(path);
      best.element = e;
      best.target = target;
      best.record = part.record;
    }
    endedOn = LinkSequence_LastLink(part.start);
  }
  return true;
}

// Hands the return path's element to the continuation chain: a new record
// (in a re-choice in place of the top one) when it lies on the old route,
// else the record whose route holds it becomes the top one. False when no
// record can be had.
bool resumeAfterReturn(TSimFahrzeug& r, const ReturnPath& path, bool rechoice) {
  if (!path.element || !path.element->next) return true;
  if (!path.record) {
    if (rechoice) {
      r.routeContinuation->resumeAt = path.element;
      return true;
    }
    RouteContinuation* record = TakeRouteContinuation();
    if (!record) return false;
    record->resumeAt = path.element;
    // The route's end and object are saved while the vehicle still holds them; takeRoute
    // overwrites both.
    record->routeEnd = r.routeEnd;
    record->routeObject = r.routeObject;
    record->next = r.routeContinuation;
    r.routeContinuation = record;
    return true;
  }
  // Records above the chosen one belong to routes that the way back skips. They are cut off the
  // chain before their release, so that the record that stays is not released with them. The
  // search needs path.record to be in the chain, or it would run past the end.
  RouteContinuation* above = r.routeContinuation;
  if (above != path.record) {
    RouteContinuation* last = above;
    while (last->next != path.record) last = last->next;
    last->next = nullptr;
    ReleaseRouteContinuations(above);
    r.routeContinuation = path.record;
  }
  path.record->resumeAt = path.element;
  return true;
}

// Scans `lot` for the best free run; improves `best`.
void scanLot(const TFahrzeug& vehicle, CParkingLot& lot, TStreckenfolge* route, const CNetObjectRef& routeRef,
             double decisionPosition, bool rechoice, Choice& best) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  simdata::CParkingLotSimData* record = lotRecord(lot);
  if (!record || lot.GetType() != ParkingLotTypeRealParkingSpace) return;
  const CLink* link = linkOf(vehicle);
  const double braking = r.speed * r.speed / kBrakingDivisor;
  TStreckenfolge* candidate = route;
  bool lotBeyondBraking = true;
  // On a re-choice the vehicle may already be past the lot. The lot is out when the route up to
  // its end, less the shortfall, does not cover the vehicle; otherwise the new route starts at the
  // element covering it. If the route up to the lot's start still covers the braking point, the
  // spaces need no braking test of their own.
  if (rechoice) {
    const double lotEnd = lot.GetStartPosition() + lot.GetLength() - kApproachShortfallM;
    candidate = covering(link, vehicle.position, decisionPosition, route, lotEnd);
    if (!candidate) return;
    lotBeyondBraking =
        covering(link, vehicle.position + braking, decisionPosition, route, lot.GetStartPosition()) != nullptr;
  }
  const double now = run::SimulationSecond();
  const double duration = r.parking.view().parkingDuration;
  // The stay has to end strictly before the lot closes: at second 3000 a duration of 600 fits
  // openUntil 3601 but not 3600. A duration equal to maxParkDur is accepted.
  if (now < lot.openFrom || !(now + duration < lot.openUntil) || duration > lot.maxParkDur) return;

  const auto count = static_cast<int32_t>(lot.GetCapacity());
  const auto needed = static_cast<int32_t>(lot.GetNeededSpaces(r.length));
  // Runs are tried from the downstream end, whichever way the indices go, so the first free run
  // without a penalty is the lot's best. i is the run's highest index: with 5 spaces and 2 needed
  // it goes 4, 3, 2, 1, and i = 4 means spaces 3 and 4. If the vehicle needs more spaces than the
  // lot has, the loop body does not run.
  const bool upstreamFirst = space0Position(lot) < lastSpacePosition(lot);
  const int32_t step = upstreamFirst ? -1 : 1;
  for (int32_t i = upstreamFirst ? count - 1 : needed - 1; upstreamFirst ? i >= needed - 1 : i <= count - 1;
       i += step) {
    bool free = true;
    double penalty = 0.0;
    for (int32_t k = i - needed + 1; k <= i && free; ++k) {
      // An occupied space spoils the run even when the occupant is this vehicle. On a first
      // choice, spaces booked by others on the lanes beside the lot also bar the way; on a
      // re-choice only standing vehicles do.
      if (record->spaceOccupants[static_cast<std::size_t>(k)] ||
          !IsParkingSpaceAccessible(&vehicle, lot, k, !rechoice)) {
        free = false;
        break;
      }
      if (rechoice && !lotBeyondBraking) {
        const double spaceEnd = lot.GetStartPosition() + lot.GetSpaceLength() * (k + 1);
        if (!covering(link, vehicle.position + braking, decisionPosition, route, spaceEnd - kApproachShortfallM))
          free = false;
        else if (lot.GetLink() == link && spaceEnd < vehicle.position)
          penalty = kBehindPenalty;
      }
    }
    if (!free) continue;
    const double score = interpolatedPosition(lot, i) + penalty;
    if (score > best.score) best = {score, &lot, i, candidate, routeRef};
    // A penalised run does not end the scan, because a later one without the penalty would score
    // higher.
    if (!rechoice || penalty == 0.0) return;
  }
}

// Gives the vehicle its route to the chosen run (and back), see
// select_best_parking_space.
void takeRoute(TFahrzeug& vehicle, const Choice& best, ReturnPath& back, bool rechoice) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  CParkingLot& lot = *best.lot;
  // The copy of the previous choice goes, whether or not the vehicle still
  // drives on it.
  if (r.ownedRoute) {
    FreigebenStreckenfolge(r.ownedRoute);
    r.ownedRoute = nullptr;
  }
  TStreckenfolge* sequence = nullptr;
  // The sequence comes from the decision's route, so the vehicle gets a copy that can be extended
  // by the lot element and the way back. ownedRoute remembers the copy, which is freed at the next
  // choice.
  CopyLinkSequence(best.route, sequence);
  r.route = sequence;
  r.ownedRoute = sequence;
  r.routeObject = best.routeRef;
  // The end of the run's last space: with 6 m spaces from 100 m, last = 4 gives 100 + 5 * 6 = 130.
  // A way back replaces this value below by the return target.
  r.routeEnd = lot.GetStartPosition() + (best.last + 1) * lot.GetSpaceLength();
  r.parkingDestination = &lot;
  r.parkingLot = &lot;
  r.reservedParkingSpace = best.last;
  r.routePosition = nullptr;
  TStreckenfolge* last = LinkSequence_Last(sequence);
  if (!last) {
    kernelAssert(kSource, kLineEmptySequence, kSelectSignature);
  } else if (TStreckenfolge* atLot = AllocateLinkSequence(last->link)) {
    // The lot gets an element of its own behind the last one, on the same link.
    // EnterRealParkingSpace moves the route on to the next element when the vehicle halts, and
    // LeaveParkingSpace steps one further, onto the way back.
    atLot->objectRef = CNetObjectRef(&lot);
    atLot->spaceIndex = best.last;
    SpurenInfoErzeugen(atLot, last->link ? static_cast<int32_t>(last->link->GetNumLanes()) : 0);
    last->next = atLot;
    if (TStreckenfolge* way = back.element ? CreateLinkSequence(back.links) : nullptr) {
      atLot->next = way;
      r.routeEnd = back.target;
    }
  }
  BerechneStreckenfolge(r.route, true);
  // The last element keeps to the lanes that the resumed route needs there.
  if (r.routeContinuation && r.routeContinuation->resumeAt) {
    TStreckenfolge* end = LinkSequence_Last(r.route);
    if (end && end->link == r.routeContinuation->resumeAt->link && r.routeContinuation->resumeAt->laneInfo)
      SpurenInfoKopieren(r.routeContinuation->resumeAt, end);
  }
  const CTimeDistribution* manoeuvre = lot.manoeuvreTimeDistr.get();
  r.parking.edit().parkingManoeuvreRemaining = manoeuvre ? manoeuvre->Sample(r.randomGenerator) : 0.0;
}

}  // namespace

CVehicleRoutesRealParkingSpaceIterator::CVehicleRoutesRealParkingSpaceIterator(
    const CVehicleRoutingDecisionParking& decision)
    : decision_(decision) {
  skipUnusable();
}

// The constructor and Next both end here, so the iterator stands either on a route with a
// real-space lot and a link sequence or at the end. GetLinkSequence reads the route at index_,
// which the loop condition keeps in range.
void CVehicleRoutesRealParkingSpaceIterator::skipUnusable() {
  while (index_ < decision_.routes.size()) {
    const CVehicleRouteParking& route = *decision_.routes[index_];
    const CParkingLot* lot = route.GetDestinationParkingLot();
    if (lot && lot->GetType() == ParkingLotTypeRealParkingSpace && GetLinkSequence()) return;
    ++index_;
  }
}

void CVehicleRoutesRealParkingSpaceIterator::Next() {
  if (index_ < decision_.routes.size()) ++index_;
  skipUnusable();
}

bool CVehicleRoutesRealParkingSpaceIterator::IsValid() const { return index_ < decision_.routes.size(); }

CNetObjectRef CVehicleRoutesRealParkingSpaceIterator::GetRouteRef() const {
  return IsValid() ? CNetObjectRef(decision_.routes[index_].get()) : CNetObjectRef::GetInvalidRef();
}

CParkingLot* CVehicleRoutesRealParkingSpaceIterator::GetParkingLot() const {
  return IsValid() ? decision_.routes[index_]->GetDestinationParkingLot() : nullptr;
}

TStreckenfolge* CVehicleRoutesRealParkingSpaceIterator::GetLinkSequence() const {
  const auto* record =
      IsValid() ? decision_.routes[index_]->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
  return record ? record->GetLinkSequence() : nullptr;
}

tbb::spin_mutex& ParkingReservationLock() { return gReservationLock; }

// Scans the lots for the best run, then commits in a fixed order: release of the old spaces,
// booking of the new ones, continuation chain, route. The early returns all come before the
// release, so they leave the vehicle's route, spaces and chain as they were.
void select_best_parking_space(TFahrzeug& vehicle, int32_t type, double decisionPosition,
                               IVehicleRoutesRealParkingSpaceIterator& lots, bool rechoice) {
  if (!vehicle.simVehicle) return;
  TSimFahrzeug& r = *vehicle.simVehicle;
  Choice best;
  // At a parking space decision, a vehicle that already holds a run gives it up only for one with
  // a higher score, so the held run sets the bar. For the other decision type the bar stays at the
  // lowest value, and any free run will do, on a re-choice too.
  const bool heldRun = type == kDecisionTypeParkingSpace && r.reservedParkingSpace >= 0 && r.parkingDestination;
  if (heldRun) best.score = interpolatedPosition(*r.parkingDestination, r.reservedParkingSpace);
  for (; lots.IsValid(); lots.Next())
    if (CParkingLot* lot = lots.GetParkingLot())
      scanLot(vehicle, *lot, lots.GetLinkSequence(), lots.GetRouteRef(), decisionPosition, rechoice, best);
  if (!best.lot) return;

  // The way back is settled before anything changes: a broken old route
  // leaves the vehicle as it was, holding no spaces it will not use.
  ReturnPath back;
  if (!findReturnPath(vehicle, *best.lot, rechoice, back)) return;

  // The old run goes before the new one is booked, because releaseFrom clears downwards until an
  // entry names someone else. With the old run on spaces 6 and 7 and the new one on 4 and 5 of the
  // same lot, the reverse order would clear all four.
  if (rechoice || heldRun) {
    CParkingLot* old = r.parkingDestination;
    simdata::CParkingLotSimData* oldRecord = old ? lotRecord(*old) : nullptr;
    if (old && r.reservedParkingSpace >= static_cast<int32_t>(old->GetCapacity()))
      kernelAssert(kSource, kLineReservedBeyondLot, kSelectSignature);
    if (oldRecord) releaseFrom(*oldRecord, r.reservedParkingSpace, vehicle);
  }
  // scanLot picks only lots that have a record, so the pointer is not null here.
  simdata::CParkingLotSimData& record = *lotRecord(*best.lot);
  const auto needed = static_cast<int32_t>(best.lot->GetNeededSpaces(r.length));
  for (int32_t k = best.last; k > best.last - needed; --k) {
    if (k < 0) {
      kernelAssert(kSource, kLineNegativeSpace, kSelectSignature);
      break;
    }
    record.spaceOccupants[static_cast<std::size_t>(k)] = &vehicle;
  }

  // Has to run before takeRoute, which overwrites the route end and route object that a new
  // continuation record saves. If no record can be had, the way back is dropped and the route ends
  // at the lot.
  if (back.element && !resumeAfterReturn(r, back, rechoice)) back = ReturnPath{};
  takeRoute(vehicle, best, back, rechoice);
}

// Tells whether a standing vehicle or, with spacesBlock, a space booked by another vehicle
// overlaps the stretch. The walk relies on the lane's list running in order of rising position: it
// stops at the first element found to lie wholly beyond the stretch. A lane without a record
// blocks nothing.
bool IsStretchBlocked(double from, double to, bool spacesBlock, const CLane& lane, const TFahrzeug* vehicle) {
  const auto* laneRecord = lane.GetSimDataAs<simdata::CLaneSimData>();
  if (!laneRecord) return false;
  for (const TFahrzeug* e = laneRecord->head()->next; e && !e->isSentinel(); e = e->next) {
    if (e->position <= from) continue;
    if (e->isVehicle() && e != vehicle) {
      const double length = e->simVehicle ? e->simVehicle->length : 0.0;
      // A vehicle's position is its front, and position minus length its rear. For the stretch 100
      // to 106, a 4.5 m vehicle standing with its front at 109 has its rear at 104.5 and blocks;
      // with the front at 112 the rear is at 107.5 and it does not.
      if (to < e->position - length) return false;
      if (e->simVehicle && e->simVehicle->speed != 0.0) continue;
      return true;
    }
    if (spacesBlock && isRealSpaceElement(*e)) {
      const CParkingLot* lot = e->object.Get<CParkingLot>();
      const simdata::CParkingLotSimData* record = lot ? lotRecord(*lot) : nullptr;
      if (!lot || !record || !e->simVehicle) continue;
      if (to < e->position - lot->GetSpaceLength()) return false;
      // For a space element, reservedParkingSpace holds the index of the space itself. A negative
      // index turns into a huge std::size_t and counts as unoccupied.
      const auto index = static_cast<std::size_t>(e->simVehicle->reservedParkingSpace);
      const TFahrzeug* occupant = index < record->spaceOccupants.size() ? record->spaceOccupants[index] : nullptr;
      if (occupant && occupant != vehicle) return true;
      continue;
    }
    if (to < e->position) return false;
  }
  return false;
}

// Tests the space's own stretch, then the lanes beside it one by one, towards higher lane numbers
// or, in left-hand traffic, lower ones. The walk ends at the first lane without real parking
// spaces, from which the vehicle can pull in. With spaces on lanes 1 and 2 and none on 3, a space
// on lane 1 needs the stretch unblocked on both 2 and 3.
bool IsParkingSpaceAccessible(const TFahrzeug* vehicle, const CParkingLot& lot, int32_t space, bool otherLotsBlock) {
  const CLane* lane = lot.GetLane();
  const CLink* link = lot.GetLink();
  if (!lane || !link) return false;
  const double from = lot.GetStartPosition() + space * lot.GetSpaceLength();
  const double to = from + lot.GetSpaceLength();
  // Bookings on the lot's own lane are left out here; scanLot checks the occupants itself.
  if (IsStretchBlocked(from, to, false, *lane, vehicle)) return false;
  const CNetworkBase* network = lot.GetNetwork();
  const bool towardsLower = network && network->GetNetPara().IsLeftHandTraffic();
  const auto laneCount = static_cast<int64_t>(link->GetNumLanes());
  for (int64_t n = static_cast<int64_t>(lane->GetNumber()) + (towardsLower ? -1 : 1); n >= 1 && n <= laneCount;
       n += towardsLower ? -1 : 1) {
    const CLane* beside = link->GetLane(static_cast<std::size_t>(n));
    if (!beside) return true;
    if (IsStretchBlocked(from, to, otherLotsBlock, *beside, vehicle)) return false;
    if (!laneHoldsRealSpaces(*beside)) return true;
  }
  return true;
}

// Gives a vehicle without trip data and without a parking destination a parking duration and, if
// one is free, a run of spaces. The filters come before the draws, so vehicles they turn away do
// not advance the decision's random generator.
void HandleParkingRoutingDecision(CVehicleRoutingDecisionParking& decision, TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (vehicle.tripData || r.parkingDestination || decision.routes.empty()) return;
  if (!decision.GetVehicleTypeIsAffected(r.vehicleType)) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionSimData>();
  if (!decisionRecord) return;
  CTimeDistribution* duration = decision.SampleParking(decisionRecord->GetRandomGenerator());
  if (!duration) return;
  // Set before the choice, because scanLot compares it with the lot's opening times and longest
  // stay.
  r.parking.edit().parkingDuration = duration->Sample(decisionRecord->GetRandomGenerator());
  if (!(r.parking.view().parkingDuration > 0.0)) return;
  CVehicleRoutesRealParkingSpaceIterator lots(decision);
  select_best_parking_space(vehicle, kDecisionTypeParking, decision.GetPosition(), lots, false);
  DropReducedSpeedAreaAhead(r);
}

CVehicleInternalRoutesRealParkingSpaceIterator::CVehicleInternalRoutesRealParkingSpaceIterator(
    const simdata::CVehicleInternalRoutingDecisionRealParkingSpace& decision)
    : decision_(decision) {
  skipUnusable();
}

void CVehicleInternalRoutesRealParkingSpaceIterator::Next() {
  ++index_;
  skipUnusable();
}

bool CVehicleInternalRoutesRealParkingSpaceIterator::IsValid() const {
  return index_ < decision_.GetRoutes().size();
}

CNetObjectRef CVehicleInternalRoutesRealParkingSpaceIterator::GetRouteRef() const {
  return IsValid() ? CNetObjectRef(decision_.GetRoutes()[index_].get()) : CNetObjectRef::GetInvalidRef();
}

CParkingLot* CVehicleInternalRoutesRealParkingSpaceIterator::GetParkingLot() const {
  return IsValid() ? decision_.GetRoutes()[index_]->GetParkingLot() : nullptr;
}

TStreckenfolge* CVehicleInternalRoutesRealParkingSpaceIterator::GetLinkSequence() const {
  return IsValid() ? decision_.GetRoutes()[index_]->GetLinkSequence() : nullptr;
}

// This iterator does not look at the lot's type; scanLot turns away lots without real spaces.
void CVehicleInternalRoutesRealParkingSpaceIterator::skipUnusable() {
  const auto& routes = decision_.GetRoutes();
  while (index_ < routes.size() && (!routes[index_]->GetParkingLot() || !routes[index_]->GetLinkSequence())) ++index_;
}

// Lets a vehicle with trip data that already has a parking destination look for a better run. The
// decision applies only if one of its routes serves that destination: by a lot of the same group
// when the destination is in a group, else by that very lot.
void HandleParkingSpaceDecision(const simdata::CVehicleInternalRoutingDecisionRealParkingSpace& decision,
                                TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || !vehicle.tripData || !r->parkingDestination) return;
  const CParkingLot& destination = *r->parkingDestination;
  bool serves = false;
  for (const auto& route : decision.GetRoutes()) {
    const CParkingLot* lot = route->GetParkingLot();
    if (!lot) continue;
    serves = destination.IsInGroup() ? lot->IsInGroup(destination.group) : lot == &destination;
    if (serves) break;
  }
  if (!serves) return;
  CVehicleInternalRoutesRealParkingSpaceIterator lots(decision);
  select_best_parking_space(vehicle, kDecisionTypeParkingSpace, decision.GetPosition(), lots, false);
  DropReducedSpeedAreaAhead(*r);
}

namespace {

// Whether the vehicle drives to reserved spaces of a parking route: only then
// may their accessibility make it choose again. Only reads.
bool drivesToReservedSpaces(const TFahrzeug& e) {
  const TSimFahrzeug* r = e.isVehicle() ? e.simVehicle : nullptr;
  const int32_t routeType = r ? r->routeObject.GetTypeNumber() : 0;
  return r && (routeType == kTypeParkingRoute || routeType == kTypeRealParkingSpaceRoute) &&
         r->reservedParkingSpace >= 0 && r->stopState != kStopStateHalted && r->parkingDestination;
}

}  // namespace

// Uses the same condition as RechooseParkingSpacesOnLane and changes nothing, so false means that
// the re-choice has no vehicle to handle on this lane.
bool ParkingSpaceRechoiceMayApply(const simdata::CLaneSimData& lane) {
  for (const TFahrzeug* e = lane.head()->next; e && !e->isSentinel(); e = e->next)
    if (drivesToReservedSpaces(*e)) return true;
  return false;
}

// Sends vehicles back to the decision behind their route when the space they drive to cannot be
// reached. The test covers the run's highest space and ignores bookings on the lanes beside it. If
// no other run is found, the vehicle keeps its route and spaces.
void RechooseParkingSpacesOnLane(simdata::CLaneSimData& lane) {
  TFahrzeug* e = lane.head()->next;
  while (e && !e->isSentinel()) {
    TFahrzeug* following = e->next;
    if (drivesToReservedSpaces(*e)) {
      TSimFahrzeug* r = e->simVehicle;
      // Read before either choice, as a choice replaces routeObject.
      const int32_t routeType = r->routeObject.GetTypeNumber();
      if (!IsParkingSpaceAccessible(e, *r->parkingDestination, r->reservedParkingSpace, false)) {
        if (routeType == kTypeParkingRoute) {
          const CVehicleRouteParking* route = r->routeObject.Get<CVehicleRouteParking>();
          CVehicleRoutingDecisionParking* decision = route ? route->GetVehicleRoutingDecision() : nullptr;
          if (decision) {
            CVehicleRoutesRealParkingSpaceIterator lots(*decision);
            select_best_parking_space(*e, kDecisionTypeParking, decision->GetPosition(), lots, true);
          }
        }
        if (routeType == kTypeRealParkingSpaceRoute) {
          if (const auto* route = r->routeObject.Get<simdata::CVehicleInternalRouteRealParkingSpace>()) {
            CVehicleInternalRoutesRealParkingSpaceIterator lots(route->GetDecision());
            select_best_parking_space(*e, kDecisionTypeParkingSpace, route->GetDecision().GetPosition(), lots, true);
          }
        }
      }
    }
    e = following;
  }
}

void RechooseParkingSpaces() {
  for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
    if (node->lane) RechooseParkingSpacesOnLane(*node->lane);
}

// Returns true from the second visit on. The first stores 2 and returns false, the next turns it
// into 3, and further visits still find the visited bit set in 3. An entry that exists without
// that bit stays as it is and gives false.
bool MarkLinkVisit(const CLink& link, std::map<uint32_t, int32_t>& marks) {
  auto [it, added] = marks.emplace(link.GetNo(), kMarkVisited);
  if (added) return false;
  if ((it->second & kMarkVisited) == 0) return false;
  it->second = kMarkVisitedTwice;
  return true;
}

// Halts the vehicle once it is in its space. Route and routePosition change together, or not at
// all when there is no next element. The dwell time is the stay plus the manoeuvre: 600 and 20
// give 620.
bool EnterRealParkingSpace(TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || !vehicle_in_parking_space(vehicle, true)) return false;
  TListeLinks* position = r->routePosition;
  if (TStreckenfolge* atLot = GetNextRouteElement(&vehicle, position, true, true)) {
    r->route = atLot;
    r->routePosition = position;
  }
  haltVehicle(vehicle);
  const ParkingState& parking = r->parking.view();
  r->dwellTimeRemaining = parking.parkingDuration + parking.parkingManoeuvreRemaining;
  return true;
}

// Handles a vehicle that reaches a lot's element. At its own destination it is parked through the
// parkArrivingVehicle call, unless the lot is full. At another lot it halts with a dwell time of
// 0, and a warning is written whose text depends on whether the lot belongs to the destination
// zone.
void ReachParkingLot(TFahrzeug& vehicle, TFahrzeug& lotElement, TaskSpecificData& task) {
  TSimFahrzeug* r = vehicle.simVehicle;
  CParkingLot* lot = lotElement.object.Get<CParkingLot>();
  simdata::CParkingLotSimData* record = lot ? lotRecord(*lot) : nullptr;
  if (!r || !record) return;
  const auto destinationZone = static_cast<uint32_t>(r->destinationZone);
  if (lot->GetZoneKey() == destinationZone && r->parkingDestination == lot) {
    if (record->occupiedCount >= static_cast<int32_t>(lot->GetCapacity())) return;  // waits for room
    const VehicleCalls& calls = GetVehicleCalls();
    bool parked = false;
    {
      // Lots, their paths and their counters are shared by the links' tasks.
      tbb::spin_mutex::scoped_lock lock(gReservationLock);
      parked = calls.parkArrivingVehicle && calls.parkArrivingVehicle(*lot, vehicle);
    }
    if (!parked || lot->GetType() == ParkingLotTypeRealParkingSpace) return;
    const std::vector<TFahrzeug*>& elements = record->laneMarkers;
    const auto first = std::find_if(elements.begin(), elements.end(), [](const TFahrzeug* e) { return e; });
    // Takes the position of the lot's first non-null marker, or that of the reached element when
    // there is none.
    AussetzAnmeldung(&vehicle, first != elements.end() ? (*first)->position : lotElement.position, task.spareChain());
    return;
  }
  haltVehicle(vehicle);
  r->dwellTimeRemaining = 0.0;
  const bool otherZone = lot->GetZoneKey() != destinationZone;
  const std::string format = Translator::GetTranslated(std::string(otherZone ? kLotOfOtherZoneWarning : kOtherLotOfZoneWarning));
  const auto destination = static_cast<unsigned long>(otherZone ? destinationZone
                                                                : (r->parkingDestination ? r->parkingDestination->GetNo() : 0U));
  char text[kWarningTextSize];
  std::snprintf(text, sizeof text, format.c_str(), run::SimulationSecond(), static_cast<long>(vehicle.number), destination,
                static_cast<unsigned long>(lot->GetNo()));
  writeRuntimeWarningText(text);
}

// Takes the lock itself, so callers must not hold it. The clearing starts at reservedParkingSpace,
// which must still name the run's highest index.
void ReleaseReservedSpaces(const CParkingLot& lot, TFahrzeug& vehicle) {
  simdata::CParkingLotSimData* record = lotRecord(lot);
  if (!record || !vehicle.simVehicle) return;
  tbb::spin_mutex::scoped_lock lock(gReservationLock);
  releaseFrom(*record, vehicle.simVehicle->reservedParkingSpace, vehicle);
}

// Returns true when the vehicle has left or has no lot to leave. In lots without real spaces it
// only steps the route past the current element and clears the destination. Vehicles with trip
// data leave through the unparkVehicle call; if that is not set or returns false, the result is
// false.
bool LeaveParkingSpace(TFahrzeug& vehicle, TaskSpecificData&) {
  TSimFahrzeug* r = vehicle.simVehicle;
  CParkingLot* lot = r ? r->parkingDestination : nullptr;
  if (!lot) return true;
  if (lot->GetType() != ParkingLotTypeRealParkingSpace) {
    if (r->route) r->route = r->route->next;
    r->parkingDestination = nullptr;
    return true;
  }
  // The index has to lie below the number of whole spaces: 30 m with 6 m spaces gives 5, so 4 is
  // the highest that passes.
  if (lot->GetSpaceLength() > 0.0 &&
      !(std::floor(lot->GetLength() / lot->GetSpaceLength()) > r->reservedParkingSpace))
    kernelAssert(kSource, __LINE__, "bool LeaveParkingSpace(TFahrzeug&, TaskSpecificData&)");
  if (!vehicle.tripData) {
    // Has to come before reservedParkingSpace becomes -1, or nothing would be released.
    ReleaseReservedSpaces(*lot, vehicle);
    if (r->route) r->route = r->route->next;
    r->parkingDestination = nullptr;
    r->reservedParkingSpace = -1;
    r->parking.edit().parkingDuration = 0.0;
    r->parking.edit().lastUnparkingOdometer = r->odometer;
    return true;
  }
  TaskSpecificData fresh;
  bool left = false;
  {
    tbb::spin_mutex::scoped_lock lock(gReservationLock);
    left = GetVehicleCalls().unparkVehicle && GetVehicleCalls().unparkVehicle(*lot, vehicle, fresh);
  }
  if (left) r->parking.edit().lastUnparkingOdometer = r->odometer;
  return left;
}

}  // namespace zolvan::kernel
