/*
 * Attaches run-time geometry records to the pedestrian objects of the network and finds the
 * objects that lie under a pedestrian. InitSimData makes the obstacle and ramp records first, cuts
 * them from the areas and pedestrian links, lists the outlines in index_ and has PrepareLookups
 * lay a grid over that list. Look-ups pass through forEachObjectAt, which reads the grid while
 * groundCurrent_ holds and walks index_ otherwise. Grid entries name their outline by its position
 * in index_, so a change to that list has to drop groundCurrent_ until PrepareLookups runs again.
 * ClearSimData deletes the records and empties the look-up state.
 */
#include "pedestrians/geometry_handler.h"

#include "core/message_log.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/route_graph.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "platform/msgbus/scoped_profile_time.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/section.h"
#include "platform/zutils/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace zolvan::pedestrians {
namespace {

// Slack for comparing a platform edge's outline area with its area after cutting, so that rounding
// in the cut does not raise the warning in createAreas.
constexpr double kAreaTolerance = 0.01;  // m²
// Cells of the ground index: about a pedestrian's step in ten steps, and no
// more of them than take a few megabytes.
constexpr double kGroundCellM = 1.0;
// 2^20 is 1,048,576 cells, which at 1 m a side covers a square of 1024 m by 1024 m.
constexpr std::size_t kGroundMaxCells = std::size_t{1} << 20;

// Drops the height: cutting works on the ground plan alone, and levels are told apart by their
// CLevel pointer instead.
std::vector<ZUtils::GeometryPoint> plan(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> p;
  p.reserve(polygon.size());
  for (const CWorldPoint& w : polygon) p.push_back({w.x, w.y});
  return p;
}

// An empty polygon leaves the box inverted, with lower at 1e300 and upper at -1e300, so every
// overlap or point test against it fails without a special case. A NaN coordinate is passed over,
// because its comparisons in min and max are false.
void boxOf(const std::vector<CWorldPoint>& polygon, ZUtils::GeometryPoint& lower, ZUtils::GeometryPoint& upper) {
  lower = {1e300, 1e300};
  upper = {-1e300, -1e300};
  for (const CWorldPoint& p : polygon) {
    lower.x = std::min(lower.x, p.x);
    lower.y = std::min(lower.y, p.y);
    upper.x = std::max(upper.x, p.x);
    upper.y = std::max(upper.y, p.y);
  }
}

}  // namespace

CPedestrianObstacleSimData::CPedestrianObstacleSimData(const CPedestrianObstacle& obstacle)
    : geometry_(plan(obstacle.GetPolygon())) {}

CPedestrianAreaSimData::CPedestrianAreaSimData(const CPedestrianArea& area) : geometry_(plan(area.GetPolygon())) {}

// The area is worked out at the first call and kept, with -1 meaning not yet known. A cut made
// after that call would not show in the result, so createAreas asks for it only once the cutting
// is done.
double CPedestrianAreaSimData::GetArea() const {
  if (area_ < 0) area_ = geometry_.GetArea();
  return area_;
}

// NextInternalAreaNumber counts up before it returns, hence the -1: with a next free key of 8 the
// counter starts at 7 and the first number given is 8. ClearSimData leaves the counter alone, so
// numbers keep rising from run to run.
CPedestrianGeometrySimDataHandlerImpl::CPedestrianGeometrySimDataHandlerImpl(CNetwork& network)
    : network_(network), internalAreaCounter_(network.GetManager<CPedestrianArea>().GetNextKey() - 1) {}

CPedestrianGeometrySimDataHandlerImpl::~CPedestrianGeometrySimDataHandlerImpl() = default;

CPedestrianAreaSimData* CPedestrianGeometrySimDataHandlerImpl::AreaRecord(const CPedestrianArea& area) {
  return area.GetSimDataAs<CPedestrianAreaSimData>();
}

