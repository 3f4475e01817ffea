#include "kernel/following/leader_search.h"

#include "kernel/conflicts/conflict_area_gap.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/interaction_helpers.h"
#include "kernel/following/pt_stops.h"
#include "kernel/following/stop_at_signal.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/routes/lane_info.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/speed_objects.h"

#include <algorithm>
#include <new>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "vordermann";
constexpr const char* kSingleSignature =
    "TFahrzeug* IntacVordermannRumpf(TFahrzeug&, TFahrzeug*, double&, TListeFahrzeuge*, double, ...)";
constexpr const char* kMultipleSignature =
    "void IntacVordermaennerRumpf(Vordermaenner&, TFahrzeug&, TFahrzeug*, TListeFahrzeuge*, double, double, ...)";
constexpr int kLineInvalidKind = 101;
constexpr int kLineListNotEmpty = 102;
constexpr int kLineStopWithoutRecord = 103;

constexpr double kNoLaneEnd = 99999.0;         // m: the lane serves the route beyond any reach
constexpr double kLaneEndBehind = -4.0;        // m: a lane end this far behind no longer limits the reach
constexpr double kNoMinimumReach = -0.1;       // m relative to the vehicle: no minimum look-ahead
constexpr char kCodeBlockSignal = 'B';
constexpr char kCodeZoneConnector = 'B';
constexpr char kCodeAbstractParkingLot = 'P';

bool noInteraction(const CDrivingBehavior& behavior) {
  return behavior.CarFollowingModelType == CarFollowingModelTypeNoInteraction;
}

// The element's rear: position less its length for vehicles.
double rearOf(const TFahrzeug& element) {
  if (element.isVehicle() && element.simVehicle) return element.position - element.simVehicle->length;
  return element.position;
}

bool inList(const TListeFahrzeuge* list, int32_t number) {
  for (; list; list = list->next)
    if (list->element && list->element->number == number) return true;
  return false;
}

// Gives the visited list back to the task's spare chain.
void releaseVisited(TListeFahrzeuge*& visited, TaskSpecificData& task) { ReturnNodeChain(visited, task.spareChain()); }

// Whether the other lane's vehicle `e`, listed at the crossing `marker`
// leads to, stopped with its front crept just past its side's start while
// the vehicle is itself `ownInto` m (> 0) into the zone on its side: it is
// not ahead of the vehicle in the zone. A car leaving a roundabout's inner
// lane across the outer one, level with an outer-lane car that had braked
// for it, took that car for the one ahead and stopped, and each waited for
// the other for good.
bool standsAtItsStart(const TFahrzeug& marker, const LaneConflictGap& e, double otherZone, double ownInto) {
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  return ownInto > 0.0 && conflict && conflict->GetType() == LaneConflictTypeCrossing &&
         CreptIntoZoneAndStays(e, otherZone);
}

// The trip-chain vehicle's entry time has passed: a zone connector or an
// abstract parking lot is its destination.
bool tripEntryPassed(const TFahrzeug& vehicle) {
  return vehicle.simVehicle && run::SimulationSecond() > vehicle.simVehicle->creationTime;
}

constexpr int kQuietConnectorDepth = 4;  // connectors followed before a search is run after all

