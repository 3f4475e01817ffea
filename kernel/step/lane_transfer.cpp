#include "kernel/step/lane_transfer.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/report.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/routes/route_operations.h"
#include "simdata/movement_services.h"
#include "kernel/step/vehicle_type_traits.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/parallel.h"
#include "kernel/step/rear_end.h"
#include "kernel/step/structure_update.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "platform/msgbus/translator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "fahren";
constexpr const char* kUmsetzenSignature = "void Umsetzen(CNetwork*)";
constexpr const char* kRemoveOldestSignature = "void Hinterkante_AeltestePosEntfernen(TFahrzeug&)";
constexpr int kLineNoRecord = 1480;
constexpr int kLineNoCopyRecord = 1486;
constexpr int kLineStopWithoutSuccessor = 1563;
constexpr int kLineStopFollowedByStop = 1567;
constexpr int kLineEmptyRing = 1712;

constexpr int32_t kTypeParkingLot = 10410;
constexpr int32_t kTypeLineStop = 11147;
constexpr int32_t kTypeLineStopPartial = 11370;
constexpr int32_t kTypeParkingRoute = 11200;
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;
constexpr double kMetresPerKm = 1000.0;

bool isLineStop(int32_t type) { return type == kTypeLineStop || type == kTypeLineStopPartial; }

CLink* linkOf(const simdata::CLaneSimData* lane) {
  const CLane* l = lane ? lane->GetLane() : nullptr;
  return l ? l->GetLink() : nullptr;
}

unsigned long linkNumber(const simdata::CLaneSimData* lane) {
  const CLink* link = linkOf(lane);
  return link ? static_cast<unsigned long>(link->GetNo()) : 0UL;
}

unsigned long objectNumber(const CNetObjectRef& ref) {
  const auto* keyed = dynamic_cast<const CKeyedNetObject*>(ref.GetObject());
  return keyed ? static_cast<unsigned long>(keyed->GetNo()) : 0UL;
}

template <class... Args>
std::string format(const char* untranslated, Args... args) {
  // The dictionary keeps each translation's directives as in the source.
  const std::string pattern = Translator::GetTranslated(std::string(untranslated));
  const char* fmt = pattern.c_str();
  const int size = std::snprintf(nullptr, 0, fmt, args...);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) std::snprintf(text.data(), text.size() + 1, fmt, args...);
  return text;
}

size_t slot(int32_t index) {
  return static_cast<size_t>(((index % kPassedLanesRingSize) + kPassedLanesRingSize) % kPassedLanesRingSize);
}

// Marks of the parallel look at the lanes before the moves.
constexpr uint8_t kCheckDue = 1;
constexpr uint8_t kTransferDue = 2;

// Calls `f` for every vehicle of the lanes whose mark has `bit`, downstream
// to upstream, one lane after the other in list order.
template <class F>
void forEachVehicleOfMarkedLanes(const std::vector<simdata::CLaneSimData*>& lanes, const std::vector<uint8_t>& marks,
                                 uint8_t bit, F&& f) {
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!(marks[i] & bit)) continue;
    for (TFahrzeug* e = lanes[i]->tail()->previous; e && e->kind != kKindSentinel;) {
      TFahrzeug* upstream = e->previous;
      if (e->isVehicle()) f(*e);
      e = upstream;
    }
  }
}

// The edge of the vehicle's path that follows its current one, when the
// vehicle has reached it on its link (the travel time of the current edge is
// then due); null otherwise.
TLink* reachedNextPathEdge(const TFahrzeug& v) {
  const TSimFahrzeug* r = v.simVehicle;
  if (!r || !r->route || r->route->next || !r->routePosition || !r->routePosition->next ||
      !r->routePosition->next->pathLink)
    return nullptr;
  TLink* following = r->routePosition->next->pathLink;
  const CLink* firstLink = following->linkSequence ? following->linkSequence->link : nullptr;
  if (firstLink != linkOf(v.lane) || !(v.position > following->startPosition)) return nullptr;
  return following;
}

