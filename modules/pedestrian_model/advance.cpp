// The advance of one model instance: geometry, the step (walking is in
// walking.cpp), the hard limits on positions, arrivals and queues.

#include "modules/pedestrian_model/constants.h"
#include "modules/pedestrian_model/model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <tuple>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zolvan::pedestrian_model {

static_assert(kNeighbourRadiusM == NeighbourGrid::kMaxRadiusM);

namespace {

// Partners within the separation distance of one pedestrian that a push is
// summed from without an allocation.
constexpr int kMaxSeparationPartners = 32;

// The separation looks through the neighbour grid of the step's start as
// long as nobody has moved farther than this from where the grid lists
// them (a look within the separation of bodies up to 0.5 m x 0.5 m then
// still reads the nine cells around); an allowance for rounding is added
// to every bound of how far they moved.
constexpr double kMaxStaleGridM = 0.5;
constexpr double kStaleSlackM = 1e-9;

// A counter-based random number: the same inputs give the same number on any
// thread and in any order.
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The part of the hash that depends on (b, salt) only: loops over many a
// share it.
uint64_t innerHash(uint64_t b, uint64_t salt) { return mix(b ^ mix(salt)); }

double uniform(uint64_t seed, int64_t a, uint64_t b, uint64_t salt) {
  const uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(a) ^ innerHash(b, salt)));
  return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// A point uniform in the unit disc from a hash of (seed, a, inner): the
// first of a chain of points uniform in the square that falls inside. Its
// direction is uniform and its squared distance from the centre, independent
// of the direction, uniform in [0, 1): what a random direction and a random
// size need, for a fraction of the cost of a sine and a cosine.
Vec2 inUnitDisc(uint64_t seed, int64_t a, uint64_t inner) {
  constexpr double kScale = 1.0 / 2147483648.0;  // 2^-31
  uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(a) ^ inner));
  for (int attempt = 0; attempt < 64; ++attempt) {  // each falls inside with 79 %
    const double x = static_cast<double>(h >> 32) * kScale - 1.0;
    const double y = static_cast<double>(h & 0xffffffffu) * kScale - 1.0;
    if (x * x + y * y < 1.0) return Vec2{x, y};
    h = mix(h);
  }
  return {};
}

// The bits of x and y alternating (x in the even places): the Z-order key
// of a cell.
uint64_t interleaved(uint32_t x, uint32_t y) {
  const auto spread = [](uint64_t v) {
    v = (v | (v << 16)) & 0x0000ffff0000ffffull;
    v = (v | (v << 8)) & 0x00ff00ff00ff00ffull;
    v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0full;
    v = (v | (v << 2)) & 0x3333333333333333ull;
    return (v | (v << 1)) & 0x5555555555555555ull;
  };
  return spread(x) | (spread(y) << 1);
}

bool validPolygon(const std::vector<Vec2>& polygon) {
  if (polygon.size() < 3) return false;
  for (Vec2 v : polygon) {
    if (!isFinite(v)) return false;
  }
  return std::fabs(signedArea(polygon)) > 1e-9;
}

// The direction of a crossing line that it closes: its start is the left end
// and its end the right end of the line as seen by someone walking that way.
Vec2 forwardOf(const Segment& s) {
  const Vec2 d = s.b - s.a;
  return unit(Vec2{-d.y, d.x});
}

}  // namespace

// --- geometry -----------------------------------------------------------------

void Model::buildGeometry() {
  extent_ = walls_.bounds();
  for (const auto& [number, a] : areas_) {
    if (!validPolygon(a.polygon)) continue;
    for (Vec2 v : a.polygon) extent_.add(v);
  }
  for (const auto& [key, m] : membranes_) {
    if (!m.complete()) continue;
    extent_.add(m.segment().a);
    extent_.add(m.segment().b);
  }
  fields_.clear();
  for (auto& [number, a] : areas_) a.field = -1;
  fieldsSettled_ = false;
  if (extent_.empty()) {
    wallIndex_.clear();
    grid_ = FloorGrid{};
  } else {
    extent_.expand(kExtentMarginM);
    wallIndex_.build(walls_.segments(), extent_, kWallReachM, kMaxIndexCells);
    grid_.build(walls_, wallIndex_, extent_, kFieldCellM, kMaxFieldCells);
  }
  geometryDirty_ = false;
  buildMembraneIndex();
}

void Model::buildMembraneIndex() {
  membraneSegments_.clear();
  membraneOf_.clear();
  for (const auto& [key, m] : membranes_) {
    if (!m.complete()) continue;
    membraneSegments_.push_back(m.segment());
    membraneOf_.push_back(&m);
  }
  membraneIndex_.build(membraneSegments_, extent_, kMaxMoveM, kMaxIndexCells);
  membranesDirty_ = false;
}

// Fields are computed for the areas that pedestrians walk to, when one
// first does: a partition with many areas pays at its start only for the
// ones in use. A field depends on the geometry alone, so when it is
// computed does not change what anyone does.
void Model::prepareAreas() {
  for (auto& [number, a] : areas_) {
    if (a.field >= 0) continue;
    a.usable = validPolygon(a.polygon);
    a.box = Box{};
    for (Vec2 v : a.polygon) a.box.add(v);
  }
}

void Model::ensureFields() {
  prepareAreas();
  if (!grid_.isBuilt() || fieldsSettled_) return;
  std::vector<Area*> missing;
  // A target area that does not exist yet may come later.
  bool unknownTarget = false;
  for (Pedestrian& p : peds_) {
    if (!p.alive) continue;
    if (p.target != nullptr && p.target->field >= 0) continue;
    if (p.target == nullptr) p.target = area(p.nextTarget);
    Area* a = area(p.nextTarget);
    if (a == nullptr) unknownTarget = true;
    if (a == nullptr || !a->usable || a->field >= 0) continue;
    if (std::find(missing.begin(), missing.end(), a) == missing.end()) missing.push_back(a);
  }
  fieldsSettled_ = !unknownTarget;
  if (missing.empty()) return;
  // In the areas' order, whatever the pedestrians' order in memory.
  std::sort(missing.begin(), missing.end(), [](const Area* l, const Area* r) { return l->number < r->number; });
  std::vector<Field> computed(missing.size());
  const auto body = [&](std::size_t k) { computed[k].phi = grid_.distanceTo(missing[k]->polygon); };
  parallelForEach(missing.size(), body);
  for (std::size_t k = 0; k < missing.size(); ++k) {
    missing[k]->field = static_cast<int32_t>(fields_.size());
    fields_.push_back(std::move(computed[k]));
  }
}

void Model::ensureField(Area& a) {
  prepareAreas();
  if (!grid_.isBuilt() || !a.usable || a.field >= 0) return;
  a.field = static_cast<int32_t>(fields_.size());
  fields_.push_back(Field{grid_.distanceTo(a.polygon)});
}

const std::vector<float>* Model::fieldOf(const Area& a) const {
  if (a.field < 0 || static_cast<std::size_t>(a.field) >= fields_.size()) return nullptr;
  return &fields_[a.field].phi;
}

// --- hard limits ----------------------------------------------------------------

bool Model::membraneBlocks(const Membrane& m, double speed) const {
  if (speed < 0.0) return false;
  if (m.kind == 1) return speed < m.minSpeed;  // PEDESTRIAN_CROSSING_CONFLICT_AREA
  return m.open == 0;
}

bool Model::moveAllowed(Vec2 p, Vec2 q, double speed, double clearance, const Segment** blocking) const {
  const auto& segments = walls_.segments();
  for (const int32_t k : wallIndex_.near(p)) {
    const Segment& s = segments[k];
    const double dp = norm(closestPoint(s, p) - p);
    const double dq = norm(closestPoint(s, q) - q);
    if (dp < 1e-9) {
      // Already on the wall: only a move away from it.
      if (dq <= dp) {
        if (blocking) *blocking = &s;
        return false;
      }
      continue;
    }
    if (segmentsMeet(p, q, s) || (dq < clearance && dq < dp)) {
      if (blocking) *blocking = &s;
      return false;
    }
  }
  if (speed >= 0.0 && !membraneIndex_.isEmpty()) {
    for (const int32_t k : membraneIndex_.near(p)) {
      const Membrane& m = *membraneOf_[k];
      if (!membraneBlocks(m, speed)) continue;
      const Segment& s = membraneSegments_[k];
      if (dot(q - p, forwardOf(s)) > 0.0 && segmentsMeet(p, q, s)) {
        if (blocking) *blocking = &s;
        return false;
      }
    }
  }
  return true;
}