namespace {

// The ramp parts the diagnostics label, in the order they are handed out.
constexpr std::array<int, 5> kLabelledMainParts = {0, 3, 6, 11, 8};
constexpr std::array<int, 8> kLabelledHalves = {1, 2, 12, 13, 4, 5, 9, 10};

// Both arrays share N, so a part list and an output of different lengths do not compile. The
// longest label is 4 + 20 + 8 + 20 = 52 characters with two 64-bit numbers of 20 digits, which
// fits the 64-byte buffer with its terminator.
template <std::size_t N>
void labelParts(const CPedestrianRampSimData& record, const std::array<int, N>& parts,
                std::array<CPedestrianGeometrySimDataHandlerImpl::LabelledRampPart, N>& out) {
  constexpr std::size_t kLabelLength = 64;
  for (std::size_t i = 0; i < N; ++i) {
    char label[kLabelLength];
    std::snprintf(label, sizeof label, "Lvl %lu / Ramp %lu",
                  static_cast<unsigned long>(record.GetAreaNumberOfPart(parts[i], false)),
                  static_cast<unsigned long>(record.GetAreaNumberOfPart(parts[i], true)));
    out[i].label = label;
    out[i].geometry = record.GetPart(parts[i]);
  }
}

}  // namespace

bool CPedestrianGeometrySimDataHandlerImpl::GetLabelledRampParts(const CPedestrianRamp& ramp,
                                                                 std::array<LabelledRampPart, 5>& parts) const {
  const CPedestrianRampSimData* record = RampRecord(ramp);
  if (!record) return false;
  labelParts(*record, kLabelledMainParts, parts);
  return true;
}

bool CPedestrianGeometrySimDataHandlerImpl::GetLabelledRampHalves(const CPedestrianRamp& ramp,
                                                                  std::array<LabelledRampPart, 8>& halves) const {
  const CPedestrianRampSimData* record = RampRecord(ramp);
  if (!record || !ramp.IsRolling() || ramp.sideMode == RampSideNone) return false;
  labelParts(*record, kLabelledHalves, halves);
  return true;
}

uint32_t CPedestrianGeometrySimDataHandlerImpl::GetRampPartitionColor(const CPedestrianRamp& ramp) const {
  CPedestrianRampSimData* record = RampRecord(ramp);
  return record ? CalcGraduateColor(record->GetPartition()) : 0u;
}

CPedestrianRampSimData* CPedestrianGeometrySimDataHandlerImpl::RampRecord(const CPedestrianRamp& ramp) {
  return ramp.GetSimDataAs<CPedestrianRampSimData>();
}

// The order matters: cutAll reads the obstacle and ramp records, so they come before areas and
// links, and buildIndex needs the ramps' overlap areas and linkGeometries_, so it comes after
// them. A false return leaves the records made so far attached to their objects, where
// ClearSimData finds and deletes them.
bool CPedestrianGeometrySimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext& context) {
  ResetPartitionIds();
  for (CPedestrianObstacle& obstacle : network_.GetManager<CPedestrianObstacle>())
    obstacle.SetSimData(new CPedestrianObstacleSimData(obstacle));
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    auto* record = new CPedestrianRampSimData(ramp, [this] { return NextInternalAreaNumber(); });
    // Attached before InitPartition, so that a record whose partition fails is still reachable for
    // ClearSimData.
    ramp.SetSimData(record);
    if (!record->InitPartition()) return false;
  }
  if (!createAreas(context)) return false;
  for (CLink& link : network_.GetLinkManager()) {
    if (!link.IsPedestrianArea()) continue;
    LinkGround ground;
    // The outline is kept uncut beside the geometry: look-ups test the outline, while the cut
    // geometry is what GetLinkSimulationGeometry hands out.
    ground.outline = link.GetPolygon();
    ground.geometry = std::make_unique<ZUtils::CLEDAGeometry>(plan(ground.outline));
    cutAll(*ground.geometry, link.GetLevel());
    linkGeometries_[&link] = std::move(ground);
  }
  buildIndex();
  // buildIndex has just marked the grid as out of date, so this call really builds it and the
  // first look-ups need not walk the whole list.
  PrepareLookups();
  return true;
}

