#include "pedestrians/input_handler.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "simdata/movement_services.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/route_graph.h"
#include "pedestrians/route_following.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <boost/format.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace zolvan::pedestrians {
namespace {

// Pedestrians per m² above which an input area counts as crowded, and as
// too crowded to take anyone more.
constexpr double kDensityWarning = 4.0;
constexpr double kDensityLimit = 6.25;
// A new pedestrian is not placed within this distance (m) of anyone
// walking into the input's area from outside (it is their next target):
// there it would stand in their way, and once an area that two streams
// share (each one's input, the other's destination) fills so, neither can
// move. Where no spot is left the arrival waits as latent demand. (At 2 m
// a corridor 4 m wide fed from such end strips with 12,000 /h each way
// still stood in about one seed of ten.)
constexpr double kArrivingClearM = 3.0;
// A new pedestrian keeps this far (m) from walls; squared.
constexpr double kWallClearanceSquared = 0.0225;
constexpr double kWallClearanceM = 0.15;
// A spot nearer a threshold distance than this (m, and this share of its
// coordinates) is left to the geometry's own tests.
constexpr double kUndecidedM = 1e-6;
constexpr double kUndecidedShare = 1e-12;
// An input's step reads the bodies this much (m) beyond the first
// newcomer's reach, and the walls this far (m) round its area: beyond the
// most the model keeps a body off walls.
constexpr double kReachHeldM = 0.5;
constexpr double kWallsHeldM = 1.0;
// Pedestrians an input reads per task of the run's threads: small enough
// that threads which wake late still find tasks left.
constexpr std::size_t kBodiesPerTask = 64;
// After the read's first pass the threads look for its second this long
// instead of going to sleep; after the second, for the step's move of the
// pedestrians, which follows the input's search.
constexpr std::chrono::microseconds kThreadsLookForTheStates{100};
constexpr std::chrono::microseconds kThreadsLookForTheMove{200};
// How many pedestrians ahead a pass over their records fetches the next.
constexpr std::size_t kReadPrefetchAhead = 8;
constexpr int kMaxLocationDraws = 500;
// Pedestrians this close in height stand on one level; no two centres come
// closer than the model's hard limit.
constexpr double kSameHeightM = 0.5;
constexpr double kMinCentreDistanceM = 0.2;
// The bodies near a spot are kept by square cells at least this wide (m),
// and no more than so many across.
constexpr double kBodyCellM = 1.0;
constexpr double kMostCellsAcross = 256.0;
// The boundaries near an input's area are kept by cells at least this wide
// (m), and no more than kMostCellsAcross across.
constexpr double kBoundaryCellM = 0.25;
// A cell's least distance from those boundaries is kept in steps of this
// (m), up to so many steps: far beyond what any question asks.
constexpr double kCellClearStepM = 1e-4;
constexpr int kMostCellClearSteps = 32767;
// A body counts as out of reach of a spot only when its centre lies this
// share of the squared reach beyond it.
constexpr double kBeyondBothReaches = 1.0 + 1e-9;
// Two bodies count as meeting without their ellipses only when their
// centres lie within this share of the least both reach.
constexpr double kSurelyShare = 1.0 - 1e-9;
// Bodies farther than this (m) from a spot, beyond the new one's own
// extent, cannot reach it: the model takes no body wider than 2 m.
constexpr double kLargestBodyM = 2.0;
// The model walks a time step in sub-steps of at most this length (s).
constexpr double kModelSubStepS = 0.1;
// The positions an input sees are a step old: the model walked everyone
// once more after the simulator last read them. (In the step the newcomer
// is placed in, the model walks the others knowing it is there.)
constexpr int kStepsNotYetRead = 1;

// How far the model keeps the centre of a body it walks off walls: its
// half width less what clothes and shoulders give (m), within these
// bounds, and a newcomer at least kModelPlacementWallGapM off.
constexpr double kModelWallSqueezeM = 0.05;
constexpr double kModelMinWallClearanceM = 0.01;
constexpr double kModelMaxWallClearanceM = 0.3;
constexpr double kModelPlacementWallGapM = 0.05;
// A spot moved off a wall goes this far (m) beyond the clearance, so that
// rounding never leaves it short of it; the way off is found by central
// differences over this step (m).
constexpr double kBeyondClearanceM = 0.001;
constexpr double kGradientStepM = 1e-4;

uint32_t runSeed(const CNetwork& network) { return static_cast<uint32_t>(network.GetSimulation().randSeed); }

std::wstring FormatDensityThreshold(const CNetwork& network, double perM2) {
  const CNetPara& para = network.GetNetPara();
  const double shown = para.ConvertFromInternalToExternalAreaDensity(perM2);
  const bool metric = para.unitLengthShort == UnitType::Metric;
  return ZUtils::Utf8ToWide((boost::format("%.2f %s") % shown % (metric ? "ped/m²" : "ped/ft²")).str());
}

std::vector<uint32_t> FetchPedestrianColors(const CNetwork& network, const CPedestrianType& type,
                                            ZUtils::CSimpleRandomNumberGenerator& generator) {
  for (const CPedestrianClass& c : network.GetManager<CPedestrianClass>())
    if (c.HasPedestrianType(&type) && c.useColor) return {c.color, c.color, c.color, c.color};
  // Drawn in the order the type keeps them: second, first, fourth, third.
  std::vector<uint32_t> colors(4, 0);
  const CColorDistribution* distributions[4] = {type.colorDistr1.get(), type.colorDistr2.get(),
                                                type.colorDistr3.get(), type.colorDistr4.get()};
  for (int i : {1, 0, 3, 2}) colors[i] = distributions[i] ? distributions[i]->Sample(generator) : 0u;
  return colors;
}

void FetchPedestrianBody(PedestrianInputDistributions& distributions, BasicPedData& data) {
  if (!data.type) {
    ZUtils::PostAssert("Pedestrians", __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const CPedestrianType& type = *data.type;
  const CModel2D3D* model =
      type.model2D3DDistr ? type.model2D3DDistr->Sample(distributions.modelGenerator) : nullptr;
  data.modelSegment = model && !model->GetSegments().empty() ? &model->GetSegments().front() : nullptr;
  if (data.modelSegment) {
    data.length = data.modelSegment->length;
    data.width = data.modelSegment->width;
    data.height = data.modelSegment->height;
  }
  for (auto [value, factor] : {std::pair{&data.length, type.lengthVariance}, std::pair{&data.width, type.widthVariance},
                                std::pair{&data.height, type.heightVariance}})
    if (!std::isnan(*value)) *value *= 1 - factor / 2 + distributions.bodyScalingGenerator.GetRandomDouble() * factor;
}

// Whether `ped` is on the level at height z and walks to `area` (its next
// target) from outside it, within kArrivingClearM of its bounds [lower,
// upper]; `at` is then its centre.
bool isArrivingAt(const CPedestrianSimData& ped, const CPedestrianArea& area, const ZUtils::CLEDAGeometry& geometry,
                  const ZUtils::GeometryPoint& lower, const ZUtils::GeometryPoint& upper, double z, CWorldPoint& at,
                  const BoundaryNear& boundary) {
  const CWorldPoint p = ped.GetPosition();
  if (p.x < lower.x - kArrivingClearM || p.x > upper.x + kArrivingClearM || p.y < lower.y - kArrivingClearM ||
      p.y > upper.y + kArrivingClearM || std::fabs(p.z - z) >= kSameHeightM)
    return false;
  // Whoever stands inside the area walks into it from nowhere: the area's
  // boundaries, where they can tell, say so without a look at the geometry
  // (and, for most of a crowd standing in it, before the route is read).
  const int inside = boundary.Inside(p.x, p.y);
  if (inside == 1) return false;
  if (ped.GetTargetAreaNumbers().second != area.GetNo()) return false;
  if (inside < 0 && geometry.IsPointInside(p.x, p.y)) return false;
  at = p;
  return true;
}

// The relaxation time (s) the model walks `type` with: its walking
// behaviour's, else the walking behaviour's default.
double relaxationTime(const CPedestrianType* type) {
  if (type && type->walkingBehavior) return type->walkingBehavior->tau;
  return CWalkingBehavior().tau;
}

// Whether a state the model answered for many at once tells where one is:
// known to it, and every coordinate a number (the rule of
// CPedestrianModelWrapper::ReadingFromState, without copying the rest).
bool isReading(const PedestrianModelPedestrianState& s) {
  return s.known == 1 && std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.orientX) &&
         std::isfinite(s.orientY) && std::isfinite(s.orientZ);
}

// How far (m) a body with the half axes a and b that walks `walks` (m)
// reaches at the least, whichever way it faces; negative where that cannot
// be told (a size or walk below zero or not a number).
double surelyReaches(double a, double b, double walks) {
  if (!(a >= 0.0 && b >= 0.0 && walks >= 0.0)) return -1.0;
  const double r = std::min(a, b) + walks;
  return std::isfinite(r) ? r : -1.0;
}

// Calls body(begin, end) for consecutive pieces of [0, count), each of
// kBodiesPerTask, on the run's threads when there are several (which then
// look for the next loop for `keepLooking`); in order on the caller's
// thread when there is one.
template <class Body>
void forEachChunk(std::size_t count, const Body& body, std::chrono::microseconds keepLooking) {
  const std::size_t chunks = (count + kBodiesPerTask - 1) / kBodiesPerTask;
  if (chunks <= 1) {
    body(0, count);
    return;
  }
  kernel::ForEachIndexParallel(
      "PedestrianInputs", chunks, 1,
      [&](std::size_t chunk) { body(chunk * kBodiesPerTask, std::min(count, (chunk + 1) * kBodiesPerTask)); },
      keepLooking);
}

double relaxationTime(const CPedestrianSimData& ped) {
  if (const CWalkingBehavior* own = ped.GetElementWalkingBehavior()) return own->tau;
  return relaxationTime(ped.GetPedestrianType());
}

}  // namespace

double ModelWallClearance(double width) {
  return std::max(kModelPlacementWallGapM,
                  std::clamp(0.5 * width - kModelWallSqueezeM, kModelMinWallClearanceM, kModelMaxWallClearanceM));
}

bool KeepOffWalls(const ZUtils::CLEDAGeometry& ground, const ZUtils::CLEDAGeometry& area, double clearance,
                  double& x, double& y) {
  const auto wallDistance = [&](double px, double py) { return std::sqrt(ground.SqrDist(px, py)); };
  const double d = wallDistance(x, y);
  if (d >= clearance) return true;
  // Away from the nearest wall: the way the distance to the walls grows.
  const double gx = wallDistance(x + kGradientStepM, y) - wallDistance(x - kGradientStepM, y);
  const double gy = wallDistance(x, y + kGradientStepM) - wallDistance(x, y - kGradientStepM);
  const double g = std::hypot(gx, gy);
  if (!(g > 0.0)) return false;
  const double by = clearance + kBeyondClearanceM - d;
  const double nx = x + gx / g * by, ny = y + gy / g * by;
  // In a corner or a narrow place the move can come near another wall.
  if (!area.IsPointInside(nx, ny) || !ground.IsPointInside(nx, ny) || wallDistance(nx, ny) < clearance) return false;
  x = nx;
  y = ny;
  return true;
}

double WalkWithin(double speed, double desiredSpeed, double tau, double stepS, int steps) {
  if (!(stepS > 0.0) || steps <= 0) return 0.0;
  // A step no longer than a sub-step is one (asked for every pedestrian
  // near an input, every step).
  const int subSteps =
      stepS <= kModelSubStepS ? 1 : std::max(1, static_cast<int>(std::ceil(stepS / kModelSubStepS - 1e-9)));
  const double h = stepS / subSteps;
  const double rate = tau > 0.0 ? std::min(1.0, h / tau) : 1.0;
  const double v0 = std::max(0.0, desiredSpeed);
  double v = std::max(0.0, speed);
  double walked = 0.0;
  for (int k = 0; k < steps * subSteps; ++k) {
    // A lower speed is taken at once, a higher one approached with tau:
    // never above the desired speed, nor faster than the approach allows.
    v = v < v0 ? v + rate * (v0 - v) : v0;
    walked += h * v;
  }
  return walked;
}

PedestrianInputDistributions::PedestrianInputDistributions(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : locationGenerator(seeds.GetRandomUnsignedLong()),
      modelGenerator(seeds.GetRandomUnsignedLong()),
      bodyScalingGenerator(seeds.GetRandomUnsignedLong()),
      colorGenerator(seeds.GetRandomUnsignedLong()),
      speedAndHeadingGenerator(seeds.GetRandomUnsignedLong()) {}

PedestrianInputSimData::PedestrianInputSimData(CNetwork& network, const CPedestrianInput& input,
                                               ZUtils::CSimpleRandomNumberGenerator& seeds)
    : arrivals(seeds), distributions(seeds), counter(network, CNetObjectRef(input.GetLocationArea())) {}

namespace {

// FindPedestrianLocation, with the geometry's tests answered by `boundary`
// (prepared for the box the spots are drawn in) wherever it can tell.
template <class IsFree>
bool findLocation(ZUtils::CSimpleRandomNumberGenerator& generator, const ZUtils::GeometryPoint& corner1,
                  const ZUtils::GeometryPoint& corner2, const ZUtils::CLEDAGeometry& geometry,
                  const BoundaryNear* boundary, CWorldPoint& point, const IsFree& isFree) {
  // Draws outside the geometry count too, so an area almost wholly covered
  // by obstacles cannot keep the step busy.
  for (int count = 1; count <= 100 * kMaxLocationDraws; ++count) {
    const double r1 = generator.GetRandomDouble();
    const double r2 = generator.GetRandomDouble();
    const double x = corner1.x + r1 * (corner2.x - corner1.x);
    const double y = corner1.y + r2 * (corner2.y - corner1.y);
    const int inside = boundary ? boundary->Inside(x, y) : -1;
    if (inside < 0 ? !geometry.IsPointInside(x, y) : inside == 0) continue;
    if (count >= kMaxLocationDraws) {
      LogDebug(L"Had difficulties to find a location for a new pedestrian on pedestrian Input");
      return false;
    }
    const int clear = boundary ? boundary->AtLeast(x, y, kWallClearanceM) : -1;
    if ((clear < 0 ? geometry.SqrDist(x, y) >= kWallClearanceSquared : clear == 1) && isFree(x, y)) {
      point = CWorldPoint(x, y, 0.0);
      return true;
    }
  }
  return false;
}

}  // namespace

bool FindPedestrianLocation(ZUtils::CSimpleRandomNumberGenerator& generator, const ZUtils::GeometryPoint& corner1,
                            const ZUtils::GeometryPoint& corner2, const ZUtils::CLEDAGeometry& geometry,
                            CWorldPoint& point, const std::function<bool(double, double)>& isFree) {
  return findLocation(generator, corner1, corner2, geometry, nullptr, point,
                      [&](double x, double y) { return !isFree || isFree(x, y); });
}

BoundaryNear::BoundaryNear(const ZUtils::CLEDAGeometry& geometry, const ZUtils::GeometryPoint& lower,
                           const ZUtils::GeometryPoint& upper, double within)
    : within_(within) {
  bool all = true, simple = true;
  double largest = std::max({std::fabs(lower.x), std::fabs(lower.y), std::fabs(upper.x), std::fabs(upper.y)});
  for (const ZUtils::CLEDAGeometry::Polygon& ring : geometry.GetPolygons()) {
    const std::vector<ZUtils::GeometryPoint>& p = ring.points;
    if (ZUtils::PolygonSelfIntersects(p)) simple = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const ZUtils::GeometryPoint& a = p[i];
      const ZUtils::GeometryPoint& b = p[(i + 1) % p.size()];
      // A segment whose bounding box keeps `within` off the box keeps at
      // least as far off every spot in it.
      if (std::max(a.x, b.x) < lower.x - within || std::min(a.x, b.x) > upper.x + within ||
          std::max(a.y, b.y) < lower.y - within || std::min(a.y, b.y) > upper.y + within) {
        all = false;
        continue;
      }
      segments_.push_back(Segment{a.x, a.y, b.x, b.y, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                  std::max(a.y, b.y)});
      largest = std::max({largest, std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
    }
  }
  tellsInside_ = all && simple;
  lowerX_ = lower.x;
  lowerY_ = lower.y;
  upperX_ = upper.x;
  upperY_ = upper.y;
  // Far above what rounding can make of the distances at these coordinates.
  marginM_ = kUndecidedM + kUndecidedShare * largest;
}

double BoundaryNear::sqrDistWithin(double x, double y, double r) const {
  double best = std::numeric_limits<double>::infinity();
  for (const Segment& s : segments_) {
    // Farther than r off in one coordinate, farther than r off.
    if (x < s.minX - r || x > s.maxX + r || y < s.minY - r || y > s.maxY + r) continue;
    // The nearest point of the segment: its projection, within its ends.
    const double vx = s.x2 - s.x1, vy = s.y2 - s.y1;
    const double wx = x - s.x1, wy = y - s.y1;
    const double along = vx * wx + vy * wy;
    const double squared = vx * vx + vy * vy;
    double dx = wx, dy = wy;
    if (along >= squared) {
      dx = x - s.x2;
      dy = y - s.y2;
    } else if (along > 0.0) {
      const double t = along / squared;
      dx = wx - t * vx;
      dy = wy - t * vy;
    }
    best = std::min(best, dx * dx + dy * dy);
  }
  return best;
}

namespace {

// What a cell keeps of its least distance `clear` (m) from the boundaries:
// whole steps, rounded down, so that what it gives back is never more;
// none where it is not above zero.
int clearStepsOf(double clear) {
  if (!(clear > 0.0)) return 0;
  if (clear >= kMostCellClearSteps * kCellClearStepM) return kMostCellClearSteps;
  int steps = static_cast<int>(clear / kCellClearStepM);
  while (steps > 0 && steps * kCellClearStepM > clear) --steps;
  return steps;
}

// The least distance (m) a cell keeps: every spot in it is at least that
// far from the boundaries.
double clearOfCell(int16_t cell) { return std::abs(static_cast<int>(cell)) * kCellClearStepM; }

}  // namespace

void BoundaryNear::KeepCells() {
  const double width = upperX_ - lowerX_, height = upperY_ - lowerY_;
  if (!(width >= 0.0 && height >= 0.0) || !std::isfinite(width) || !std::isfinite(height)) return;
  cellM_ = std::max({kBoundaryCellM, width / kMostCellsAcross, height / kMostCellsAcross});
  perCell_ = 1.0 / cellM_;
  columns_ = static_cast<long>(width / cellM_) + 1;
  rows_ = static_cast<long>(height / cellM_) + 1;
  const double halfDiagonal = cellM_ * std::sqrt(0.5);
  cells_.assign(static_cast<std::size_t>(columns_ * rows_), 0);
  for (long row = 0; row < rows_; ++row)
    for (long column = 0; column < columns_; ++column) {
      const double cx = lowerX_ + (column + 0.5) * cellM_, cy = lowerY_ + (row + 0.5) * cellM_;
      const double nearest = std::sqrt(sqrDistWithin(cx, cy, std::numeric_limits<double>::infinity()));
      // A little less than the middle's distance less the way to a corner:
      // rounding never makes it more than any spot of the cell has.
      const double clear = std::isfinite(nearest) ? nearest * kSurelyShare - halfDiagonal - marginM_
                                                  : std::numeric_limits<double>::infinity();
      bool inside = false;
      for (const Segment& s : segments_) {
        if ((s.y1 > cy) == (s.y2 > cy)) continue;
        const double west = (cx - s.x1) * (s.y2 - s.y1), east = (cy - s.y1) * (s.x2 - s.x1);
        if (s.y2 > s.y1 ? west < east : west > east) inside = !inside;
      }
      const int steps = clearStepsOf(clear);
      cells_[static_cast<std::size_t>(row * columns_ + column)] = static_cast<int16_t>(inside ? steps : -steps);
    }
}

long BoundaryNear::cellOf(double x, double y) const {
  if (cells_.empty()) return -1;
  // A spot a rounding off a cell's edge may be taken for the next cell's:
  // each cell's distance leaves far more than that to spare.
  const long column = std::min(columns_ - 1, static_cast<long>((x - lowerX_) * perCell_));
  const long row = std::min(rows_ - 1, static_cast<long>((y - lowerY_) * perCell_));
  return row * columns_ + column;
}

int BoundaryNear::AtLeast(double x, double y, double distance) const {
  if (!(x >= lowerX_ && x <= upperX_ && y >= lowerY_ && y <= upperY_) || distance + marginM_ > within_) return -1;
  const double above = distance + marginM_;
  // Every spot of the cell that far off every segment kept: so is this one.
  if (const long cell = cellOf(x, y); cell >= 0 && clearOfCell(cells_[static_cast<std::size_t>(cell)]) >= above)
    return 1;
  const double d = sqrDistWithin(x, y, above);
  if (d >= above * above) return 1;
  const double below = distance - marginM_;
  if (below > 0.0 && d < below * below) return 0;
  return -1;
}

int BoundaryNear::Inside(double x, double y) const {
  if (!tellsInside_) return -1;
  // A cell no boundary comes near lies wholly on the side its middle lies.
  if (x >= lowerX_ && x <= upperX_ && y >= lowerY_ && y <= upperY_)
    if (const long cell = cellOf(x, y); cell >= 0) {
      const int16_t kept = cells_[static_cast<std::size_t>(cell)];
      if (clearOfCell(kept) > marginM_) return kept > 0 ? 1 : 0;
    }
  if (!(sqrDistWithin(x, y, marginM_) > marginM_ * marginM_)) return -1;
  // Clear of every boundary by more than rounding moves a crossing: the
  // number of boundaries a ray to the east crosses says it.
  bool inside = false;
  for (const Segment& s : segments_) {
    if ((s.y1 > y) == (s.y2 > y)) continue;
    // East of (x, y) where it crosses y: x < x1 + (y - y1) (x2 - x1) / (y2 - y1).
    const double west = (x - s.x1) * (s.y2 - s.y1), east = (y - s.y1) * (s.x2 - s.x1);
    if (s.y2 > s.y1 ? west < east : west > east) inside = !inside;
  }
  return inside ? 1 : 0;
}

// What the tries of one input in one step read of the others and of the
// walls: read at the first try that looks for room, and kept as a fresh
// read would find it as the step's newcomers are placed, so that the
// further tries of the step (an input whose arrivals wait tries again every
// step, and each new arrival tries) read nobody again.
class InputRoom {
 public:
  // For the next input's step: nothing read (the room taken stays, so that
  // a step's read allocates nothing).
  void Forget() {
    read_ = bodiesRead_ = false;
    arriving_.clear();
    areaBoundary_ = groundBoundary_ = nullptr;
  }
  // Reads what the try needs that is not yet read: the bodies within
  // `reach` (m) of the box at height z, those walking into the area, and
  // the boundaries of the area and the ground near it.
  void Prepare(PedestrianInputSimData& record, const PedestriansByNumber& all, const CPedestrianArea& area,
               const ZUtils::CLEDAGeometry& geometry, const ZUtils::CLEDAGeometry* ground,
               const ZUtils::GeometryPoint& lower, const ZUtils::GeometryPoint& upper, double z, double reach,
               double stepS) {
    const bool first = !read_;
    if (first) {
      read_ = true;
      if (!record.areaBoundary) record.areaBoundary = keptBoundary(geometry, lower, upper, kAllOfTheBoundary);
      if (ground && (!record.groundBoundary || record.groundOfBoundary != ground)) {
        record.groundBoundary = keptBoundary(*ground, lower, upper, kWallsHeldM);
        record.groundOfBoundary = ground;
      }
      areaBoundary_ = record.areaBoundary.get();
      groundBoundary_ = ground ? record.groundBoundary.get() : nullptr;
    }
    if (!bodiesRead_ || reach > bodies_.Reach()) {
      // Who walks into the area is looked for in the same pass as the
      // bodies, at the step's first read: on several threads, a pass of
      // its own over everyone cost more than the read.
      thread_local std::vector<char> arrivingScratch;
      thread_local std::vector<CWorldPoint> atScratch;
      auto& isArriving = arrivingScratch;
      auto& at = atScratch;
      std::function<void(std::size_t, const CPedestrianSimData&)> lookForArrivals;
      if (first) {
        isArriving.assign(all.size(), 0);
        at.resize(all.size());
        lookForArrivals = [&](std::size_t i, const CPedestrianSimData& ped) {
          isArriving[i] = isArrivingAt(ped, area, geometry, lower, upper, z, at[i], *areaBoundary_) ? 1 : 0;
        };
      }
      // A little more than asked, so that a larger newcomer later in the
      // step seldom needs everyone read again.
      bodies_.Read(all, lower, upper, z, reach + kReachHeldM, stepS, lookForArrivals);
      bodiesRead_ = true;
      if (first)
        for (std::size_t i = 0; i < isArriving.size(); ++i)
          if (isArriving[i]) arriving_.push_back(at[i]);
    }
  }
  // Takes in a pedestrian placed after Prepare.
  void Placed(const CPedestrianSimData& ped, const CPedestrianArea& area, const ZUtils::CLEDAGeometry& geometry,
              const ZUtils::GeometryPoint& lower, const ZUtils::GeometryPoint& upper, double z) {
    if (!read_) return;
    bodies_.Add(ped);
    if (CWorldPoint at; isArrivingAt(ped, area, geometry, lower, upper, z, at, *areaBoundary_))
      arriving_.push_back(at);
  }
  const BodiesNearby& Bodies() const { return bodies_; }
  const std::vector<CWorldPoint>& Arriving() const { return arriving_; }
  const BoundaryNear& AreaBoundary() const { return *areaBoundary_; }
  const BoundaryNear* GroundBoundary() const { return groundBoundary_; }

 private:
  bool read_ = false;
  bool bodiesRead_ = false;
  BodiesNearby bodies_;
  std::vector<CWorldPoint> arriving_;
  const BoundaryNear* areaBoundary_ = nullptr;
  const BoundaryNear* groundBoundary_ = nullptr;

  static constexpr double kAllOfTheBoundary = std::numeric_limits<double>::infinity();
  static std::shared_ptr<const BoundaryNear> keptBoundary(const ZUtils::CLEDAGeometry& geometry,
                                                          const ZUtils::GeometryPoint& lower,
                                                          const ZUtils::GeometryPoint& upper, double within) {
    auto boundary = std::make_shared<BoundaryNear>(geometry, lower, upper, within);
    boundary->KeepCells();
    return boundary;
  }
};

struct BodiesNearby::Near {
  int32_t number;
  const CPedestrianSimData* ped;
  CWorldPoint at;
  double walks;
  CPedestrianModelWrapper* model;
};

BodiesNearby::BodiesNearby(const PedestriansByNumber& all, const ZUtils::GeometryPoint& lower,
                           const ZUtils::GeometryPoint& upper, double z, double reach, double stepS) {
  Read(all, lower, upper, z, reach, stepS);
}

void BodiesNearby::Read(const PedestriansByNumber& all, const ZUtils::GeometryPoint& lower,
                        const ZUtils::GeometryPoint& upper, double z, double reach, double stepS,
                        const std::function<void(std::size_t, const CPedestrianSimData&)>& each) {
  lower_ = lower;
  upper_ = upper;
  z_ = z;
  reach_ = reach;
  stepS_ = stepS;
  bodies_.clear();
  cellStarts_.clear();
  cellM_ = kBodyCellM;
  perCell_ = 0.0;
  originX_ = originY_ = 0.0;
  columns_ = rows_ = 0;
  farthestReach_ = 0.0;
  gridded_ = 0;
  // The scratch keeps its room from call to call: an input whose area is
  // full is asked again every step, and allocating room for thousands of
  // states each time cost more than reading them. The run's threads share
  // the caller's scratch, each writing its own places.
  thread_local std::vector<std::pair<uint32_t, const CPedestrianSimData*>> everyoneScratch;
  thread_local std::vector<Near> candidatesScratch;
  thread_local std::vector<char> nearScratch;
  thread_local std::vector<Near> nearbyScratch;
  auto& everyone = everyoneScratch;
  auto& candidates = candidatesScratch;
  auto& isNearby = nearScratch;
  auto& near = nearbyScratch;
  everyone.clear();
  for (const auto& [number, ped] : all)
    if (ped) everyone.emplace_back(number, ped);
  candidates.resize(everyone.size());
  isNearby.resize(everyone.size());
  // On several threads the records were last written on other cores:
  // fetching a few ahead keeps a thread from waiting for each. On one they
  // are at hand.
  const std::size_t ahead = kernel::CurrentThreadCount() > 1 ? kReadPrefetchAhead : 0;
  forEachChunk(everyone.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (ahead > 0 && i + ahead < end) everyone[i + ahead].second->PrefetchRecordToRead();
      isNearby[i] = isNear(everyone[i].first, *everyone[i].second, candidates[i]) ? 1 : 0;
      if (each) each(i, *everyone[i].second);
    }
  }, kThreadsLookForTheStates);
  near.clear();
  for (std::size_t i = 0; i < everyone.size(); ++i)
    if (isNearby[i]) near.push_back(candidates[i]);
  read(near);
  // A body whose place is not a number keeps no spot from being taken (no
  // distance to it is less than anything), so it goes in no cell.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  for (const Placed& o : bodies_) {
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) continue;
    minX = std::min(minX, o.x);
    minY = std::min(minY, o.y);
    maxX = std::max(maxX, o.x);
    maxY = std::max(maxY, o.y);
    farthestReach_ = std::max(farthestReach_, std::max(o.halfLength, o.halfWidth) + o.walks);
  }
  gridded_ = bodies_.size();
  if (!(minX <= maxX)) return;
  cellM_ = std::max(kBodyCellM, std::max(maxX - minX, maxY - minY) / kMostCellsAcross);
  // A width of a power of two (1 m but in vast areas) has a reciprocal that
  // gives every quotient to the bit: a product then stands for the division.
  int exponent = 0;
  perCell_ = std::frexp(cellM_, &exponent) == 0.5 ? 1.0 / cellM_ : 0.0;
  originX_ = minX;
  originY_ = minY;
  columns_ = static_cast<int>((maxX - minX) / cellM_) + 1;
  rows_ = static_cast<int>((maxY - minY) / cellM_) + 1;
  const auto cellOf = [this](const Placed& o) {
    const int column = std::min(columns_ - 1, static_cast<int>(inCells(o.x - originX_)));
    const int row = std::min(rows_ - 1, static_cast<int>(inCells(o.y - originY_)));
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  };
  cellStarts_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0);
  for (const Placed& o : bodies_)
    if (std::isfinite(o.x) && std::isfinite(o.y)) ++cellStarts_[cellOf(o) + 1];
  for (std::size_t c = 1; c < cellStarts_.size(); ++c) cellStarts_[c] += cellStarts_[c - 1];
  // The bodies in the order of their cells, those in no cell after them:
  // a spot's check reads a cell's bodies one after the other instead of
  // from all over the read (which of them keeps it does not matter, only
  // whether one does).
  cellNext_.assign(cellStarts_.begin(), cellStarts_.end() - 1);
  byCell_.resize(bodies_.size());
  std::size_t unplaced = cellStarts_.back();
  for (const Placed& o : bodies_)
    byCell_[std::isfinite(o.x) && std::isfinite(o.y) ? cellNext_[cellOf(o)]++ : unplaced++] = o;
  bodies_.swap(byCell_);
}