Vec2 Model::clampMove(Vec2 p, Vec2 q, double speed, double clearance) const {
  const Segment* blocking = nullptr;
  if (moveAllowed(p, q, speed, clearance, &blocking)) return q;
  // Slide along what blocked the move; else go as far as the move may.
  const Vec2 t = unit(blocking->b - blocking->a);
  const Vec2 slide = p + dot(q - p, t) * t;
  if (norm(slide - p) > 1e-12 && moveAllowed(p, slide, speed, clearance, nullptr)) return slide;
  double allowed = 0.0;
  double blocked = 1.0;
  for (int k = 0; k < 10; ++k) {
    const double mid = 0.5 * (allowed + blocked);
    if (moveAllowed(p, p + mid * (q - p), speed, clearance, nullptr)) {
      allowed = mid;
    } else {
      blocked = mid;
    }
  }
  return p + allowed * (q - p);
}

std::size_t Model::gridParts(std::size_t n) const {
  return workers_ ? std::clamp<std::size_t>(n / kPedestriansPerGridPart, 1,
                                            std::min<std::size_t>(workers_->threads(), kMaxGridParts))
                  : 1;
}

void Model::buildNeighbours(const int32_t* numbers) {
  const std::size_t n = motion_.size();
  const std::size_t parts = gridParts(n);
  neighbours_.build(motion_.data(), numbers, n, kNeighbourCellM, parts,
                    [this](std::size_t count, const std::function<void(std::size_t)>& body) {
                      parallelForEach(count, body);
                    });
}

void Model::ensurePlacementGrid() {
  if (placementReady_ && placedSince_.size() < 256) return;
  buildNeighbours(nullptr);
  neighboursStaleM_ = 0.0;
  placedSince_.clear();
  placementReady_ = true;
}

bool Model::clearOfWalls(Vec2 x, double gap) const {
  if (!walls_.walkable(x)) return false;
  const auto& segments = walls_.segments();
  for (const int32_t k : wallIndex_.near(x)) {
    if (norm(closestPoint(segments[k], x) - x) < gap) return false;
  }
  return true;
}

bool Model::placeable(Vec2 x, double wallGap) const {
  if (!clearOfWalls(x, wallGap)) return false;
  bool free = true;
  const auto check = [&](std::size_t j) {
    if (peds_[j].alive && norm(Vec2{motion_[j].x, motion_[j].y} - x) < kSeparationM) free = false;
  };
  neighbours_.forEachNear(x, kSeparationM + neighboursStaleM_, check);
  for (std::size_t j : placedSince_) check(j);
  return free;
}

// The nearest free place on rings of growing radius around x (x itself when
// free, or when no place within reach is) whose centre keeps wallGap off
// walls.
Vec2 Model::freePlaceNear(Vec2 x, double wallGap) {
  ensurePlacementGrid();
  if (placeable(x, wallGap)) return x;
  constexpr double kRingStepM = 0.1;
  for (double r = kRingStepM; r <= kPlacementSearchM + 1e-9; r += kRingStepM) {
    const int count = std::max(8, static_cast<int>(std::ceil(2.0 * M_PI * r / kRingStepM)));
    for (int k = 0; k < count; ++k) {
      const double angle = 2.0 * M_PI * k / count;
      const Vec2 c = x + Vec2{r * std::cos(angle), r * std::sin(angle)};
      if (placeable(c, wallGap)) return c;
    }
  }
  // No room for the body near: at least a place off the walls.
  if (wallGap > kPlacementWallGapM) return freePlaceNear(x, kPlacementWallGapM);
  return x;
}

// --- the advance ----------------------------------------------------------------

void Model::advance(double seconds) {
  // The threads look longer for the next loop while the steps run; those
  // asleep since the last advance wake up while the step's start (the
  // neighbour grid among it) runs on this thread, unless the crowd is too
  // small for any loop to be shared out.
  struct Looking {
    Workers* workers;
    Looking(Workers* w, bool loopsComing) : workers(w) {
      if (!workers) return;
      workers->lookLonger(true);
      if (loopsComing) workers->wakeAhead();
    }
    ~Looking() {
      if (workers) workers->lookLonger(false);
    }
    Looking(const Looking&) = delete;
    Looking& operator=(const Looking&) = delete;
  } looking{workers_.get(), peds_.size() >= kParallelMinimum};
  if (geometryDirty_) buildGeometry();
  if (membranesDirty_) buildMembraneIndex();
  ensureFields();
  for (auto& [number, a] : areas_) {
    a.newlyQueued.clear();
    a.noMoreQueued.clear();
    a.newlyFirst = 0;
  }
  const double wanted = std::floor(seconds / dt_ + 0.5);
  const int64_t steps = std::clamp<int64_t>(static_cast<int64_t>(std::fmin(wanted, 1e12)), 1, kMaxStepsPerAdvance);
  const double length = (wanted > static_cast<double>(kMaxStepsPerAdvance)) ? dt_ : seconds / steps;
  for (int64_t s = 0; s < steps; ++s) step(length);
}

// Pedestrians near each other are kept near each other in memory, so the
// neighbour search and the floor fields are read from the cache. Results do
// not depend on the order.
void Model::reorderByPlace() {
  const std::size_t n = peds_.size();
  // In parts on the threads: the bounds, the keys, the sort of each part,
  // then the parts merged pairwise.
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(slots()), std::max<std::size_t>(n / 256, 1));
  const auto first = [&](std::size_t k) { return n * std::min(k, parts) / parts; };
  std::vector<Box> boxes(parts);
  parallelForEach(parts, [&](std::size_t k) {
    Box b;
    for (std::size_t i = first(k); i < first(k + 1); ++i) b.add(Vec2{motion_[i].x, motion_[i].y});
    boxes[k] = b;
  });
  Box box;
  for (const Box& b : boxes) box.add(b);
  // Cells of kNeighbourCellM in Z order: pedestrians near each other in both
  // directions stay near each other in memory, not only along a row.
  std::vector<std::pair<uint64_t, uint32_t>> keys(n);
  parallelFor(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const auto cell = [](double offset) {
        const double c = std::floor(offset / kNeighbourCellM);
        return static_cast<uint32_t>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 4294967295.0));
      };
      keys[i] = {interleaved(cell(motion_[i].x - box.minX), cell(motion_[i].y - box.minY)),
                 static_cast<uint32_t>(i)};
    }
  });
  // The keys differ (by index): any way of sorting them gives one order.
  parallelForEach(parts, [&](std::size_t k) { std::sort(keys.begin() + first(k), keys.begin() + first(k + 1)); });
  for (std::size_t width = 1; width < parts; width *= 2) {
    parallelForEach((parts + 2 * width - 1) / (2 * width), [&](std::size_t pair) {
      const std::size_t left = 2 * width * pair;
      std::inplace_merge(keys.begin() + first(left), keys.begin() + first(left + width),
                         keys.begin() + first(left + 2 * width));
    });
  }
  // The motion goes into the sub-step's buffer, which is free between
  // steps.
  sizeFor(next_, n);
  std::vector<int32_t> newIndex(n, -1);
  parallelFor(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t i = keys[k].second;
      next_[k] = motion_[i];
      newIndex[i] = static_cast<int32_t>(k);
    }
  });
  std::swap(motion_, next_);
  // The pedestrians move along the cycles of the permutation, in place: a
  // second copy of them all would be the largest block of the step.
  std::vector<uint8_t>& done = close_;
  sizeFor(done, n);
  std::fill(done.begin(), done.end(), 0);
  for (std::size_t start = 0; start < n; ++start) {
    if (done[start]) continue;
    // The one from `from`, with its body, number and direction of walking.
    Pedestrian carried = std::move(peds_[start]);
    Body carriedBody = bodies_[start];
    int32_t carriedNumber = numbers_[start];
    Vec2 carriedWalking = walking_[start];
    for (std::size_t from = start;;) {
      done[from] = 1;
      const auto to = static_cast<std::size_t>(newIndex[from]);
      if (to == start) {
        peds_[start] = std::move(carried);
        bodies_[start] = carriedBody;
        numbers_[start] = carriedNumber;
        walking_[start] = carriedWalking;
        break;
      }
      std::swap(carried, peds_[to]);
      std::swap(carriedBody, bodies_[to]);
      std::swap(carriedNumber, numbers_[to]);
      std::swap(carriedWalking, walking_[to]);
      from = to;
    }
  }
  for (std::size_t i = 0; i < n; ++i) index_.set(numbers_[i], i);
  // Of what the step keeps of the neighbours only the lists outlive a step
  // (they seed the next search); the rest is computed afresh before it is
  // read. The lists follow their pedestrians and name them by their new
  // places.
  fitLists(n);
  std::vector<int32_t> lists(n * listLength_);
  std::vector<uint8_t> counts(n);
  parallelFor(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t old = begin; old < end; ++old) {
      const auto k = static_cast<std::size_t>(newIndex[old]);
      const int32_t* from = listOf(old);
      int32_t* to = lists.data() + k * listLength_;
      int kept = 0;
      for (int m = 0; m < nearby_[old].count; ++m) {
        const auto j = static_cast<std::size_t>(from[m]);
        if (j < n) to[kept++] = newIndex[j];
      }
      counts[k] = static_cast<uint8_t>(kept);
    }
  });
  lists_.swap(lists);
  parallelFor(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) nearby_[k].count = counts[k];
  });
  placementReady_ = false;
}

