/*
 * Builds the places where pedestrians meet vehicles for one run and puts raw pointers to them into
 * the records of signal heads, conflict areas, priority rules, markers and detectors. The set-up
 * steps share two helpers: addLine makes a membrane across a lane, addGround registers a strip of
 * lane with the geometry handler. Both leave ownership here, so ClearSimData has to take the
 * pointers back out of the records before it frees anything. During the run SendPolygonCuts gives
 * the model the positions of the lines, SendMembraneStates refreshes and sends their states, and
 * PedestriansOn looks up who stands on a strip.
 */
#include "pedestrians/crossings.h"

#include "core/message_log.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians_on_net_object_keeper.h"
#include "interfaces/pedestrian_model_interface.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "simdata/detector_sim_data.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/records/vehicle_record.h"

#include <algorithm>
#include <limits>

namespace zolvan::pedestrians {
namespace {

// The pedestrians' waiting point lies this far before the first crossing of
// an area where they yield, m; where they have the right of way the ground
// reaches back as far as a pedestrian walks in the area's time margin plus
// half a second at 1.5 m/s, at least as far.
constexpr double kWaitingDistanceM = 3.0;
constexpr double kMarginWalkingSpeedMs = 1.5;
constexpr double kMarginExtraS = 0.5;
// In front of a rule's stop line pedestrians wait on this stretch, m.
constexpr double kRuleWaitingStretchM = 2.0;
// A marker watches pedestrians who reach it within its minimum gap time at
// this speed (or within its minimum headway), m/s.
constexpr double kMarkerWalkingSpeedMs = 2.5;
// A detector shorter than this still sees pedestrians on a strip this long, m.
constexpr double kShortestDetectorM = 0.1;
// Signal states that hold pedestrians: red, amber, flashing red.
constexpr int32_t kStateRed = 1;
constexpr int32_t kStateAmber = 4;
constexpr int32_t kStateFlashingRed = 8;

// A true result becomes membrane state 0 (closed) in SendMembraneStates; a signal state outside
// these three opens the line.
bool holdsPedestrians(int32_t state) { return state == kStateRed || state == kStateAmber || state == kStateFlashingRed; }

// Keeps the ends of a ground strip on the link: on a link 50 m long, -2 becomes 0 and 53 becomes
// 50.
double clampTo(const CLink& link, double x) { return std::clamp(x, 0.0, link.GetLength()); }

}  // namespace

// One crossing line with the object it stands for. addLine fills membrane and kind; the set-up
// step that called it then sets one of head, rule or conflict. The kind also fixes the membrane's
// class: CMinSpeedMembrane for a conflict area, CStateMembrane otherwise, and the casts in
// SendMembraneStates rely on that pairing.
struct CPedestrianCrossingSimDataHandlerImpl::Line {
  std::unique_ptr<CMembrane> membrane;
  int32_t kind = PEDESTRIAN_CROSSING_SIGNAL_HEAD;
  CSignalHead* head = nullptr;
  CPriorityRule* rule = nullptr;
  simdata::CLaneConflictSimData* conflict = nullptr;
};

// Clears a deleted pedestrian from the lanes of every marker it blocked.
class CPedestrianCrossingSimDataHandlerImpl::MarkerListener : public CPedestrianListenerBase {
 public:
  using CPedestrianListenerBase::CPedestrianListenerBase;
  // The search goes on after a hit, because one pedestrian may be entered at several markers.
  // Without this the marker records could keep a pointer to a pedestrian that is gone.
  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override {
    for (CPriorityRule& rule : GetNetwork().GetManager<CPriorityRule>())
      for (const auto& marker : rule.GetConflictMarkers())
        if (auto* record = marker->GetSimDataAs<simdata::CConflictMarkerSimData>())
          record->PedestrianGetsDeleted(&pedestrian);
  }
};

CPedestrianCrossingSimDataHandlerImpl::CPedestrianCrossingSimDataHandlerImpl(CNetwork& network) : network_(network) {}

// Clearing here also withdraws the global pedestrian ground and the pointers in the network's
// records, which would otherwise outlive the membranes and strips they point to.
CPedestrianCrossingSimDataHandlerImpl::~CPedestrianCrossingSimDataHandlerImpl() { ClearSimData(); }

bool CPedestrianCrossingSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  // Starting from a cleared state lets a second run be set up on the same handler without doubling
  // the lines and strips of the first.
  ClearSimData();
  keeper_ = std::make_unique<CPedestriansOnNetObjectKeeper>(network_);
  for (int32_t type : {kNetObjectTypePedGeometryDetector, kNetObjectTypePedGeometryPriorityRule,
                       kNetObjectTypePedGeometryConflictMarker, kNetObjectTypePedGeometryLaneConflict})
    keeper_->ObserveObjectType(type);
  markerListener_ = std::make_unique<MarkerListener>(network_);
  // Kinds in the order the lines are sent: heads, conflict areas, rules.
  setUpSignalHeads();
  setUpLaneConflicts();
  setUpPriorityRules();
  setUpDetectors();
  // Published last, so that whoever asks through the kernel finds the keeper and all strips in
  // place. ClearSimData withdraws it first for the same reason.
  kernel::SetPedestrianGround(this);
  return true;
}