// Whether the pass over `lane` can move a vehicle: a vehicle beyond an exit
// point with a partner stands upstream of it in the list, not registered for
// removal (or an element without record stands upstream of any exit point,
// which the transfer reports). Reads the list only.
bool mayTransferFrom(const simdata::CLaneSimData& lane) {
  double farthest = -std::numeric_limits<double>::infinity();
  bool recordless = false;
  for (const TFahrzeug* e = lane.head()->next; e && e != lane.tail(); e = e->next) {
    if (e->kind == kKindExitPoint) {
      if (recordless) return true;
      if (e->partner && e->partner->lane && farthest > e->position) return true;
      continue;
    }
    if (!e->isVehicle()) continue;
    if (!e->simVehicle)
      recordless = true;
    else if (e->simVehicle->exitPosition < 0.0)
      farthest = std::max(farthest, e->position);
  }
  return false;
}

// Set by the movement phase when it took the transfer's look; the transfer
// that follows uses and clears it.
bool gLookTakenByMovement = false;

// The element after `element` in its own chain, when it is reachable from `from`.
bool reachable(const TStreckenfolge* from, const TStreckenfolge* element) {
  for (; from; from = from->next)
    if (from == element) return true;
  return false;
}

void warnTooManyLinks(const TFahrzeug& j, const simdata::CLaneSimData* oldLane, const simdata::CLaneSimData* newLane) {
  const TSimFahrzeug& r = *j.simVehicle;
  std::string text = format("Simulationszeit %.1f: Fahrzeug %li befand sich gleichzeitig über mehr\n  als %u Strecken:",
                            simulationTime(), static_cast<long>(j.number),
                            static_cast<unsigned>(kPassedLanesRingSize + 1));
  std::vector<unsigned long> numbers;
  for (int32_t i = 0; i < r.ringCount; ++i) numbers.push_back(linkNumber(r.passedLanes[slot(r.ringStart + i)].lane));
  numbers.push_back(linkNumber(oldLane));
  numbers.push_back(linkNumber(newLane));
  for (size_t i = 0; i < numbers.size(); ++i) text += format(i + 1 < numbers.size() ? " %lu," : " %lu.", numbers[i]);
  writeRuntimeWarningText(text);
}

// Whether the vehicle's path edge or route end is due after the moves.
bool pathEdgeOrRouteEndDue(const TFahrzeug& v) { return reachedNextPathEdge(v) || routingDestinationCheckDue(v); }

// The walks after the moves that write only the vehicle's own record: its
// rear end and its remembered stop state.
void walkVehicle(TFahrzeug& v, bool rearEnd) {
  if (rearEnd) RearEndOfVehicle(v);
  if (v.simVehicle) v.simVehicle->stopStatePrevious = v.simVehicle->stopState;
}

// Both walks over every vehicle of the lane, and whether a path edge or
// route end of one of them is due.
bool lookAndWalkLane(simdata::CLaneSimData& lane) {
  const bool rearEnds = lane.vehicleCount() > 0;
  bool due = false;
  for (TFahrzeug* e = lane.tail()->previous; e && e->kind != kKindSentinel; e = e->previous) {
    if (!e->isVehicle()) continue;
    if (!due) due = pathEdgeOrRouteEndDue(*e);
    walkVehicle(*e, rearEnds);
  }
  return due;
}

// With more than one thread the other threads walk the lanes that no move
// touches while one thread makes the moves. Which lanes those are shows only
// as the moves go on, so each lane of the active-lanes list as the transfer
// starts has a state for the step: a thread walks a lane only after taking it
// from free to walking, and a move puts an element into a lane only after
// taking it from free to the moves (it waits while the lane is walked). An
// element put into a lane that was walked before is walked on its own after
// the moves; the lanes of the moves are walked after them. So every vehicle
// is walked once, in the state it has after the moves, and the walks write
// only the vehicle's own record. The states are kept apart from the lanes'
// active-lanes nodes, which the thread of the moves and the later passes of
// the step walk as a chain.
constexpr uint8_t kLaneFree = 0;
constexpr uint8_t kLaneWalking = 1;
constexpr uint8_t kLaneForMoves = 2;
constexpr uint8_t kLaneWalked = 3;
constexpr uint8_t kLaneStateBits = 3;
constexpr uint8_t kLaneDue = 4;  // a path edge or route end of the lane is due