void Model::fitLists(std::size_t n) {
  int wanted = kMinListLength;
  for (const Behavior& b : behaviors_) wanted = std::max(wanted, listWanted(b));
  const auto length = static_cast<std::size_t>(wanted);
  if (length != listLength_) {
    std::vector<int32_t> lists(nearby_.size() * length);
    for (std::size_t i = 0; i < nearby_.size(); ++i) {
      Nearby& s = nearby_[i];
      s.count = static_cast<uint8_t>(std::min<std::size_t>(s.count, length));
      std::copy(listOf(i), listOf(i) + s.count, lists.data() + i * length);
    }
    lists_.swap(lists);
    listLength_ = length;
  }
  sizeFor(nearby_, n);
  sizeFor(lists_, n * listLength_);
}

// The last living pedestrians take the places of the erased ones (order in
// memory does not change results; reorderByPlace restores the locality).
void Model::compact() {
  if (dead_ == 0) return;
  const std::size_t n = peds_.size();
  fitLists(n);  // the ones created since the last step have no lists yet
  // The holes from the front, each filled with the last living one.
  std::sort(deadAt_.begin(), deadAt_.end());
  std::size_t end = n;
  for (const std::size_t i : deadAt_) {
    if (i >= end) break;
    while (end > i + 1 && !peds_[end - 1].alive) --end;
    if (end == i + 1) {
      end = i;
      break;
    }
    --end;
    peds_[i] = std::move(peds_[end]);
    motion_[i] = motion_[end];
    walking_[i] = walking_[end];
    bodies_[i] = bodies_[end];
    numbers_[i] = numbers_[end];
    nearby_[i] = nearby_[end];
    std::copy(listOf(end), listOf(end) + nearby_[i].count, listOf(i));
    index_.set(numbers_[i], i);
  }
  peds_.resize(end);
  motion_.resize(end);
  walking_.resize(end);
  bodies_.resize(end);
  numbers_.resize(end);
  nearby_.resize(end);
  lists_.resize(end * listLength_);
  // The neighbour lists keep their old indices: they only seed the next
  // search, which needs distinct others and finds the nearest whatever they
  // are (a list that names a place beyond the end, or its owner, is not used).
  dead_ = 0;
  deadAt_.clear();
  placementReady_ = false;
}

void Model::step(double seconds) {
  compact();
  const std::size_t n = peds_.size();
  if (n == 0) return;
  if (stepCount_ % kReorderEverySteps == 0) reorderByPlace();
  fitLists(n);
  const int subSteps = std::max(1, static_cast<int>(std::ceil(seconds / kMaxSubStepS - 1e-9)));
  const double dt = seconds / subSteps;
  const bool oneSubStep = subSteps == 1;
  const uint64_t noiseHash = innerHash(stepCount_, 1);
  // The desired velocities come with the step's start on several threads
  // (into info_), else with each pedestrian's move.
  const bool velocitiesTaken = startStep(seconds, noiseHash);
  if (!oneSubStep || velocitiesTaken) sizeFor(info_, n);
  const bool lines = !membraneIndex_.isEmpty();
  prepareSubStep();
  // A step far shorter than the window (a caller's odd time) keeps the
  // window finite: it only sets how often the yielding order is drawn anew.
  const auto window = static_cast<uint64_t>(std::clamp(std::round(kYieldWindowS / seconds), 1.0, 1e9));
  yieldSeed_ = mix(seed_ ^ innerHash(stepCount_ / window, 2));
  // In one pass, each pedestrian's desired velocity (unless the step's
  // start took it), its neighbours and the first sub-step (which reads only
  // the state before it, its own desired velocity and of the others what
  // was filled above, and writes only its own next state): its data are at
  // hand, and the threads wait for each other once. With one sub-step, the
  // farthest move (which bounds the separation's look) is taken here too,
  // per slot a cache line apart.
  constexpr std::size_t kApart = 8;
  std::vector<double>& largest = slotLargest_;
  largest.assign(kApart * static_cast<std::size_t>(slots()), 0.0);
  parallelForSlots(n, kStepGrain, [&](std::size_t begin, std::size_t end, int slot) {
    double moved2 = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
      StepInfo here;
      StepInfo& s = oneSubStep && !velocitiesTaken ? here : info_[i];
      if (!velocitiesTaken) {
        // The floor-field cells of a pedestrian a few places on: in memory
        // they are far apart (one field per destination).
        constexpr std::size_t kAhead = 8;
        if (i + kAhead < end) prefetchField(i + kAhead);
        desiredVelocity(i, s, seconds, noiseHash);
      }
      Nearby& near = nearby_[i];
      near.steered = s.steered;
      if (!s.steered) {
        near.count = 0;
      } else {
        const int k = listWanted(behaviors_[s.behavior]);
        const Vec2 x{motion_[i].x, motion_[i].y};
        // The k nearest are no farther than any k others are: last step's
        // nearest, most likely still the nearest, bound the search.
        int32_t* nb = listOf(i);
        double d2[NeighbourGrid::kMaxNeighbours];
        const int known = near.count;
        int found = known >= k ? neighbours_.nearestFrom(i, x, k, motion_.data(), nb, d2) : 0;
        if (found < k) found = neighbours_.nearest(i, x, k, kNeighbourRadiusM, nb, d2);
        near.count = static_cast<uint8_t>(found);
        near.listReach = DistanceBelow(found < k ? kNeighbourRadiusM : std::sqrt(d2[k - 1]));
        near.nearest = DistanceBelow(found > 0 ? std::sqrt(d2[0]) : kNeighbourRadiusM);
      }
      moveOne(i, s, dt, lines);
      if (oneSubStep) {
        // motion_ still holds the step's start.
        const double dx = next_[i].x - motion_[i].x;
        const double dy = next_[i].y - motion_[i].y;
        moved2 = std::max(moved2, dx * dx + dy * dy);
      }
    }
    double& slotMoved2 = largest[kApart * static_cast<std::size_t>(slot)];
    slotMoved2 = std::max(slotMoved2, moved2);
  });
  double moved2 = 0.0;
  for (const double m : largest) moved2 = std::max(moved2, m);
  finishSubStep();
  for (int k = 1; k < subSteps; ++k) subStep(dt);
  keepMinimumDistance(oneSubStep ? moved2 : largestMove2());
  sizeFor(misfit_, n);
  anyMisfit_ = false;
  std::vector<Joining> joining = afterStep(seconds);
  settleTurns();
  easePress();
  updateQueues(seconds, std::move(joining));
  ++stepCount_;
  placedSince_.clear();
  placementReady_ = true;
}

// The neighbour grid, which keeps the positions of the step's start
// (builtPosition), and the field ways there. A grid of one part is built on
// one thread, the calling one: the others take the field ways meanwhile, in
// the same loop, instead of waiting for the grid and then starting a loop
// of their own, and the desired velocities with them (into info_, sized
// for n), which the moves would otherwise compute: the grid, whose
// positions were last written on the other cores, takes the calling
// thread about as long as all of that takes the others, and the step's
// main loop, which every thread waits for, is that much shorter. Neither
// reads what the other writes. Returns whether the desired velocities
// were taken.
bool Model::startStep(double seconds, uint64_t noiseHash) {
  const std::size_t n = peds_.size();
  if (!workers_ || n < kParallelMinimum || gridParts(n) > 1) {
    buildNeighbours(numbers_.data());
    takeFieldWays();
    return false;
  }
  sizeFor(fieldWay_, n);
  sizeFor(fieldStart_, n);
  sizeFor(info_, n);
  const std::size_t pieces = (n + kParallelGrain - 1) / kParallelGrain;
  // Piece 0, the grid, is the first of the calling thread's block.
  parallelForEach(pieces + 1, [&](std::size_t k) {
    if (k == 0) {
      neighbours_.build(motion_.data(), numbers_.data(), n, kNeighbourCellM);
      return;
    }
    const std::size_t begin = (k - 1) * kParallelGrain;
    const std::size_t end = std::min(n, k * kParallelGrain);
    takeFieldWays(begin, end);
    for (std::size_t i = begin; i < end; ++i) {
      // The floor-field cells of a pedestrian a few places on: in memory
      // they are far apart (one field per destination).
      constexpr std::size_t kAhead = 8;
      if (i + kAhead < end) prefetchField(i + kAhead);
      desiredVelocity(i, info_[i], seconds, noiseHash);
    }
  });
  return true;
}