void CPedestrianCrossingSimDataHandlerImpl::ClearSimData() {
  // The global pointer is reset only if it still names this handler; another one that has
  // registered itself since stays in force.
  if (kernel::PedestrianGround() == this) kernel::SetPedestrianGround(nullptr);
  // The lines know their heads and lane conflicts, so those records are reached from here. The
  // membranes are still alive at this point; lines_.clear() below destroys them.
  for (Line& line : lines_) {
    if (line.head)
      if (auto* record = line.head->GetSimDataAs<simdata::CSignalHeadSimData>()) record->membrane = nullptr;
    if (line.conflict) line.conflict->membrane = nullptr;
  }
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    if (auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>()) record->pedestrianCrossings.clear();
    for (const auto& marker : rule.GetConflictMarkers())
      if (auto* record = marker->GetSimDataAs<simdata::CConflictMarkerSimData>()) record->pedestrianGeometries.clear();
  }
  for (CConflictArea& area : network_.GetManager<CConflictArea>())
    for (const auto& conflict : area.laneConflicts)
      if (auto* record = conflict->GetSimDataAs<simdata::CLaneConflictSimData>()) {
        record->pedestrianGeometry = nullptr;
        record->signalHeads.clear();
      }
  for (CDetector& detector : network_.GetManager<CDetector>())
    if (auto* record = detector.GetSimDataAs<simdata::CDetectorSimData>()) record->pedestrianGeometry = nullptr;
  // The geometry handler was given references to these strips in addGround. It has to drop them
  // while the objects still exist, hence before grounds_.clear().
  if (CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_))
    for (const auto& ground : grounds_) geometry->RemovePedestrianGeometry(*ground);
  lines_.clear();
  grounds_.clear();
  markerListener_.reset();
  keeper_.reset();
}

void CPedestrianCrossingSimDataHandlerImpl::PedestriansOn(const CNetObjectBase& geometry,
                                                          std::vector<CPedestrian*>& out) const {
  // The caller's vector is emptied before any early return, so without a keeper (no run set up) or
  // without an entry for this geometry the answer is an empty list, not the one from the previous
  // call.
  out.clear();
  if (!keeper_) return;
  // The reference type wants a non-const object; here it serves only as the key of the lookup.
  const PedestrianSet* on = keeper_->GetPedestriansOnNetObject(CNetObjectRef(const_cast<CNetObjectBase*>(&geometry)));
  if (!on) return;
  out.reserve(on->size());
  for (CPedestrianSimData* pedestrian : *on) out.push_back(pedestrian);
}