bool CPedestrianGeometrySimDataHandlerImpl::createAreas(ZMessaging::MessageContext& context) {
  const CScopedProfileTime profile(L"Create areas and cut obstacles and ramps from it");
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>()) {
    auto* record = new CPedestrianAreaSimData(area);
    area.SetSimData(record);
    cutAll(record->GetGeometry(), area.GetLevel());
    // Called for its side effect: it fills the cached area now that the cuts are done, so later
    // const calls only read it.
    record->GetArea();
  }
  // Several stops may name the same edge area; the set lets each one be checked, and warned about,
  // once.
  std::set<const CPedestrianArea*> edges;
  for (const CPTStop& stop : network_.GetManager<CPTStop>())
    for (CPedestrianArea* area : PTAreasOfStop(network_, stop, PedestrianAreaPTUsagePTPlatformEdge)) {
      const CPedestrianAreaSimData* record = AreaRecord(*area);
      if (!edges.insert(area).second || !record) continue;
      // The outline's area is set against the area left after cutting. An edge of 12 m² with a 0.5
      // m² obstacle on it keeps 11.5 m², far beyond the tolerance, and is reported; the run goes
      // on regardless.
      if (!ZUtils::equalsNear(PolygonArea2D(area->GetPolygon()), record->GetArea(), kAreaTolerance))
        LogWarningForObjectInContext(context, area->GetCombinedKey(),
                                     L"Platform edge %lu intersects with obstacles or ramps. This may lead to "
                                     L"unexpected pedestrian behavior.",
                                     static_cast<unsigned long>(area->GetNo()));
    }
  return true;
}

// The objects hold their records as plain pointers, so this is where they are deleted. Each
// pointer is set to null afterwards, which makes a second call harmless. Geometries registered
// through AddPedestrianGeometry leave the index here too and must be registered again for the next
// run.
void CPedestrianGeometrySimDataHandlerImpl::ClearSimData() {
  for (CPedestrianObstacle& obstacle : network_.GetManager<CPedestrianObstacle>()) {
    delete obstacle.GetSimDataAs<CPedestrianObstacleSimData>();
    obstacle.SetSimData(nullptr);
  }
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>()) {
    delete AreaRecord(area);
    area.SetSimData(nullptr);
  }
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    delete RampRecord(ramp);
    ramp.SetSimData(nullptr);
  }
  index_.clear();
  linkGeometries_.clear();
  ground_.Clear();
  unindexed_.clear();
  groundCurrent_ = false;
}

const ZUtils::CLEDAGeometry* CPedestrianGeometrySimDataHandlerImpl::GetLinkSimulationGeometry(const CLink& link) const {
  auto it = linkGeometries_.find(&link);
  return it == linkGeometries_.end() ? nullptr : it->second.geometry.get();
}

// The box is taken now and not refreshed, so a geometry whose polygon changes has to be removed
// and added again. Since buildIndex starts from an empty list, registration has to follow
// InitSimData. Until the next PrepareLookups the look-ups find the new entry by walking index_.
void CPedestrianGeometrySimDataHandlerImpl::AddPedestrianGeometry(CPedestrianSimulationGeometry& geometry) {
  Indexed e{CNetObjectRef(&geometry), {}, {}};
  boxOf(geometry.GetPolygon(), e.lower, e.upper);
  index_.push_back(e);
  groundCurrent_ = false;
}

// Erasing shifts the entries behind it, so the positions held in the grid and in unindexed_ no
// longer fit; dropping the flag keeps the look-ups from using them. A geometry added twice loses
// both entries.
void CPedestrianGeometrySimDataHandlerImpl::RemovePedestrianGeometry(const CPedestrianSimulationGeometry& geometry) {
  std::erase_if(index_, [&](const Indexed& e) { return e.object.GetObject() == &geometry; });
  groundCurrent_ = false;
}

// Cuts in place. The bounding box is taken once, before the first cut, and stays valid as a coarse
// filter because cutting can only shrink the geometry. The filter ignores levels and lets touching
// boxes through; CutObjectFromGeometry checks the level, and the difference itself decides what is
// removed.
void CPedestrianGeometrySimDataHandlerImpl::cutAll(ZUtils::CLEDAGeometry& geometry, const CLevel* level) const {
  ZUtils::GeometryPoint lower, upper;
  if (!geometry.GetBoundingBox(lower, upper)) return;
  auto overlaps = [&](const std::vector<CWorldPoint>& polygon) {
    ZUtils::GeometryPoint lo, up;
    boxOf(polygon, lo, up);
    return lo.x <= upper.x && up.x >= lower.x && lo.y <= upper.y && up.y >= lower.y;
  };
  for (CPedestrianObstacle& obstacle : network_.GetManager<CPedestrianObstacle>())
    if (overlaps(obstacle.GetPolygon())) CutObjectFromGeometry(geometry, level, CNetObjectRef(&obstacle));
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    // The footprint reaches a little beyond the ramp's outline.
    CutObjectFromGeometry(geometry, level, CNetObjectRef(&ramp));
  }
}