void Model::prefetchField(std::size_t i) const {
  const Pedestrian& p = peds_[i];
  if (p.target == nullptr) return;
  const std::vector<float>* phi = fieldOf(*p.target);
  if (phi == nullptr) return;
  // Far from its target on the field of its field way: the direction is
  // that sample, and no cell is read.
  const FieldSample& known = fieldStart_[i];
  if (known.phi == phi && known.value >= kNearTargetCells * grid_.cellSize()) return;
  grid_.prefetch(*phi, Vec2{motion_[i].x, motion_[i].y});
}

void Model::desiredVelocity(std::size_t i, StepInfo& s, double seconds, uint64_t hash) {
  Pedestrian& p = peds_[i];
  if (p.target == nullptr) p.target = area(p.nextTarget);
  s.steered = p.steered;
  s.behavior = static_cast<uint32_t>(p.behaviorIndex);
  const Behavior& b = behaviors_[s.behavior];
  if (!p.steered) return;
  const Vec2 x{motion_[i].x, motion_[i].y};
  const double speed = norm(Vec2{motion_[i].vx, motion_[i].vy});
  double limit = p.v0;
  double distance = INFINITY;
  // The field ways were taken where everybody stands at the step's start.
  const Vec2 e = desiredDirection(i, x, limit, distance, &fieldStart_[i]);
  limit = std::fmin(limit, membraneSpeedLimit(p, x, e, speed));
  s.e = e;
  s.vdes = std::fmax(0.0, limit);
  s.turnScale = b.tauS / std::fmax(p.v0, kMinNoiseSpeed);
  // Nobody moves farther than its desired speed allows within the step
  // (the hard limits may push further).
  const double reach = p.v0 * seconds + wallClearance(i);
  s.clear = wallIndex_.emptyAround(x, reach) && membraneIndex_.emptyAround(x, reach);
  // Fluctuations grow as a pedestrian is held back: free walkers keep
  // their line, stuck ones are shaken out of deadlocks.
  const double held = p.v0 > 0.0 ? std::clamp(1.0 - speed / p.v0, 0.0, 1.0) : 0.0;
  // A random direction and a size uniform in [0, held) of the largest
  // turn: the point q in the disc has the direction q / |q| and the
  // uniform size |q|^2. A random acceleration of up to `noise` acting
  // for tau changes the desired velocity by up to noise * tau, a turn of
  // noise * tau / v0 of the direction.
  const Vec2 q = inUnitDisc(seed_, numbers_[i], hash);
  const Vec2 noise = (s.turnScale * b.noise * held * norm(q)) * q;
  s.noiseAcross = dot(noise, Vec2{-e.y, e.x});
}

Vec2 Model::desiredDirection(std::size_t i, Vec2 x, double& speedLimit, double& distance,
                              const FieldSample* known) const {
  const Pedestrian& p = peds_[i];
  speedLimit = p.v0;
  distance = INFINITY;
  if (p.leaves) {
    speedLimit = 0.0;
    distance = 0.0;
    return {};
  }
  const Area* a = p.target;
  if (a == nullptr || !a->usable) {
    speedLimit = 0.0;
    return {};
  }
  const auto towards = [&](Vec2 place) {
    const double d = norm(place - x);
    speedLimit = d < 0.05 ? 0.0 : std::fmin(p.v0, d / kArrivalSlowdownS);
    distance = 0.0;
    return unit(place - x);
  };
  if (p.queueArea != 0) {
    const Vec2 slot = queueSlot(*a, i, static_cast<std::size_t>(p.queueIndex));
    if (insidePolygon(a->polygon, x) || norm(slot - x) < 2.0) return towards(slot);
  } else if (p.waiting) {
    if (a->ptWaiting && p.hasSpot && (!a->box.contains(x) || !insidePolygon(a->polygon, x))) {
      // A passenger pushed out of its waiting area: back in along the floor
      // field first (straight at its place it could press into a door frame
      // and stand outside for good, where the simulator would take it for
      // one waiting).
      double ignored = 0.0;
      if (const std::vector<float>* phi = fieldOf(*a)) {
        const Vec2 back = grid_.sample(*phi, x, ignored);
        if (dot(back, back) > 0.25) {
          distance = 0.0;
          return back;
        }
      }
    }
    if (p.hasSpot) return towards(p.spot);
    speedLimit = 0.0;
    distance = 0.0;
    return {};
  }
  const std::vector<float>* phi = fieldOf(*a);
  if (phi == nullptr) {
    // No floor field (no ground at all): straight at the area.
    if (insidePolygon(a->polygon, x)) distance = 0.0;
    return unit(centroid(a->polygon) - x);
  }
  Vec2 descent;
  if (known != nullptr && known->phi == phi) {
    descent = known->way;
    distance = known->value;
  } else {
    descent = grid_.sample(*phi, x, distance);
  }
  if (distance < kNearTargetCells * grid_.cellSize()) {
    Vec2 cell;
    if (grid_.nearestTargetCell(*phi, x, static_cast<int32_t>(kNearTargetCells) + 2, cell)) {
      const Vec2 e = unit(cell - x);
      if (norm(e) > 0.0) return e;
    }
  }
  return descent;
}

double Model::membraneSpeedLimit(const Pedestrian& p, Vec2 x, Vec2 e, double speed) const {
  double limit = INFINITY;
  if (norm(e) == 0.0) return limit;
  for (std::size_t k = 0; k < membraneSegments_.size(); ++k) {
    if (!membraneBlocks(*membraneOf_[k], speed)) continue;
    const Segment& s = membraneSegments_[k];
    if (dot(e, forwardOf(s)) <= 0.0) continue;
    const Vec2 d = s.b - s.a;
    const double denom = cross(e, d);
    if (std::fabs(denom) < 1e-12) continue;
    const double along = cross(s.a - x, d) / denom;  // distance along e
    const double t = cross(s.a - x, e) / denom;      // position on the line
    if (t < 0.0 || t > 1.0 || along < 0.0 || along > kMembraneLookAheadM) continue;
    limit = std::fmin(limit, std::fmax(0.0, along - kMembraneStopM) / kArrivalSlowdownS);
  }
  (void)p;
  return limit;
}