// Finds the partition on which the link's walkable ground lies. Null when the link has no
// simulation geometry or no level, or when no partition matches; addLine then makes no line.
CPartition* CPedestrianCrossingSimDataHandlerImpl::partitionOfLink(const CLink& link) const {
  const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_);
  const CLevelSimDataHandlerImpl* levels = GetLevelHandler(network_);
  const ZUtils::CLEDAGeometry* ground = geometry ? geometry->GetLinkSimulationGeometry(link) : nullptr;
  if (!ground || !levels || !link.GetLevel()) return nullptr;
  auto iterator = levels->CreatePartitionIterator(*link.GetLevel());
  bool several = false;
  // The search moves the iterator, which stands on the matching partition afterwards. Whether the
  // ground touches several partitions is reported in `several` but does not change the result.
  if (!ZUtils::DeterminePartitionOfShape(*ground, *iterator, several)) return nullptr;
  return iterator->GetPartition();
}

// Returns null and leaves lines_ untouched when the lane has no partition. Callers must test the
// result before they use lines_.back(), which would otherwise be the line of another object. The
// returned pointer stays good while lines_ grows, since each membrane is held through a
// unique_ptr.
CMembrane* CPedestrianCrossingSimDataHandlerImpl::addLine(int32_t kind, int32_t number, const CLane& lane,
                                                          double position) {
  const CLink* link = lane.GetLink();
  CPartition* partition = link ? partitionOfLink(*link) : nullptr;
  if (!partition) return nullptr;
  // From the left edge to the right: the line holds those who walk along
  // the lane's direction.
  const CWorldPoint left = lane.GoForward(position, 1.0);
  const CWorldPoint right = lane.GoForward(position, 0.0);
  Line line;
  line.kind = kind;
  if (kind == PEDESTRIAN_CROSSING_CONFLICT_AREA)
    line.membrane = std::make_unique<CMinSpeedMembrane>(number, partition, left, right);
  else
    line.membrane = std::make_unique<CStateMembrane>(number, partition, left, right);
  lines_.push_back(std::move(line));
  return lines_.back().membrane.get();
}

// Takes over the strip and returns a plain pointer that is valid until ClearSimData. Callers cast
// it back to the class they have just created.
CPedestrianSimulationGeometry* CPedestrianCrossingSimDataHandlerImpl::addGround(
    std::unique_ptr<CPedestrianSimulationGeometry> geometry) {
  // An empty polygon is discarded before it is registered or stored, and the record then gets a
  // null geometry.
  if (geometry->GetPolygon().empty()) return nullptr;
  if (CPedestrianGeometrySimDataHandlerImpl* handler = GetGeometryHandler(network_))
    handler->AddPedestrianGeometry(*geometry);
  grounds_.push_back(std::move(geometry));
  return grounds_.back().get();
}

void CPedestrianCrossingSimDataHandlerImpl::setUpSignalHeads() {
  for (CSignalHead& head : network_.GetManager<CSignalHead>()) {
    auto* record = head.GetSimDataAs<simdata::CSignalHeadSimData>();
    CLane* lane = head.GetLane();
    // Heads that do not apply to pedestrians get no line, nor do heads without a record or a lane.
    if (!record || !lane || !head.GetUseForPedestrians()) continue;
    auto* membrane = static_cast<CStateMembrane*>(
        addLine(PEDESTRIAN_CROSSING_SIGNAL_HEAD, record->membraneNumber, *lane, head.GetPosition()));
    if (!membrane) continue;
    lines_.back().head = &head;
    record->membrane = membrane;
  }
}