BodiesNearby::~BodiesNearby() = default;

bool BodiesNearby::isNear(uint32_t number, const CPedestrianSimData& ped, Near& near) const {
  const CWorldPoint p = ped.GetPosition();
  if (std::fabs(p.z - z_) >= kSameHeightM) return false;
  // Everyone has walked on since the simulator read them: its body may
  // reach as much further towards the spot.
  const double walks = WalkWithin(ped.GetSpeed(), ped.GetDesiredSpeed(), relaxationTime(ped), stepS_, kStepsNotYetRead);
  const double within = reach_ + walks;
  if (p.x < lower_.x - within || p.x > upper_.x + within || p.y < lower_.y - within || p.y > upper_.y + within)
    return false;
  near = Near{static_cast<int32_t>(number), &ped, p, walks, ped.GetCurrentModel()};
  return true;
}

void BodiesNearby::read(const std::vector<Near>& near) {
  const std::size_t ahead = kernel::CurrentThreadCount() > 1 ? kReadPrefetchAhead : 0;
  thread_local std::vector<int32_t> numbersScratch;
  thread_local std::vector<PedestrianModelPedestrianState> statesScratch;
  auto& numbers = numbersScratch;
  auto& states = statesScratch;
  const std::size_t base = bodies_.size();
  bodies_.resize(base + near.size());
  // The body of near[k] where the model has it (from `state`, else as the
  // simulator read it).
  const auto place = [&](std::size_t k, const PedestrianModelPedestrianState* state) {
    const Near& n = near[k];
    CWorldPoint at = n.at;
    CWorldPoint h;
    if (state && isReading(*state)) {
      at = CWorldPoint(state->x, state->y, n.at.z);
      h = CWorldPoint(state->orientX, state->orientY, 0.0);
    } else if (CPedestrianModelWrapper::PedestrianState one;
               !state && n.model && n.model->FetchPedestrianState(*n.ped, one)) {
      at = CWorldPoint(one.x, one.y, n.at.z);
      h = CWorldPoint(one.orientX, one.orientY, 0.0);
    } else {
      h = n.ped->GetHeading();
    }
    const double length = std::hypot(h.x, h.y);
    // One without a heading yet counts as a disc of its width.
    const bool faces = length > 1e-9;
    Placed& o = bodies_[base + k];
    o = Placed{at.x, at.y, faces ? h.x / length : 1.0, faces ? h.y / length : 0.0,
               faces ? 0.5 * n.ped->GetLength() : 0.5 * n.ped->GetWidth(), 0.5 * n.ped->GetWidth(),
               n.walks, n.at.x, n.at.y};
    o.surely = surelyReaches(o.halfLength, o.halfWidth, o.walks);
  };
  // Where the model has each now (it keeps positions and orientations
  // current as it walks, so reading them computes nothing): it has already
  // walked the step since the read, so the room kept is for the step the
  // newcomer is walked in. A model that reads many states at once is asked
  // for those it walks (each state says whether it knows that one), a
  // share of them on each of the run's threads; the others one by one, in
  // order.
  for (std::size_t first = 0; first < near.size();) {
    std::size_t end = first + 1;
    while (end < near.size() && near[end].model == near[first].model) ++end;
    CPedestrianModelWrapper* model = near[first].model;
    if (!model || !model->ReadsManyStates()) {
      for (std::size_t k = first; k < end; ++k) place(k, nullptr);
      first = end;
      continue;
    }
    // Never shrunk: a newcomer's read between two of everybody would have
    // the next one set up thousands of states again.
    if (numbers.size() < end - first) numbers.resize(end - first);
    if (states.size() < end - first) states.resize(end - first);
    for (std::size_t k = first; k < end; ++k) numbers[k - first] = near[k].number;
    std::atomic<bool> failed{false};
    forEachChunk(end - first, [&](std::size_t begin, std::size_t stop) {
      if (!model->GetPedestrianStates(numbers.data() + begin, static_cast<uint32_t>(stop - begin),
                                      states.data() + begin))
        failed.store(true, std::memory_order_relaxed);
      for (std::size_t k = begin; k < stop; ++k) {
        if (ahead > 0 && k + ahead < stop) near[first + k + ahead].ped->PrefetchRecordToRead();
        place(first + k, &states[k]);
      }
    }, kThreadsLookForTheMove);
    // A model that cannot answer for some answers for none of them.
    if (failed.load(std::memory_order_relaxed)) {
      std::fill(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(end - first),
                PedestrianModelPedestrianState{});
      for (std::size_t k = first; k < end; ++k) place(k, &states[k - first]);
    }
    first = end;
  }
}