// No two centres of steered pedestrians closer than kMinCentreDistanceM: pairs
// closer than their separation (their bodies' narrowest extents less
// kBodySqueezeM, at least kSeparationM: however they turn, bodies so far
// apart overlap by no more) are pushed apart (each by half, or a steered one
// by all when the other is not steered) in a few passes; pairs of steered
// pedestrians still too close then go back to where they stood before the
// step, which satisfied the limit, until none is left.
void Model::keepMinimumDistance(double moved2) {
  // No pair is kept farther apart than this; no squared distance beyond
  // separationBound2 has a root below it.
  const double farthestSeparation = std::max(kSeparationM, 2.0 * largestNarrowHalf_ - kBodySqueezeM);
  const double separationBound2 = farthestSeparation * farthestSeparation * (1.0 + 1e-9);
  const std::size_t n = peds_.size();
  std::vector<uint8_t>& close = close_;
  std::vector<uint8_t>& moved = moved_;  // pushed in the last pass
  sizeFor(close, n);
  sizeFor(moved, n);
  std::fill(moved.begin(), moved.end(), 0);
  sizeFor(reverted_, n);
  std::fill(reverted_.begin(), reverted_.end(), 0);
  // The neighbour grid holds the positions of the step's start; nobody has
  // moved farther from where it lists them than `stale`, so a look for
  // whoever is within r now looks within r + stale of the grid. (Each look
  // checks the distances now: what it finds does not depend on the grid.)
  const double farthest = std::sqrt(moved2);
  double stale = farthest + kStaleSlackM;
  // Nobody is farther than this from where it stood at the step's start.
  double fromStart = stale;
  bool rebuilt = false;
  const double reach = farthestSeparation + 2.0 * farthest;
  const auto anyClose = [&] { return std::find(close.begin(), close.end(), 1) != close.end(); };
  // The positions of the step's start, which the grid holds until it is
  // built anew: then they are kept here.
  std::vector<Vec2> start;
  const auto startOf = [&](std::size_t i) { return rebuilt ? start[i] : neighbours_.builtPosition(i); };
  // A grid far behind the positions would make every look read many cells.
  const auto keepGridNear = [&] {
    if (stale <= kMaxStaleGridM) return;
    if (!rebuilt) {
      start.resize(n);
      parallelFor(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) start[i] = neighbours_.builtPosition(i);
      });
    }
    buildNeighbours(numbers_.data());
    stale = kStaleSlackM;
    rebuilt = true;
  };
  for (int pass = 0; pass < kSeparationPasses; ++pass) {
    if (pass > 0) {
      // Only pairs with one of those just pushed can have come close: the
      // others were apart before and stood still. Both of a pair are
      // marked, from whichever of them was pushed (so a mark may come from
      // two threads at once).
      keepGridNear();
      std::swap(close, moved);
      std::fill(close.begin(), close.end(), 0);
      parallelFor(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          if (!moved[i]) continue;
          const Vec2 x{motion_[i].x, motion_[i].y};
          neighbours_.forEachNear(x, farthestSeparation + stale, [&](std::size_t j) {
            const Vec2 d = x - Vec2{motion_[j].x, motion_[j].y};
            if (j == i || dot(d, d) >= separationBound2 || norm(d) >= separation(i, j)) return;
            if (nearby_[i].steered) std::atomic_ref<uint8_t>(close[i]).store(1, std::memory_order_relaxed);
            if (nearby_[j].steered) std::atomic_ref<uint8_t>(close[j]).store(1, std::memory_order_relaxed);
          });
        }
      });
    } else {
      parallelFor(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          close[i] = 0;
          if (!nearby_[i].steered) continue;
          const Vec2 x{motion_[i].x, motion_[i].y};
          const auto look = [&](std::size_t j) {
            const Vec2 d = x - Vec2{motion_[j].x, motion_[j].y};
            // The root only where it can decide.
            if (j != i && dot(d, d) < separationBound2 && norm(d) < separation(i, j)) close[i] = 1;
          };
          // Whoever is this close now was within reach at the step's start:
          // in the neighbour list when the list reaches that far, and nobody
          // when even the nearest was farther.
          const Nearby& near = nearby_[i];
          if (near.nearest.metres() >= reach) continue;
          if (near.listReach.metres() >= reach) {
            const int32_t* nb = listOf(i);
            for (int k = 0; k < near.count; ++k) look(static_cast<std::size_t>(nb[k]));
          } else {
            neighbours_.forEachNear(x, reach, look);
          }
        }
      });
      if (anyClose()) keepGridNear();
    }
    if (!anyClose()) {
      neighboursStaleM_ = stale;
      movedFromStartM_ = fromStart;
      return;
    }
    // Every push from the positions before any of them: the pushed
    // positions go into the sub-step's buffer (free until the next step),
    // which then holds the positions; so the threads wait once per pass.
    const double look = farthestSeparation + stale;
    constexpr std::size_t kApart = 8;  // per slot, a cache line apart
    std::vector<double>& largest = slotLargest_;
    largest.assign(kApart * static_cast<std::size_t>(slots()), 0.0);
    sizeFor(next_, n);
    parallelForSlots(n, [&](std::size_t begin, std::size_t end, int slot) {
      std::pair<int32_t, Vec2> parts[kMaxSeparationPartners];
      double farthestPush = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        next_[i] = motion_[i];
        if (!close[i]) continue;
        const Vec2 x{motion_[i].x, motion_[i].y};
        // Summed in the order of the partners' numbers, whatever the cells'.
        int count = 0;
        bool crowded = false;
        neighbours_.forEachNear(x, look, [&](std::size_t j) {
          if (j == i) return;
          const Vec2 d = x - Vec2{motion_[j].x, motion_[j].y};
          const double dist = norm(d);
          const double apart = separation(i, j);
          if (dist >= apart) return;
          const Vec2 dir = dist < 1e-9 ? Vec2{numbers_[i] > numbers_[j] ? 1.0 : -1.0, 0.0} : (1.0 / dist) * d;
          const double share = nearby_[j].steered ? 0.5 : 1.0;
          if (count == kMaxSeparationPartners) {
            crowded = true;
            return;
          }
          parts[count++] = {numbers_[j], (share * (apart - dist)) * dir};
        });
        Vec2 push;
        if (crowded) {
          push = crowdedPush(i, look);
        } else {
          std::sort(parts, parts + count, [](const auto& l, const auto& r) { return l.first < r.first; });
          for (int k = 0; k < count; ++k) push = push + parts[k].second;
        }
        // A push is no walking: it never carries anybody over a closed
        // crossing line (those waiting at a red light press on those in front).
        const Vec2 to = clampMove(x, x + push, 0.0, wallClearance(i));
        next_[i].x = to.x;
        next_[i].y = to.y;
        farthestPush = std::max(farthestPush, norm(to - x));
      }
      double& slotPush = largest[kApart * static_cast<std::size_t>(slot)];
      slotPush = std::max(slotPush, farthestPush);
    });
    std::swap(motion_, next_);
    double farthestPush = 0.0;
    for (const double m : largest) farthestPush = std::max(farthestPush, m);
    stale += farthestPush * (1.0 + 1e-9) + kStaleSlackM;
    fromStart += farthestPush * (1.0 + 1e-9) + kStaleSlackM;
  }
  // Still too close after the passes: steered pedestrians too close to
  // another steered one go back to where they stood before the step, round
  // after round, until none is left. Going back keeps the grid's bound when
  // the grid is the step's start's; else it may take them as far from it
  // as anybody has come from the start.
  keepGridNear();
  if (rebuilt) stale = std::max(stale, fromStart);
  neighboursStaleM_ = stale;
  // Those sent back stand where they stood at the start.
  movedFromStartM_ = fromStart;
  // A steered pair too close now has one that moved last: pushed in the
  // last pass (a pair close after an earlier one was found and pushed
  // again), or sent back in the last round. So each round looks only around
  // those.
  std::vector<uint8_t>& around = close;
  std::vector<uint8_t>& back = moved;
  std::vector<uint8_t>& reverted = reverted_;
  for (std::size_t round = 0; round < n; ++round) {
    std::fill(back.begin(), back.end(), 0);
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!around[i] || !nearby_[i].steered) continue;
        const Vec2 x{motion_[i].x, motion_[i].y};
        neighbours_.forEachNear(x, kMinCentreDistanceM + stale, [&](std::size_t j) {
          if (j == i || !nearby_[j].steered || norm(x - Vec2{motion_[j].x, motion_[j].y}) >= kMinCentreDistanceM) return;
          if (!reverted[i]) std::atomic_ref<uint8_t>(back[i]).store(1, std::memory_order_relaxed);
          if (!reverted[j]) std::atomic_ref<uint8_t>(back[j]).store(1, std::memory_order_relaxed);
        });
      }
    });
    if (std::find(back.begin(), back.end(), 1) == back.end()) return;
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!back[i]) continue;
        const Vec2 from = startOf(i);
        motion_[i] = Motion{from.x, from.y, 0.0, 0.0};
        reverted[i] = 1;
      }
    });
    std::swap(around, back);
  }
}

