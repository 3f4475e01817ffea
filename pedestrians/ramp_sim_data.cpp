/*
 * Cuts a ramp into numbered parts and derives from them its footprints, overlap areas, area
 * numbers and walking partition. The constructor does the geometry: buildEnd runs once per end
 * with the same construction, and the body is what remains between the two entry strips. The
 * partition is made later in two steps, InitPartition with the ramp's outline and then
 * UniteLandingsIntoPartition, which adds the landings reaching beyond it. The remaining methods
 * translate between route vertex kinds, parts and area numbers.
 */
#include "pedestrians/ramp_sim_data.h"

#include "pedestrians/rolling_sim_data.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>

namespace zolvan::pedestrians {
namespace {

// Side margin of a footprint beyond the ramp's edges (m), and the least it
// reaches beyond the entry strip (m).
constexpr double kFootprintMargin = 0.1;

// Horizontal unit vector. Points that coincide in plan give the x axis, which avoids a division by
// zero.
CWorldPoint unit2D(const CWorldPoint& from, const CWorldPoint& to) {
  CWorldPoint d = to - from;
  d.z = 0;
  const double l = d.Length2D();
  return l > 0 ? d / l : CWorldPoint(1, 0, 0);
}

CWorldPoint mid(const CWorldPoint& a, const CWorldPoint& b) { return (a + b) * 0.5; }

std::vector<ZUtils::GeometryPoint> plan(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> p;
  for (const CWorldPoint& w : polygon) p.push_back({w.x, w.y});
  return p;
}

// Index into the 25 area numbers of a part on either side; -1 for none.
int areaIndexOfPart(int part, bool rampSide) {
  // The undivided parts take indices 0 to 8 and the halves 9 to 24, with no index used twice. The
  // body (6) has a number on the ramp side only, and the flat parts 7 and 14 have none.
  switch (part) {
    case 0: return rampSide ? 1 : 0;
    case 3: return rampSide ? 3 : 2;
    case 6: return rampSide ? 4 : -1;
    case 8: return rampSide ? 6 : 5;
    case 11: return rampSide ? 8 : 7;
    case 1: return rampSide ? 11 : 9;
    case 2: return rampSide ? 12 : 10;
    case 4: return rampSide ? 15 : 13;
    case 5: return rampSide ? 16 : 14;
    case 9: return rampSide ? 19 : 17;
    case 10: return rampSide ? 20 : 18;
    case 12: return rampSide ? 23 : 21;
    case 13: return rampSide ? 24 : 22;
    default: return -1;
  }
}

}  // namespace

// The base class is initialised before polygon_, so plan() reads the polygon before it is moved
// from.
CRampPartGeometry::CRampPartGeometry(std::vector<CWorldPoint> polygon)
    : ZUtils::CLEDAGeometry(plan(polygon)), polygon_(std::move(polygon)) {}

bool CRampPartGeometry::ContainsPoint2D(const CWorldPoint& p) const {
  return PolygonContainsPoint(polygon_, p.x, p.y);
}

CPedestrianRampSimData::CPedestrianRampSimData(CPedestrianRamp& ramp, const std::function<uint32_t()>& nextAreaNumber)
    : ramp_(ramp),
      startOverlap_(std::make_unique<CPedestrianRampOverlapArea>(ramp, true)),
      destOverlap_(std::make_unique<CPedestrianRampOverlapArea>(ramp, false)) {
  for (uint32_t& n : areaNumbers_) n = nextAreaNumber();
  // The overlap areas must already exist, because buildEnd sets their polygons. Each call also
  // appends two corners to bodyPolygon_: start right and left, then destination left and right,
  // which closes a ring that does not cross itself.
  buildEnd(true);
  buildEnd(false);
  if (bodyPolygon_.size() == 4) parts_[6] = std::make_unique<CRampPartGeometry>(bodyPolygon_);

  std::vector<CWorldPoint> v = ramp.GetVertices();
  if (v.size() > 4) {
    ZUtils::PostAssert("PedestrianGeometrySimDataHandler", __LINE__, __PRETTY_FUNCTION__);
    v.resize(4);
  }
  // Taken before the side inset below, so a rolling ramp's area is that of its full outline, while
  // its partition polygon is the narrowed one.
  polygonArea_ = PolygonArea2D(v);
  const double s = ramp.IsRolling() ? ramp.sideInset : 0.0;
  if (ramp.IsRolling()) {
    CWorldPoint u = v[3] - v[0];
    const double l = u.Length3D();
    u = l > 0 ? u / l : CWorldPoint();
    // Both long sides move inwards by s: with a width of 1.2 and an inset of 0.1 the remaining
    // strip is 1.0 wide.
    v[0] = v[0] + u * s;
    v[1] = v[1] + u * s;
    v[2] = v[2] - u * s;
    v[3] = v[3] - u * s;

    const CWorldPoint f = unit2D(ramp.GetPointStartLeft(), ramp.GetPointStartRight());
    const CWorldPoint d = ramp.GetMovementDirectionVector();
    CWorldPoint entryLeft, entryRight;
    if (ramp.IsMovementDirectionReverse()) {
      // Riders of a reversed ramp enter at the destination end facing the start, so left and right
      // change places. The inset signs follow, and both points still move towards the middle.
      entryRight = ramp.GetPointDestinationLeft() + d * ramp.flatLengthDest + f * s;
      entryLeft = ramp.GetPointDestinationRight() + d * ramp.flatLengthDest - f * s;
    } else {
      entryLeft = ramp.GetPointStartLeft() + d * ramp.flatLengthStart + f * s;
      entryRight = ramp.GetPointStartRight() + d * ramp.flatLengthStart - f * s;
    }
    // partitionPolygon_ is still unset while this object is constructed with *this; the parts,
    // footprints and polygonArea_ are ready.
    rolling_ = std::make_unique<CPedestrianRollingSimData>(ramp, *this, entryLeft, entryRight);
  }
  partitionPolygon_ = v;
}

CPedestrianRampSimData::~CPedestrianRampSimData() = default;

void CPedestrianRampSimData::buildEnd(bool start) {
  const CPedestrianRamp& r = ramp_;
  const bool rolling = r.IsRolling();
  // Left and right are taken as seen from this end looking into the ramp. At the destination the
  // points therefore swap, and t points into the ramp at both ends.
  const CWorldPoint pl = start ? r.GetPointStartLeft() : r.GetPointDestinationRight();
  const CWorldPoint pr = start ? r.GetPointStartRight() : r.GetPointDestinationLeft();
  const CWorldPoint far = start ? r.GetPointDestinationLeft() : r.GetPointStartRight();
  const double o = r.GetOverlapAreaLength();
  double q = (start == r.StartIsBottom()) ? r.footprintBottom : r.footprintTop;
  const double d = rolling ? (start ? r.flatLengthStart : r.flatLengthDest) : 0.0;
  const double s = rolling ? r.sideInset : 0.0;
  const bool halves = r.sideMode != RampSideNone;

  const CWorldPoint t = unit2D(pl, far);
  const CWorldPoint w = unit2D(pl, pr);
  const CWorldPoint m = pl + w * s, l = pr - w * s;
  // Distances along t from the ramp's edge are -o for h and g, 0 for m and l, d for f and e, and d
  // + o for vec4 and vec3. With o = 0.5 and d = 1.2 the landing spans -0.5 to 1.2, the flat part 0
  // to 1.2 and the entry strip 1.2 to 1.7. As t and w are horizontal, the points keep the height
  // of the end's edge.
  const CWorldPoint h = m - t * o, g = l - t * o;
  const CWorldPoint f = m + t * d, e = l + t * d;
  const CWorldPoint vec4 = f + t * o, vec3 = e + t * o;

  // The destination's half numbers are swapped because its left is the start's right. Parts 1, 4,
  // 9 and 12 thus lie on one side of the ramp along its whole length, and 2, 5, 10 and 13 on the
  // other, which GetHalfAreaNumber relies on.
  const int landing = start ? 0 : 11, landingLeft = start ? 1 : 13, landingRight = start ? 2 : 12;
  const int entry = start ? 3 : 8, entryLeft = start ? 4 : 10, entryRight = start ? 5 : 9;
  const int flat = start ? 7 : 14;
  auto add = [&](int part, std::vector<CWorldPoint> polygon) {
    auto g = std::make_unique<CRampPartGeometry>(std::move(polygon));
    // An empty part is not stored, so GetPart returns null for it.
    if (!g->IsEmpty()) parts_[part] = std::move(g);
  };
  add(landing, {g, e, f, h});
  add(entry, {e, vec3, vec4, f});
  if (halves) {
    const CWorldPoint dmid = mid(h, g), c = mid(f, e), vmid = mid(vec4, vec3);
    add(landingLeft, {dmid, c, f, h});
    add(landingRight, {g, e, c, dmid});
    add(entryLeft, {f, c, vmid, vec4});
    add(entryRight, {c, e, vec3, vmid});
  }
  if (d != 0) add(flat, {m, f, e, l});
  bodyPolygon_.push_back(vec3);
  bodyPolygon_.push_back(vec4);

  const bool sameLevel = r.startLevel.key == r.destLevel.key;
  if (r.halveFootprint && sameLevel) q /= 2;
  // Applied after the halving, so the footprint always reaches past the entry strip. With o = 0.5
  // and d = 1.2 the least length is 1.8: a q of 1.5 is raised to it, a q of 2.5 stays.
  q = std::max(q, o + d + kFootprintMargin);
  const CWorldPoint plo = pl - w * kFootprintMargin, pro = pr + w * kFootprintMargin;
  // A U-shaped ring: the outer rectangle, wider than the ramp by the margin on each side, with the
  // strip from the ramp's edge to vec4 and vec3 cut out. The minimum length above keeps the
  // cut-out inside the rectangle.
  ZUtils::CLEDAGeometry footprint(plan({pro, pro + t * q, plo + t * q, plo, m, vec4, vec3, l}));
  (start ? startFootprint_ : destFootprint_) = std::move(footprint);
  (start ? startOverlap_ : destOverlap_)->SetPolygon({h, g, vec3, vec4});
}

const CRampPartGeometry* CPedestrianRampSimData::GetPart(int part) const {
  auto it = parts_.find(part);
  return it == parts_.end() ? nullptr : it->second.get();
}

const std::vector<CWorldPoint>& CPedestrianRampSimData::GetPartPolygon(int part) const {
  // Shared empty polygon, so that a reference can be returned for a part that does not exist.
  static const std::vector<CWorldPoint> none;
  const CRampPartGeometry* p = GetPart(part);
  return p ? p->GetPolygon() : none;
}

bool CPedestrianRampSimData::InitPartition() {
  return partition_.Init(std::make_unique<ZUtils::CLEDAGeometry>(plan(partitionPolygon_)));
}

void CPedestrianRampSimData::UniteLandingsIntoPartition() {
  // The landings begin o outside the ramp's edge, so uniting them carries the partition beyond
  // both ends. A missing one is reported and the other is still added.
  for (int part : {0, 11}) {
    const CRampPartGeometry* p = GetPart(part);
    if (!p) {
      ZUtils::PostAssert("PedestrianRampSimData", __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    partition_.UniteGeometry(*p);
  }
}

uint32_t CPedestrianRampSimData::GetAreaNumberOfRouteVertexKind(uint32_t kind) const {
  // The kind itself is the index here, while GetAreaNumberOfPart goes through areaIndexOfPart.
  // Both read the same array, so the order of the kinds and that table have to be changed
  // together.
  return kind <= kRampBDR ? areaNumbers_[kind] : 0;
}

uint32_t CPedestrianRampSimData::GetAreaNumberOfPart(int part, bool rampSide) const {
  const int i = areaIndexOfPart(part, rampSide);
  return i < 0 ? 0 : areaNumbers_[static_cast<std::size_t>(i)];
}

uint32_t CPedestrianRampSimData::GetHalfAreaNumber(uint32_t defaultNumber, uint32_t kind, int32_t sideMode,
                                                   bool reversed) const {
  int32_t m = sideMode;
  // Travelling the other way turns left into right: for kRampASL, a reversed RampSideStandLeft
  // picks part 5 instead of 4, which is index 14.
  if (reversed) m = (m == RampSideStandLeft) ? RampSideStandRight : RampSideStandLeft;
  const bool left = m == RampSideStandLeft;
  switch (kind) {
    case kRampBSL: return GetAreaNumberOfPart(left ? 1 : 2, false);
    case kRampBSR: return GetAreaNumberOfPart(left ? 1 : 2, true);
    case kRampASL: return GetAreaNumberOfPart(left ? 4 : 5, false);
    case kRampASR: return GetAreaNumberOfPart(left ? 4 : 5, true);
    case kRampADL: return GetAreaNumberOfPart(left ? 9 : 10, false);
    case kRampADR: return GetAreaNumberOfPart(left ? 9 : 10, true);
    case kRampBDL: return GetAreaNumberOfPart(left ? 12 : 13, false);
    case kRampBDR: return GetAreaNumberOfPart(left ? 12 : 13, true);
    // Kinds without halves, such as the body's kRampPS, keep the caller's number.
    default: return defaultNumber;
  }
}

// The two kinds on either side of a part's boundary give the same part; which side is meant is
// lost here.
int CPedestrianRampSimData::PartOfVertexKind(uint32_t kind) {
  switch (kind) {
    case kRampBSL:
    case kRampBSR: return 0;
    case kRampASL:
    case kRampASR: return 3;
    case kRampPS: return 6;
    case kRampADL:
    case kRampADR: return 8;
    case kRampBDL:
    case kRampBDR: return 11;
    default: return -1;
  }
}

}  // namespace zolvan::pedestrians