class LaneClaims {
 public:
  // The lanes of the active-lanes list as the transfer starts; every lane
  // begins free.
  explicit LaneClaims(const std::vector<simdata::CLaneSimData*>& lanes) : states_(lanes.size(), kLaneFree) {
    std::size_t size = kMinSlots;
    while (size < 2 * lanes.size()) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t i = 0; i < lanes.size(); ++i) slotOf(lanes[i]) = Slot{lanes[i], static_cast<uint32_t>(i)};
    used_ = lanes.size();
  }

  // Before the moves: the lane with index `i` is the moves' from the start.
  void Claim(std::size_t i, simdata::CLaneSimData& lane) {
    states_[i] = kLaneForMoves;
    claimed_.push_back(&lane);
  }

  // Walks the lanes [begin, end) of `lanes` that it can take (any thread).
  void WalkFreeLanes(const std::vector<simdata::CLaneSimData*>& lanes, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::atomic_ref<uint8_t> state(states_[i]);
      uint8_t seen = kLaneFree;
      if (!state.compare_exchange_strong(seen, kLaneWalking, std::memory_order_acq_rel)) continue;
      const bool due = lookAndWalkLane(*lanes[i]);
      state.store(kLaneWalked | (due ? kLaneDue : 0), std::memory_order_release);
    }
  }

  // Before an element goes into `lane`'s list (the thread of the moves).
  void BeforeInsert(simdata::CLaneSimData& lane) {
    late_ = false;
    Slot& slot = slotOf(&lane);
    if (!slot.lane) {  // not on the list the other threads walk
      slot = Slot{&lane, kNewLane};
      claimed_.push_back(&lane);
      if (2 * ++used_ > slots_.size()) grow();
      return;
    }
    if (slot.index == kNewLane) return;
    std::atomic_ref<uint8_t> state(states_[slot.index]);
    uint8_t seen = kLaneFree;
    if (state.compare_exchange_strong(seen, kLaneForMoves, std::memory_order_acq_rel)) {
      claimed_.push_back(&lane);
      return;
    }
    while ((seen & kLaneStateBits) == kLaneWalking) {
      std::this_thread::yield();
      seen = state.load(std::memory_order_acquire);
    }
    late_ = (seen & kLaneStateBits) == kLaneWalked;
  }
  // After `element` went in.
  void Inserted(TFahrzeug& element) {
    if (late_) lateElements_.push_back(&element);
    late_ = false;
  }

  // After the moves: the elements put into walked lanes that stayed there,
  // then the lanes of the moves.
  void WalkAfterMoves() {
    std::sort(lateElements_.begin(), lateElements_.end());
    lateElements_.erase(std::unique(lateElements_.begin(), lateElements_.end()), lateElements_.end());
    for (TFahrzeug* e : lateElements_) {
      if (!e->lane || !e->isVehicle()) continue;
      const Slot& slot = slotOf(e->lane);
      if (!slot.lane || slot.index == kNewLane) continue;
      // The other threads may still take other lanes' states meanwhile.
      std::atomic_ref<uint8_t> state(states_[slot.index]);
      if ((state.load(std::memory_order_relaxed) & kLaneStateBits) != kLaneWalked) continue;
      if (pathEdgeOrRouteEndDue(*e)) state.fetch_or(kLaneDue, std::memory_order_relaxed);
      walkVehicle(*e, e->lane->vehicleCount() > 0);
    }
    for (simdata::CLaneSimData* lane : claimed_) {
      if (!lookAndWalkLane(*lane)) continue;
      const Slot& slot = slotOf(lane);
      if (slot.index == kNewLane)
        newDue_.push_back(lane);
      else
        std::atomic_ref<uint8_t>(states_[slot.index]).fetch_or(kLaneDue, std::memory_order_relaxed);
    }
    std::sort(newDue_.begin(), newDue_.end());
  }

  // After the region: whether a path edge or route end of `lane` is due.
  bool Due(const simdata::CLaneSimData* lane) {
    const Slot& slot = slotOf(lane);
    if (!slot.lane) return false;
    if (slot.index == kNewLane) return std::binary_search(newDue_.begin(), newDue_.end(), lane);
    return (states_[slot.index] & kLaneDue) != 0;
  }

 private:
  struct Slot {
    const simdata::CLaneSimData* lane = nullptr;
    uint32_t index = 0;
  };
  static constexpr std::size_t kMinSlots = 64;
  static constexpr uint32_t kNewLane = std::numeric_limits<uint32_t>::max();

  // The slot of `lane` or the free slot where it would go.
  Slot& slotOf(const simdata::CLaneSimData* lane) {
    constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
    constexpr int kShift = 32;
    std::size_t at = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(lane) * kSpread) >> kShift) & mask_;
    while (slots_[at].lane && slots_[at].lane != lane) at = (at + 1) & mask_;
    return slots_[at];
  }

  // Twice the slots, every lane entered again (the thread of the moves only).
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old)
      if (slot.lane) slotOf(slot.lane) = slot;
  }

  std::vector<uint8_t> states_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t mask_ = 0;
  std::vector<simdata::CLaneSimData*> claimed_;
  std::vector<TFahrzeug*> lateElements_;
  std::vector<const simdata::CLaneSimData*> newDue_;
  bool late_ = false;
};