// The push of pedestrian i when more partners stand within their separation
// than the step's buffer holds (a crowd stacked on one point).
Vec2 Model::crowdedPush(std::size_t i, double look) const {
  const Vec2 x{motion_[i].x, motion_[i].y};
  std::vector<std::pair<int32_t, Vec2>> parts;
  neighbours_.forEachNear(x, look, [&](std::size_t j) {
    if (j == i) return;
    const Vec2 d = x - Vec2{motion_[j].x, motion_[j].y};
    const double dist = norm(d);
    const double apart = separation(i, j);
    if (dist >= apart) return;
    const Vec2 dir = dist < 1e-9 ? Vec2{numbers_[i] > numbers_[j] ? 1.0 : -1.0, 0.0} : (1.0 / dist) * d;
    const double share = nearby_[j].steered ? 0.5 : 1.0;
    parts.push_back({numbers_[j], (share * (apart - dist)) * dir});
  });
  std::sort(parts.begin(), parts.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  Vec2 push;
  for (const auto& part : parts) push = push + part.second;
  return push;
}

// The largest squared distance anyone moved since the step's start.
double Model::largestMove2() {
  const std::size_t n = motion_.size();
  // Per slot, a cache line apart.
  constexpr std::size_t kApart = 8;
  std::vector<double>& largest = slotLargest_;
  largest.assign(kApart * static_cast<std::size_t>(slots()), 0.0);
  parallelForSlots(n, [&](std::size_t begin, std::size_t end, int slot) {
    double& moved2 = largest[kApart * static_cast<std::size_t>(slot)];
    for (std::size_t i = begin; i < end; ++i) {
      const Vec2 start = neighbours_.builtPosition(i);
      const double dx = motion_[i].x - start.x;
      const double dy = motion_[i].y - start.y;
      moved2 = std::max(moved2, dx * dx + dy * dy);
    }
  });
  double moved2 = 0.0;
  for (const double m : largest) moved2 = std::max(moved2, m);
  return moved2;
}

void Model::chooseSpot(std::size_t i, const Area& a) {
  Pedestrian& p = peds_[i];
  const int32_t number = numbers_[i];
  Box box;
  for (Vec2 v : a.polygon) box.add(v);
  for (uint64_t k = 0; k < 64; ++k) {
    const Vec2 c{box.minX + (box.maxX - box.minX) * uniform(seed_, number, a.number, 10 + 2 * k),
                 box.minY + (box.maxY - box.minY) * uniform(seed_, number, a.number, 11 + 2 * k)};
    // Where its body can stand.
    if (insidePolygon(a.polygon, c) && clearOfWalls(c, std::max(kPlacementWallGapM, wallClearance(i)))) {
      p.spot = c;
      p.hasSpot = true;
      return;
    }
  }
  p.spot = centroid(a.polygon);
  p.hasSpot = true;
}

std::vector<Model::Joining> Model::afterStep(double seconds) {
  // Those entering a queuing area they walk to, found in the same pass
  // (what it reads of them, the step above does not change).
  const bool queues =
      std::any_of(areas_.begin(), areas_.end(), [](const auto& entry) { return entry.second.queuing; });
  std::vector<Joining> joining;
  std::mutex joiningMutex;
  // The press's marks (easePress) are set here too, from what no step
  // after this one changes: a loop of their own would cost the threads
  // another start and end.
  std::vector<uint8_t>& check = close_;
  sizeFor(check, peds_.size());
  std::fill(check.begin(), check.end(), 0);
  pressMarked_ = false;
  parallelFor(peds_.size(), [&](std::size_t begin, std::size_t end) {
    std::vector<Joining> found;
    bool misfits = false;
    bool marked = false;
    for (std::size_t i = begin; i < end; ++i) {
      afterStepOf(i, seconds);
      misfits |= misfit_[i] != 0;
      marked |= markForPress(i, check);
      if (!queues) continue;
      const Pedestrian& p = peds_[i];
      if (!p.steered || p.leaves || p.queueArea != 0) continue;
      const Area* a = p.target;
      if (a == nullptr || !a->queuing || !a->usable) continue;
      const Vec2 x{motion_[i].x, motion_[i].y};
      if ((!a->box.contains(x) || !insidePolygon(a->polygon, x)) && !nearNextPlace(*a, i, x)) continue;
      const Vec2 start = a->hasQueueStart ? a->queueStart : centroid(a->polygon);
      found.emplace_back(a->number, norm(x - start), numbers_[i]);
    }
    // Once per range and only while unset: the flag shares its cache line
    // with what every turn reads (largestRadius_, movedFromStartM_), and a
    // store per misfit would take that line from the other threads each
    // time.
    for (const auto& [flag, set] : {std::pair{&anyMisfit_, misfits}, std::pair{&pressMarked_, marked}}) {
      if (!set) continue;
      const std::atomic_ref<bool> any(*flag);
      if (!any.load(std::memory_order_relaxed)) any.store(true, std::memory_order_relaxed);
    }
    if (found.empty()) return;
    const std::lock_guard lock(joiningMutex);
    joining.insert(joining.end(), found.begin(), found.end());
  });
  return joining;
}

// A body that turned to fit among its neighbours reaches into none of
// those it fitted against deeper than kBodySqueezeM. So the pairs the press
// looks at have one that did not fit (misfit_), did not turn (standing) or
// cannot turn narrower (no wider than deep): those and their neighbours are
// marked in check (a mark may come from two threads at once). Whether i
// marked any.
bool Model::markForPress(std::size_t i, std::vector<uint8_t>& check) const {
  if (!nearby_[i].steered) return false;
  const bool turned = dot(walking_[i], walking_[i]) > 0.5 && bodies_[i].halfLength < bodies_[i].radius;
  if (turned && !misfit_[i]) return false;
  std::atomic_ref<uint8_t>(check[i]).store(1, std::memory_order_relaxed);
  const int32_t* nb = listOf(i);
  for (int k = 0; k < nearby_[i].count; ++k) {
    std::atomic_ref<uint8_t>(check[static_cast<std::size_t>(nb[k])]).store(1, std::memory_order_relaxed);
  }
  return true;
}

void Model::afterStepOf(std::size_t i, double seconds) {
  Pedestrian& p = peds_[i];
  misfit_[i] = 0;
  if (!p.steered) return;
  const Motion& m = motion_[i];
  const Vec2 x{m.x, m.y};
  const double speed = norm(Vec2{m.vx, m.vy});
  // The body's facing, which a step aside or back does not turn; pressed
  // against others it turns its shoulders to fit between them.
  if (dot(walking_[i], walking_[i]) > 0.5) {
    bool fits = true;
    p.heading = turnedBody(i, walking_[i], false, fits);
    if (!fits) misfit_[i] = 1;
  }
  p.locked = p.waiting || p.queueArea != 0;
  if (p.leaves || p.queueArea != 0) return;
  const Area* a = p.target;
  if (a == nullptr || a->queuing || !a->usable) return;
  if (!p.waiting) {
    if (!a->box.contains(x) || !insidePolygon(a->polygon, x)) return;
    if (p.waitRemainingS <= 0.0 && !a->ptWaiting) {
      p.leaves = true;
      return;
    }
    p.waiting = true;
    p.locked = true;
    chooseSpot(i, *a);
    return;
  }
  // The waiting time runs while it stands: at its place, or where the
  // others let it come no nearer; not while it walks there.
  if (speed < kStandingSpeed) {
    p.waitRemainingS = std::fmax(0.0, p.waitRemainingS - seconds);
    if (p.waitRemainingS <= 1e-9) p.leaves = true;
  }
}

// The radius of an ellipse with the half axes a (along its heading h) and
// b (across) in the direction u (unit).
static double ellipseRadius(double a, double b, Vec2 h, Vec2 u) {
  const double c = dot(u, h), sn = cross(h, u);
  return a * b / std::sqrt(b * b * c * c + a * a * sn * sn);
}

#if defined(__x86_64__)
namespace {

// turnedBody's choice among kShoulderTurns in eight lanes (gWideLanes),
// every turn weighed against every neighbour k (unit direction (ux, uy) in
// the frame of the way it walks, within `reach`) with the arithmetic of the
// two-lane loops there: the index of the first turn that fits (fits true),
// else of the one that fits best (fits false).
[[gnu::target("avx512f")]] int shoulderTurnWide(const double* ux, const double* uy, const double* reach, int count,
                                                double a, double b, bool& fits) {
  constexpr int kTurnCount = static_cast<int>(std::size(kShoulderTurns));
  static_assert(kTurnCount > 8 && kTurnCount <= 16);
  static constexpr auto kXs = [] {
    std::array<double, 16> xs{};
    for (int t = 0; t < 16; ++t) xs[t] = t < kTurnCount ? kShoulderTurns[t].x : 1.0;
    return xs;
  }();
  static constexpr auto kYs = [] {
    std::array<double, 16> ys{};
    for (int t = 0; t < 16; ++t) ys[t] = t < kTurnCount ? kShoulderTurns[t].y : 0.0;
    return ys;
  }();
  const double a2 = a * a, b2 = b * b, ab2 = a2 * b2;
  const __m512d tx[2] = {_mm512_loadu_pd(kXs.data()), _mm512_loadu_pd(kXs.data() + 8)};
  const __m512d ty[2] = {_mm512_loadu_pd(kYs.data()), _mm512_loadu_pd(kYs.data() + 8)};
  const __m512d va2 = _mm512_set1_pd(a2), vb2 = _mm512_set1_pd(b2), vab2 = _mm512_set1_pd(ab2);
  __mmask8 fitting[2] = {0xff, static_cast<__mmask8>((1u << (kTurnCount - 8)) - 1u)};
  __m512d q[NeighbourGrid::kMaxNeighbours][2];
  for (int k = 0; k < count; ++k) {
    const __m512d x = _mm512_set1_pd(ux[k]), y = _mm512_set1_pd(uy[k]);
    const __m512d reach2 = _mm512_set1_pd(reach[k] * reach[k]);
    for (int half = 0; half < 2; ++half) {
      const __m512d c = _mm512_add_pd(_mm512_mul_pd(x, tx[half]), _mm512_mul_pd(y, ty[half]));
      const __m512d sn = _mm512_sub_pd(_mm512_mul_pd(tx[half], y), _mm512_mul_pd(ty[half], x));
      q[k][half] = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(vb2, c), c), _mm512_mul_pd(_mm512_mul_pd(va2, sn), sn));
      fitting[half] = reach[k] > 0.0 ? _mm512_mask_cmp_pd_mask(fitting[half], vab2, _mm512_mul_pd(reach2, q[k][half]),
                                                                _CMP_LE_OQ)
                                     : __mmask8{0};
    }
  }
  fits = true;
  if (fitting[0] != 0) return std::countr_zero(static_cast<unsigned>(fitting[0]));
  if (fitting[1] != 0) return 8 + std::countr_zero(static_cast<unsigned>(fitting[1]));
  // None fits: the one that fits best, the turns in order.
  const __m512d ab = _mm512_set1_pd(a * b);
  alignas(64) double worst[16];
  for (int half = 0; half < 2; ++half) {
    __m512d w = _mm512_set1_pd(-INFINITY);
    for (int k = 0; k < count; ++k) {
      const __m512d over = _mm512_sub_pd(_mm512_div_pd(ab, _mm512_sqrt_pd(q[k][half])), _mm512_set1_pd(reach[k]));
      w = _mm512_max_pd(over, w);  // over > w ? over : w
    }
    _mm512_store_pd(worst + 8 * half, w);
  }
  double best = INFINITY;
  int bestTurn = 0;
  for (int t = 0; t < kTurnCount; ++t) {
    if (worst[t] < best - 1e-12) {
      best = worst[t];
      bestTurn = t;
    }
  }
  fits = false;
  return bestTurn;
}

}  // namespace
#endif

