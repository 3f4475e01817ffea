/*
 * Loads a private copy of the pedestrian-model library and drives it through its C exports on
 * behalf of the tests. An instance binds the exports at construction, then setUp sends the static
 * world and starts the model, so it comes before addPedestrian, advanceTo and read. Success is
 * gathered with a non-short-circuiting "ok &=", so a failed call does not stop the ones after it
 * and the sequence the library sees stays the same. The free functions at the end are plain
 * geometry, independent of the library, for checking positions against rings.
 */
#include "model_instance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace pedestrian_model_test {

namespace fs = std::filesystem;

namespace {

// Shared by all instances in the process and atomic, so that instances built on different threads
// still get different file names; the process id in the name separates test processes running at
// once.
std::atomic<int> gCopies{0};

// Fn is deduced from the member passed in, so the cast takes its type from there. Nothing checks
// that type against the export: a changed signature in the interface header has to match the
// library.
template <typename Fn>
void lookUp(ZOs::DynamicLibrary& library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(library.Symbol(name));
}

}  // namespace

// The first corner is not repeated at the end. The geometry functions below wrap from last to
// first themselves, and setUp closes wall rings when it sends them.
Polygon rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

ModelInstance::ModelInstance(const std::string& library) {
  const fs::path source = fs::path(ZOLVAN_BINARY_DIR) / "modules" / library;
  copy_ = fs::temp_directory_path() /
          ("zolvan_pedestrian_model_test_" + std::to_string(getpid()) + "_" + std::to_string(++gCopies) + ".so");
  // This overload throws when the copy fails, so the constructor ends here without trying to open
  // anything. Overwriting lets a file left by an earlier process with the same id be replaced.
  fs::copy_file(source, copy_, fs::copy_options::overwrite_existing);
  // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
  // constructor. Construction therefore goes on to the lookups after a failed load.
  EXPECT_TRUE(library_.Open(copy_)) << library_.ErrorText();
  lookUp(library_, "PedestrianModelSetValue", setValue);
  lookUp(library_, "PedestrianModelGetValue", getValue);
  lookUp(library_, "PedestrianModelExecuteCommand", execute);
  lookUp(library_, "PedestrianModelGetQueuedPedestrians", queued);
  lookUp(library_, "PedestrianModelGetNewlyQueuedPedestrians", newlyQueued);
  lookUp(library_, "PedestrianModelGetNoMoreQueuedPedestrians", noMoreQueued);
  lookUp(library_, "PedestrianModelGetNewlyFirstInTheQueue", newlyFirst);
  lookUp(library_, "PedestrianModelDoErasePedestrian", doErase);
  lookUp(library_, "PedestrianModelGetDistanceAndDirection", distanceAndDirection);
  lookUp(library_, "PedestrianModelMovePedestrianByOffset", moveByOffset);
  lookUp(library_, "PedestrianModelAddWalls", addWalls);
  lookUp(library_, "PedestrianModelAddWalkingBehavior", addWalkingBehavior);
  lookUp(library_, "PedestrianModelSendRouteParameters", sendRouteParameters);
  lookUp(library_, "PedestrianModelAddArea", addArea);
  lookUp(library_, "PedestrianModelAddQueuingArea", addQueuingArea);
  lookUp(library_, "PedestrianModelGetIsPedestrianInQueue", isInQueue);
  lookUp(library_, "PedestrianModelGetPedestrianStates", states);
}

ModelInstance::~ModelInstance() {
  // Unloaded before its file is deleted; the function pointers must not be used from here on. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  library_.Close();
  std::error_code ignored;
  fs::remove(copy_, ignored);
}

