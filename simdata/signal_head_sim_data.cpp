/*
 * Places signal heads as elements in the lists of their lanes and tells connected lanes where they
 * stand. InitSimData needs the lane records in place; for each head it fills and inserts an
 * element, attaches a head record that points to it, and spreads the position through two
 * recursive walks. The position lists are sorted once at the end. The shown state lives in the
 * element's vehicle record, where GetSignalHeadState reads it, while GetSignalStateColor works
 * from a state number and the simulation clock alone.
 */
#include "simdata/signal_head_sim_data.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/simulation_clock.h"
#include "simdata/records/signal_states.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>

namespace zolvan::simdata {
namespace {

using kernel::TFahrzeug;

constexpr const char* kSource = "SimulationData\\SignalHeadSimData";
constexpr int kLineNoRecord = 32;
constexpr const char* kSignature = "CSignalHeadSimData::CSignalHeadSimData(CSignalHead&)";

constexpr double kHeadElementLengthM = 0.5;
constexpr double kKmhPerMs = 3.6;
// Flashing states are lit from this share of a second on, at more than one
// step per second.
constexpr double kBlinkOnFraction = 0.45;

// How far from a head its position matters to vehicles: the largest
// upstream reach of the signal zone over all driving behaviours, m.
double registrationDistance(CNetwork& network) {
  // Without any driving behaviour the reach stays 0.
  double reach = 0.0;
  for (const CDrivingBehavior& behavior : network.GetDrivingBehaviorManager())
    reach = std::max(reach, behavior.SafetyDistFactorSignalStart);
  return reach;
}

int32_t initialStateOf(const CSignalHead& head) {
  // A block signal is decided first, so it starts green whatever its group or controller; a head
  // with neither block signal nor controller starts off.
  if (head.IsBlockSignal()) return kernel::kSignalStateGreen;
  const CSignalGroup* group = head.GetSignalGroup();
  const CSignalController* controller = group ? group->GetSignalController() : nullptr;
  return controller && controller->IsActive() ? kernel::kSignalStateRed : kernel::kSignalStateOff;
}

void sortHeadPositions(CNetwork& network) {
  for (CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      if (auto* record = lane->GetSimDataAs<CLaneSimData>())
        std::sort(record->signalHeadPositions().begin(), record->signalHeadPositions().end());
}

}  // namespace

void RegisterHeadPositionUpstream(TFahrzeug& element, double position, double distance) {
  // Stopping at the first element out of reach relies on the list being ordered by position.
  for (TFahrzeug* p = element.previous; p && element.position - p->position <= distance; p = p->previous) {
    if (p->kind != kernel::kKindMarker || p->code != kernel::kCodeConnectorEntry) continue;
    TFahrzeug* branch = p->partner;
    if (!branch || !branch->lane) continue;
    // Carries the head into the branch lane's coordinate. With the head at 50, the marker at 30
    // and its partner at 200, it lies at 200 + (50 - 30) = 220; of a reach of 100 the recursion
    // keeps 80.
    const double shifted = branch->position + (position - p->position);
    branch->lane->signalHeadPositions().push_back(shifted);
    RegisterHeadPositionUpstream(*branch, shifted, distance - (element.position - p->position));
  }
}

void RegisterHeadPositionDownstream(TFahrzeug& element, double position, double distance) {
  for (TFahrzeug* n = element.next; n && n->position - element.position <= distance; n = n->next) {
    if (n->kind != kernel::kKindExitPoint) continue;
    TFahrzeug* entry = n->partner;
    if (!entry || !entry->lane) continue;
    // Here the head lies before the entry, so the result can be negative: head at 50, exit at 80
    // and entry at 10 give 10 - 30 = -20.
    const double shifted = entry->position - (n->position - position);
    entry->lane->signalHeadPositions().push_back(shifted);
    RegisterHeadPositionDownstream(*entry, shifted, distance - (n->position - element.position));
  }
}

bool CSignalHeadSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const double reach = registrationDistance(network_);
  for (CSignalHead& head : network_.GetManager<CSignalHead>()) {
    const CLane* lane = head.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    // A head without a lane record gets no element, head record or membrane number.
    if (!laneRecord) continue;
    TFahrzeug* element = kernel::CreateLaneElement(CNetObjectRef(&head), kernel::kKindSignal, 0);
    if (!element) continue;
    element->position = head.GetPosition();
    element->code = head.GetSignalGroup() ? kernel::kCodeSignalHead : kernel::kCodeBlockSignalHead;
    if (kernel::TSimFahrzeug* record = element->simVehicle) {
      record->length = kHeadElementLengthM;
      record->signalState = initialStateOf(head);
      record->signalHeadType = head.type;
      record->desiredSpeed = head.blockSpeed / kKmhPerMs;
    } else {
      ZUtils::PostAssert(kSource, kLineNoRecord, kSignature);
    }
    laneRecord->InsertSorted(element);
    // Frees the record of an earlier pass before the pointer to it is replaced.
    delete head.GetSimDataAs<CSignalHeadSimData>();
    auto* headRecord = new CSignalHeadSimData(element);
    head.SetSimData(headRecord);

    laneRecord->signalHeadPositions().push_back(element->position);
    // Both walks follow the element's neighbours, so it must already be in the lane list. They add
    // to the lanes behind connectors only; the head's own lane was served just before.
    RegisterHeadPositionUpstream(*element, element->position, reach);
    RegisterHeadPositionDownstream(*element, element->position, reach);

    // Every head takes a membrane number, whether pedestrians use it or not;
    // the pedestrian crossing handler, which runs at run start after the
    // walkable ground is set up, puts the line across a head used for
    // pedestrians.
    headRecord->membraneNumber = ++membraneCounter_;
  }
  // Sorting waits until all heads are done, since any head may append to the lists of other lanes.
  sortHeadPositions(network_);
  return true;
}

void CSignalHeadSimDataHandlerImpl::ClearSimData() {
  for (CSignalHead& head : network_.GetManager<CSignalHead>()) {
    if (auto* record = head.GetSimDataAs<CSignalHeadSimData>()) {
      delete record;
      head.SetSimData(nullptr);
    }
  }
}

int32_t CSignalHeadSimDataHandlerImpl::GetSignalHeadState(const CSignalHead& head) const {
  const auto* record = head.GetSimDataAs<CSignalHeadSimData>();
  // A missing record, element or vehicle record all lead to 0.
  const TFahrzeug* element = record ? record->GetElement() : nullptr;
  return element && element->simVehicle ? element->simVehicle->signalState : 0;
}

uint32_t CSignalHeadSimDataHandlerImpl::GetSignalStateColor(int32_t state) const {
  const double now = run::SimulationSecond();
  const double whole = std::floor(now);
  const double step = run::TimeStepLength();
  const bool oneStepPerSecond = step <= 0.0 || std::lround(1.0 / step) == 1;
  // At one step per second the fraction of the second would not change from step to step, so odd
  // seconds are lit instead: 13 lit, 14 dark. At ten steps per second 12.4 is dark and 12.5 lit. A
  // step length of 0 or less counts as one step per second, which also avoids the division.
  const bool blink = oneStepPerSecond ? static_cast<int64_t>(whole) % 2 != 0 : now - whole >= kBlinkOnFraction;
  switch (state) {
    case kernel::kSignalStateRed: return kColorRed;
    case kernel::kSignalStateRedAmber:
    case kernel::kSignalStateAmber: return kColorAmber;
    case kernel::kSignalStateGreen:
    case kernel::kSignalStateGreenAmber: return kColorGreen;
    case kernel::kSignalStateFlashingAmber: return blink ? kColorAmber : kColorDark;
    case kernel::kSignalStateFlashingRed: return blink ? kColorRed : kColorDark;
    case kernel::kSignalStateFlashingGreen: return blink ? kColorGreen : kColorDark;
    case kernel::kSignalStateAlternatingRedGreen: return blink ? kColorRed : kColorGreen;
    default: return kColorDark;
  }
}

}  // namespace zolvan::simdata
