#pragma once
// One loaded instance of the pedestrian-model library, driven through its C
// interface in the order the simulator uses: static set-up, start, then per
// time step the reading of every pedestrian and the advance.
//
// Like the simulator, every instance loads its own temporary copy of the
// library file, so instances in one process do not share state.

#include "interfaces/pedestrian_model_interface.h"
#include "platform/os/dynamic_library.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pedestrian_model_test {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

using Polygon = std::vector<Point>;

Polygon rectangle(double x0, double y0, double x1, double y1);

struct AreaSpec {
  int32_t number = 0;
  Polygon polygon;
  bool queuing = false;
  Point queueStart;       // head of the queue
  Point queueEnd;         // the queue grows towards this point
  double straightness = 1.0;
  double gapM = 0.25;
  bool ptWaiting = false;
};

inline AreaSpec area(int32_t number, Polygon polygon) {
  AreaSpec a;
  a.number = number;
  a.polygon = std::move(polygon);
  return a;
}

// A crossing line: kind 0 signal head, 1 conflict area, 2 priority rule.
struct MembraneSpec {
  int32_t kind = 0;
  int32_t id = 0;
  Point start;  // left end, seen in the direction it controls
  Point end;    // right end
};

// The walking behaviour's parameters in the order the simulator sends them.
struct BehaviorSpec {
  int32_t number = 1;
  double tau = 0.4;
  int32_t reactToN = 8;
  double isoStrength = 2.72;
  double isoRange = 0.2;
  double lambda = 0.176;
  double anisoStrength = 0.4;
  double anisoRange = 2.8;
  double lookAhead = 3.0;
  double noise = 1.2;
  int32_t side = 0;
};

struct World {
  std::vector<Polygon> walls;  // each sent as a closed ring
  std::vector<AreaSpec> areas;
  std::vector<MembraneSpec> membranes;
  std::vector<BehaviorSpec> behaviors{BehaviorSpec{}};
  std::vector<int32_t> types{1};  // each walks with behaviour 1
  double timeStep = 0.1;
  double startTime = 0.0;
  int32_t seed = 42;
  int32_t threads = 1;
};

struct NewPedestrian {
  int32_t number = 0;
  Point position;
  Point heading{1.0, 0.0};
  double desiredKmh = 4.8;
  double widthM = 0.45;
  double lengthM = 0.3;
  int32_t type = 1;
  int32_t currentTarget = 0;
  int32_t nextTarget = 0;
  double waitingS = 0.0;
  bool steered = true;
  double initialSpeed = 0.0;
};

// What the simulator reads of a pedestrian every step.
struct State {
  double x = NAN;
  double y = NAN;
  double orientX = NAN;
  double orientY = NAN;
  int32_t leaves = 0;
  int32_t inQueue = 0;
  int32_t locked = 0;
};

class ModelInstance {
 public:
  // Loads a private copy of the library file (a name in the build's modules
  // folder). A failure to load is an assertion failure of the test.
  explicit ModelInstance(const std::string& library = "libzolvan_pedestrian_model.so");
  ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  // The static set-up of the simulator, ending with START: true when every
  // call succeeded.
  bool setUp(const World& world);
  bool addPedestrian(const NewPedestrian& p);
  bool advanceTo(double seconds);
  // SELECT, FETCH and the values the simulator reads; false when any fails.
  bool read(int32_t number, State& state);
  bool erase(int32_t number) { return doErase(number, 0) != 0; }

  double time() const { return time_; }
  double timeStep() const { return timeStep_; }

  // The exports, looked up at load (null when missing).
  PedestrianModelSetValueFn setValue = nullptr;
  PedestrianModelGetValueFn getValue = nullptr;
  PedestrianModelExecuteCommandFn execute = nullptr;
  PedestrianModelGetQueuedPedestriansFn queued = nullptr;
  PedestrianModelGetNewlyQueuedPedestriansFn newlyQueued = nullptr;
  PedestrianModelGetNoMoreQueuedPedestriansFn noMoreQueued = nullptr;
  PedestrianModelGetNewlyFirstInTheQueueFn newlyFirst = nullptr;
  PedestrianModelDoErasePedestrianFn doErase = nullptr;
  PedestrianModelGetDistanceAndDirectionFn distanceAndDirection = nullptr;
  PedestrianModelMovePedestrianByOffsetFn moveByOffset = nullptr;
  PedestrianModelAddWallsFn addWalls = nullptr;
  PedestrianModelAddWalkingBehaviorFn addWalkingBehavior = nullptr;
  PedestrianModelSendRouteParametersFn sendRouteParameters = nullptr;
  PedestrianModelAddAreaFn addArea = nullptr;
  PedestrianModelAddQueuingAreaFn addQueuingArea = nullptr;
  PedestrianModelGetIsPedestrianInQueueFn isInQueue = nullptr;
  PedestrianModelGetPedestrianStatesFn states = nullptr;  // optional

  ZOs::DynamicLibrary& library() { return library_; }

 private:
  std::filesystem::path copy_;
  ZOs::DynamicLibrary library_;
  double time_ = 0.0;
  double timeStep_ = 0.1;
};

// Whether p lies on walkable ground: inside an odd number of the rings.
bool insideRings(const std::vector<Polygon>& rings, Point p);
bool insidePolygon(const Polygon& polygon, Point p);

// The distance from p to the nearest edge of any ring.
double distanceToRings(const std::vector<Polygon>& rings, Point p);

}  // namespace pedestrian_model_test