// The way a body faces, walking along h, among its neighbours: where its
// ellipse (its width across, its depth along) would reach further towards
// a neighbour than it may, it turns its shoulders by the least of
// kShoulderTurns that lets it fit, or by the one that fits best (`fits`
// says which). First (`settled` false) each may reach its share of the
// distance (shares as their half widths, each allowed its share of
// kBodySqueezeM more); then those that did not fit take what their
// neighbours that fitted leave them as they face now, and their shares
// against each other. Reads only what no pedestrian's call writes, so the
// order of computation does not matter.
Vec2 Model::turnedBody(std::size_t i, Vec2 h, bool settled, bool& fits) const {
  fits = true;
  const Body& own = bodies_[i];
  const double a = own.halfLength, b = own.radius;
  if (a >= b) return h;  // no wider than deep: turning makes it no narrower
  // Nobody in its list stood nearer at the step's start than the nearest,
  // and neither of a pair has come farther than movedFromStartM_ since: no
  // neighbour can touch it, and its list need not be read.
  if (nearby_[i].nearest.metres() - 2.0 * movedFromStartM_ >= b + largestRadius_) return h;
  const Vec2 x{motion_[i].x, motion_[i].y};
  const int32_t* nb = listOf(i);
  struct Limit {
    Vec2 u;  // towards the neighbour, in h's frame (along, across)
    double reach;
  };
  Limit limits[NeighbourGrid::kMaxNeighbours];
  int count = 0;
  // Most neighbours are farther: no root for them. Which ones are is hard
  // to foresee: the others are marked without a branch first (bit k for
  // the k-th).
  uint32_t near = 0;
  for (int k = 0; k < nearby_[i].count; ++k) {
    const int32_t j = nb[k];
    const Vec2 r = Vec2{motion_[j].x, motion_[j].y} - x;
    const double sum = b + bodies_[j].radius;
    near |= static_cast<uint32_t>(!(dot(r, r) >= sum * sum)) << k;
  }
  for (; near != 0; near &= near - 1) {
    const int k = std::countr_zero(near);
    const int32_t j = nb[k];
    const Vec2 r = Vec2{motion_[j].x, motion_[j].y} - x;
    const Body& other = bodies_[j];
    const double sum = b + other.radius;
    const double d2 = dot(r, r);
    const double d = std::sqrt(d2);
    if (d < 1e-9 || d >= sum) continue;
    double reach = (d + kBodySqueezeM) * b / sum;
    if (settled && !misfit_[j]) {
      reach = d + kBodySqueezeM - ellipseRadius(other.halfLength, other.radius, peds_[j].heading, (1.0 / d) * r);
    }
    if (reach >= b) continue;
    const Lanes u = Lanes{dot(r, h), cross(h, r)} / d;
    limits[count++] = {Vec2{u[0], u[1]}, reach};
  }
  if (count == 0) return h;
  const auto turned = [&](int t) {
    const ShoulderTurn turn = kShoulderTurns[t];
    return Vec2{h.x * turn.x - h.y * turn.y, h.x * turn.y + h.y * turn.x};
  };
#if defined(__x86_64__)
  if (gWideLanes) {
    double ux[NeighbourGrid::kMaxNeighbours], uy[NeighbourGrid::kMaxNeighbours], reach[NeighbourGrid::kMaxNeighbours];
    for (int k = 0; k < count; ++k) {
      ux[k] = limits[k].u.x;
      uy[k] = limits[k].u.y;
      reach[k] = limits[k].reach;
    }
    return turned(shoulderTurnWide(ux, uy, reach, count, a, b, fits));
  }
#endif
  const double a2 = a * a, b2 = b * b, ab2 = a2 * b2;
  // The turns two at a time, the last pair filled up with no turn (never
  // taken there: it was tried first). For every turn and neighbour
  // q = b^2 c^2 + a^2 s^2, (c, s) the neighbour's direction in the turned
  // body's frame, is kept for the best fit below.
  constexpr int kTurnCount = static_cast<int>(std::size(kShoulderTurns));
  constexpr int kPairs = (kTurnCount + 1) / 2;
  static constexpr auto kTurnXs = [] {
    std::array<double, 2 * kPairs> xs{};
    for (int t = 0; t < 2 * kPairs; ++t) xs[t] = t < kTurnCount ? kShoulderTurns[t].x : 1.0;
    return xs;
  }();
  static constexpr auto kTurnYs = [] {
    std::array<double, 2 * kPairs> ys{};
    for (int t = 0; t < 2 * kPairs; ++t) ys[t] = t < kTurnCount ? kShoulderTurns[t].y : 0.0;
    return ys;
  }();
  Lanes q[kPairs][NeighbourGrid::kMaxNeighbours];
  // The least turn that fits, compared without roots: the radius
  // ab / sqrt(q) is within reach when (ab)^2 <= reach^2 q.
  for (int p = 0; p < kPairs; ++p) {
    const Lanes tx{kTurnXs[2 * p], kTurnXs[2 * p + 1]};
    const Lanes ty{kTurnYs[2 * p], kTurnYs[2 * p + 1]};
    auto fitsAll = lanes(1.0) > lanes(0.0);  // true in both lanes
    for (int k = 0; k < count; ++k) {
      const Lanes c = limits[k].u.x * tx + limits[k].u.y * ty;
      const Lanes sn = tx * limits[k].u.y - ty * limits[k].u.x;
      q[p][k] = b2 * c * c + a2 * sn * sn;
      const double reach = limits[k].reach;
      fitsAll &= (lanes(reach) > lanes(0.0)) & (lanes(ab2) <= reach * reach * q[p][k]);
    }
    if (fitsAll[0]) return turned(2 * p);
    if (fitsAll[1] && 2 * p + 1 < kTurnCount) return turned(2 * p + 1);
  }
  // None fits: the one that fits best.
  double best = INFINITY;
  int bestTurn = 0;
  const double ab = a * b;
  for (int p = 0; p < kPairs; ++p) {
    Lanes worst = lanes(-INFINITY);
    for (int k = 0; k < count; ++k) {
      const Lanes over = ab / root(q[p][k]) - limits[k].reach;
      worst = worst < over ? over : worst;
    }
    for (int lane = 0; lane < 2 && 2 * p + lane < kTurnCount; ++lane) {
      if (worst[lane] < best - 1e-12) {
        best = worst[lane];
        bestTurn = 2 * p + lane;
      }
    }
  }
  fits = false;
  return turned(bestTurn);
}

// Those whose bodies did not fit among their neighbours turn once more,
// taking what the others leave them: into turned_, since every turn reads
// the others' headings as they were. easePress takes them over in its
// first loop, which reads them from turned_ until then (a loop of their
// own would cost the threads another start and end).
void Model::settleTurns() {
  if (!anyMisfit_) return;
  const std::size_t n = peds_.size();
  sizeFor(turned_, n);
  parallelFor(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!misfit_[i]) continue;
      bool fits = true;
      turned_[i] = turnedBody(i, walking_[i], true, fits);
    }
  });
}