void CPedestrianCrossingSimDataHandlerImpl::setUpLaneConflicts() {
  for (CConflictArea& area : network_.GetManager<CConflictArea>()) {
    if (area.GetStatus() == ConflictAreaStatusPassive || !area.HasPedestrianLaneConflict()) continue;
    // The pedestrians' waiting point is measured from the first zone of the
    // whole area on the pedestrian side.
    double firstStart = std::numeric_limits<double>::max();
    // A first pass over the area, because all its crossings share one waiting point. With zones
    // starting at 12 m and 16 m, firstStart is 12 for both.
    for (const auto& conflict : area.laneConflicts) {
      const CLane* walk = conflict->GetPedestrianLane();
      if (!walk) continue;
      firstStart = std::min(firstStart, walk == conflict->GetLane1() ? conflict->GetXMinLane1() : conflict->GetXMinLane2());
    }
    for (const auto& conflict : area.laneConflicts) {
      auto* record = conflict->GetSimDataAs<simdata::CLaneConflictSimData>();
      CLane* walk = conflict->GetPedestrianLane();
      if (!record || !walk) continue;
      const bool walkIsFirst = walk == conflict->GetLane1();
      // Pedestrians yield when the status names their own side as the yielding one. Every other
      // status that gets here counts as right of way for them and takes the longer reach below.
      const bool yield = (walkIsFirst && area.GetStatus() == ConflictAreaStatusOneYieldsTwo) ||
                         (!walkIsFirst && area.GetStatus() == ConflictAreaStatusTwoYieldsOne);
      const double zoneStart = walkIsFirst ? conflict->GetXMinLane1() : conflict->GetXMinLane2();
      const double zoneEnd = walkIsFirst ? conflict->GetXMaxLane1() : conflict->GetXMaxLane2();
      // Where pedestrians yield the line lets on only those fast enough to
      // clear the crossing before the vehicles come; where they have the
      // right of way it holds them only while a vehicle passes that could
      // not stop for them.
      record->membrane = static_cast<CMinSpeedMembrane*>(
          addLine(PEDESTRIAN_CROSSING_CONFLICT_AREA, record->GetNumber(), *walk, zoneStart - area.addStopDist));
      if (record->membrane) lines_.back().conflict = record;
      // With a time margin of 2 s the right-of-way reach is (2 + 0.5) * 1.5 = 3.75 m; with 1 s the
      // formula gives 2.25 m and the 3 m minimum applies. A margin of 1.5 s is where both are
      // equal.
      const double reach =
          yield ? kWaitingDistanceM
                : std::max(kWaitingDistanceM, (area.pedTimeMargin + kMarginExtraS) * kMarginWalkingSpeedMs);
      // With firstStart 12 and reach 3 the waiting point is 9 m. A zone from 16 to 19 m then gets
      // ground from 9 to 22 m. The line itself is placed differently, addStopDist before this
      // conflict's own zone.
      const double waitingPoint = firstStart - reach;
      const CLink& link = *walk->GetLink();
      // Pedestrians may walk the crossing either way: the ground reaches as
      // far beyond the zone as before it.
      record->pedestrianGeometry = static_cast<CLaneConflictPedestrianSimulationGeometry*>(
          addGround(std::make_unique<CLaneConflictPedestrianSimulationGeometry>(
              *conflict, *walk,
              CPedestrianSimulationGeometry::LaneStrip(*walk, clampTo(link, waitingPoint),
                                                       clampTo(link, zoneEnd + reach)))));
      // Collects the heads that pedestrians on this lane pass before or at the waiting point. With
      // a waiting point at 9 m a head at 8.5 m is taken and one at 10 m is not. The unclamped
      // value is compared here.
      for (CSignalHead& head : network_.GetManager<CSignalHead>())
        if (head.GetLane() == walk && head.GetPosition() <= waitingPoint) record->signalHeads.push_back(&head);
    }
  }
}