void BodiesNearby::Add(const CPedestrianSimData& ped) {
  if (Near n; isNear(ped.GetNumber(), ped, n)) read({n});
}

bool BodiesNearby::Free(double x, double y, double hx, double hy, double length, double width, double walks,
                        double reach) const {
  // The radius of an ellipse with the half axes a (along its heading) and b
  // (across) in the direction that makes the angle (c, s) with its heading.
  const auto radius = [](double a, double b, double c, double s) {
    const double q = std::sqrt(b * b * c * c + a * a * s * s);
    return q > 0.0 ? a * b / q : std::max(a, b);
  };
  const double ownReach = 0.5 * std::max(length, width) + walks;
  const auto clear = [&](const Placed& o) {
    const double dx = o.x - x, dy = o.y - y;
    // Farther apart than both can reach (a little beyond, for rounding):
    // clear without the ellipses.
    const double apart = std::max(kMinCentreDistanceM, ownReach + std::max(o.halfLength, o.halfWidth) + o.walks);
    if (dx * dx + dy * dy > apart * apart * kBeyondBothReaches) return true;
    const double d = std::hypot(dx, dy);
    if (d < kMinCentreDistanceM) return false;
    const double ux = dx / d, uy = dy / d;
    const double own = radius(0.5 * length, 0.5 * width, ux * hx + uy * hy, hx * uy - hy * ux);
    const double theirs = radius(o.halfLength, o.halfWidth, -(ux * o.hx + uy * o.hy), -(o.hx * uy - o.hy * ux));
    return !(own + walks + theirs + o.walks > d);
  };
  // A build with the reach asked for would have held it: its read place
  // within that reach and its walk of the box.
  const auto held = [&](const Placed& o) {
    const double within = reach + o.walks;
    return !(o.readX < lower_.x - within || o.readX > upper_.x + within || o.readY < lower_.y - within ||
             o.readY > upper_.y + within);
  };
  // Nearer than the narrowest both bodies are, walk included (a little
  // less, for rounding), they meet whichever way either faces: the
  // ellipses need not be looked at.
  const double ownSurely = surelyReaches(0.5 * length, 0.5 * width, walks);
  const auto meets = [&](const Placed& o) {
    const double dx = o.x - x, dy = o.y - y;
    const double sure = (ownSurely + o.surely) * kSurelyShare;
    return ownSurely >= 0.0 && o.surely >= 0.0 && dx * dx + dy * dy < sure * sure;
  };
  const auto keeps = [&](const Placed& o) { return (meets(o) || !clear(o)) && held(o); };
  // In a crowd the spot's own cell nearly always holds one it meets: that
  // one answers before any ellipse is worked out.
  if (!cellStarts_.empty() && x >= originX_ && y >= originY_) {
    const double column = std::min<double>(columns_ - 1, inCells(x - originX_));
    const double row = std::min<double>(rows_ - 1, inCells(y - originY_));
    const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                             static_cast<std::size_t>(column);
    for (uint32_t k = cellStarts_[cell]; k < cellStarts_[cell + 1]; ++k)
      if (const Placed& o = bodies_[k]; meets(o) && held(o)) return false;
  }
  for (std::size_t k = gridded_; k < bodies_.size(); ++k)
    if (keeps(bodies_[k])) return false;
  if (cellStarts_.empty()) return true;
  // Only a body whose centre lies within both reaches of the spot can keep
  // it: the cells that square covers hold every such body.
  const double within = std::max(kMinCentreDistanceM, ownReach + farthestReach_);
  const double firstColumn = std::floor(inCells(x - within - originX_));
  const double lastColumn = std::floor(inCells(x + within - originX_));
  const double firstRow = std::floor(inCells(y - within - originY_));
  const double lastRow = std::floor(inCells(y + within - originY_));
  // A spot that is not a number has no cells: every body is looked at.
  if (!(firstColumn <= lastColumn) || !(firstRow <= lastRow))
    return std::none_of(bodies_.begin(), bodies_.begin() + static_cast<std::ptrdiff_t>(gridded_), keeps);
  if (lastColumn < 0.0 || firstColumn >= columns_ || lastRow < 0.0 || firstRow >= rows_) return true;
  const int c0 = static_cast<int>(std::max(0.0, firstColumn));
  const int c1 = static_cast<int>(std::min<double>(columns_ - 1, lastColumn));
  const int r0 = static_cast<int>(std::max(0.0, firstRow));
  const int r1 = static_cast<int>(std::min<double>(rows_ - 1, lastRow));
  const auto anyInCells = [&](const auto& keepsSpot) {
    for (int row = r0; row <= r1; ++row)
      for (int column = c0; column <= c1; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                 static_cast<std::size_t>(column);
        for (uint32_t k = cellStarts_[cell]; k < cellStarts_[cell + 1]; ++k)
          if (keepsSpot(bodies_[k])) return true;
      }
    return false;
  };
  // A spot the own cell did not rule out mostly lies next to a body in a
  // neighbouring cell: every body is asked the cheap question first, and
  // the ellipses are worked out only for a spot none of them surely meets.
  if (anyInCells([&](const Placed& o) { return meets(o) && held(o); })) return false;
  return !anyInCells([&](const Placed& o) { return !clear(o) && held(o); });
}