void CPedestrianGeometrySimDataHandlerImpl::CutObjectFromGeometry(ZUtils::CLEDAGeometry& geometry, const CLevel* level,
                                                                  const CNetObjectRef& object) const {
  if (auto* obstacle = object.Get<CPedestrianObstacle>()) {
    if (obstacle->GetLevel() != level) return;
    // The record's ready geometry saves converting the polygon for every area; an obstacle without
    // a record is cut from its current polygon instead.
    if (auto* record = obstacle->GetSimDataAs<CPedestrianObstacleSimData>())
      geometry.Diff(record->GetGeometry());
    else
      geometry.Diff(ZUtils::CLEDAGeometry(plan(obstacle->GetPolygon())));
  } else if (auto* ramp = object.Get<CPedestrianRamp>()) {
    const CPedestrianRampSimData* record = RampRecord(*ramp);
    if (!record) return;
    // The two ends are tested independently, so a ramp that starts and ends on the same level
    // loses both footprints from that level's ground.
    if (ramp->GetStartLevel() == level) geometry.Diff(record->GetStartFootprint());
    if (ramp->GetDestinationLevel() == level) geometry.Diff(record->GetDestinationFootprint());
  }
}

// Rebuilds the list from nothing, which also drops registered geometries. Boxes are copied from
// the polygons as they are now, and a ramp enters up to three times: its own outline and, if it
// has a record, its two overlap areas.
void CPedestrianGeometrySimDataHandlerImpl::buildIndex() {
  index_.clear();
  auto add = [&](CNetObjectBase* object, const std::vector<CWorldPoint>& polygon) {
    Indexed e{CNetObjectRef(object), {}, {}};
    boxOf(polygon, e.lower, e.upper);
    index_.push_back(e);
  };
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>()) add(&area, area.GetPolygon());
  for (auto& [link, ground] : linkGeometries_) add(const_cast<CLink*>(link), ground.outline);
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    add(&ramp, ramp.GetVertices());
    if (CPedestrianRampSimData* record = RampRecord(ramp)) {
      add(&record->GetOverlapArea(true), record->GetOverlapArea(true).GetPolygon());
      add(&record->GetOverlapArea(false), record->GetOverlapArea(false).GetPolygon());
    }
  }
  // Sections only tell the evaluations where a pedestrian stands.
  for (CSection& section : network_.GetManager<CSection>()) add(&section, section.GetPolygon());
  groundCurrent_ = false;
}

// Levels are compared by pointer. A ramp counts on both levels it joins. An overlap area also
// counts on a foreign level when it belongs to rampOfVertex, because a pedestrian between levels
// is looked up on just one of the ramp's two levels.
bool CPedestrianGeometrySimDataHandlerImpl::onLevel(const Indexed& e, const CLevel* level,
                                                    const CPedestrianRamp* rampOfVertex) const {
  switch (e.object.GetTypeNumber()) {
    case kNetObjectTypePedestrianArea:
      return e.object.Get<CPedestrianArea>()->GetLevel() == level;
    case kNetObjectTypePedestrianRamp: {
      const auto* ramp = e.object.Get<CPedestrianRamp>();
      return ramp->GetStartLevel() == level || ramp->GetDestinationLevel() == level;
    }
    case kNetObjectTypePedestrianRampOverlapArea: {
      const auto* overlap = static_cast<const CPedestrianRampOverlapArea*>(e.object.GetObject());
      return overlap->GetLevel() == level || (rampOfVertex && &overlap->GetRamp() == rampOfVertex);
    }
    case kNetObjectTypeLink: {
      const auto* link = e.object.Get<CLink>();
      return link->GetLevel() == level && linkGeometries_.find(link) != linkGeometries_.end();
    }
    case kNetObjectTypePedGeometryDetector:
    case kNetObjectTypePedGeometryPriorityRule:
    case kNetObjectTypePedGeometryConflictMarker:
    case kNetObjectTypePedGeometryLaneConflict:
      return static_cast<const CPedestrianSimulationGeometry*>(e.object.GetObject())->GetLevel() == level;
    case kNetObjectTypeSection: {
      // Only the sections the evaluations keep a record of matter.
      const CSection* section = e.object.Get<CSection>();
      if (section->GetLevel() != level) return false;
      // buildIndex enters every section, so those without a record are sorted out here, at look-up
      // time; without handlers no section counts.
      const PedestrianHandlers* handlers = GetPedestrianHandlers(network_);
      return handlers && handlers->sectionRecords && handlers->sectionRecords->HoldsRecordFor(*section);
    }
    default:
      return false;
  }
}

