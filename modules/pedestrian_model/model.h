#pragma once
// One instance of the pedestrian model: the static world of one partition
// (walls, areas, membranes, walking behaviours), its pedestrians and their
// advance in time. The library's C entry points act on one such instance;
// README.md beside this file describes the model.

#include "modules/pedestrian_model/constants.h"
#include "modules/pedestrian_model/floor_field.h"
#include "modules/pedestrian_model/geometry.h"
#include "modules/pedestrian_model/neighbours.h"
#include "modules/pedestrian_model/number_index.h"
#include "modules/pedestrian_model/workers.h"
#include "interfaces/pedestrian_model_interface.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::pedestrian_model {

// The walking behaviour's parameters as this model reads them (README.md).
struct Behavior {
  double tauS = 0.4;               // relaxation time of turning and of speeding up, s
  double turnRate = 1.0 / 0.4;     // 1 / tauS, 1/s (set with it)
  int32_t reactToN = 8;            // neighbours that push
  double isoStrength = 2.72;       // A_iso: sideways push of a touching neighbour, m/s^2
  double isoRangeM = 0.2;          // B_iso: its range, m
  double lambda = 0.176;           // weight of what is behind
  double anisoStrength = 0.4;      // A_aniso: push of the anticipated closeness, m/s^2
  double anisoRangeM = 2.8;        // B_aniso: its range, m
  double lookAheadS = 3.0;         // VD: how far ahead movements are anticipated, s
  double noise = 1.2;              // fluctuation, m/s^2 at standstill
  int32_t side = 0;                // +1 keep right, -1 keep left, 0 none
};

struct Area {
  int32_t number = 0;
  std::string name;
  std::vector<Vec2> polygon;
  bool ptWaiting = false;
  bool queuing = false;
  Vec2 queueStart;
  Vec2 queueEnd;
  bool hasQueueStart = false;
  bool hasQueueEnd = false;
  std::map<int32_t, double> straightness;  // by pedestrian type, 0..1
  std::map<int32_t, double> gapM;          // by pedestrian type
  // Run time.
  bool usable = false;               // a polygon of at least 3 finite vertices and some area
  Box box;                           // the polygon's bounds, when usable
  int32_t field = -1;                // index of its floor field, -1 none yet
  std::vector<int32_t> queue;        // pedestrian numbers, first to last
  std::vector<int32_t> newlyQueued;  // since the last advance began
  std::vector<int32_t> noMoreQueued;
  int32_t newlyFirst = 0;  // pedestrian that became first in the last advance
  int32_t first = 0;       // the first in the queue after the last step
  std::vector<int32_t> queueCopy;  // handed out by GetQueuedPedestrians
};

struct Membrane {
  int32_t kind = 0;
  int32_t id = 0;
  double coords[6] = {NAN, NAN, NAN, NAN, NAN, NAN};  // start x, y, z, end x, y, z
  int32_t open = 1;
  double minSpeed = 0.0;
  bool complete() const {
    return std::isfinite(coords[0]) && std::isfinite(coords[1]) && std::isfinite(coords[3]) &&
           std::isfinite(coords[4]);
  }
  Segment segment() const { return {{coords[0], coords[1]}, {coords[3], coords[4]}}; }
};

// The values sent for a pedestrian before it is created.
struct PendingPedestrian {
  int32_t type = 0;
  double lengthM = 0.4;
  double widthM = 0.45;
  int32_t color = 0;
  double desiredSpeed = 1.34;  // m/s
  int32_t steering = 0;
  double initialSpeed = 0.0;
  Vec2 front{NAN, NAN};
  Vec2 position{NAN, NAN};
  double z = 0.0;
  int32_t behavior = -1;
  int32_t nextTarget = 0;
  double waitingS = 0.0;
};

inline constexpr uint8_t kNotHeldBack = 255;