bool FetchNewPedestrianData(CNetwork& network, PedestrianInputDistributions& distributions,
                            const CPedestrianComposition& composition, ZUtils::CSimpleRandomNumberGenerator& compositions,
                            const ZUtils::GeometryPoint& corner1, const ZUtils::GeometryPoint& corner2,
                            const ZUtils::CLEDAGeometry& geometry, BasicPedData& data) {
  data.Reset();
  const CPedestrianCompositionRelativeFlow* flow = composition.Sample(compositions);
  if (!flow || !flow->GetPedestrianType()) return false;
  data.type = flow->GetPedestrianType();
  if (!FindPedestrianLocation(distributions.locationGenerator, corner1, corner2, geometry, data.position)) return false;
  data.colors = FetchPedestrianColors(network, *data.type, distributions.colorGenerator);
  const CDesSpeedDistribution* speeds = flow->GetDesSpeedDistribution();
  data.desiredSpeed =
      speeds ? speeds->QuantileFunction_in_mps(distributions.speedAndHeadingGenerator.GetRandomDouble()) : 0.0;
  FetchPedestrianBody(distributions, data);
  return true;
}

CPedestrianInputSimDataHandlerImpl::~CPedestrianInputSimDataHandlerImpl() = default;

PedestrianInputSimData* CPedestrianInputSimDataHandlerImpl::Record(const CPedestrianInput& input) {
  return input.GetSimDataAs<PedestrianInputSimData>();
}