// Tests the full outline, not the cut ground: a point inside an area but under one of its
// obstacles still lies on the area. The kinds handled here, in onLevel and in polygonOf have to
// match, or an entry would be found by the grid and missed by the walk, or the reverse.
bool CPedestrianGeometrySimDataHandlerImpl::covers(const Indexed& e, double x, double y) const {
  switch (e.object.GetTypeNumber()) {
    case kNetObjectTypePedestrianArea:
      return PolygonContainsPoint(e.object.Get<CPedestrianArea>()->GetPolygon(), x, y);
    case kNetObjectTypePedestrianRamp:
      return PolygonContainsPoint(e.object.Get<CPedestrianRamp>()->GetVertices(), x, y);
    case kNetObjectTypePedestrianRampOverlapArea:
      return PolygonContainsPoint(static_cast<const CPedestrianRampOverlapArea*>(e.object.GetObject())->GetPolygon(),
                                  x, y);
    case kNetObjectTypeLink: {
      auto ground = linkGeometries_.find(e.object.Get<CLink>());
      return ground != linkGeometries_.end() && PolygonContainsPoint(ground->second.outline, x, y);
    }
    case kNetObjectTypePedGeometryDetector:
    case kNetObjectTypePedGeometryPriorityRule:
    case kNetObjectTypePedGeometryConflictMarker:
    case kNetObjectTypePedGeometryLaneConflict:
      return static_cast<const CPedestrianSimulationGeometry*>(e.object.GetObject())->ContainsPoint2D(x, y);
    case kNetObjectTypeSection:
      return e.object.Get<CSection>()->PointIsInside(x, y);
    default:
      return false;
  }
}

bool CPedestrianGeometrySimDataHandlerImpl::entryHolds(const Indexed& e, double x, double y, const CLevel* level,
                                                       const CPedestrianRamp* rampOfVertex) const {
  // The box goes first because it is the cheapest test and rejects most distant entries; points on
  // its border pass on to the exact test.
  if (x < e.lower.x || x > e.upper.x || y < e.lower.y || y > e.upper.y) return false;
  return onLevel(e, level, rampOfVertex) && covers(e, x, y);
}