// Moves vehicle `j` over exit point `m`; true when it moved.
bool transfer(TFahrzeug* m, TFahrzeug* j, TaskSpecificData& task, LaneClaims* claims) {
  TSimFahrzeug* jrp = j->simVehicle;
  if (!jrp) {
    kernelAssert(kSource, kLineNoRecord, kUmsetzenSignature);
    return false;
  }
  TSimFahrzeug& jr = *jrp;
  TFahrzeug* partner = m->partner;
  if (!partner || !partner->lane) return false;
  const double d = j->position - m->position;
  if (!(d > 0.0) || jr.exitPosition >= 0.0 || !RouteContinuesToElementLink(*m, *j, jr.route, jr.routePosition))
    return false;

  const double o = partner->position - m->position;
  if (claims) claims->BeforeInsert(*j->lane);
  TFahrzeug* n = DuplicateLaneElement(j);
  if (!n) {
    reportOutOfMemory();
    return false;
  }
  if (!n->simVehicle) {
    kernelAssert(kSource, kLineNoCopyRecord, kUmsetzenSignature);
    return false;
  }
  if (claims) claims->Inserted(*n);
  j->InsertAfter(n);
  n->position = j->position;
  TSimFahrzeug& nr = *n->simVehicle;
  simdata::CLaneSimData* oldLane = j->lane;
  CLink* oldLink = linkOf(oldLane);
  CLink* newLink = linkOf(partner->lane);
  const double now = simulationTime();

  j->position = n->position + o;
  jr.previousPosition = nr.previousPosition + o;
  jr.linkEntryPosition = partner->position;

  if (jr.route) {
    if (const TStreckenfolge* successor = jr.route->next) {
      const int32_t type = successor->objectRef.GetTypeNumber();
      if (type == kTypeParkingLot) {
        writeRuntimeWarningText(format("Simulationszeit %.1f: Fahrzeug %li verließ Strecke %lu,\n  ohne an Parkplatz %lu "
                                       "angehalten zu haben.",
                                       now, static_cast<long>(j->number), linkNumber(oldLane),
                                       objectNumber(successor->objectRef)));
      } else if (isLineStop(type)) {
        writeRuntimeWarningText(format("Simulationszeit %.1f: Fahrzeug %li (Linie %lu) verließ Strecke %lu,\n  ohne an "
                                       "Haltestelle %lu angehalten zu haben.",
                                       now, static_cast<long>(j->number),
                                       static_cast<unsigned long>(ptLineNumber(jr.ptLine)), linkNumber(oldLane),
                                       objectNumber(successor->objectRef)));
      }
    }
    jr.route = GetNextRouteElement(j, jr.routePosition, true, false);
    checkRoutingDestination(j, false);
    if (nr.routePosition && nr.routePosition->next && nr.routePosition->next->pathLink &&
        !(nr.route && nr.route->next)) {
      const TLink* following = nr.routePosition->next->pathLink;
      const CLink* firstLink = following->linkSequence ? following->linkSequence->link : nullptr;
      if (firstLink == oldLink && n->position > following->startPosition) jr.routeChoice.edit().pathEdgeEntryTime = now;
    }
    if (jr.routeObject.IsValid() &&
        (nr.routeObject.GetTypeNumber() == kTypeParkingRoute || nr.routeObject.GetTypeNumber() == kTypeRealParkingSpaceRoute)) {
      // The vehicle owns the rest of a parking route; the part behind it goes.
      if (reachable(nr.route, jr.route)) FreigebenStreckenfolge(nr.route, jr.route);
      nr.route = nullptr;
    }
    if (jr.ptLine && jr.route && jr.route->next) {
      TStreckenfolge* stop = jr.route->next;
      if (isLineStop(stop->objectRef.GetTypeNumber()) && lineStopOfReference(stop->objectRef) != jr.ptRun.view().stopData) {
        if (!stop->next) {
          kernelAssert(kSource, kLineStopWithoutSuccessor, kUmsetzenSignature);
        } else {
          if (stop->next->objectRef.GetTypeNumber() == stop->objectRef.GetTypeNumber())
            kernelAssert(kSource, kLineStopFollowedByStop, kUmsetzenSignature);
          jr.route = stop->next;
        }
      }
    }
  }

  j->Unlink();
  if (claims) claims->BeforeInsert(*partner->lane);
  partner->InsertAfter(j);
  if (claims) claims->Inserted(*j);

  const VehicleTypeTraits traits = vehicleTypeTraits(jr.vehicleType);
  const int64_t newLanes = newLink ? static_cast<int64_t>(newLink->GetNumLanes()) : 0;
  if (((jr.laneChange == 1 && j->laneNumber == newLanes) || (jr.laneChange == -1 && j->laneNumber == 1)) &&
      !(traits.externalDriverModel && !traits.simpleLaneChange)) {
    jr.laneChange = 0;
    jr.relativeTargetLane = 0;
    jr.pendingLaneChange = 0;
    jr.pendingRelativeTargetLane = 0;
    jr.laneChangeEndOdometer = jr.odometer;
  }

  // The movement phase charged the overshoot to the old link; charge it to
  // the new one and add the new link's surcharges.
  const double coefficient = traits.costPerLinkCost;
  if (oldLink) jr.accumulatedCost -= coefficient * oldLink->costPerKm * d / kMetresPerKm;
  if (newLink) {
    jr.accumulatedCost += coefficient * (j->position - jr.linkEntryPosition) * newLink->costPerKm / kMetresPerKm;
    jr.accumulatedCost += coefficient * newLink->surcharge1;
    jr.accumulatedCost += newLink->surcharge2;
  }

  const double rear = jr.length - d;
  if (rear > 0.0) {
    if (jr.ringCount >= kPassedLanesRingSize) {
      warnTooManyLinks(*j, oldLane, partner->lane);
      Hinterkante_AeltestePosEntfernen(*j);
    }
    Hinterkante_PosEinfuegen(o, rear + nr.odometer, 0.0, *j, oldLane);
  } else {
    Hinterkante_StreckeEinfuegen(*j, oldLane);
  }

  AussetzAnmeldung(n, m->position, task.spareChain());
  return true;
}

}  // namespace