uint32_t CPedestrianInputSimDataHandlerImpl::GetTimeIntervalSetKey() const { return TimeIntervalSetNoPedestrianInput; }

bool CPedestrianInputSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  for (CPedestrianInput& input : network_.GetManager<CPedestrianInput>()) {
    ZUtils::CSimpleRandomNumberGenerator seeds(runSeed(network_) + input.GetNo());
    input.SetSimData(new PedestrianInputSimData(network_, input, seeds));
  }
  return true;
}

void CPedestrianInputSimDataHandlerImpl::ClearSimData() {
  for (CPedestrianInput& input : network_.GetManager<CPedestrianInput>()) {
    delete Record(input);
    input.SetSimData(nullptr);
  }
  forgetCurrentTimeInterval();
}

void CPedestrianInputSimDataHandlerImpl::FinishSimulation(bool) {
  for (CPedestrianInput& input : network_.GetManager<CPedestrianInput>()) {
    const PedestrianInputSimData* record = Record(input);
    if (!record || record->arrivals.pendingCount == 0) continue;
    kernel::writeRuntimeWarningText(ZUtils::WideToUtf8(ZMessaging::TranslatedText(
        L"Der Zufluss %s konnte nicht vollständig abgearbeitet werden (Rest: %lu Fußgänger).",
        ZUtils::Utf8ToWide(input.GetDisplayText()), static_cast<unsigned long>(record->arrivals.pendingCount))));
  }
}