// Settles the level first, then searches on it. Phases 2 and 4 find nothing. A pedestrian without
// a current level gets one from the ramp of the current route vertex, and if that gives none, the
// vertex's own object is reported without testing the position.
template <class Found>
void CPedestrianGeometrySimDataHandlerImpl::forEachObjectAt(const CPedestrianSimData& pedestrian, Found&& found) const {
  const CWorldPoint& p = pedestrian.GetPosition();
  const CLevel* level = nullptr;
  const CPedestrianRamp* rampOfVertex = nullptr;
  const int32_t phase = pedestrian.GetPTPhase();
  if (phase == 2 || phase == 4) return;
  level = pedestrian.GetCurrentLevel();
  if (!level) {
    const CPedestrianRouteSimDataHandlerImpl* routes = pedestrian.GetRoutes();
    const PedRouteLocation* current = routes ? routes->GetVertex(pedestrian.GetCurrentRouteVertex()) : nullptr;
    if (!current) return;
    const PedRouteLocation* next =
        pedestrian.GetPath().size() > 1 ? routes->GetVertex(pedestrian.GetNextRouteVertex()) : nullptr;
    rampOfVertex = current->object.Get<CPedestrianRamp>();
    // The kind may be that of the current or the next vertex. The destination side is asked first,
    // so it wins when both kinds occur.
    auto kindIs = [&](uint32_t k) { return current->kind == k || (next && next->kind == k); };
    if (rampOfVertex && kindIs(kRampADR))
      level = rampOfVertex->GetDestinationLevel();
    else if (rampOfVertex && kindIs(kRampASR))
      level = rampOfVertex->GetStartLevel();
    else {
      found(current->object);
      return;
    }
  }
  const int64_t cell = groundCurrent_ ? ground_.CellOf(p.x, p.y) : -1;
  if (cell < 0 && groundCurrent_ && std::isfinite(p.x) && std::isfinite(p.y)) {
    // Outside the grid no indexed outline reaches.
    for (uint32_t k : unindexed_)
      if (entryHolds(index_[k], p.x, p.y, level, rampOfVertex)) found(index_[k].object);
    return;
  }
  // Reached when the grid is out of date or the position is not finite; the plain walk gives an
  // answer without needing a cell.
  if (cell < 0) {
    for (const Indexed& e : index_)
      if (entryHolds(e, p.x, p.y, level, rampOfVertex)) found(e.object);
    return;
  }
  // The index holds every indexed outline as the object's polygon was at
  // PrepareLookups: a crossed cell's point test takes the index's ready copy.
  for (const GroundIndex::Item* item = ground_.ItemsBegin(cell); item != ground_.ItemsEnd(cell); ++item) {
    const Indexed& e = index_[item->outline];
    // An outline that does not cross the cell but is listed in it covers the cell entirely, so
    // only crossing items need the box and point tests. The level is checked for both.
    if (item->crossing && (p.x < e.lower.x || p.x > e.upper.x || p.y < e.lower.y || p.y > e.upper.y)) continue;
    if (!onLevel(e, level, rampOfVertex)) continue;
    if (item->crossing && !ground_.ContainsAt(item, p.x, p.y)) continue;
    found(e.object);
  }
  // These entries went into the grid with an empty polygon, so they have to be tested here in
  // addition to the cell's items.
  for (uint32_t k : unindexed_)
    if (entryHolds(index_[k], p.x, p.y, level, rampOfVertex)) found(index_[k].object);
}

void CPedestrianGeometrySimDataHandlerImpl::DetermineNetObjectsAtPedestrianPosition(
    const CPedestrianSimData& pedestrian, NetObjectSet& objects) const {
  objects.clear();
  forEachObjectAt(pedestrian, [&](const CNetObjectRef& object) { objects.insert(object); });
}

bool CPedestrianGeometrySimDataHandlerImpl::StandsOnExactly(const CPedestrianSimData& pedestrian,
                                                            const NetObjectSet& objects) const {
  // Which of `objects` were found, one bit each; an object found that is
  // not among them answers no at once. Objects compare by identity, as in
  // the set.
  constexpr std::size_t kMostObjects = 64;
  // One bit per object limits the short way to 64 objects; larger sets, and the empty one, are
  // compared by building the set.
  if (objects.empty() || objects.size() > kMostObjects) {
    NetObjectSet found;
    DetermineNetObjectsAtPedestrianPosition(pedestrian, found);
    return found == objects;
  }
  // In a cell no outline crosses, on the same level, the look-up answers
  // what it answered last for the same objects (the memo is forgotten when
  // they change). Only where it is the whole look-up: on a level, with
  // every outline indexed.
  const CLevel* level = nullptr;
  int64_t cell = -1;
  // The memo belongs to the pedestrian's own set, hence the comparison of addresses: an equal set
  // held elsewhere must not use it. In phases 2 and 4, or without a level, cell stays -1 and the
  // memo is neither read nor written.
  if (groundCurrent_ && unindexed_.empty() && &objects == &pedestrian.GetNetObjects()) {
    const int32_t phase = pedestrian.GetPTPhase();
    if (phase != 2 && phase != 4) level = pedestrian.GetCurrentLevel();
    if (level) cell = ground_.CellOf(pedestrian.GetPosition().x, pedestrian.GetPosition().y);
    const CPedestrianSimData::SameObjectsMemo& memo = pedestrian.GetSameObjectsMemo();
    // The generation makes memos from before a rebuild fail, since the same cell number may then
    // stand for other ground.
    if (cell >= 0 && memo.cell == cell && memo.level == level && memo.generation == groundGeneration_) return true;
  }
  uint64_t seen = 0;
  bool stranger = false;
  forEachObjectAt(pedestrian, [&](const CNetObjectRef& object) {
    const auto at = std::find(objects.begin(), objects.end(), object);
    if (at == objects.end())
      stranger = true;
    else
      seen |= uint64_t{1} << static_cast<std::size_t>(at - objects.begin());
  });
  // With three objects all is 7: finding the first and third gives seen = 5 and the answer no,
  // finding the second as well gives 7 and yes. Finding an object twice sets the same bit again. A
  // full 64 is handled apart because shifting a 64-bit value by 64 is undefined.
  const uint64_t all = objects.size() == kMostObjects ? ~uint64_t{0} : (uint64_t{1} << objects.size()) - 1;
  const bool same = !stranger && seen == all;
  // Only an uncrossed cell gives the same answer at each of its points; in a crossed one, a step
  // within the cell may leave an outline. The narrowing cast fits, as the grid is asked for at
  // most 2^20 cells.
  if (same && cell >= 0 && !ground_.IsCrossed(cell))
    pedestrian.SetSameObjectsMemo({level, static_cast<int32_t>(cell), groundGeneration_});
  return same;
}

