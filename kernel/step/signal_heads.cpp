#include "kernel/step/signal_heads.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/stop_sign.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/stop_sign_sim_data_handler.h"

#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "struktur";
constexpr const char* kSignature = "void SchalteAlleSignalgeber(TaskSpecificData&)";
constexpr int kLineHeadWithoutRecord = 1540;
constexpr int kLineHeadAheadWithoutRecord = 1629;

// A block signal looks this far ahead for occupied blocks, m.
constexpr double kBlockSearchReachM = 10000.0;
// Its aspect depends on the two blocks ahead: the search ends at the third
// signal element.
constexpr int kSignalsAheadCounted = 3;
// Heads of signal groups per task of the parallel walk.
constexpr std::size_t kHeadsPerTask = 64;
// The signal-head value a head shows while its second group speaks.
constexpr int32_t kSecondGroupHeadType = 1;

TFahrzeug* elementOf(const CNetObjectBase& object) {
  const auto* record = object.GetSimDataAs<simdata::CSignalHeadSimData>();
  return record ? record->GetElement() : nullptr;
}

const simdata::CSignalGroupSimData* recordOf(const CSignalGroup* group) {
  return group ? group->GetSimDataAs<simdata::CSignalGroupSimData>() : nullptr;
}

bool controllerActive(const CSignalGroup* group) {
  const CSignalController* controller = group ? group->GetSignalController() : nullptr;
  return controller && controller->IsActive();
}

bool isHeadElement(const TFahrzeug& element) {
  return element.kind == kKindSignal && (element.code == kCodeSignalHead || element.code == kCodeBlockSignalHead);
}

// The next element downstream of `current` that is not a transfer point:
// exit points whose connector a vehicle without route takes lead onto the
// connector (and off it again), adding the shift of positions to `offset`, so
// that position - offset is a position in the frame of the search's start.
TFahrzeug* nextAhead(TFahrzeug* current, const TFahrzeug& start, double& offset) {
  TFahrzeug* next = current->next;
  while (next && (next->kind == kKindExitPoint || next->kind == kKindMarker)) {
    if (next->kind == kKindExitPoint && next->partner &&
        RouteContinuesToElementLink(*next, start, nullptr, nullptr)) {
      offset += next->partner->position - next->position;
      next = next->partner;
    }
    next = next->next;
  }
  return next;
}

bool beyondReach(const TFahrzeug& element, const TFahrzeug& start, double offset) {
  return element.position - offset > start.position + kBlockSearchReachM;
}

// A block signal shows red while the block behind the next signal element is
// occupied, amber while the block after it is, and green otherwise. A vehicle
// counts for the block its rear still lies in.
void setBlockSignalFromOccupancy(TFahrzeug& head) {
  TSimFahrzeug& record = *head.simVehicle;
  record.signalState = kSignalStateGreen;
  int signalsPassed = 0;
  double limit = 0.0;
  double firstDistance = 0.0;
  double offset = 0.0;
  for (TFahrzeug* e = nextAhead(&head, head, offset); e && !e->isSentinel() && !beyondReach(*e, head, offset);
       e = nextAhead(e, head, offset)) {
    if (isHeadElement(*e)) {
      ++signalsPassed;
      limit = e->position - offset;
      if (signalsPassed == 1) firstDistance = limit - head.position;
      if (signalsPassed == kSignalsAheadCounted) return;
      continue;
    }
    if (!e->isVehicle()) continue;
    const double rear = e->position - (e->simVehicle ? e->simVehicle->length : 0.0) - offset;
    if (signalsPassed == 0) {
      record.signalState = kSignalStateRed;
    } else if (signalsPassed == 1) {
      if (rear < limit) {
        record.signalState = kSignalStateRed;
      } else {
        record.signalState = kSignalStateAmber;
        record.speedArea.edit().reducedSpeedEndOdometer = head.position + firstDistance;
      }
    } else if (rear < limit) {
      record.signalState = kSignalStateAmber;
    }
    return;
  }
}