void CPedestrianInputSimDataHandlerImpl::OnTimeIntervalChanged(CNetwork& network, const CTimeInterval& interval) {
  for (CPedestrianInput& input : network.GetManager<CPedestrianInput>()) {
    PedestrianInputSimData* record = Record(input);
    if (!record) continue;
    ZUtils::CSimpleRandomNumberGenerator seeds(simdata::kInputSeedFactor * input.GetNo() + interval.GetNumber() +
                                               runSeed(network));
    PedestrianInputDistributions& d = record->distributions;
    d.speedAndHeadingGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    d.locationGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    d.modelGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    d.bodyScalingGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    d.colorGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->arrivals.SetTimeInterval(interval, input.GetVolumeType(interval), input.GetVolume(interval));
  }
}

void CPedestrianInputSimDataHandlerImpl::ProcessPedestrianInputs() {
  try {
    UpdateTimeInterval(network_);
    if (CPTStopPedestrianSimDataHandlerImpl* stops = GetPTStopHandler(network_)) stops->GenerateAlightingPedestrians();
    if (const CTimeInterval* interval = GetCurrentTimeInterval())
      for (CPedestrianInput& input : network_.GetManager<CPedestrianInput>())
        if (input.HasVolume(*interval)) calculateTimeGaps(input, *interval);
  } catch (...) {
    LogCritical(L"Internal error in computing pedestrian sources (SimSec %.1lf).", run::SimulationSecond());
  }
}