void CPedestrianCrossingSimDataHandlerImpl::setUpPriorityRules() {
  // Numbers the rule lines through all rules and lanes, starting at 1, so that no two share an id
  // within their kind. A lane that gets no line still uses up its number, which leaves a gap.
  int32_t number = 0;
  for (CPriorityRule& rule : network_.GetManager<CPriorityRule>()) {
    if (auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>(); record && rule.GetUseForPedestrians()) {
      for (CLane* lane : simdata::CoveredLanes(rule.GetLink(), rule.lane)) {
        const double stop = rule.GetStopLinePosition();
        simdata::CPriorityRuleSimData::PedestrianCrossing crossing;
        crossing.membrane =
            static_cast<CStateMembrane*>(addLine(PEDESTRIAN_CROSSING_PRIORITY_RULE, ++number, *lane, stop));
        // The line starts open; SendMembraneStates closes it once the rule's record says that
        // pedestrians may not pass.
        if (crossing.membrane) {
          crossing.membrane->SetState(1);
          lines_.back().rule = &rule;
        }
        crossing.geometry = static_cast<CPriorityRulePedestrianSimulationGeometry*>(
            addGround(std::make_unique<CPriorityRulePedestrianSimulationGeometry>(
                rule, *lane,
                CPedestrianSimulationGeometry::LaneStrip(*lane, clampTo(*lane->GetLink(), stop - kRuleWaitingStretchM),
                                                         clampTo(*lane->GetLink(), stop)))));
        // Stored by lane number even if the line or the strip is missing, so readers of this map
        // must expect null in either member.
        record->pedestrianCrossings[lane->GetNumber()] = crossing;
      }
    }
    // Markers are handled outside the test on the rule itself: a marker can watch pedestrians
    // although the rule's stop line does not hold any.
    for (const auto& marker : rule.GetConflictMarkers()) {
      auto* record = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
      if (!record || !marker->GetUseForPedestrians()) continue;
      // A minimum headway of 5 m and a gap time of 3 s give max(5, 3 * 2.5) = 7.5 m of ground
      // before the marker.
      const double lookBack = std::max(marker->minHeadway, marker->minGapTime * kMarkerWalkingSpeedMs);
      for (CLane* lane : simdata::CoveredLanes(marker->GetLink(), marker->lane)) {
        const CLink& link = *lane->GetLink();
        record->pedestrianGeometries[lane->GetNumber()] = static_cast<CConflictMarkerPedestrianSimulationGeometry*>(
            addGround(std::make_unique<CConflictMarkerPedestrianSimulationGeometry>(
                *marker, *lane,
                CPedestrianSimulationGeometry::LaneStrip(*lane, clampTo(link, marker->GetPosition() - lookBack),
                                                         clampTo(link, marker->GetPosition())))));
      }
    }
  }
}

void CPedestrianCrossingSimDataHandlerImpl::setUpDetectors() {
  for (CDetector& detector : network_.GetManager<CDetector>()) {
    auto* record = detector.GetSimDataAs<simdata::CDetectorSimData>();
    CLane* lane = detector.GetLane();
    if (!record || !lane || !detector.detectPeds) continue;
    const CLink& link = *lane->GetLink();
    const double from = clampTo(link, detector.GetPosition());
    // A detector of length 0 at 20 m gets a strip from 20 to 20.1 m, since a strip without length
    // could not hold anyone.
    const double to = clampTo(link, detector.GetPosition() + std::max(detector.GetLength(), kShortestDetectorM));
    record->pedestrianGeometry = static_cast<CDetectorPedestrianSimulationGeometry*>(addGround(
        std::make_unique<CDetectorPedestrianSimulationGeometry>(detector, *lane,
                                                                CPedestrianSimulationGeometry::LaneStrip(*lane, from, to))));
  }
}

