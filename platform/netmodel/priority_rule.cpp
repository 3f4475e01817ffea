/*
 * Holds priority rules and the conflict markers they own: attribute tables, lane counts, type
 * filters and consistency checks. A rule and each of its markers have their own link, lane,
 * position and classes, so a type may be affected by the rule but not by a marker. The
 * constructors take their defaults from the tables. The rule's CheckConsistency also covers its
 * markers.
 */
#include "platform/netmodel/priority_rule.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"

namespace {
constexpr double kDefaultMinGapTimeS = 3.0;
constexpr double kDefaultMinHeadwayM = 5.0;
constexpr double kDefaultMaxSpeedKmh = 180.0;

std::size_t lanesCovered(const CLink* link, uint32_t lane) {
  if (!link) return 0;
  // Lane 0 stands for all lanes: on a link with three lanes it gives 3, and any other number gives
  // 1 without a check that the lane exists.
  return lane == 0 ? link->GetNumLanes() : 1;
}
}  // namespace

CConflictMarker::CConflictMarker() { GetAttrIF().ApplyDefaults(this); }

void CConflictMarker::SetOwner(CPriorityRule* owner) {
  // The index counts the markers already in the list plus one, so the marker must not have been
  // added yet.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->conflictMarkers.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CConflictMarker, "conflictMarker", "conflictMarkers") {
  using M = CConflictMarker;
  t.Ref("link", &M::link);
  t.Attr("lane", &M::lane, 0u);
  t.Attr("pos", &M::pos, 0.0, "m").Min(0.0);
  t.Attr("minGapTime", &M::minGapTime, kDefaultMinGapTimeS, "s").Min(0.0);
  t.Attr("minHeadway", &M::minHeadway, kDefaultMinHeadwayM, "m").Min(0.0);
  t.Attr("maxSpeed", &M::maxSpeed, kDefaultMaxSpeedKmh, "km/h").Min(0.0);
  t.Attr("lookBeyondRedSignal", &M::lookBeyondRedSignal, false);
  t.Attr("allVehTypes", &M::allVehTypes, true);
  t.List("vehClasses", &M::vehClasses);
  t.Attr("useForPeds", &M::useForPeds, false);
  t.Attr("allPedTypes", &M::allPedTypes, true);
  t.List("pedClasses", &M::pedClasses);
}

std::size_t CConflictMarker::GetNumLanes() const { return lanesCovered(link.get(), lane); }

bool CConflictMarker::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

bool CConflictMarker::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

CPriorityRule::CPriorityRule() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPriorityRule, "priorityRule", "priorityRules") {
  using R = CPriorityRule;
  t.Attr("no", &R::no, 0u).Key();
  t.Attr("name", &R::name, std::string());
  t.Ref("link", &R::link);
  t.Attr("lane", &R::lane, 0u);
  t.Attr("pos", &R::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &R::allVehTypes, true);
  t.List("vehClasses", &R::vehClasses);
  t.Attr("useForPeds", &R::useForPeds, false);
  t.Ref("sc", &R::sc);
  t.Attr("sg", &R::sg, 0u);
  t.Enum("signalMode", &R::signalMode, PriorityRuleSignalModeRed, {{0, "red"}, {1, "green"}});
  t.Attr("allPedTypes", &R::allPedTypes, true);
  t.List("pedClasses", &R::pedClasses);
  t.Children("conflictMarkers", "conflictMarker", &R::conflictMarkers);
}

std::size_t CPriorityRule::GetNumLanes() const { return lanesCovered(link.get(), lane); }

bool CPriorityRule::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

// Group number 0 means no signal group, so both the controller and a nonzero number are needed;
// otherwise the result is null.
CSignalGroup* CPriorityRule::GetSignalGroup() const { return sc && sg ? sc->GetSignalGroup(sg) : nullptr; }

bool CPriorityRule::GetPedestrianTypeIsAffected(const CPedestrianType* type) const {
  return IsPedestrianTypeInClasses(GetNetwork(), allPedTypes, pedClasses, type);
}

CConflictMarker& CPriorityRule::AddConflictMarker(CLink* markerLink, uint32_t markerLane, double markerPos) {
  auto m = std::make_unique<CConflictMarker>();
  // This comes before push_back: with two markers present the new one gets index 3, while after it
  // the count would already include the marker and give 4.
  m->SetOwner(this);
  m->link.Set(markerLink);
  m->lane = markerLane;
  m->pos = markerPos;
  conflictMarkers.push_back(std::move(m));
  // The reference stays valid when the vector grows, because the marker lives on the heap and only
  // its pointer moves. The gap time, headway and speed keep their defaults of 3 s, 5 m and 180
  // km/h until the caller changes them.
  return *conflictMarkers.back();
}

std::vector<std::pair<std::string, std::string>> CPriorityRule::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckLanePosition(link.get(), link.key, lane, true, pos, "pos", problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  // A group number without a controller is a problem, but a controller without a group number
  // passes. The next check looks for the group only when both are set.
  if (sg && !sc) problems.push_back({"sc", "a signal controller for the signal group"});
  if (sc && sg && !sc->GetSignalGroup(sg))
    problems.push_back({"sg", "a signal group of signal controller " + std::to_string(sc.key) + ", got " + std::to_string(sg)});
  CheckNumbersExist(*this, "pedClasses", pedClasses, kNetObjectTypePedestrianClass, problems);
  for (const auto& m : conflictMarkers) {
    // The findings of a marker are collected apart from the rule's own, because both use names
    // such as pos. Each is then reported under conflictMarkers with the marker's index in the
    // text, as in "conflict marker 2 pos: " followed by the finding.
    std::vector<std::pair<std::string, std::string>> own;
    CheckLanePosition(m->link.get(), m->link.key, m->lane, true, m->pos, "pos", own);
    CheckNumbersExist(*m, "vehClasses", m->vehClasses, kNetObjectTypeVehicleClass, own);
    CheckNumbersExist(*m, "pedClasses", m->pedClasses, kNetObjectTypePedestrianClass, own);
    for (auto& p : own)
      problems.push_back({"conflictMarkers", "conflict marker " + std::to_string(m->GetIndex()) + " " + p.first + ": " +
                                                 p.second});
  }
  return problems;
}