void CPedestrianInputSimDataHandlerImpl::calculateTimeGaps(CPedestrianInput& input, const CTimeInterval& interval) {
  PedestrianInputSimData* record = Record(input);
  if (!record) return;
  simdata::InputArrivalGenerator& arrivals = record->arrivals;
  const bool exact = input.HasVolumeType(interval) && input.GetVolumeType(interval) == InputVolumeTypeExact;
  // One input at a time: the room is kept for the next.
  thread_local InputRoom room;
  room.Forget();
  while (arrivals.pendingCount > 0) {
    if (!TryInsertPedestrianAtInput(input, interval, room)) break;
    --arrivals.pendingCount;
  }
  const double now = run::SimulationSecond();
  while (arrivals.nextArrival < now) {
    if (!TryInsertPedestrianAtInput(input, interval, room)) ++arrivals.pendingCount;
    if (exact && arrivals.exactIndex == 0) ZUtils::PostAssert("BaseInput", __LINE__, __PRETTY_FUNCTION__);
    arrivals.AdvanceArrival(exact);
  }
}

bool CPedestrianInputSimDataHandlerImpl::TryInsertPedestrianAtInput(CPedestrianInput& input,
                                                                    const CTimeInterval& interval, InputRoom& room) {
  PedestrianInputSimData& record = *Record(input);
  CPedestrianArea* area = input.GetLocationArea();
  const CPedestrianAreaSimData* areaRecord = area ? CPedestrianGeometrySimDataHandlerImpl::AreaRecord(*area) : nullptr;
  CPedestrianComposition* composition = input.GetPedestrianComposition(interval);
  if (!areaRecord || !composition) return false;
  const double now = run::SimulationSecond();
  const double walkable = areaRecord->GetArea();
  const double density = walkable > 0 ? record.counter.GetCount() / walkable : kDensityLimit + 1;
  auto& context = GetRunMessageContext(network_);
  if (density > kDensityLimit) {
    if (record.lastWarning625 < now) {
      LogWarningForObjectInContext(
          context, input.GetCombinedKey(),
          L"Simulation second %.1lf: The pedestrian density on area %s exceeds %s. No further pedestrians are "
          L"inserted in this time step, as high densities on input areas may lead to odd results.",
          now, ZUtils::Utf8ToWide(area->GetDisplayText()), FormatDensityThreshold(network_, kDensityLimit));
      record.lastWarning625 = now;
    }
    return false;
  }
  if (density > kDensityWarning && record.lastWarning4 < now) {
    LogWarningForObjectInContext(context, input.GetCombinedKey(),
                                 L"Simulation second %.1lf: The pedestrian density on area %s exceeds %s. This may "
                                 L"lead to odd results.",
                                 now, ZUtils::Utf8ToWide(area->GetDisplayText()),
                                 FormatDensityThreshold(network_, kDensityWarning));
    record.lastWarning4 = now;
  }

  ZUtils::GeometryPoint lower, upper;
  if (!areaRecord->GetGeometry().GetBoundingBox(lower, upper)) return false;
  BasicPedData data;
  if (!FetchNewPedestrianData(network_, record.distributions, *composition, record.arrivals.compositionGenerator,
                              lower, upper, areaRecord->GetGeometry(), data))
    return false;
  data.position.z = area->GetAbsoluteTop();

  CPedestrianRouteStatic* route =
      ChooseStaticRouteAtInput(network_, input, data.type, record.distributions.speedAndHeadingGenerator);

  const double a = record.distributions.headingDistribution.Sample(record.distributions.speedAndHeadingGenerator);
  const double hx = std::cos(a), hy = std::sin(a);
  // The partition the area lies in: its model walks the newcomer.
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  const PedRouteLocation* vertex = routes ? routes->FindVertexOfArea(*area) : nullptr;
  // A new body never goes into another one, nor into the way of those
  // walking into the area: another spot of the area is drawn, and where
  // none is left the arrival waits (it stays pending, the input's latent
  // demand) as a vehicle waits for room at its input.
  if (const CPedestrianSimDataHandlerImpl* all = GetPedestrianHandler(network_)) {
    const double reach = std::max(data.length, data.width) + kLargestBodyM;
    const double stepS = run::TimeStepLength();
    const ZUtils::CLEDAGeometry& geometry = areaRecord->GetGeometry();
    // The model moves a newcomer that it finds too near a wall to the first
    // free place round it, which may be in someone: the room is looked for
    // where the newcomer keeps the model's clearance.
    const ZUtils::CLEDAGeometry* ground = vertex && vertex->partition ? vertex->partition->GetGeometry() : nullptr;
    room.Prepare(record, all->GetPedestrians(), *area, geometry, ground, lower, upper, data.position.z, reach,
                 stepS);
    const BodiesNearby& bodies = room.Bodies();
    const std::vector<CWorldPoint>& arriving = room.Arriving();
    const BoundaryNear* walls = room.GroundBoundary();
    // The newcomer starts from standing and walks its first step before it
    // is read.
    const double walks = WalkWithin(0.0, data.desiredSpeed, relaxationTime(data.type), stepS, 1);
    const double clearance = ModelWallClearance(data.width);
    CWorldPoint placedAt = data.position;
    const auto isFree = [&](double x, double y) {
      // Clear of the walls by the clearance, the spot stays where it is.
      if (ground && (!walls || walls->AtLeast(x, y, clearance) != 1) &&
          !KeepOffWalls(*ground, geometry, clearance, x, y))
        return false;
      for (const CWorldPoint& a : arriving)
        if (std::hypot(a.x - x, a.y - y) < kArrivingClearM) return false;
      placedAt = CWorldPoint(x, y, 0.0);
      return bodies.Free(x, y, hx, hy, data.length, data.width, walks, reach);
    };
    if (!isFree(data.position.x, data.position.y) &&
        !findLocation(record.distributions.locationGenerator, lower, upper, geometry, &room.AreaBoundary(),
                      data.position, isFree))
      return false;
    data.position = placedAt;
    data.position.z = area->GetAbsoluteTop();
  }
  const CWorldPoint half = CWorldPoint(hx, hy, 0.0) * (data.length / 2);
  data.frontPoint = data.position + half;
  data.rearPoint = data.position - half;

  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network_);
  CPedestrianSimData* pedestrian = handler ? handler->CreatePedestrianWithRoute(data, now, route) : nullptr;
  if (!pedestrian) return false;

  if (vertex && vertex->partition && vertex->partition->GetPedestrianModel())
    vertex->partition->GetPedestrianModel()->AddNewPedestrian(*pedestrian, true, 1.0);

  NetObjectSet objects;
  if (const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_))
    geometry->DetermineNetObjectsAtPedestrianPosition(*pedestrian, objects);
  pedestrian->UpdateNetObjectsAndBehaviour(objects, true);
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) {
    hub->UpdatePedestrianNetObjects(*pedestrian, NetObjectSet());
    hub->NotifyPedestrianInsertedAtInput(*pedestrian, route);
    hub->NotifyPedestrianStartsRoute(*pedestrian, route);
  }
  room.Placed(*pedestrian, *area, areaRecord->GetGeometry(), lower, upper, area->GetAbsoluteTop());
  return true;
}

}  // namespace zolvan::pedestrians