ModelStepResult CPedestrianCrossingSimDataHandlerImpl::SendPolygonCuts(const CPedestrianType& type,
                                                                      const CPartition& partition,
                                                                      CPedestrianModelWrapper& model) const {
  static const wchar_t* const kFailures[] = {
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut X coordinate "
      L"of left vertex to pedestrian model failed.",
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut Y coordinate "
      L"of left vertex to pedestrian model failed.",
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut Z coordinate "
      L"of left vertex to pedestrian model failed.",
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut X coordinate "
      L"of right vertex to pedestrian model failed.",
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut Y coordinate "
      L"of right vertex to pedestrian model failed.",
      L"An error occurred in communication with the external pedestrian model DLL: Sending polygon cut Z coordinate "
      L"of right vertex to pedestrian model failed."};
  // Partitions are compared by address. A conflict-area line has neither head nor rule, so both
  // type tests let it through and it goes to every pedestrian type.
  for (const Line& line : lines_) {
    if (line.membrane->GetPartition() != &partition) continue;
    if (line.head && !line.head->GetPedestrianTypeIsAffected(&type)) continue;
    if (line.rule && !line.rule->GetPedestrianTypeIsAffected(&type)) continue;
    const CWorldPoint& a = line.membrane->GetStart();
    const CWorldPoint& b = line.membrane->GetEnd();
    const double values[] = {a.x, a.y, a.z, b.x, b.y, b.z};
    // The six data ids are consecutive, and values and kFailures follow the same order: k = 3
    // sends the x of the right end and picks the fourth text. A change in one of the three needs
    // the same change in the others.
    for (int32_t k = 0; k < 6; ++k)
      if (!model.SetValue(PEDESTRIAN_DATA_CUT_START_X + k, line.kind, line.membrane->GetId(), 0, values[k], nullptr))
        return ModelStepResult::Failure(kFailures[k]);
  }
  return {};
}

// Two steps per line: first the state is copied from the signal, rule or conflict record into the
// membrane, then it is sent if the membrane reports a change. The vehicle side must have updated
// its records before this call for the model to see the current state.
void CPedestrianCrossingSimDataHandlerImpl::SendMembraneStates() {
  for (Line& line : lines_) {
    if (line.head) {
      const auto* record = line.head->GetSimDataAs<simdata::CSignalHeadSimData>();
      const kernel::TFahrzeug* element = record ? record->GetElement() : nullptr;
      // Without an element or its simVehicle the membrane keeps the state it had.
      if (element && element->simVehicle)
        static_cast<CStateMembrane&>(*line.membrane).SetState(holdsPedestrians(element->simVehicle->signalState) ? 0 : 1);
    } else if (line.rule) {
      const auto* record = line.rule->GetSimDataAs<simdata::CPriorityRuleSimData>();
      if (record) static_cast<CStateMembrane&>(*line.membrane).SetState(record->pedestriansMayPass ? 1 : 0);
    } else if (line.conflict) {
      static_cast<CMinSpeedMembrane&>(*line.membrane).SetMinSpeed(line.conflict->minimumWalkingSpeed);
    }
    if (!line.membrane->IsChanged()) continue;
    CPedestrianModelWrapper* model = line.membrane->GetPartition()->GetPedestrianModel();
    // A partition without a model instance keeps its change mark, so the state is sent once there
    // is one.
    if (!model) continue;
    bool sent = false;
    if (line.kind == PEDESTRIAN_CROSSING_CONFLICT_AREA) {
      sent = model->SetValue(PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED, line.kind, line.membrane->GetId(), 0,
                             static_cast<CMinSpeedMembrane&>(*line.membrane).GetMinSpeed(), nullptr);
      if (!sent)
        LogCritical(L"An error occurred in communication with the external pedestrian model DLL: Sending membrane "
                    L"state (min velocity) failed.");
    } else {
      sent = model->SetValue(PEDESTRIAN_DATA_MEMBRANE_OPEN, line.kind, line.membrane->GetId(),
                             static_cast<CStateMembrane&>(*line.membrane).GetState(), 0.0, nullptr);
      if (!sent)
        LogCritical(L"An error occurred in communication with the external pedestrian model DLL: Sending membrane "
                    L"state (opened or not) failed.");
    }
    // The mark is removed only after a successful call. A failed state is therefore tried again at
    // the next call, even if it has not changed in the meantime.
    if (sent) line.membrane->ClearChanged();
  }
}

void CPedestrianCrossingSimDataHandlerImpl::CollectMembraneLines(
    std::vector<std::pair<CWorldPoint, CWorldPoint>>& lines) const {
  // Appends to the caller's list without emptying it, unlike PedestriansOn.
  for (const Line& line : lines_) lines.emplace_back(line.membrane->GetStart(), line.membrane->GetEnd());
}

}  // namespace zolvan::pedestrians
