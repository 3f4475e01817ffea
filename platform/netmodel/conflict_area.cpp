/*
 * Describes the overlap of two links lane pair by lane pair and checks that the description fits
 * the links. A lane conflict stores lane numbers, not lanes: it looks them up through its owner's
 * links at each call, so it needs an owner to find them. AddLaneConflict sets that owner before
 * appending the conflict, and the pedestrian queries build on the same lookup.
 */
#include "platform/netmodel/conflict_area.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/reference_checks.h"

namespace {
constexpr double kDefaultVisibilityM = 100.0;
constexpr double kDefaultGapS = 0.5;
constexpr double kDefaultSafetyDistFactor = 1.5;
constexpr double kDefaultAvoidBlockingShare = 1.0;
constexpr double kDefaultPedTimeMarginS = 0.5;
}  // namespace

CLaneConflict::CLaneConflict() { GetAttrIF().ApplyDefaults(this); }

// The number comes from the count before the conflict is appended, so the first one gets 1.
void CLaneConflict::SetOwner(CConflictArea* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->laneConflicts.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CLaneConflict, "laneConflict", "laneConflicts") {
  using L = CLaneConflict;
  // The table default is lane 1 while the member initializers are 0; the constructor calls
  // ApplyDefaults after those initializers have run.
  t.Attr("lane1", &L::lane1, 1u);
  t.Attr("lane2", &L::lane2, 1u);
  t.Enum("type", &L::type, LaneConflictTypeCrossing, {{0, "crossing"}, {1, "merging"}, {2, "branching"}});
  t.Attr("xMinLane1", &L::xMinLane1, 0.0, "m").Min(0.0);
  t.Attr("xMaxLane1", &L::xMaxLane1, 0.0, "m").Min(0.0);
  t.Attr("xMinLane2", &L::xMinLane2, 0.0, "m").Min(0.0);
  t.Attr("xMaxLane2", &L::xMaxLane2, 0.0, "m").Min(0.0);
}

// Null while there is no owner or the owner has no link 1 to offer.
CLane* CLaneConflict::GetLane1() const {
  return GetOwner() && GetOwner()->GetLink1() ? GetOwner()->GetLink1()->GetLane(lane1) : nullptr;
}

CLane* CLaneConflict::GetLane2() const {
  return GetOwner() && GetOwner()->GetLink2() ? GetOwner()->GetLink2()->GetLane(lane2) : nullptr;
}

// Lane 1 wins when both lanes belong to walkable links.
CLane* CLaneConflict::GetPedestrianLane() const {
  CLane* a = GetLane1();
  CLane* b = GetLane2();
  if (a && a->GetLink()->isPedArea) return a;
  if (b && b->GetLink()->isPedArea) return b;
  return nullptr;
}

CConflictArea::CConflictArea() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CConflictArea, "conflictArea", "conflictAreas") {
  using C = CConflictArea;
  t.Attr("no", &C::no, 0u).Key();
  t.Ref("link1", &C::link1);
  t.Ref("link2", &C::link2);
  // The numbers must match ConflictAreaStatus, which has no value 0.
  t.Enum("status", &C::status, ConflictAreaStatusPassive,
         {{1, "twoYieldsOne"}, {2, "oneYieldsTwo"}, {3, "undetermined"}, {4, "passive"}});
  t.Attr("visibLink1", &C::visibLink1, kDefaultVisibilityM, "m").Min(0.0);
  t.Attr("visibLink2", &C::visibLink2, kDefaultVisibilityM, "m").Min(0.0);
  t.Attr("frontGapDef", &C::frontGapDef, kDefaultGapS, "s").Min(0.0);
  t.Attr("rearGapDef", &C::rearGapDef, kDefaultGapS, "s").Min(0.0);
  t.Attr("safDistFactDef", &C::safDistFactDef, kDefaultSafetyDistFactor).Min(0.0);
  t.Attr("addStopDist", &C::addStopDist, 0.0, "m").Min(0.0);
  t.Attr("yieldExtension", &C::yieldExtension, 0.0, "m").Min(0.0);
  t.Attr("anticipRoutes", &C::anticipRoutes, 0.0).Min(0.0).Max(1.0);
  t.Attr("avoidBlocking", &C::avoidBlocking, kDefaultAvoidBlockingShare).Min(0.0).Max(1.0);
  t.Attr("inclLnChg", &C::inclLnChg, false);
  t.Attr("pedTimeMargin", &C::pedTimeMargin, kDefaultPedTimeMarginS, "s").Min(0.0);
  t.Children("laneConflicts", "laneConflict", &C::laneConflicts);
}

bool CConflictArea::HasPedestrianLaneConflict() const {
  for (const auto& c : laneConflicts)
    if (c->GetPedestrianLane()) return true;
  return false;
}

// Stores the values unchecked; CheckConsistency judges the zones later.
CLaneConflict& CConflictArea::AddLaneConflict(uint32_t laneOf1, uint32_t laneOf2, LaneConflictType type, double xMin1,
                                              double xMax1, double xMin2, double xMax2) {
  auto c = std::make_unique<CLaneConflict>();
  c->SetOwner(this);
  c->lane1 = laneOf1;
  c->lane2 = laneOf2;
  c->type = type;
  c->xMinLane1 = xMin1;
  c->xMaxLane1 = xMax1;
  c->xMinLane2 = xMin2;
  c->xMaxLane2 = xMax2;
  laneConflicts.push_back(std::move(c));
  return *laneConflicts.back();
}

std::vector<std::pair<std::string, std::string>> CConflictArea::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // The checks below need both links, so it stops here. When both are missing, link1 is the one
  // named.
  if (!link1 || !link2) {
    problems.push_back({link1 ? "link2" : "link1", "the two links of the conflict area"});
    return problems;
  }
  if (link1.get() == link2.get()) problems.push_back({"link2", "a link other than link 1"});
  for (const auto& c : laneConflicts) {
    std::vector<std::pair<std::string, std::string>> own;
    // Zone ends are the positions handed on; the test below covers the starts by holding them at
    // or before the ends. A start equal to its end passes, such as 12 m and 12 m.
    CheckLanePosition(link1.get(), link1.key, c->lane1, false, c->xMaxLane1, "xMaxLane1", own);
    CheckLanePosition(link2.get(), link2.key, c->lane2, false, c->xMaxLane2, "xMaxLane2", own);
    if (c->xMinLane1 > c->xMaxLane1 || c->xMinLane2 > c->xMaxLane2)
      own.push_back({"xMinLane1", "a zone start at or before its end"});
    for (auto& p : own) {
      // A problem filed under "lane" is moved to laneConflicts, the attribute a conflict area does
      // have. The prefix tells the conflicts apart, as in "lane conflict 2: ".
      if (p.first == "lane") p.first = "laneConflicts";
      problems.push_back({p.first, "lane conflict " + std::to_string(c->GetIndex()) + ": " + p.second});
    }
  }
  return problems;
}