uint8_t TransferLookMarks(const simdata::CLaneSimData& lane) {
  uint8_t found = 0;
  for (const TFahrzeug* e = lane.tail()->previous; e && e->kind != kKindSentinel; e = e->previous)
    if (e->isVehicle() && routingDestinationCheckDue(*e)) {
      found = kCheckDue;
      break;
    }
  return found | (mayTransferFrom(lane) ? kTransferDue : 0);
}

void TransferLookTakenByMovement() { gLookTakenByMovement = true; }

namespace {

// The routing-destination checks on the lanes marked for them, then the
// moves; false when the run was aborted.
bool checksAndMoves(std::vector<simdata::CLaneSimData*> lanes, const std::vector<uint8_t>& marks,
                    TaskSpecificData& task, LaneClaims* claims) {
  forEachVehicleOfMarkedLanes(lanes, marks, kCheckDue, [](TFahrzeug& v) { checkRoutingDestination(&v, false); });
  if (abortFlag() == kAbortRun) return false;

  // The moves go one after the other in list order. After the first pass a
  // lane can only hold a vehicle to move when a move of the pass before put
  // one on it: a pass leaves none behind on the lanes it walked, and a lane
  // not walked had none.
  std::vector<uint8_t> walk(lanes.size());
  for (std::size_t i = 0; i < lanes.size(); ++i) walk[i] = (marks[i] & kTransferDue) != 0;
  std::vector<const simdata::CLaneSimData*> received;
  // One bit per lane received in this pass, chosen by the lane's address: a
  // lane whose bit is not set was not received, which spares most lanes the
  // search through the received ones.
  uint64_t receivedBits = 0;
  auto bitOf = [](const simdata::CLaneSimData* lane) {
    constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
    constexpr int kBitIndexShift = 58;
    return uint64_t{1} << ((reinterpret_cast<std::uintptr_t>(lane) * kSpread) >> kBitIndexShift);
  };
  for (bool first = true;; first = false) {
    parkAtZoneConnectorLots();
    if (abortFlag() == kAbortRun) return false;
    if (!first) {
      if (received.empty()) break;
      std::sort(received.begin(), received.end());
      received.erase(std::unique(received.begin(), received.end()), received.end());
      lanes = ActiveLanesInOrder();
      walk.assign(lanes.size(), 0);
      for (std::size_t i = 0; i < lanes.size(); ++i)
        walk[i] = std::binary_search(received.begin(), received.end(), lanes[i]) && mayTransferFrom(*lanes[i]);
      received.clear();
      receivedBits = 0;
    }
    int moved = 0;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
      simdata::CLaneSimData* lane = lanes[i];
      if (!walk[i] && ((receivedBits & bitOf(lane)) == 0 ||
                       std::find(received.begin(), received.end(), lane) == received.end()))
        continue;
      for (TFahrzeug* m = lane->head()->next; m && m != lane->tail(); m = m->next) {
        if (m->kind != kKindExitPoint) continue;
        for (TFahrzeug* j = m->previous; j && j->kind != kKindSentinel;) {
          TFahrzeug* upstream = j->previous;
          if (j->isVehicle() && transfer(m, j, task, claims)) {
            ++moved;
            received.push_back(j->lane);
            receivedBits |= bitOf(j->lane);
            if (abortFlag() == kAbortRun) return false;
          }
          j = upstream;
        }
      }
    }
    if (moved == 0) break;
  }

