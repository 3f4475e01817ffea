/*
 * Collects the vehicles upstream of a lane element into the caller's list. The search wraps a walk
 * that steps backwards from element to element, measuring distances from where it entered the
 * current lane. At a connector entry it moves to the feeding lane, in the same loop or by calling
 * itself, with shortened limits and a shifted offset. Kind, age and vehicle type decide what is
 * appended; distance, count, a red head or the lane's start can end the walk.
 */
#include "kernel/following/follower_search.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/priority_rule.h"
#include "simdata/lane_sim_data.h"

#include <limits>
#include <new>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "hintermann";
constexpr const char* kSignature =
    "void IntacHintermaenner(Vordermaenner&, const TFahrzeug&, double, double, double, int32_t, ...)";
constexpr int kLineInvalidKind = 201;
constexpr int kLineNoRecord = 202;
constexpr double kNoMinimumLookBack = -0.0001;  // m: any distance satisfies it
constexpr char kCodeSignalGroupHead = 'S';
constexpr int32_t kSignalRed = 1;

const CLink* linkOf(const TFahrzeug& element) {
  return element.lane && element.lane->GetLane() ? element.lane->GetLane()->GetLink() : nullptr;
}

// Walks upstream from `element`.
void walk(Vordermaenner& list, const TFahrzeug& element, double minLookBack, double maxLookBack, double offset,
          int32_t count, const CConflictMarker* marker, TaskSpecificData& task, bool passRed, double connectorDistance,
          bool withNewVehicles, double redPassedAheadOf) {
  // Zero has to become slightly negative because the count ends the walk on a strict comparison: a
  // vehicle exactly 0 m behind would otherwise not satisfy a minimum of 0.
  if (minLookBack == 0.0) minLookBack = kNoMinimumLookBack;
  int32_t appended = 0;
  const double now = run::SimulationSecond();
  const TFahrzeug* from = &element;
  for (const TFahrzeug* p = element.previous; p; p = p->previous) {
    const double behind = from->position - p->position;
    if (behind > maxLookBack) break;
    const int32_t kind = p->kind;
    if (kind <= 0 || kind > kKindMarker) {
      kernelAssert(kSource, kLineInvalidKind, kSignature);
      break;
    }
    if (kind == kKindSentinel) break;
    if (kind == kKindSignal) {
      if (p->code == kCodeSignalGroupHead && !passRed && p->simVehicle && p->simVehicle->signalState == kSignalRed &&
          !(p->position > redPassedAheadOf))
        break;
      continue;
    }
    if (kind == kKindMarker) {
      if (p->code != kCodeConnectorEntry || !p->partner) continue;
      if (!FollowsConnectorEntry(*p, behind, connectorDistance)) continue;
      const int32_t rest = (count == 0 || appended >= count) ? 0 : count - appended;
      // Shifts the frame: an entry at 0 whose partner lies at 120 turns offset 0 into 120, so a
      // vehicle at 100 on the feeding lane reads as 100 - 120 = -20 for the caller.
      const double partnerOffset = offset - (p->position - p->partner->position);
      if (!p->previous || p->previous->kind == kKindSentinel) {
        // Nothing but the lane's start lies further back (a connector's
        // entry): the walk goes on up the feeding lane in place of a nested
        // walk after which this one would end.
        minLookBack -= behind;
        if (minLookBack == 0.0) minLookBack = kNoMinimumLookBack;
        maxLookBack -= behind;
        offset = partnerOffset;
        count = rest;
        connectorDistance = 0.0;
        appended = 0;
        redPassedAheadOf = std::numeric_limits<double>::infinity();  // another lane's frame
        from = p->partner;
        p = p->partner;
        continue;
      }
      // Elements remain behind this entry, so this lane has to be searched as well. The nested
      // walk gets the limits less the distance used: 250 m with the entry 40 m back leaves 210 m.
      walk(list, *p->partner, minLookBack - behind, maxLookBack - behind, partnerOffset, rest, marker, task, passRed,
           0.0, withNewVehicles, std::numeric_limits<double>::infinity());
      continue;
    }
    if (!isVehicleKind(kind)) continue;
    if (!p->simVehicle) {
      kernelAssert(kSource, kLineNoRecord, kSignature);
      continue;
    }
    if (!withNewVehicles && !(p->simVehicle->creationTime < now)) continue;
    if (marker && !marker->GetVehicleTypeIsAffected(p->simVehicle->vehicleType)) continue;
    list.Append(const_cast<TFahrzeug*>(p), offset);
    ++appended;
    // Both conditions must hold: with a count of 1 and a minimum of 50 m, vehicles 10 m and 60 m
    // behind are both appended, and the second ends the walk.
    if (count != 0 && appended >= count && behind > minLookBack) break;
  }
}

}  // namespace

bool FollowsConnectorEntry(const TFahrzeug& entry, double behind, double connectorDistance) {
  const CLink* link = linkOf(entry);
  // A one-lane parking space is ruled out first, then a connector is accepted at whatever
  // distance. On another link with connectorDistance 30, an entry 20 m behind is passed over and
  // one 35 m behind is followed.
  return !(link && link->IsOneLaneParkingSpace()) &&
         ((link && link->IsConnector()) || connectorDistance <= 0.0 || behind > connectorDistance);
}

void IntacHintermaenner(Vordermaenner& list, const TFahrzeug& element, double minLookBack, double maxLookBack,
                        double offset, int32_t count, const CConflictMarker* marker, TaskSpecificData& task,
                        bool passRed, double connectorDistance, bool withNewVehicles, double redPassedAheadOf) {
  try {
    walk(list, element, minLookBack, maxLookBack, offset, count, marker, task, passRed, connectorDistance,
         withNewVehicles, redPassedAheadOf);
  } catch (const std::bad_alloc&) {
    list.ReleaseNodes();
    reportOutOfMemory();
  }
}

}  // namespace zolvan::kernel
