/*
 * Derives a ramp's shape from the middles of its two edges, its width and the heights of its two
 * levels. Nothing derived is stored: corners, slope, direction and height are worked out on each
 * call, so an edit of a coordinate or a level shows at once. The start-to-destination axis is the
 * common base, and height along the ramp builds on the distance along that axis. An overlap area
 * keeps only a pointer to its ramp and reads number, level and attributes through it, so the ramp
 * must outlive it.
 */
#include "platform/netmodel/pedestrian_ramp.h"

#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/level.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals the 10000 km named in the message of CheckConsistency; change both together.
constexpr double kMaxCoordinate = 1e7;  // m

// Scales (dx, dy) to length 1, so (3, 4) gives (0.6, 0.8). Coinciding points give the x axis
// instead of a division by zero, which keeps the corners of a ramp without length finite.
CWorldPoint unit2D(double dx, double dy) {
  const double l = std::hypot(dx, dy);
  return l > 0 ? CWorldPoint(dx / l, dy / l, 0.0) : CWorldPoint(1.0, 0.0, 0.0);
}

}  // namespace

// The defaults stand both in the member initializers and in the table below, so a changed default
// has to be changed in both.
CPedestrianRamp::CPedestrianRamp() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRamp, "ramp", "ramps") {
  using R = CPedestrianRamp;
  t.Attr("no", &R::no, 0u).Key();
  t.Attr("name", &R::name, std::string());
  t.Enum("rampType", &R::rampType, RampTypeStairway, {{1, "stairway"}, {2, "escalator"}, {3, "movingWalkway"}});
  t.Ref("startLevel", &R::startLevel);
  t.Ref("destLevel", &R::destLevel);
  t.Attr("startX", &R::startX, 0.0, "m");
  t.Attr("startY", &R::startY, 0.0, "m");
  t.Attr("destX", &R::destX, 0.0, "m");
  t.Attr("destY", &R::destY, 0.0, "m");
  t.Attr("width", &R::width, 2.0, "m").Min(0.0, true).Max(1000.0);
  t.Attr("overlapLength", &R::overlapLength, 1.0, "m").Min(0.0, true).Max(100.0);
  t.Attr("footprintBottom", &R::footprintBottom, 2.0, "m").Min(0.0).Max(1000.0);
  t.Attr("footprintTop", &R::footprintTop, 0.0, "m").Min(0.0).Max(1000.0);
  t.Attr("halveFootprint", &R::halveFootprint, false);
  t.Enum("movementDirection", &R::movementDirection, RampMovementForward, {{1, "forward"}, {2, "reverse"}});
  t.Attr("speed", &R::speed, 1.8, "km/h").Min(0.0).Max(100.0);
  t.Attr("flatLengthStart", &R::flatLengthStart, 0.8, "m").Min(0.0).Max(100.0);
  t.Attr("flatLengthDest", &R::flatLengthDest, 0.8, "m").Min(0.0).Max(100.0);
  t.Attr("sideInset", &R::sideInset, 0.1, "m").Min(0.0).Max(100.0);
  t.Enum("sideMode", &R::sideMode, RampSideStandRight, {{1, "standRight"}, {2, "standLeft"}, {3, "none"}});
  t.Attr("stepDepth", &R::stepDepth, 0.4, "m").Min(0.0, true).Max(10.0);
  t.Attr("stepOffset1", &R::stepOffset1, 0.0, "m").Min(0.0).Max(10.0);
  t.Attr("stepOffset2", &R::stepOffset2, 0.0, "m").Min(0.0).Max(10.0);
  t.Attr("stepRise", &R::stepRise, 0.2, "m").Min(0.0).Max(10.0);
  t.Attr("walkingShare", &R::walkingShare, 0.5).Min(0.0).Max(1.0);
  t.Attr("allowWalking", &R::allowWalking, true);
  t.Attr("pedRecActive", &R::pedRecActive, true);
  t.Ref("areaBehavType", &R::areaBehavType);
}

// Without a resolved level the height is 0, so a ramp that lacks both levels counts as flat.
double CPedestrianRamp::GetTotalHeightStart() const { return startLevel ? startLevel->zCoord : 0.0; }
double CPedestrianRamp::GetTotalHeightDestination() const { return destLevel ? destLevel->zCoord : 0.0; }

// With heights 0 at the start and 3 at the destination, forward gives true and reverse false;
// swapped heights swap the answers. At equal heights the start counts as the bottom, so forward
// gives true there too.
bool CPedestrianRamp::MovesUp() const {
  if (!IsRolling()) return false;
  return IsMovementDirectionReverse() ? !StartIsBottom() : StartIsBottom();
}

// Left is seen looking from start to destination, whatever the movement direction. The offset is
// the axis turned by 90 degrees, (-t.y, t.x), times half the width: from (0, 0) along x with width
// 2 the corner is (0, 1).
CWorldPoint CPedestrianRamp::GetPointStartLeft() const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return {startX - t.y * width / 2, startY + t.x * width / 2, GetTotalHeightStart()};
}
CWorldPoint CPedestrianRamp::GetPointStartRight() const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return {startX + t.y * width / 2, startY - t.x * width / 2, GetTotalHeightStart()};
}
// Uses the start-to-destination axis again rather than looking back from the far end, so both left
// corners lie on the same side.
CWorldPoint CPedestrianRamp::GetPointDestinationLeft() const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return {destX - t.y * width / 2, destY + t.x * width / 2, GetTotalHeightDestination()};
}
CWorldPoint CPedestrianRamp::GetPointDestinationRight() const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return {destX + t.y * width / 2, destY - t.x * width / 2, GetTotalHeightDestination()};
}