  return true;
}

// Whether the moves may go on beside the walks: parking at zone connector
// lots takes vehicles of any lane out of traffic and the managed-lanes
// handler's pending routes are one map for all vehicles, so with either the
// walks wait for the moves.
bool movesBesideWalksPossible(const CNetwork* network) {
  if (!network) return false;
  const auto* registry = dynamic_cast<const simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler());
  if (!registry || registry->GetManagedLanesFacilitySimDataHandler()) return false;
  for (const CParkingLot& lot : network->GetManager<CParkingLot>())
    if (lot.GetType() == ParkingLotTypeZoneConnector) return false;
  return true;
}

}  // namespace

void Umsetzen(CNetwork* network) {
  TaskSpecificData task;
  // One parallel look marks the lanes where a routing-destination check may
  // change something and the lanes a vehicle may leave. The checks change no
  // position, list or exit registration, which is all the second mark reads,
  // and parking at zone connector lots only registers vehicles for removal,
  // so the second marks stay a superset of the lanes that can move a vehicle.
  // The movement phase may have taken the look already, each link's lanes
  // right after it moved them (nothing moves a link's vehicles but that
  // link's movement), which spares a region and finds the lanes in the cache
  // of the thread that looks.
  std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
  std::vector<uint8_t> marks;
  if (gLookTakenByMovement && ParallelDispatchActive()) {
    marks.resize(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) marks[i] = lanes[i]->activeLaneNode()->transferMarks;
  } else {
    marks = LaneMarksParallel("Umsetzen", lanes, TransferLookMarks, kCheckDue | kTransferDue);
  }
  gLookTakenByMovement = false;

  const double now = simulationTime();
  auto applyDue = [now](TFahrzeug& v) {
    TSimFahrzeug* r = v.simVehicle;
    if (!r) return;
    while (TLink* following = reachedNextPathEdge(v)) {
      if (TLink* current = r->routePosition->pathLink) {
        const double travelTime = now - r->routeChoice.view().pathEdgeEntryTime;
        current->vehicleCount += 1;
        current->vehicleCountInterval += 1;
        current->vehicleCountTotal += 1;
        current->travelTimeSum += travelTime;
        current->travelTimeSumInterval += travelTime;
        current->travelTimeSumTotal += travelTime;
        current->latestEntryTime = std::max(current->latestEntryTime, r->routeChoice.view().pathEdgeEntryTime);
        for (int system = 0; system < 2; ++system) {  // both route-guidance systems measure every vehicle
          current->routeGuidanceCount[system] += 1;
          current->routeGuidanceSum[system] += travelTime;
        }
      }
      r->routePosition = r->routePosition->next;
      r->routeChoice.edit().pathEdgeEntryTime = now;
      if (r->reservedParkingSpace < 0) r->route = following->linkSequence;
    }
    checkRoutingDestination(&v, true);
  };

  if (!ParallelDispatchActive()) {
    if (!checksAndMoves(std::move(lanes), marks, task, nullptr)) return;
    lanes = ActiveLanesInOrder();
    forEachVehicleOfMarkedLanes(lanes, std::vector<uint8_t>(lanes.size(), 1), 1, applyDue);
    for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
      if (node->lane) {
        const bool rearEnds = node->lane->vehicleCount() > 0;
        for (TFahrzeug* e = node->lane->tail()->previous; e && e->kind != kKindSentinel; e = e->previous)
          if (e->isVehicle()) walkVehicle(*e, rearEnds);
      }
    return;
  }

  std::vector<uint8_t> due;
  if (movesBesideWalksPossible(network)) {
    // The lanes with a mark are the moves' from the start: the checks and
    // the moves take vehicles only from them. The other threads walk the
    // rest meanwhile.
    LaneClaims claims(lanes);
    for (std::size_t i = 0; i < lanes.size(); ++i)
      if (marks[i] & (kCheckDue | kTransferDue)) claims.Claim(i, *lanes[i]);
    constexpr std::size_t kLanesPerWalk = 16;
    const std::size_t walks = (lanes.size() + kLanesPerWalk - 1) / kLanesPerWalk;
    bool aborted = false;
    auto checksMovesAndWalks = [&](std::size_t k) {
      if (k == 0) {
        aborted = !checksAndMoves(lanes, marks, task, &claims);
        if (!aborted) claims.WalkAfterMoves();
        return;
      }
      const std::size_t begin = (k - 1) * kLanesPerWalk;
      claims.WalkFreeLanes(lanes, begin, std::min(begin + kLanesPerWalk, lanes.size()));
    };
    // Without lanes (a network of pedestrians alone) there is nothing to
    // share out, and a parallel region would cost its start for nothing.
    if (walks == 0)
      checksMovesAndWalks(0);
    else
      ForEachIndexParallel("Umsetzen", walks + 1, 1, checksMovesAndWalks);
    if (aborted) return;
    lanes = ActiveLanesInOrder();
    due.resize(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) due[i] = claims.Due(lanes[i]) ? 1 : 0;
  } else {
    if (!checksAndMoves(std::move(lanes), marks, task, nullptr)) return;
    // The lanes with a vehicle whose path edge or route end is due are
    // looked at in parallel, with the walks: those touch no route, path or
    // list and the look reads nothing they write.
    lanes = ActiveLanesInOrder();
    due.assign(lanes.size(), 0);
    ForEachActiveLaneIndexedParallel("Umsetzen", [&due](std::size_t i, simdata::CLaneSimData& lane) {
      const bool laneDue = lookAndWalkLane(lane);
      if (i < due.size()) due[i] = laneDue ? 1 : 0;
    });
  }
  // The path edges and route ends go one after the other in list order.
  forEachVehicleOfMarkedLanes(lanes, due, 1, applyDue);
}