// Pairs of bodies that reach into each other deeper than kBodyPressM (as
// ellipses along the way they now face, the sum of their radii on the line
// between the centres less its length) are pushed apart to
// kBodyPressTargetM, each by half; one in a queue or at its waiting place
// holds it against one who walks, and one the separation sent back holds
// where it stood. Only pairs this model steers: one that the simulator
// moves goes where it is put, and pushing the others out of its way would
// only shove them about. The pairs are those of the neighbour lists; each
// pass computes every push from the positions before it (so the thread
// count does not matter) and looks again only at those pushed and their
// neighbours. Like every push it never carries a body over a closed
// crossing line, through a wall or closer to one than its clearance.
void Model::easePress() {
  const std::size_t n = peds_.size();
  // The marks afterStep set; the separation's other marks and its buffer
  // are free after it.
  std::vector<uint8_t>& check = close_;
  std::vector<uint8_t>& checkNext = moved_;
  std::vector<uint8_t>& pushed = pushed_;
  sizeFor(check, n);
  sizeFor(checkNext, n);
  sizeFor(pushed, n);
  sizeFor(next_, n);
  // The turns settleTurns left in turned_ are taken over in the first
  // pass (which reads them there until then), or here when nobody is
  // looked at.
  const bool settled = anyMisfit_;
  const auto headingOf = [&](std::size_t i) { return settled && misfit_[i] ? turned_[i] : peds_[i].heading; };
  if (!pressMarked_) {
    if (!settled) return;
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (misfit_[i]) peds_[i].heading = turned_[i];
      }
    });
    return;
  }
  std::fill(pushed.begin(), pushed.end(), 0);
  const auto reachOf = [&](std::size_t i) { return std::max(bodies_[i].radius, bodies_[i].halfLength); };
  double total = 0.0;
  for (int pass = 0; pass < kBodyPressPasses; ++pass) {
    constexpr std::size_t kApart = 8;  // per slot, a cache line apart
    std::vector<double>& largest = slotLargest_;
    largest.assign(kApart * static_cast<std::size_t>(slots()), 0.0);
    const bool takeTurns = pass == 0 && settled;
    parallelForSlots(n, [&](std::size_t begin, std::size_t end, int slot) {
      double farthestPush = 0.0;
      for (std::size_t i = begin; i < end; ++i) {
        // Written where nobody reads it in this pass: they read turned_.
        if (takeTurns && misfit_[i]) peds_[i].heading = turned_[i];
        if (!check[i] || !nearby_[i].steered || reverted_[i]) continue;
        const Vec2 x{motion_[i].x, motion_[i].y};
        const Body& own = bodies_[i];
        const double ownReach = reachOf(i) - kBodyPressM;
        const int32_t* nb = listOf(i);
        Vec2 push;
        for (int k = 0; k < nearby_[i].count; ++k) {
          const auto j = static_cast<std::size_t>(nb[k]);
          if (!nearby_[j].steered) continue;
          const Vec2 r = Vec2{motion_[j].x, motion_[j].y} - x;
          // Most neighbours are farther than any two bodies reach: no root.
          const double bound = ownReach + reachOf(j);
          const double d2 = dot(r, r);
          if (d2 >= bound * bound) continue;
          const double d = std::sqrt(d2);
          const Vec2 u = d < 1e-9 ? Vec2{numbers_[i] > numbers_[j] ? -1.0 : 1.0, 0.0} : (1.0 / d) * r;
          const Body& other = bodies_[j];
          // Both bodies' radii towards each other at once, each as
          // ellipseRadius gives it.
          const Vec2 hi = takeTurns ? headingOf(i) : peds_[i].heading;
          const Vec2 hj = takeTurns ? headingOf(j) : peds_[j].heading;
          const Lanes along{own.halfLength, other.halfLength}, across{own.radius, other.radius};
          const Lanes c = u.x * Lanes{hi.x, hj.x} + u.y * Lanes{hi.y, hj.y};
          const Lanes sn = Lanes{hi.x, hj.x} * u.y - Lanes{hi.y, hj.y} * u.x;
          const Lanes radii = along * across / root(across * across * c * c + along * along * sn * sn);
          const double deep = radii[0] + radii[1] - d;
          if (deep <= kBodyPressM) continue;
          // One in a queue or at its waiting place holds it against one who
          // walks, and one the separation sent back holds where it stood.
          const bool ownPlace = peds_[i].locked, otherPlace = peds_[j].locked || reverted_[j];
          const double share = ownPlace == otherPlace ? 0.5 : (ownPlace ? 0.0 : 1.0);
          push = push - (share * (deep - kBodyPressTargetM)) * u;
        }
        const double length = norm(push);
        if (length <= 0.0) continue;
        if (length > kMaxBodyPressPushM) push = (kMaxBodyPressPushM / length) * push;
        const Vec2 to = clampMove(x, x + push, 0.0, wallClearance(i));
        if (to.x == x.x && to.y == x.y) continue;
        next_[i].x = to.x;
        next_[i].y = to.y;
        pushed[i] = 1;
        farthestPush = std::max(farthestPush, norm(to - x));
      }
      double& slotPush = largest[kApart * static_cast<std::size_t>(slot)];
      slotPush = std::max(slotPush, farthestPush);
    });
    double farthestPush = 0.0;
    for (const double m : largest) farthestPush = std::max(farthestPush, m);
    if (farthestPush <= 0.0) break;
    total += farthestPush * (1.0 + 1e-9) + kStaleSlackM;
    // The pushed and their neighbours are looked at again (a mark may come
    // from two threads at once).
    std::fill(checkNext.begin(), checkNext.end(), 0);
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!pushed[i]) continue;
        pushed[i] = 0;
        motion_[i].x = next_[i].x;
        motion_[i].y = next_[i].y;
        std::atomic_ref<uint8_t>(checkNext[i]).store(1, std::memory_order_relaxed);
        const int32_t* nb = listOf(i);
        for (int k = 0; k < nearby_[i].count; ++k) {
          std::atomic_ref<uint8_t>(checkNext[static_cast<std::size_t>(nb[k])]).store(1, std::memory_order_relaxed);
        }
      }
    });
    std::swap(check, checkNext);
  }
  // Nobody is farther than this from where the grid and the step's start
  // had it.
  neighboursStaleM_ += total;
  movedFromStartM_ += total;
}

namespace {

// A queue value of the pedestrian's type, or the default.
double queueValue(const std::map<int32_t, double>& byType, int32_t type, double fallback) {
  const auto it = byType.find(type);
  return it == byType.end() ? fallback : it->second;
}

}  // namespace

Vec2 Model::queueSlot(const Area& a, std::size_t i, std::size_t k) const {
  const Pedestrian& p = peds_[i];
  const Vec2 start = a.hasQueueStart ? a.queueStart : centroid(a.polygon);
  Vec2 dir = a.hasQueueEnd ? unit(a.queueEnd - start) : Vec2{};
  if (norm(dir) == 0.0) dir = Vec2{1.0, 0.0};
  const double straightness = std::clamp(queueValue(a.straightness, p.type, kDefaultStraightness), 0.0, 1.0);
  const double gap = std::clamp(queueValue(a.gapM, p.type, kDefaultQueueGapM), 0.0, kMaxQueueGapM);
  const double spacing = 2.0 * bodies_[i].radius + gap;
  const double lateral =
      k == 0 ? 0.0 : (1.0 - straightness) * kQueueScatterM * (2.0 * uniform(seed_, numbers_[i], 0, 20) - 1.0);
  return start + (static_cast<double>(k) * spacing) * dir + lateral * Vec2{-dir.y, dir.x};
}

// A queue soon outgrows its area (the places are a body plus a gap apart), and
// those standing in line keep the next ones from getting into it: whoever
// walks to the area joins, too, once it is within reach of the place it would
// take behind the last in line.
bool Model::nearNextPlace(const Area& a, std::size_t i, Vec2 x) const {
  if (a.queue.empty()) return false;
  const double gap = std::clamp(queueValue(a.gapM, peds_[i].type, kDefaultQueueGapM), 0.0, kMaxQueueGapM);
  const double reach = 2.0 * bodies_[i].radius + gap + kAtPlaceM;
  return norm(queueSlot(a, i, a.queue.size()) - x) < reach;
}

// Pedestrians whose target is a queuing area join its queue on entering the
// area or coming within reach of its next place (nearest to the queue's start first); the first in the queue waits its
// waiting time at the head and then leaves the queue and the area.
void Model::updateQueues(double seconds, std::vector<Joining> joining) {
  if (std::none_of(areas_.begin(), areas_.end(), [](const auto& entry) { return entry.second.queuing; })) return;
  // In a fixed order whichever thread found whom.
  std::sort(joining.begin(), joining.end());
  for (const auto& [number, distance, pedestrian] : joining) {
    Area& a = *area(number);
    Pedestrian& p = *find(pedestrian);
    p.queueArea = number;
    p.locked = true;
    a.queue.push_back(pedestrian);
    a.newlyQueued.push_back(pedestrian);
  }
  for (auto& [number, a] : areas_) {
    if (!a.queuing) continue;
    if (!a.queue.empty()) {
      const std::size_t i = indexOf(a.queue.front());
      Pedestrian& p = peds_[i];
      const Vec2 x{motion_[i].x, motion_[i].y};
      const double speed = norm(Vec2{motion_[i].vx, motion_[i].vy});
      const bool atHead = norm(queueSlot(a, i, 0) - x) < kAtPlaceM || speed < kStandingSpeed;
      if (atHead && a.first == numbers_[i]) {
        p.waitRemainingS = std::fmax(0.0, p.waitRemainingS - seconds);
        if (p.waitRemainingS <= 1e-9) {
          p.leaves = true;
          p.locked = false;
          leaveQueue(p, numbers_[i], true);
        }
      }
    }
    const int32_t first = a.queue.empty() ? 0 : a.queue.front();
    if (first != 0 && first != a.first) a.newlyFirst = first;
    a.first = first;
    for (std::size_t k = 0; k < a.queue.size(); ++k) {
      Pedestrian* q = find(a.queue[k]);
      if (q) q->queueIndex = static_cast<int32_t>(k);
    }
  }
}

}  // namespace zolvan::pedestrian_model