// Does nothing while the grid is current, so it is cheap to call before every round of look-ups.
// When it builds, it rewrites the grid and unindexed_, so no look-up may run at the same time.
void CPedestrianGeometrySimDataHandlerImpl::PrepareLookups() {
  if (groundCurrent_) return;
  std::vector<GroundIndex::Outline> outlines;
  outlines.reserve(index_.size());
  unindexed_.clear();
  for (std::size_t k = 0; k < index_.size(); ++k) {
    const Indexed& e = index_[k];
    GroundIndex::Outline o{e.object, polygonOf(e.object), e.lower.x, e.lower.y, e.upper.x, e.upper.y};
    const bool finite = std::all_of(o.polygon.begin(), o.polygon.end(),
                                    [](const CWorldPoint& q) { return std::isfinite(q.x) && std::isfinite(q.y); });
    // Outlines the grid cannot place are tested at every look-up.
    if (!finite || o.polygon.size() < 3) {
      unindexed_.push_back(static_cast<uint32_t>(k));
      // The entry is emptied, not left out, to keep outline k equal to index_[k]. If entry 1 of
      // three has only two points, unindexed_ becomes {1} and the third outline still has number
      // 2.
      o.polygon.clear();
    }
    outlines.push_back(std::move(o));
  }
  ground_.Build(std::move(outlines), kGroundCellM, kGroundMaxCells);
  groundCurrent_ = true;
  // Outdates every pedestrian's memo at once, without visiting the pedestrians.
  ++groundGeneration_;
}

// Has to return the same outline that covers tests, so that grid and walk agree. A link without
// ground or an unknown kind yields an empty polygon, which PrepareLookups moves to unindexed_.
std::vector<CWorldPoint> CPedestrianGeometrySimDataHandlerImpl::polygonOf(const CNetObjectRef& object) const {
  switch (object.GetTypeNumber()) {
    case kNetObjectTypePedestrianArea:
      return object.Get<CPedestrianArea>()->GetPolygon();
    case kNetObjectTypePedestrianRamp:
      return object.Get<CPedestrianRamp>()->GetVertices();
    case kNetObjectTypePedestrianRampOverlapArea:
      return static_cast<const CPedestrianRampOverlapArea*>(object.GetObject())->GetPolygon();
    case kNetObjectTypeLink: {
      auto ground = linkGeometries_.find(object.Get<CLink>());
      return ground == linkGeometries_.end() ? std::vector<CWorldPoint>() : ground->second.outline;
    }
    case kNetObjectTypePedGeometryDetector:
    case kNetObjectTypePedGeometryPriorityRule:
    case kNetObjectTypePedGeometryConflictMarker:
    case kNetObjectTypePedGeometryLaneConflict:
      return static_cast<const CPedestrianSimulationGeometry*>(object.GetObject())->GetPolygon();
    case kNetObjectTypeSection:
      return object.Get<CSection>()->GetPolygon();
    default:
      return {};
  }
}

}  // namespace zolvan::pedestrians