void Hinterkante_PosEinfuegen(double startOffset, double releaseOdometer, double laneOffset, TFahrzeug& vehicle,
                              simdata::CLaneSimData* lane) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (r.ringCount > 0) {
    for (int32_t i = 0; i < r.ringCount; ++i) r.passedLanes[slot(r.ringStart + i)].startOffset += startOffset;
    if (r.passedLanes[slot(r.ringStart + r.ringCount - 1)].lane == lane)
      writeRuntimeWarningText(format("Internal error simulation time %.1f vehicle %lu: inserting rear end position on "
                                     "link %lu again!",
                                     simulationTime(), static_cast<unsigned long>(vehicle.number),
                                     linkNumber(lane)));
  } else if (r.passedLanes[slot(r.ringStart - 1)].lane == lane) {
    r.ringStart = static_cast<int32_t>(slot(r.ringStart - 1));
    writeRuntimeWarningText(format("Internal error simulation time %.1f vehicle %lu: overwriting rear end position on "
                                   "link %lu in list!",
                                   simulationTime(), static_cast<unsigned long>(vehicle.number),
                                   linkNumber(lane)));
  }
  r.passedLanes[slot(r.ringStart + r.ringCount)] =
      PassedLane{lane, startOffset, releaseOdometer, static_cast<int32_t>(laneOffset)};
  r.ringCount += 1;
}