// A pedestrian's record: what the advance and the simulator read of it,
// laid out without gaps. Its number, body sizes and direction of walking,
// which moves read of every neighbour or write in place, are kept in arrays
// of their own beside it (Model::numbers_, Model::bodies_, Model::walking_);
// values sent that no answer or walk reads (the height, the current target,
// the route's reals and flag) are not kept.
struct Pedestrian {
  int32_t queueArea = 0;  // the queuing area it stands in, 0 none
  int32_t color = 0;
  int32_t behaviorIndex = 0;  // into Model::behaviors_, 0 the defaults
  int32_t nextTarget = 0;
  int32_t queueIndex = 0;  // its place in that queue, 0 first
  int32_t type = 0;
  int32_t behavior = -1;  // walking-behaviour number, -1 the type's
  // Each written only by whoever handles this pedestrian (one thread).
  bool alive : 1 = true;     // false once erased, until the next step drops it
  bool steered : 1 = true;
  bool leaves : 1 = false;   // reached its next target (value 601)
  bool locked : 1 = false;   // stands still in a queue or at its waiting place
  bool waiting : 1 = false;  // its waiting time runs
  bool hasSpot : 1 = false;
  // How far it stands in a chain of walkers held back by an opposing
  // stream (0 met head-on, kNotHeldBack none), in two slots: a sub-step
  // reads the slot the last one wrote and writes the other (walking.cpp).
  uint8_t heldBack[2] = {kNotHeldBack, kNotHeldBack};
  double z = 0.0;
  Vec2 heading{1.0, 0.0};
  double v0 = 1.34;  // desired speed, m/s
  const Area* target = nullptr;  // the area nextTarget names, once known
  double waitRemainingS = 0.0;
  Vec2 spot;  // where it waits inside its target area
};

// What a move reads of every neighbour's body, m.
struct Body {
  double radius = 0.225;     // half the width
  double halfLength = 0.2;   // half the depth
};

// What a pedestrian's moves in a step need, computed once per step. With
// one sub-step a step (the usual case) on one thread it is taken where it
// is computed and kept nowhere; with more, the later sub-steps read it from
// Model::info_, and so does the move on several threads, where the step's
// start computes it.
struct StepInfo {
  Vec2 e;              // desired direction (unit, or zero)
  double vdes = 0.0;   // desired speed now, m/s
  // What an acceleration (m/s^2) sustained against the relaxation towards
  // the desired velocity turns the direction by: tau / v0, s^2/m.
  double turnScale = 0.0;
  // The step's fluctuation: a turn of the direction, its part across e (to
  // the left).
  double noiseAcross = 0.0;
  uint32_t behavior = 0;  // into Model::behaviors_
  bool steered = false;
  bool clear = false;  // no wall or crossing line can be met within the step
};

// A distance of up to 8 m in 16 bits, rounded down to 1/8192 m: for bounds
// that may only come out lower.
class DistanceBelow {
 public:
  DistanceBelow() = default;
  explicit DistanceBelow(double m) {
    const double units = m * kPerMetre;
    // Truncation rounds down here; beyond the range, and NaN, the bound is
    // taken lower still.
    units_ = units > 0.0 ? (units < 65535.0 ? static_cast<uint16_t>(units) : uint16_t{65535}) : uint16_t{0};
  }
  double metres() const { return units_ * (1.0 / kPerMetre); }

 private:
  static constexpr double kPerMetre = 8192.0;
  uint16_t units_ = 0;
};

// What the step keeps of every pedestrian's neighbours (the list itself lies
// in Model::lists_, as long as the longest list a walking behaviour asks
// for): the separation reads it after the moves, and the list seeds the
// next step's search.
struct Nearby {
  // Taken at the step's start and rounded down (they only bound a look):
  DistanceBelow listReach;  // nobody outside the list was nearer than this
  DistanceBelow nearest;    // the nearest neighbour's distance
  uint8_t count = 0;        // neighbours in the list, nearest first
  bool steered = false;
};