// True when a search that ignores signals, started after `start` with
// `reach`, cannot find a vehicle: up to `reach` its lane holds only markers
// and signal heads (which such a search passes), a lane end, and exit points
// whose connectors are quiet in the same sense (the search may go on along
// a connector or look into it for an overhanging vehicle, never further than
// `reach` shifted onto it). Anything else (a vehicle, a stop object, a
// reduced-speed area, a lane conflict) or connectors nested too deep say
// no, and the search itself decides.
bool quietUpTo(const TFahrzeug& start, double reach, int depth = 0) {
  for (const TFahrzeug* e = start.next; e; e = e->next) {
    if (e->kind == kKindMarker) continue;
    if (e->position > reach) return true;
    switch (e->kind) {
      case kKindSignal:
        break;
      case kKindSentinel:
        return true;
      case kKindExitPoint:
        if (const TFahrzeug* partner = e->partner) {
          if (depth >= kQuietConnectorDepth) return false;
          if (!quietUpTo(*partner, reach + (partner->position - e->position), depth + 1)) return false;
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// The search of an overlap probe that may find a vehicle; see overlapProbe.
// Out of line, so that the probes that start no search pay none of its set-up.
[[gnu::noinline]] TFahrzeug* searchOverlap(TFahrzeug& vehicle, TFahrzeug& element, double entryOffset,
                                           TListeFahrzeuge* visited, TListeFahrzeuge* exclusion, double probeReach,
                                           TStreckenfolge* route, TListeLinks* routePosition,
                                           const CDrivingBehavior& behavior, TaskSpecificData& task, bool alwaysStop,
                                           double& probeOffset) {
  TListeFahrzeuge* joined = exclusion;
  TListeFahrzeuge* tail = nullptr;
  if (visited) {
    tail = visited;
    while (tail->next) tail = tail->next;
    tail->next = exclusion;
    joined = visited;
  }
  probeOffset = entryOffset;
  TFahrzeug* found =
      IntacVordermannRumpf(vehicle, &element, probeOffset, joined, probeReach, route, routePosition, true, behavior,
                           task, alwaysStop);
  if (tail) tail->next = nullptr;
  if (found && found->isVehicle() && found->simVehicle &&
      found->position - found->simVehicle->length - probeOffset < element.position)
    return found;
  return nullptr;
}

// The overlap probe: a vehicle that has passed `element` but whose rear still
// reaches back over it is the real object there. Searched as a single search
// from the element over one maximum vehicle length, with the caller's visited
// list joined in front of its exclusion list for the time of the search. The
// search's own reach does not shorten the probe: the element lies within it,
// and so does the rear of any vehicle the probe may return, wherever its
// front is (a lorry standing across the lane's end with its front beyond).
inline TFahrzeug* overlapProbe(TFahrzeug& vehicle, TFahrzeug& element, double entryOffset, TListeFahrzeuge* visited,
                               TListeFahrzeuge* exclusion, TStreckenfolge* route, TListeLinks* routePosition,
                               const CDrivingBehavior& behavior, TaskSpecificData& task, bool alwaysStop,
                               double& probeOffset) {
  // Mostly nothing but exit points with empty connector starts follows the
  // element within a vehicle length: the search could find no vehicle, so it
  // is not started.
  const double probeReach = element.position + maxVehicleLength();
  if (quietUpTo(element, probeReach)) {
    probeOffset = 0.0;
    return nullptr;
  }
  return searchOverlap(vehicle, element, entryOffset, visited, exclusion, probeReach, route, routePosition, behavior,
                       task, alwaysStop, probeOffset);
}

// Walk state shared by both forms.
struct Walk {
  TFahrzeug& vehicle;
  TListeFahrzeuge* exclusion;
  double reach;
  TStreckenfolge* route;
  TListeLinks* routePosition;
  bool ignoreSignals;
  const CDrivingBehavior& behavior;
  TaskSpecificData& task;
  bool alwaysStop;
  double d = 0.0;  // running offset D
  TListeFahrzeuge* visited = nullptr;
};

// At an exit point the route does not take: the first vehicle beyond
// `partner` (shifted by `shift` against `exit`) whose rear still reaches back
// before `exit`, with its offset from the walk's start in `offset`; null when
// there is none. As with the overlap probe, the walk's reach does not
// shorten the look beyond the exit: the walk reached the exit, so the rear
// of a vehicle reaching back over it lies within the reach.
TFahrzeug* overhangFromPartner(Walk& w, const TFahrzeug& exit, TFahrzeug* partner, double shift, double& offset) {
  const double probeReach = exit.position + maxVehicleLength() + shift;
  if (quietUpTo(*partner, probeReach)) return nullptr;
  double probeOffset = w.d + shift;
  TFahrzeug* found = IntacVordermannRumpf(w.vehicle, partner, probeOffset, w.visited, probeReach, nullptr, nullptr,
                                          true, w.behavior, w.task, w.alwaysStop);
  if (found && found->isVehicle() && found->simVehicle && rearOf(*found) - shift - probeOffset < exit.position) {
    offset = w.d + shift + probeOffset;
    return found;
  }
  return nullptr;
}

}  // namespace

TFahrzeug* IntacVordermannRumpf(TFahrzeug& vehicle, TFahrzeug* start, double& offset, TListeFahrzeuge* exclusion,
                                double reach, TStreckenfolge* route, TListeLinks* routePosition, bool ignoreSignals,
                                const CDrivingBehavior& behavior, TaskSpecificData& task, bool alwaysStop) {
  const double d0 = offset;
  Walk w{vehicle, exclusion, reach, route, routePosition, ignoreSignals, behavior, task, alwaysStop};
  const bool noInteract = noInteraction(behavior);
  auto finish = [&](TFahrzeug* result) {
    offset = w.d;
    releaseVisited(w.visited, task);
    return result;
  };
  // The probe's result when it overlaps the element, else the element.
  auto probeOr = [&](TFahrzeug& element) {
    double probeOffset = 0.0;
    TFahrzeug* overlap = overlapProbe(vehicle, element, w.d, w.visited, exclusion, w.route, w.routePosition,
                                      behavior, task, alwaysStop, probeOffset);
    if (overlap) {
      w.d = w.d + probeOffset;
      return finish(overlap);
    }
    return finish(&element);
  };

  TFahrzeug* current = start;
  for (;;) {
    current = current->next;
    while (current && current->kind == kKindMarker) current = current->next;
    if (!current) return finish(nullptr);
    if (run::AbortFlag() == run::kAbortRun) return finish(nullptr);
    if (current->position > w.reach) return finish(nullptr);
    const int32_t kind = current->kind;
    if (kind <= 0 || kind > kKindMarker) {
      kernelAssert(kSource, kLineInvalidKind, kSingleSignature);
      return finish(nullptr);
    }
    if (isVehicleKind(kind)) {
      if (noInteract) continue;
      return finish(current);
    }
    switch (kind) {
      case kKindSentinel:
        return finish(current);
      case kKindSignal:
        if (ignoreSignals) break;
        if (!halt_an_lsa(vehicle, *current, w.d, behavior, alwaysStop)) break;
        return probeOr(*current);
      case kKindStopObject: {
        const bool underMark = vehicle.simVehicle && vehicle.simVehicle->odometer <= vehicle.simVehicle->passThroughOdometer;
        if (current->code == kCodeZoneConnector) {
          if (!vehicle.simVehicle) return finish(nullptr);
          if (!vehicle.tripData) break;
          if (tripEntryPassed(vehicle)) return finish(nullptr);
          break;
        }
        if (current->code == kCodeAbstractParkingLot && (!vehicle.simVehicle || !underMark)) {
          if (!vehicle.simVehicle) return finish(current);
          if (!vehicle.tripData) break;
          if (tripEntryPassed(vehicle)) return finish(current);
          break;
        }
        if (!StopObjectApplies(*current, w.d + d0, vehicle) || StopSignSkipsVehicle(*current, vehicle)) break;
        return probeOr(*current);
      }
      case kKindReducedSpeedArea: {
        if (noInteract || !vehicle.simVehicle || !vehicle.simVehicle->vehicleType) break;
        const CReducedSpeedArea* area = current->object.Get<CReducedSpeedArea>();
        if (!area || !area->GetVehicleTypeIsAffected(vehicle.simVehicle->vehicleType, run::SimulationSecond())) break;
        return probeOr(*current);
      }
      case kKindLaneConflict: {
        const LaneConflictGaps gaps = LaneConflictGapsOf(*current);
        if (!gaps.leadersFromOtherLane) {
          if (noInteract) return finish(current);
          break;
        }
        if (noInteract || start->kind == kKindLaneConflict || !gaps.otherMarker || !gaps.otherMarker->simVehicle ||
            !current->simVehicle)
          break;
        const double otherZone = gaps.otherMarker->simVehicle->length;
        const double ownZone = current->simVehicle->length;
        for (auto it = gaps.entries.rbegin(); it != gaps.entries.rend(); ++it) {
          if (it->gap < otherZone && it->gap < current->position - vehicle.position - w.d &&
              it->gap < current->position - start->position - w.d + d0 &&
              !standsAtItsStart(*current, *it, otherZone, ownZone - (current->position - vehicle.position - w.d))) {
            w.d += (gaps.otherMarker->position - otherZone) - (current->position - ownZone) - it->linkOffset;
            return finish(it->vehicle);
          }
        }
        break;
      }
      case kKindExitPoint: {
        if (inList(exclusion, current->number) || inList(w.visited, current->number)) return finish(nullptr);
        if (!VehicleList_Push(w.visited, current, task.spareChain())) return finish(nullptr);
        TFahrzeug* partner = current->partner;
        const double shift = partner ? partner->position - current->position : 0.0;
        if (RouteContinuesToElementLink(*current, vehicle, w.route, w.routePosition)) {
          if (!partner) return finish(nullptr);
          double probeOffset = 0.0;
          TFahrzeug* overlap = overlapProbe(vehicle, *current, w.d, w.visited, exclusion, nullptr, nullptr, behavior,
                                            task, alwaysStop, probeOffset);
          if (overlap) {
            w.d += probeOffset;
            return finish(overlap);
          }
          w.d += shift;
          w.reach += shift;
          current = partner;
          NextRouteElement(w.route, w.routePosition, false);
        } else if (partner) {
          double foundOffset = 0.0;
          if (TFahrzeug* found = overhangFromPartner(w, *current, partner, shift, foundOffset)) {
            w.d = foundOffset;
            return finish(found);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

void IntacVordermaennerRumpf(Vordermaenner& list, TFahrzeug& vehicle, TFahrzeug* start, TListeFahrzeuge* exclusion,
                             double reach, double minReach, TStreckenfolge* route, TListeLinks* routePosition,
                             bool ignoreSignals, const CDrivingBehavior& behavior, uint32_t observed,
                             TaskSpecificData& task, bool alwaysStop) {
  if (!list.Empty()) kernelAssert(kSource, kLineListNotEmpty, kMultipleSignature);
  Walk w{vehicle, exclusion, reach, route, routePosition, ignoreSignals, behavior, task, alwaysStop};
  const bool noInteract = noInteraction(behavior);
  const int32_t observedCount = static_cast<int32_t>(observed);

  // Appends (element, offset); true when the count test ends the search.
  // `at` is the position the minimum-reach test reads.
  auto append = [&](TFahrzeug* element, double offset, double at) {
    list.Append(element, offset);
    return list.CountVehicles() >= observedCount && at - offset > minReach;
  };
  auto appendAt = [&](TFahrzeug* element, double offset) { return append(element, offset, element->position); };

  try {
    TFahrzeug* current = start;
    for (;;) {
      current = current->next;
      while (current && current->kind == kKindMarker) current = current->next;
      if (!current) break;
      if (run::AbortFlag() == run::kAbortRun) {
        list.ReleaseNodes();
        break;
      }
      if (rearOf(*current) > w.reach) break;
      const int32_t kind = current->kind;
      if (kind <= 0 || kind > kKindMarker) {
        kernelAssert(kSource, kLineInvalidKind, kMultipleSignature);
        list.ReleaseNodes();
        break;
      }
      if (isVehicleKind(kind)) {
        if (noInteract) continue;
        if (appendAt(current, w.d)) break;
        continue;
      }
      bool end = false;
      // Appends an overlapping vehicle found by the probe, with the count test.
      auto probeAppend = [&](TFahrzeug& element, TStreckenfolge* probeRoute, TListeLinks* probePosition) {
        double probeOffset = 0.0;
        TFahrzeug* overlap = overlapProbe(vehicle, element, w.d, w.visited, exclusion, probeRoute, probePosition,
                                          behavior, task, alwaysStop, probeOffset);
        if (run::AbortFlag() == run::kAbortRun) {
          list.ReleaseNodes();
          return true;
        }
        return overlap && appendAt(overlap, w.d + probeOffset);
      };
      switch (kind) {
        case kKindSentinel:
          list.Append(current, w.d);
          end = true;
          break;
        case kKindSignal:
          if (ignoreSignals || !halt_an_lsa(vehicle, *current, w.d, behavior, alwaysStop)) break;
          if (probeAppend(*current, w.route, w.routePosition)) {
            end = true;
            break;
          }
          if (current->code == kCodeBlockSignal) {
            end = appendAt(current, w.d);
          } else {
            list.Append(current, w.d);
            end = true;
          }
          break;
        case kKindStopObject: {
          if (current->code == kCodeZoneConnector) {
            if (!vehicle.simVehicle) end = true;
            else if (vehicle.tripData && tripEntryPassed(vehicle)) end = true;
            break;
          }
          const bool underMark =
              vehicle.simVehicle && vehicle.simVehicle->odometer <= vehicle.simVehicle->passThroughOdometer;
          if (current->code == kCodeAbstractParkingLot && (!vehicle.simVehicle || !underMark)) {
            if (!vehicle.simVehicle || (vehicle.tripData && tripEntryPassed(vehicle))) {
              list.Append(current, w.d);
              end = true;
            }
            break;
          }
          if (!current->simVehicle) kernelAssert(kSource, kLineStopWithoutRecord, kMultipleSignature);
          if (!StopObjectApplies(*current, w.d, vehicle) || StopSignSkipsVehicle(*current, vehicle)) break;
          if (!probeAppend(*current, w.route, w.routePosition)) list.Append(current, w.d);
          end = true;
          break;
        }
        case kKindReducedSpeedArea: {
          if (noInteract || !vehicle.simVehicle || !vehicle.simVehicle->vehicleType) break;
          const CReducedSpeedArea* area = current->object.Get<CReducedSpeedArea>();
          if (!area || !area->GetVehicleTypeIsAffected(vehicle.simVehicle->vehicleType, run::SimulationSecond())) break;
          if (probeAppend(*current, w.route, w.routePosition)) {
            end = true;
            break;
          }
          end = appendAt(current, w.d);
          break;
        }
        case kKindLaneConflict: {
          if (ignoreSignals) break;
          const LaneConflictGaps gaps = LaneConflictGapsOf(*current);
          if (!gaps.leadersFromOtherLane) {
            list.Append(current, w.d);
            break;
          }
          if (noInteract) break;
          if (gaps.otherMarker && gaps.otherMarker->simVehicle && current->simVehicle) {
            const double otherZone = gaps.otherMarker->simVehicle->length;
            const double ownZone = current->simVehicle->length;
            for (auto it = gaps.entries.rbegin(); it != gaps.entries.rend() && !end; ++it) {
              if (!(it->gap < otherZone && it->gap < current->position - vehicle.position - w.d)) continue;
              if (standsAtItsStart(*current, *it, otherZone, ownZone - (current->position - vehicle.position - w.d)))
                continue;
              if (it->vehicle == &vehicle || list.Contains(it->vehicle)) continue;
              const double at =
                  w.d + (gaps.otherMarker->position - otherZone) - (current->position - ownZone) - it->linkOffset;
              end = append(it->vehicle, at, current->position);
            }
          }
          if (!end) list.Append(current, w.d);
          break;
        }
        case kKindExitPoint: {
          if (inList(exclusion, current->number) || inList(w.visited, current->number)) {
            end = true;
            break;
          }
          if (!VehicleList_Push(w.visited, current, task.spareChain())) {
            list.ReleaseNodes();
            end = true;
            break;
          }
          TFahrzeug* partner = current->partner;
          const double shift = partner ? partner->position - current->position : 0.0;
          if (RouteContinuesToElementLink(*current, vehicle, w.route, w.routePosition)) {
            if (!partner) {
              list.ReleaseNodes();
              end = true;
              break;
            }
            if (probeAppend(*current, nullptr, nullptr)) {
              end = true;
              break;
            }
            w.d += shift;
            w.reach += shift;
            current = partner;
            NextRouteElement(w.route, w.routePosition, false);
          } else if (partner) {
            double foundOffset = 0.0;
            if (TFahrzeug* found = overhangFromPartner(w, *current, partner, shift, foundOffset))
              end = appendAt(found, foundOffset);
          }
          break;
        }
        default:
          break;
      }
      if (end) break;
    }
  } catch (const std::bad_alloc&) {
    list.ReleaseNodes();
    releaseVisited(w.visited, task);
    reportOutOfMemory();
    return;
  }
  releaseVisited(w.visited, task);
}

namespace {

double reachFrom(const TFahrzeug& vehicle, const CDrivingBehavior& behavior) {
  return behavior.LookAheadDistMax + std::max(vehicle.position, 0.0);
}

// The reach and minimum reach of the multiple search for `vehicle`, with the
// lane end on `laneNumber` limiting it.
void leaderReach(const TFahrzeug& vehicle, int32_t laneNumber, const CDrivingBehavior& behavior, double& reach,
                 double& minReach) {
  double laneEnd = kNoLaneEnd;
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (record && record->route) {
    const TStreckenfolge* element = record->route;
    if (!element->next && record->routeContinuation && record->routeContinuation->resumeAt)
      element = record->routeContinuation->resumeAt;
    const TSpurInfo info = AktSpurInfo(element, laneNumber, record->routePosition, true);
    laneEnd = info.distance - vehicle.position;
    if (laneEnd <= kLaneEndBehind && record->laneChange == 0) laneEnd = kNoLaneEnd;
  }
  reach = vehicle.position + std::min(laneEnd, behavior.LookAheadDistMax);
  minReach = behavior.LookAheadDistMin != 0.0 ? vehicle.position + behavior.LookAheadDistMin
                                              : vehicle.position + kNoMinimumReach;
}

}  // namespace

TFahrzeug* IntacLeader(TFahrzeug& vehicle, double& offset, const CDrivingBehavior& behavior, TaskSpecificData& task) {
  offset = 0.0;
  const TSimFahrzeug* record = vehicle.simVehicle;
  return IntacVordermannRumpf(vehicle, &vehicle, offset, nullptr, reachFrom(vehicle, behavior),
                              record ? record->route : nullptr, record ? record->routePosition : nullptr, false,
                              behavior, task, false);
}

TFahrzeug* IntacLeaderFrom(TFahrzeug& vehicle, TFahrzeug* start, double& offset, const CDrivingBehavior& behavior,
                           TaskSpecificData& task) {
  offset = 0.0;
  const TSimFahrzeug* record = vehicle.simVehicle;
  return IntacVordermannRumpf(vehicle, start, offset, nullptr, reachFrom(vehicle, behavior),
                              record ? record->route : nullptr, record ? record->routePosition : nullptr, false,
                              behavior, task, true);
}

void IntacLeaders(Vordermaenner& list, TFahrzeug& vehicle, bool ignoreSignals, const CDrivingBehavior& behavior,
                  TaskSpecificData& task) {
  list.ReleaseNodes();
  double reach = 0.0;
  double minReach = 0.0;
  leaderReach(vehicle, vehicle.laneNumber, behavior, reach, minReach);
  const TSimFahrzeug* record = vehicle.simVehicle;
  IntacVordermaennerRumpf(list, vehicle, &vehicle, nullptr, reach, minReach, record ? record->route : nullptr,
                          record ? record->routePosition : nullptr, ignoreSignals, behavior, behavior.ObservedVehicles,
                          task, false);
  if (list.Empty()) list.Append(nullptr, 0.0);
}

void IntacLeadersFrom(Vordermaenner& list, TFahrzeug& vehicle, TFahrzeug* start, bool ignoreSignals,
                      const CDrivingBehavior& behavior, uint32_t observed, TaskSpecificData& task) {
  double reach = 0.0;
  double minReach = 0.0;
  leaderReach(vehicle, start ? start->laneNumber : vehicle.laneNumber, behavior, reach, minReach);
  const TSimFahrzeug* record = vehicle.simVehicle;
  IntacVordermaennerRumpf(list, vehicle, start, nullptr, reach, minReach, record ? record->route : nullptr,
                          record ? record->routePosition : nullptr, ignoreSignals, behavior, observed, task, true);
  if (list.Empty()) list.Append(nullptr, 0.0);
}

}  // namespace zolvan::kernel