void Hinterkante_StreckeEinfuegen(TFahrzeug& vehicle, simdata::CLaneSimData* lane) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (r.ringCount > 0) {
    writeRuntimeWarningText(format("Internal error simulation time %.1f vehicle %lu: inserting rear end link %lu in "
                                   "invalid context!",
                                   simulationTime(), static_cast<unsigned long>(vehicle.number),
                                   linkNumber(lane)));
    return;
  }
  if (r.passedLanes[slot(r.ringStart - 1)].lane == lane) {
    r.ringStart = static_cast<int32_t>(slot(r.ringStart - 1));
    writeRuntimeWarningText(format("Internal error simulation time %.1f vehicle %lu: overwriting rear end link %lu in "
                                   "list!",
                                   simulationTime(), static_cast<unsigned long>(vehicle.number),
                                   linkNumber(lane)));
  }
  r.passedLanes[slot(r.ringStart)] = PassedLane{lane, 0.0, -1.0, 0};
  r.ringStart = static_cast<int32_t>(slot(r.ringStart + 1));
}

void Hinterkante_AeltestePosEntfernen(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (r.ringCount <= 0) {
    kernelAssert(kSource, kLineEmptyRing, kRemoveOldestSignature);
    return;
  }
  r.ringCount -= 1;
  r.ringStart = static_cast<int32_t>(slot(r.ringStart + 1));
}

void Hinterkante_PosZuruecksetzen(TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return;
  int32_t passed = 0;
  while (passed < r->ringCount && r->passedLanes[slot(r->ringStart + passed)].releaseOdometer <= r->odometer) ++passed;
  r->ringStart = static_cast<int32_t>(slot(r->ringStart + passed));
  r->ringCount -= passed;
}

}  // namespace zolvan::kernel