class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  int32_t setValue(int32_t code, int32_t index1, int32_t index2, int32_t intValue, double realValue,
                   const char* text);
  int32_t getValue(int32_t code, int32_t index1, int32_t index2, int32_t* intValue, double* realValue,
                   const char** text);
  int32_t executeCommand(int32_t command);

  void addWalls(const Vec2* first, const Vec2* last);
  int32_t addWalkingBehavior(int32_t number, const Behavior& b);
  int32_t sendRouteParameters(int32_t currentTarget, int32_t nextTarget, double route1, double route2,
                              int32_t flag, double waitingS, double r3, double r4, double r5, double r6);
  int32_t addArea(int32_t number, const std::vector<Vec2>& polygon);
  int32_t addQueuingArea(int32_t number, const std::vector<Vec2>& polygon, Vec2 start, Vec2 direction,
                         const std::map<int32_t, double>& straightness, const std::map<int32_t, double>& gaps);

  int32_t queuedPedestrians(int32_t area, const int32_t** numbers, int32_t* count);
  int32_t newlyQueued(int32_t area, const int32_t** numbers, uint32_t* count);
  int32_t noMoreQueued(int32_t area, const int32_t** numbers, uint32_t* count);
  int32_t newlyFirst(int32_t area, int32_t* number);
  int32_t isInQueue(int32_t area, int32_t number) const;

  // What the simulator reads of a pedestrian after an advance; false (out
  // untouched) when there is none of that number. Only reads: may run on
  // several threads at once.
  bool state(int32_t number, PedestrianModelPedestrianState& out) const;
  // The states of count pedestrians by number (unknown ones all 0), as
  // state() gives them; the look-ups of those further on are fetched ahead.
  void states(const int32_t* numbers, std::size_t count, PedestrianModelPedestrianState* out) const;

  int32_t erasePedestrian(int32_t number);
  int32_t distanceAndDirection(int32_t number, float* distance, double* dx, double* dy) const;
  int32_t moveByOffset(int32_t number, double dx, double dy);

  std::size_t pedestrianCount() const { return peds_.size() - dead_; }

  // One cell of a diagnostics grid (potential_grid.cpp); 0 for a grid this
  // model does not give and a cell beyond the grid.
  struct PotentialGridCell {
    double x0 = 0.0, y0 = 0.0, cellSize = 0.0, value = 0.0;
    int32_t columns = 0, rows = 0, hasValue = 0;
  };
  int32_t potentialGrid(int32_t gridType, int32_t cell, PotentialGridCell& out) const;

 private:
  struct Field {
    std::vector<float> phi;
  };

  Pedestrian* find(int32_t number);
  const Pedestrian* find(int32_t number) const;
  Pedestrian* selected() { return find(selected_); }
  std::size_t indexOf(int32_t number) const;
  Area* area(int32_t number);
  const Area* area(int32_t number) const;
  Area& areaForWrite(int32_t number);
  Membrane& membrane(int32_t kind, int32_t id);
  void resolveBehavior(Pedestrian& p) const;

  int32_t setPedestrianValue(int32_t code, int32_t number, int32_t intValue, double realValue);
  int32_t setSelectedValue(int32_t code, int32_t intValue, double realValue);
  int32_t setAreaValue(int32_t code, int32_t number, int32_t index2, int32_t intValue, double realValue,
                       const char* text);
  int32_t setMembraneValue(int32_t code, int32_t kind, int32_t id, int32_t intValue, double realValue);
  int32_t setTime(double t);
  int32_t create();
  int32_t start();

  // Geometry built from walls, areas and membranes; rebuilt after changes.
  void buildGeometry();
  // The areas' bounds and usability; the floor fields of the areas that
  // pedestrians walk to (all of them, or one).
  void prepareAreas();
  void ensureFields();
  void ensureField(Area& a);
  bool hasField(const Area& a) const { return a.field >= 0; }
  const std::vector<float>* fieldOf(const Area& a) const;

  // Hard constraints on positions.
  // A move from p to q is allowed when it crosses no wall, ends no nearer a
  // wall than `clearance` (unless it leaves one) and, with `speed` >= 0, crosses
  // no crossing line closed to a pedestrian of that speed; a negative speed
  // ignores the lines (moves the simulator makes).
  bool moveAllowed(Vec2 p, Vec2 q, double speed, double clearance, const Segment** blocking) const;
  Vec2 clampMove(Vec2 p, Vec2 q, double speed, double clearance = kWallGapM) const;
  // How far pedestrian i's centre keeps off walls.
  double wallClearance(std::size_t i) const { return wallClearanceOf(bodies_[i]); }
  static double wallClearanceOf(const Body& b) {
    return std::clamp(b.radius - kWallSqueezeM, kWallGapM, kMaxWallClearanceM);
  }
  bool membraneBlocks(const Membrane& m, double speed) const;
  void ensurePlacementGrid();
  bool clearOfWalls(Vec2 x, double gap = kPlacementWallGapM) const;
  bool placeable(Vec2 p, double wallGap) const;
  Vec2 freePlaceNear(Vec2 p, double wallGap);

  // Sizes a per-pedestrian array for n, its room grown by an eighth when it
  // lacks room (a vector's own growth would double it).
  template <typename T>
  static void sizeFor(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) v.reserve(n + n / 8);
    v.resize(n);
  }

  // The advance.
  void advance(double seconds);
  void step(double seconds);
  void compact();
  void reorderByPlace();
  // How many nearest a pedestrian of behaviour b looks for: the free
  // distance ahead needs the nearest kMinListLength even when fewer push.
  static constexpr int kMinListLength = 8;
  static int listWanted(const Behavior& b) {
    return std::clamp(b.reactToN, kMinListLength, NeighbourGrid::kMaxNeighbours);
  }
  // The neighbour lists sized for n pedestrians, each as long as the
  // longest a walking behaviour asks for (lists laid out anew when that
  // changes), and what is kept of the neighbours with them.
  void fitLists(std::size_t n);
  int32_t* listOf(std::size_t i) { return lists_.data() + i * listLength_; }
  const int32_t* listOf(std::size_t i) const { return lists_.data() + i * listLength_; }
  // Pedestrian i's desired velocity, its noise and the bounds of its move
  // in the step, into s (the rest of its step's data comes with the search
  // of its neighbours). hash: the step's part of the noise's hash.
  void desiredVelocity(std::size_t i, StepInfo& s, double seconds, uint64_t hash);
  // Fetches the floor-field cells pedestrian i will read.
  void prefetchField(std::size_t i) const;
  // A floor field's way and value at a place (phi null: none taken).
  struct FieldSample {
    const std::vector<float>* phi = nullptr;
    Vec2 way;
    double value = 0.0;
  };
  // known: the sample of some field where i stands at x; it is used when
  // that is the field i walks by.
  Vec2 desiredDirection(std::size_t i, Vec2 x, double& speedLimit, double& distance,
                        const FieldSample* known = nullptr) const;
  double membraneSpeedLimit(const Pedestrian& p, Vec2 x, Vec2 e, double speed) const;
  void subStep(double dt);
  // One pedestrian's move of a sub-step into next_, from motion_ (its
  // direction of walking in place); the sub-step's buffer is prepared before
  // and swapped in after.
  void moveOne(std::size_t i, const StepInfo& s, double dt, bool lines);
  void prepareSubStep();
  void finishSubStep();
  // The sideways push of neighbours and walls on a pedestrian at x, to the
  // left of its desired direction, in units of that direction.
  double lateralPush(std::size_t i, const StepInfo& s, Vec2 x, SegmentIndex::Range walls) const;
  // The neighbours' parts of it in eight lanes (gWideLanes), of the first
  // `count`, into parts.
  void lateralPartsWide(std::size_t i, const StepInfo& s, Vec2 x, int count, double* parts) const;
  // The free distance ahead along `dir` before a pedestrian comes too close
  // to a neighbour (of those collected in `ahead`) or to a wall, m.
  struct Ahead;
  void collectAhead(std::size_t i, const StepInfo& s, Vec2 x, Vec2 heading, Ahead& ahead) const;
  Vec2 yieldDirection(std::size_t i, const StepInfo& s, Vec2 x) const;
  // Widens the standing gap to the slower walkers of its own way that
  // `ahead` marked (a stream held back by an opposing one).
  void widenForCounterflow(std::size_t i, Ahead& ahead) const;
  bool nearPlaceHolder(std::size_t i, const Ahead& ahead) const;
  // Which of the neighbours in `ahead` are slower walkers of its own way
  // ahead (bit k for the k-th), none standing in a queue or at its place.
  uint32_t sameWaySlowerAhead(std::size_t i, const StepInfo& s, const Ahead& ahead) const;
  void takeFieldWays();
  // Those of the pedestrians [begin, end) (fieldWay_ and fieldStart_ sized
  // for all).
  void takeFieldWays(std::size_t begin, std::size_t end);
  // A pedestrian's rank in this window of time: who gives way to whom.
  uint64_t rank(int32_t number) const {
    uint64_t h = yieldSeed_ ^ (static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9e3779b97f4a7c15ull);
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
  }
  static double gapAhead(const Ahead& ahead, Vec2 dir);
  // The same in eight lanes (gWideLanes).
  static double gapAheadWide(const Ahead& ahead, Vec2 dir);
  // The same for `count` directions at once, into gaps.
  static constexpr int kMaxDirections = 10;
  static void gapsAheadWide(const Ahead& ahead, const Vec2* dirs, int count, double* gaps);
  static bool turnFree(const Ahead& ahead, Vec2 facing);
  // The time gap in a crowd: `inCone` neighbours in the sector ahead,
  // `count` in the list, the farthest of them sqrt(farthest2) away.
  static double crowdTimeGap(int inCone, int count, double farthest2);
  // Whether a wall across the heading lies within kCrowdWallM ahead.
  bool wallAcrossAhead(Vec2 x, Vec2 heading, SegmentIndex::Range walls) const;
  double wallGapAhead(double clearance, Vec2 x, Vec2 dir, SegmentIndex::Range walls) const;
  // moved2: the largest squared distance anyone moved since the step's start.
  void keepMinimumDistance(double moved2);
  Vec2 crowdedPush(std::size_t i, double look) const;
  double largestMove2();
  // The neighbour grid over the pedestrians' positions now (numbers: null
  // for placements, which need no order of equal distances).
  void buildNeighbours(const int32_t* numbers);
  // How many parts the grid of n pedestrians is built in at once.
  std::size_t gridParts(std::size_t n) const;
  // The step's start: the neighbour grid and the field ways, on several
  // threads the desired velocities too (into info_); whether it took them.
  bool startStep(double seconds, uint64_t noiseHash);
  // Area, distance from the queue's start, pedestrian.
  using Joining = std::tuple<int32_t, double, int32_t>;
  // What follows a pedestrian's move: its heading, its arrival and waiting
  // (afterStepOf, per pedestrian); returns those who join a queue.
  std::vector<Joining> afterStep(double seconds);
  void afterStepOf(std::size_t i, double seconds);
  bool markForPress(std::size_t i, std::vector<uint8_t>& check) const;
  Vec2 turnedBody(std::size_t i, Vec2 h, bool settled, bool& fits) const;
  // The turns of those that did not fit, into turned_ ...
  void settleTurns();
  // ... which this takes over first; then bodies pressed into each other
  // deeper than kBodyPressM as they face after the step are pushed apart.
  void easePress();
  void updateQueues(double seconds, std::vector<Joining> joining);
  void buildMembraneIndex();
  // The place of pedestrian i when it is the k-th in a's queue.
  Vec2 queueSlot(const Area& a, std::size_t i, std::size_t k) const;
  bool nearNextPlace(const Area& a, std::size_t i, Vec2 x) const;
  void leaveQueue(Pedestrian& p, int32_t number, bool report);
  int32_t queueEvents(int32_t number, std::vector<int32_t> Area::*list, const int32_t** numbers, uint32_t* count);
  void chooseSpot(std::size_t i, const Area& a);

  // Runs body(begin, end) over [0, n) on the granted threads; each index is
  // handled by one call, so results never depend on the thread count.
  void parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body);
  // The same with the slot of the thread (0 to slots() - 1) that runs a
  // range: what a slot keeps for itself needs no lock.
  void parallelForSlots(std::size_t n, const std::function<void(std::size_t, std::size_t, int)>& body) {
    parallelForSlots(n, kParallelGrain, body);
  }
  // The same in ranges of at most `grain` indices.
  void parallelForSlots(std::size_t n, std::size_t grain,
                        const std::function<void(std::size_t, std::size_t, int)>& body);
  int slots() const;
  // Runs body(k) for k in [0, n), one task each (for few large pieces of work).
  void parallelForEach(std::size_t n, const std::function<void(std::size_t)>& body);
  // How many threads have shared the work since 109 was set.
  int threadsThatWorked() const;

  // Set-up.
  std::string dataPath_;
  int32_t preparedType_ = 0;
  std::map<int32_t, int32_t> typeBehavior_;  // type -> walking behaviour
  double dt_ = 0.1;
  double time_ = 0.0;
  uint64_t seed_ = 0;
  int32_t threads_ = 1;
  std::unique_ptr<Workers> workers_;  // the threads granted, when more than one
  bool workedAlone_ = false;  // a loop ran on the calling thread alone since 109 was set
  std::map<int32_t, double> netParams_;
  std::vector<Behavior> behaviors_{Behavior{}};  // [0] the defaults
  std::map<int32_t, int32_t> behaviorIndex_;      // number -> index
  Walls walls_;
  std::map<int32_t, Area> areas_;
  std::map<std::pair<int32_t, int32_t>, Membrane> membranes_;
  bool started_ = false;
  bool geometryDirty_ = true;
  bool membranesDirty_ = true;
  // Every pedestrian's target has its floor field (or cannot have one): the
  // advance need not look through them all for a missing one.
  bool fieldsSettled_ = false;

  // Geometry of the started instance.
  Box extent_;
  SegmentIndex wallIndex_;
  std::vector<Segment> membraneSegments_;
  std::vector<const Membrane*> membraneOf_;  // parallel to membraneSegments_
  SegmentIndex membraneIndex_;
  FloorGrid grid_;
  std::vector<Field> fields_;

  // Pedestrians.
  std::vector<Pedestrian> peds_;
  std::vector<Motion> motion_;
  // Direction of walking (unit, or zero before it first walks), beside the
  // motion so that the neighbours' positions and velocities stay compact.
  // Only its own move reads it: a move writes it in place.
  std::vector<Vec2> walking_;
  // Body sizes and numbers, beside the records: a move reads them of
  // every neighbour (the numbers order neighbours at equal distances), and
  // the numbers seed each pedestrian's random numbers.
  std::vector<Body> bodies_;
  std::vector<int32_t> numbers_;
  NumberIndex index_;  // number -> position in peds_
  std::map<int32_t, PendingPedestrian> pending_;
  int32_t selected_ = 0;
  uint64_t stepCount_ = 0;
  // The slot of Pedestrian::heldBack the sub-step's moves read; they write
  // the other, and the sub-step's end swaps them.
  uint8_t heldBackRead_ = 0;
  uint64_t yieldSeed_ = 0;  // the ranks' draw of this window of time (rank())

  // Scratch of the advance, kept to spare allocations.
  std::vector<StepInfo> info_;  // with more than one sub-step, or on several threads
  std::vector<Nearby> nearby_;
  // Per pedestrian listLength_ places, the first Nearby::count of them its
  // neighbours' indices: last step's nearest seed this step's search.
  std::vector<int32_t> lists_;
  std::size_t listLength_ = kMinListLength;
  std::vector<Motion> next_;
  NeighbourGrid neighbours_;
  std::vector<uint8_t> close_;      // the separation's marks
  std::vector<uint8_t> moved_;
  std::vector<uint8_t> reverted_;   // sent back in this step
  std::vector<uint8_t> pushed_;     // pushed in the press's last pass
  // Whose body did not fit among its neighbours in the step's first turn,
  // and the turn they then take.
  std::vector<uint8_t> misfit_;
  // Per pedestrian, the way its floor field leads where it stood at the
  // step's start (NaN without a field): a pedestrian stuck among others
  // asks it of all its neighbours, several times over in a crowd, so it is
  // taken once per step (see yieldDirection).
  std::vector<Vec2> fieldWay_;
  // The field the way was taken from and its value there: the desired
  // direction at the step's start, mostly of the same field at the same
  // place, reads them instead of sampling the field again.
  std::vector<FieldSample> fieldStart_;
  std::vector<Vec2> turned_;
  bool anyMisfit_ = false;
  // afterStep marked pairs for the press in close_.
  bool pressMarked_ = false;
  // The largest narrowHalf of any body there has been (the separation looks
  // that far).
  double largestNarrowHalf_ = 0.0;
  // The largest half width of any body there has been, and how far anybody
  // may have come from where it stood at the step's start (after the
  // separation): a body whose nearest neighbour then stood farther than
  // twice that and both half widths touches no one and need not turn.
  double largestRadius_ = 0.0;
  double movedFromStartM_ = INFINITY;
  // Half a body's narrowest extent: however two bodies turn, their centres
  // are no closer than the sum of these when they touch.
  static double narrowHalf(const Body& b) { return std::min(b.radius, b.halfLength); }
  // The distance the separation keeps two centres apart: their bodies' narrowest extents less what
  // bodies may press into each other, never less than kSeparationM.
  double separation(std::size_t i, std::size_t j) const {
    return std::max(kSeparationM, narrowHalf(bodies_[i]) + narrowHalf(bodies_[j]) - kBodySqueezeM);
  }
  std::vector<double> slotLargest_;
  std::size_t dead_ = 0;  // erased pedestrians still in peds_
  std::vector<std::size_t> deadAt_;  // their places, in the order erased
  // Placement of new pedestrians looks at the neighbour grid, whose positions
  // may be up to neighboursStaleM_ old, and at those created since it was
  // built.
  bool placementReady_ = false;
  double neighboursStaleM_ = 0.0;
  std::vector<std::size_t> placedSince_;
};

}  // namespace zolvan::pedestrian_model