// A block signal in front of a red block signal, or of a signal head showing
// red or amber, warns with amber; it clears again when that signal clears.
void adjustBlockSignalToNextSignal(TFahrzeug& head) {
  TSimFahrzeug& record = *head.simVehicle;
  double offset = 0.0;
  for (TFahrzeug* e = nextAhead(&head, head, offset); e && !e->isSentinel() && !beyondReach(*e, head, offset);
       e = nextAhead(e, head, offset)) {
    if (!isHeadElement(*e)) continue;
    if (!e->simVehicle) {
      kernelAssert(kSource, kLineHeadAheadWithoutRecord, kSignature);
      return;
    }
    const int32_t ahead = e->simVehicle->signalState;
    if (e->code == kCodeBlockSignalHead) {
      if (ahead == kSignalStateRed && record.signalState == kSignalStateGreen) record.signalState = kSignalStateAmber;
      if (ahead != kSignalStateRed && record.signalState == kSignalStateAmber) record.signalState = kSignalStateGreen;
    } else {
      if ((ahead == kSignalStateRed || ahead == kSignalStateAmber) && record.signalState == kSignalStateGreen)
        record.signalState = kSignalStateAmber;
      if (ahead == kSignalStateGreen && record.signalState == kSignalStateAmber) record.signalState = kSignalStateGreen;
    }
    return;
  }
}

// A head shows its group's state; while that is red or off, a second group
// speaks for it.
void setHeadFromGroups(const CSignalHead& head, TSimFahrzeug& record) {
  const simdata::CSignalGroupSimData* group = recordOf(head.GetSignalGroup());
  if (!group) return;
  record.signalState = group->currentState;
  record.signalHeadType = head.type;
  if (record.signalState != kSignalStateRed && record.signalState != kSignalStateOff) return;
  const simdata::CSignalGroupSimData* second = recordOf(head.GetSecondSignalGroup());
  if (!second) return;
  record.signalState = second->currentState;
  if (head.type != kNoSignalHeadType) record.signalHeadType = kSecondGroupHeadType;
}

}  // namespace

// The run-data registry switches the heads once as it makes the records.
[[maybe_unused]] const bool kSignalHeadsCallSet = (simdata::SetSignalHeadsCall(&SchalteAlleSignalgeber), true);

void SchalteAlleSignalgeber(TaskSpecificData&) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  auto& heads = network->GetManager<CSignalHead>();

  // A head of a signal group writes only its own element's record from the
  // groups' states, so those heads are set in parallel. A block signal reads
  // the positions of the elements ahead, never a head's state; block signals
  // are set one after the other while the heads are gathered.
  std::vector<std::pair<const CSignalHead*, TSimFahrzeug*>> groupHeads;
  groupHeads.reserve(heads.Size());
  for (CSignalHead& head : heads) {
    TFahrzeug* element = elementOf(head);
    if (!element) continue;
    if (!element->simVehicle) {
      kernelAssert(kSource, kLineHeadWithoutRecord, kSignature);
      continue;
    }
    if (head.IsBlockSignal()) setBlockSignalFromOccupancy(*element);
    else groupHeads.emplace_back(&head, element->simVehicle);
  }
  ForEachIndexParallel("SchalteAlleSignalgeber", groupHeads.size(), kHeadsPerTask, [&](std::size_t i) {
    const CSignalHead& head = *groupHeads[i].first;
    if (controllerActive(head.GetSignalGroup())) setHeadFromGroups(head, *groupHeads[i].second);
  });

  for (CSignalController& controller : network->GetManager<CSignalController>()) {
    if (!controller.IsActive()) continue;
    for (const auto& group : controller.GetSignalGroups())
      if (auto* record = group->GetSimDataAs<simdata::CSignalGroupSimData>())
        record->previousState = record->currentState;
  }

  for (CSignalHead& head : heads) {
    TFahrzeug* element = head.IsBlockSignal() ? elementOf(head) : nullptr;
    if (!element || !element->simVehicle) continue;
    const int32_t state = element->simVehicle->signalState;
    if (state == kSignalStateGreen || state == kSignalStateAmber) adjustBlockSignalToNextSignal(*element);
  }

  for (CStopSign& sign : network->GetManager<CStopSign>()) {
    const simdata::CSignalGroupSimData* group = recordOf(sign.GetSignalGroup());
    const auto* record = sign.GetSimDataAs<simdata::CStopSignSimData>();
    TFahrzeug* element = record ? record->GetElement() : nullptr;
    if (group && element && element->simVehicle) element->simVehicle->signalState = group->currentState;
  }
}

}  // namespace zolvan::kernel