bool ModelInstance::setUp(const World& w) {
  bool ok = true;
  timeStep_ = w.timeStep;
  time_ = w.startTime;
  // Network parameters.
  for (int32_t code : {110, 115, 116, 117}) ok &= setValue(code, 0, 0, 0, 0, 1.0, nullptr) != 0;
  for (int32_t code : {111, 114}) ok &= setValue(code, 0, 0, 0, 0, 0.0, nullptr) != 0;
  for (const BehaviorSpec& b : w.behaviors) {
    ok &= addWalkingBehavior(b.number, b.tau, b.reactToN, b.isoStrength, b.isoRange, b.lambda, b.anisoStrength,
                             b.anisoRange, b.lookAhead, b.noise, b.side) != 0;
  }
  for (const Polygon& ring : w.walls) {
    std::vector<PedestrianModelPoint> points;
    for (Point p : ring) points.push_back({p.x, p.y});
    // Repeats the first point to close the ring, so a rectangle goes out as five points. A ring
    // needs at least one point.
    points.push_back(points.front());
    // Begin, end, and end once more. The sequence only borrows the vector's storage, which is gone
    // after this iteration.
    const PedestrianModelPointSequence s{points.data(), points.data() + points.size(),
                                         points.data() + points.size()};
    addWalls(&s);
  }
  // The whole block is repeated per type: with two types and three areas, six area descriptions
  // are sent. Time step, start time, seed and threads are sent here too, so a world without types
  // sends none of them.
  for (int32_t type : w.types) {
    ok &= setValue(PEDESTRIAN_DATA_TYPE, 0, 0, 0, type, 0.0, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_PATH, 0, 0, 0, 0, 0.0, "/tmp/PedestrianModelData/") != 0;
    ok &= setValue(PEDESTRIAN_DATA_BEHAVIOR_FILE, 0, 0, 0, 1, 0.0, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_TIMESTEP, 0, 0, 0, 0, w.timeStep, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, w.startTime, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_SEED, 0, 0, 0, w.seed, 0.0, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_THREADS, 0, 0, 0, w.threads, 0.0, nullptr) != 0;
    // The simulator sends every area once per type.
    for (const AreaSpec& a : w.areas) {
      ok &= setValue(PEDESTRIAN_DATA_AREA_NAME, 0, a.number, 0, 0, 0.0, "area") != 0;
      ok &= setValue(PEDESTRIAN_DATA_AREA_DESTINATION, 0, a.number, 0, 1, 0.0, nullptr) != 0;
      // Vertices go out one by one under their index, and unlike the walls the polygon is not
      // closed.
      for (std::size_t k = 0; k < a.polygon.size(); ++k) {
        const int32_t i = static_cast<int32_t>(k);
        ok &= setValue(PEDESTRIAN_DATA_AREA_X, 0, a.number, i, 0, a.polygon[k].x, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_AREA_Y, 0, a.number, i, 0, a.polygon[k].y, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_AREA_Z, 0, a.number, i, 0, 0.0, nullptr) != 0;
      }
      if (a.queuing) {
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_AREA, 0, a.number, 0, 1, 0.0, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_END_X, 0, a.number, 0, 0, a.queueEnd.x, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_END_Y, 0, a.number, 0, 0, a.queueEnd.y, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_END_Z, 0, a.number, 0, 0, 0.0, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_START_X, 0, a.number, 0, 0, a.queueStart.x, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_START_Y, 0, a.number, 0, 0, a.queueStart.y, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_START_Z, 0, a.number, 0, 0, 0.0, nullptr) != 0;
        // These two values carry the type as second index, whereas the queue's end points above
        // carry 0 there.
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_VALUE1, 0, a.number, type, 0, a.straightness, nullptr) != 0;
        ok &= setValue(PEDESTRIAN_DATA_QUEUE_VALUE2, 0, a.number, type, 0, a.gapM, nullptr) != 0;
      }
      ok &= setValue(PEDESTRIAN_DATA_AREA_PT_WAITING, 0, a.number, 0, a.ptWaiting ? 1 : 0, 0.0, nullptr) != 0;
    }
    for (const MembraneSpec& m : w.membranes) {
      const double values[6] = {m.start.x, m.start.y, 0.0, m.end.x, m.end.y, 0.0};
      for (int32_t k = 0; k < 6; ++k) {
        // Relies on the six codes being consecutive from CUT_START_X, in the order of values: k =
        // 4 sends end.y.
        ok &= setValue(PEDESTRIAN_DATA_CUT_START_X + k, 0, m.kind, m.id, 0, values[k], nullptr) == 1;
      }
    }
  }
  ok &= execute(PEDESTRIAN_COMMAND_START, 0) != 0;
  double startup = 0.0;
  // Only the success of the call counts; the value read is dropped.
  ok &= getValue(PEDESTRIAN_DATA_STARTUP_VALUE, 0, 0, 0, nullptr, &startup, nullptr) != 0;
  return ok;
}