// The order runs round the outline, so consecutive corners form the edges and the polygon does not
// cross itself.
std::vector<CWorldPoint> CPedestrianRamp::GetVertices() const {
  return {GetPointStartLeft(), GetPointDestinationLeft(), GetPointDestinationRight(), GetPointStartRight()};
}

double CPedestrianRamp::GetLength2D() const { return std::hypot(destX - startX, destY - startY); }

// With the default flat parts a 10 m escalator has 10 - 0.8 - 0.8 = 8.4 m of band. Flat parts
// longer than the ramp give 0, not a negative length.
double CPedestrianRamp::GetLength2DStepArea() const {
  if (!IsRolling()) return GetLength2D();
  return std::max(0.0, GetLength2D() - flatLengthStart - flatLengthDest);
}

// The flat parts are left out because the whole rise happens on the band: 4 m of band with 3 m of
// rise gives 4 / 5 = 0.8. No band and no rise gives 1; a rise without a band gives 0, so a caller
// that divides by the result must allow for that.
double CPedestrianRamp::GetCosSlope() const {
  const double l = GetLength2DStepArea();
  const double h = GetTotalHeightDestination() - GetTotalHeightStart();
  const double slope = std::hypot(l, h);
  return slope > 0 ? l / slope : 1.0;
}

// A stairway ignores its stored movementDirection, since the reverse test is false for ramps that
// do not roll.
CWorldPoint CPedestrianRamp::GetMovementDirectionVector() const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return IsMovementDirectionReverse() ? t * -1.0 : t;
}

// Projects the point onto the axis, so a sideways offset does not count. The result is not
// clamped: it is negative before the start edge and exceeds the length beyond the destination
// edge.
double CPedestrianRamp::GetDistanceAlong(double x, double y) const {
  const CWorldPoint t = unit2D(destX - startX, destY - startY);
  return (x - startX) * t.x + (y - startY) * t.y;
}

// On a 10 m escalator with 0.8 m flat parts rising from 0 to 3, a point 5 m along has s = 4.2 of
// an 8.4 m band, so f = 0.5 and the height is 1.5.
double CPedestrianRamp::GetHeightAt(double x, double y) const {
  const double flatStart = IsRolling() ? flatLengthStart : 0.0;
  const double band = GetLength2DStepArea();
  const double s = GetDistanceAlong(x, y) - flatStart;
  // Without a band the height jumps from start to destination at its position, which avoids
  // dividing by zero.
  const double f = band > 0 ? std::clamp(s / band, 0.0, 1.0) : (s > 0 ? 1.0 : 0.0);
  return GetTotalHeightStart() + f * (GetTotalHeightDestination() - GetTotalHeightStart());
}

std::string CPedestrianRamp::GetDisplayText() const {
  std::string text = "Ramp " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianRamp::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!startLevel.key) problems.push_back({"startLevel", "the level at the ramp's start"});
  if (!destLevel.key) problems.push_back({"destLevel", "the level at the ramp's destination"});
  // Returns at the first bad coordinate, because the length computed below would mean nothing with
  // it.
  for (double c : {startX, startY, destX, destY})
    if (!std::isfinite(c) || std::abs(c) > kMaxCoordinate) {
      problems.push_back({"startX", "coordinates within 10000 km of the origin"});
      return problems;
    }
  // A default escalator needs more than 0.8 + 0.8 + 2 * 1 = 3.6 m, a default stairway more than 2
  // m; exactly that length is still reported.
  const double flats = IsRolling() ? flatLengthStart + flatLengthDest : 0.0;
  // Both ends need their landing strip inside the ramp and a body between.
  const double needed = flats + 2 * overlapLength;
  if (GetLength2D() <= needed)
    problems.push_back({"destX", "a ramp longer than its flat parts and both entry strips (" +
                                     std::to_string(needed) + " m), got " + std::to_string(GetLength2D()) + " m"});
  // At 2 * sideInset equal to the width nothing is left between the side strips, as with 1 m
  // insets on a 2 m ramp.
  if (IsRolling() && 2 * sideInset >= width)
    problems.push_back({"sideInset", "side strips narrower than half the ramp's width"});
  return problems;
}

CPedestrianRampOverlapArea::CPedestrianRampOverlapArea(CPedestrianRamp& ramp, bool atStart)
    : ramp_(&ramp), atStart_(atStart) {
  SetNetwork(ramp.GetNetwork());
}

const CAttributeIFBase& CPedestrianRampOverlapArea::GetAttrIFBase() const { return ramp_->GetAttrIFBase(); }

// The second part tells the two ends apart: ramp 7 has the keys (7, 1) at the start and (7, 2) at
// the destination.
CNetObjectKey CPedestrianRampOverlapArea::GetCombinedKey() const {
  return CNetObjectKey(kTypeIdentifier, {ramp_->GetNo(), atStart_ ? 1u : 2u});
}

CLevel* CPedestrianRampOverlapArea::GetLevel() const {
  return atStart_ ? ramp_->GetStartLevel() : ramp_->GetDestinationLevel();
}