bool ModelInstance::addPedestrian(const NewPedestrian& p) {
  const int32_t n = p.number;
  const double len = std::hypot(p.heading.x, p.heading.y);
  // The position is the middle of the body and the front lies half a length ahead: position (2,
  // 3), heading (1, 0) and length 0.3 give (2.15, 3). Dividing by len lets the heading have any
  // length but zero.
  const Point front{p.position.x + 0.5 * p.lengthM * p.heading.x / len,
                    p.position.y + 0.5 * p.lengthM * p.heading.y / len};
  bool ok = setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, n, 0.0, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_LENGTH, 0, n, 0, 0, p.lengthM, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_WIDTH, 0, n, 0, 0, p.widthM, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_HEIGHT, 0, n, 0, 0, 1.75, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_FRONT_X, 0, n, 0, 0, front.x, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_FRONT_Y, 0, n, 0, 0, front.y, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_POS_X, 0, n, 0, 0, p.position.x, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_POS_Y, 0, n, 0, 0, p.position.y, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_POS_Z, 0, n, 0, 0, 0.0, nullptr) != 0;
  ok &= setValue(PEDESTRIAN_DATA_INITIAL_SPEED, 0, n, 0, 0, p.initialSpeed, nullptr) != 0;
  if (p.steered) {
    ok &= setValue(PEDESTRIAN_DATA_DESIRED_SPEED, 0, n, 0, 0, p.desiredKmh, nullptr) != 0;
    ok &= setValue(PEDESTRIAN_DATA_TYPE, 0, n, 0, p.type, 0.0, nullptr) != 0;
    // The constant exceeds the int32_t maximum; the cast passes the same 32 bits through the
    // signed parameter.
    ok &= setValue(PEDESTRIAN_DATA_COLOR, 0, n, 0, static_cast<int32_t>(0xff0000ff), 0.0, nullptr) != 0;
    // Neither this call nor the behaviour call after CREATE names the pedestrian, so their place
    // in the sequence begun by SELECT matters.
    ok &= sendRouteParameters(p.currentTarget, p.nextTarget, 1.0, 1.0, 0, p.waitingS, 0.0, 0.0, 0.0, 0.0) != 0;
  }
  // The flag is inverted: a steered pedestrian sends 0. An unsteered one has skipped speed, type,
  // colour and route above.
  ok &= setValue(PEDESTRIAN_DATA_STEERING, 0, n, 0, p.steered ? 0 : 1, 0.0, nullptr) != 0;
  ok &= execute(PEDESTRIAN_COMMAND_CREATE, 0) != 0;
  if (p.steered) ok &= setValue(PEDESTRIAN_DATA_BEHAVIOR, 0, 0, 0, 1, 0.0, nullptr) != 0;
  return ok;
}

// Takes an absolute time, not an increment. time() reports the new value even when the call fails.
bool ModelInstance::advanceTo(double seconds) {
  time_ = seconds;
  return setValue(PEDESTRIAN_DATA_TIME, 0, 0, 0, 0, seconds, nullptr) != 0;
}

bool ModelInstance::read(int32_t number, State& s) {
  bool ok = setValue(PEDESTRIAN_DATA_SELECT, 0, 0, 0, number, 0.0, nullptr) != 0;
  ok &= execute(PEDESTRIAN_COMMAND_FETCH, 0) != 0;
  // State is planar, so both z values are read only to include their calls in the result. When
  // read returns false, the state may be partly filled.
  double z = 0.0;
  double oz = 0.0;
  ok &= getValue(PEDESTRIAN_DATA_POS_X, 0, number, 0, nullptr, &s.x, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_POS_Y, 0, number, 0, nullptr, &s.y, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_POS_Z, 0, number, 0, nullptr, &z, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_ORIENT_X, 0, number, 0, nullptr, &s.orientX, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_ORIENT_Y, 0, number, 0, nullptr, &s.orientY, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_ORIENT_Z, 0, number, 0, nullptr, &oz, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_LEAVES, 0, number, 0, &s.leaves, nullptr, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_IN_QUEUE, 0, number, 0, &s.inQueue, nullptr, nullptr) != 0;
  ok &= getValue(PEDESTRIAN_DATA_LOCKED, 0, number, 0, &s.locked, nullptr, nullptr) != 0;
  return ok;
}

// Counts, by parity, the edges crossed by a ray from p towards larger x. For rectangle(0, 0, 2, 2)
// and (1, 1) only the edge at x = 2 lies to the right, so the result is true. On the border of
// that rectangle the left and bottom sides count as inside, the right and top sides as outside.
bool insidePolygon(const Polygon& polygon, Point p) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point a = polygon[i];
    const Point b = polygon[j];
    // The first test is true only when the ends lie on different sides of p.y, which rules out
    // horizontal edges and so a division by zero. Being strict on one side only, it counts a
    // vertex level with p consistently for both its edges.
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
  }
  return inside;
}

// Each containing ring flips the answer, so a ring within another acts as a hole: with
// rectangle(0, 0, 10, 10) and rectangle(4, 4, 6, 6), (1, 1) is inside and (5, 5) is not.
bool insideRings(const std::vector<Polygon>& rings, Point p) {
  bool inside = false;
  for (const Polygon& r : rings) {
    if (insidePolygon(r, p)) inside = !inside;
  }
  return inside;
}

// The distance carries no sign, so it is the same kind of value on either side of an edge; without
// any edges it is infinite.
double distanceToRings(const std::vector<Polygon>& rings, Point p) {
  double best = INFINITY;
  for (const Polygon& r : rings) {
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
      const double dx = r[i].x - r[j].x;
      const double dy = r[i].y - r[j].y;
      const double len2 = dx * dx + dy * dy;
      // t is the place of p's projection along the edge, clamped below to stay between its ends.
      // For the edge from (0, 0) to (4, 0) and p = (7, 4), t = 28 / 16 = 1.75 becomes 1, and the
      // distance is that to (4, 0), which is 5. A zero-length edge, as from a repeated point,
      // counts as a point.
      double t = len2 > 0 ? ((p.x - r[j].x) * dx + (p.y - r[j].y) * dy) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(p.x - (r[j].x + t * dx), p.y - (r[j].y + t * dy)));
    }
  }
  return best;
}

}  // namespace pedestrian_model_test
