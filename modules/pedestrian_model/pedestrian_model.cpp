// The pedestrian-model library: the C entry points of
// interfaces/pedestrian_model_interface.h over one model instance.
//
// The simulator loads one copy of this library per partition, ramp and
// stopping transit vehicle, so the instance is the library's global state.
// No exception leaves an entry point: a call that fails answers 0.
// README.md beside this file describes the model, its parameters and how
// each call is understood.

#include "modules/pedestrian_model/exports.h"
#include "modules/pedestrian_model/model.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zolvan::pedestrian_model {

namespace {

// Destroyed when the library is unloaded.
std::unique_ptr<Model> gModel;

// The instance is made on first use, without a lock, so calls that come through here must not
// overlap with one another or with readers of existingModel(). If the constructor throws, gModel
// stays empty and the next call tries again.
Model& model() {
  if (!gModel) gModel = std::make_unique<Model>();
  return *gModel;
}

// The instance if there is one (for calls that may come from several
// threads at once and so must not create it).
const Model* existingModel() { return gModel.get(); }

// The reals between first and last, or nothing for a malformed view.
bool readReals(const PedestrianModelRealSequence* s, std::vector<double>& out) {
  // Cleared before the checks, so that a refused view leaves an empty vector and not the values of
  // an earlier read.
  out.clear();
  if (s == nullptr) return false;
  // Two null pointers are an empty sequence and succeed; one null pointer alone is malformed.
  if (s->first == nullptr || s->last == nullptr) return s->first == s->last;
  if (s->last < s->first) return false;
  out.assign(s->first, s->last);
  return true;
}

// Pairs the k-th x with the k-th y, so sequences of different lengths are refused. On failure
// polygon keeps what it held. Two empty sequences succeed and hand on an empty polygon.
bool readPolygon(const PedestrianModelRealSequence* xs, const PedestrianModelRealSequence* ys,
                 std::vector<Vec2>& polygon) {
  std::vector<double> x;
  std::vector<double> y;
  if (!readReals(xs, x) || !readReals(ys, y) || x.size() != y.size()) return false;
  polygon.clear();
  for (std::size_t k = 0; k < x.size(); ++k) polygon.push_back(Vec2{x[k], y[k]});
  // A closed outline repeats its first point at the end.
  if (polygon.size() > 3 && polygon.front().x == polygon.back().x && polygon.front().y == polygon.back().y) {
    // A square given as five points leaves with four. The comparison is exact: a last point that
    // differs by rounding stays, as does a repeated one in an outline of three points.
    polygon.pop_back();
  }
  return true;
}

// A null table and one without entries both give an empty map, so the caller cannot tell a missing
// table from an empty one.
std::map<int32_t, double> readTable(const PedestrianModelTypeTable* t) {
  std::map<int32_t, double> out;
  if (t == nullptr || t->entries == nullptr) return out;
  // A type listed twice keeps its last value: entries (1, 0.5) and (1, 0.8) give 0.8 for type 1.
  for (uint32_t k = 0; k < t->count; ++k) out[t->entries[k].pedestrianType] = t->entries[k].value;
  return out;
}

// C callers cannot handle a C++ exception, so it ends here. Some bodies also answer 0 for input
// they refuse, so 0 does not tell which happened. What f changed before it threw is not undone.
template <typename F>
int32_t guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return 0;
  }
}

}  // namespace

// For the fuzzer, which runs many inputs in one process; the simulator never
// needs it.
void resetInstance() { gModel.reset(); }

}  // namespace zolvan::pedestrian_model

using zolvan::pedestrian_model::Behavior;
using zolvan::pedestrian_model::existingModel;
using zolvan::pedestrian_model::guarded;
using zolvan::pedestrian_model::model;
using zolvan::pedestrian_model::readPolygon;
using zolvan::pedestrian_model::readTable;
using zolvan::pedestrian_model::Vec2;

extern "C" {

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSetValue(int32_t code, int32_t, int32_t index1,
                                                               int32_t index2, int32_t intValue, double realValue,
                                                               const char* textValue) {
  return guarded([&] { return model().setValue(code, index1, index2, intValue, realValue, textValue); });
}

// The output pointers go to the model as they come. After an exception nothing here resets what
// they point to, unlike in PedestrianModelGetPotentialGrid.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetValue(int32_t code, int32_t, int32_t index1,
                                                               int32_t index2, int32_t* intValue,
                                                               double* realValue, const char** textValue) {
  return guarded([&] { return model().getValue(code, index1, index2, intValue, realValue, textValue); });
}

// As the first call to the library, a command runs on a model created just for it.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelExecuteCommand(int32_t command, int32_t) {
  return guarded([&] { return model().executeCommand(command); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetQueuedPedestrians(int32_t queuingArea,
                                                                           const int32_t** pedestrians,
                                                                           int32_t* count) {
  return guarded([&] { return model().queuedPedestrians(queuingArea, pedestrians, count); });
}

// The count is unsigned here but signed in PedestrianModelGetQueuedPedestrians. C linkage keeps no
// parameter types in the symbol, so the linker would not notice a signature that differs from the
// caller's.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyQueuedPedestrians(int32_t queuingArea,
                                                                                const int32_t** pedestrians,
                                                                                uint32_t* count) {
  return guarded([&] { return model().newlyQueued(queuingArea, pedestrians, count); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNoMoreQueuedPedestrians(int32_t queuingArea,
                                                                                 const int32_t** pedestrians,
                                                                                 uint32_t* count) {
  return guarded([&] { return model().noMoreQueued(queuingArea, pedestrians, count); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetNewlyFirstInTheQueue(int32_t queuingArea,
                                                                              int32_t* pedestrian) {
  return guarded([&] { return model().newlyFirst(queuingArea, pedestrian); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelDoErasePedestrian(int32_t pedestrian, int32_t) {
  return guarded([&] { return model().erasePedestrian(pedestrian); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetDistanceAndDirection(int32_t pedestrian, float* distance,
                                                                             double* directionX,
                                                                             double* directionY) {
  return guarded([&] { return model().distanceAndDirection(pedestrian, distance, directionX, directionY); });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelMovePedestrianByOffset(int32_t pedestrian, double dx,
                                                                            double dy) {
  return guarded([&] { return model().moveByOffset(pedestrian, dx, dy); });
}

// The 0 or 1 of the body is there for guarded and is then dropped: the caller does not learn that
// walls were refused.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT void PedestrianModelAddWalls(const PedestrianModelPointSequence* walls) {
  guarded([&] {
    // Unlike in readReals, two null pointers are refused here, before model() could create an
    // instance. An empty range with valid pointers goes on and adds no points.
    if (walls == nullptr || walls->first == nullptr || walls->last == nullptr || walls->last < walls->first) {
      return 0;
    }
    static_assert(sizeof(PedestrianModelPoint) == sizeof(Vec2));
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(walls->last - walls->first));
    for (const PedestrianModelPoint* p = walls->first; p != walls->last; ++p) points.push_back(Vec2{p->x, p->y});
    // The points are destroyed when the body returns, so addWalls must copy whatever it keeps. The
    // second pointer is one past the last point.
    model().addWalls(points.data(), points.data() + points.size());
    return 1;
  });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddWalkingBehavior(int32_t behavior, double tau,
                                                                        int32_t reactToN, double p1, double p2,
                                                                        double p3, double p4, double p5, double p6,
                                                                        double p7, int32_t sidePreference) {
  // The parameters are matched to the fields by position alone, and no range is checked at this
  // point. lateralPush divides by isoRangeM and anisoRangeM (p2 and p5).
  return guarded([&] {
    Behavior b;
    b.tauS = tau;
    b.reactToN = reactToN;
    b.isoStrength = p1;
    b.isoRangeM = p2;
    // The weight of a neighbour straight behind: with 0.2, one straight ahead counts 1, one
    // exactly beside 0.6 and one behind 0.2.
    b.lambda = p3;
    b.anisoStrength = p4;
    b.anisoRangeM = p5;
    // With 0 the anticipated displacement vanishes, the ellipse's semi-minor axis equals the
    // distance, and lateralPush finds no excess: the anisotropic push drops out.
    b.lookAheadS = p6;
    b.noise = p7;
    // lateralPush counts left as positive and subtracts this times the anticipated push, so 1
    // prefers the right, -1 the left, and 0 adds nothing.
    b.side = sidePreference;
    return model().addWalkingBehavior(behavior, b);
  });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelSendRouteParameters(int32_t currentTarget,
                                                                         int32_t nextTarget, double route1,
                                                                         double route2, int32_t flag,
                                                                         double waitingTime, double r3, double r4,
                                                                         double r5, double r6) {
  return guarded([&] {
    // Neighbouring arguments share a type, so two swapped ones would still compile: keep the order
    // in step with the model's method.
    return model().sendRouteParameters(currentTarget, nextTarget, route1, route2, flag, waitingTime, r3, r4, r5,
                                       r6);
  });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddArea(int32_t area, const PedestrianModelRealSequence* x,
                                                             const PedestrianModelRealSequence* y, double,
                                                             int32_t) {
  return guarded([&] {
    std::vector<Vec2> polygon;
    // Refused before model() is reached, so a malformed outline does not create an instance.
    if (!readPolygon(x, y, polygon)) return 0;
    return model().addArea(area, polygon);
  });
}

ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelAddQueuingArea(
    int32_t area, const PedestrianModelRealSequence* x, const PedestrianModelRealSequence* y, double, int32_t,
    const PedestrianModelPoint* queueStart, const PedestrianModelPoint* queueDirection,
    const PedestrianModelTypeTable* firstValues, const PedestrianModelTypeTable* secondValues) {
  return guarded([&] {
    std::vector<Vec2> polygon;
    // Both points are read below, so null is ruled out first. The tables need no such check, since
    // readTable accepts null.
    if (!readPolygon(x, y, polygon) || queueStart == nullptr || queueDirection == nullptr) return 0;
    // The direction is passed on as given, not made unit here.
    return model().addQueuingArea(area, polygon, Vec2{queueStart->x, queueStart->y},
                                  Vec2{queueDirection->x, queueDirection->y}, readTable(firstValues),
                                  readTable(secondValues));
  });
}

// Although a query, it goes through model() and may create the instance, so it is not for
// concurrent use as PedestrianModelGetPedestrianStates is.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetIsPedestrianInQueue(int32_t queuingArea,
                                                                            int32_t pedestrian) {
  return guarded([&] { return model().isInQueue(queuingArea, pedestrian); });
}

// Called from several threads at once: it only reads, and does not create
// the instance (no instance knows nobody).
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetPedestrianStates(const int32_t* numbers, uint32_t count,
                                                                         PedestrianModelPedestrianState* states) {
  return guarded([&] {
    // Null arrays are accepted when count is 0; the call then answers 1.
    if (count > 0 && (numbers == nullptr || states == nullptr)) return 0;
    const zolvan::pedestrian_model::Model* instance = existingModel();
    if (instance == nullptr) {
      // Every requested entry is overwritten with the default state, so the caller reads no
      // leftovers from its own buffer.
      for (uint32_t k = 0; k < count; ++k) states[k] = PedestrianModelPedestrianState{};
    } else {
      instance->states(numbers, count, states);
    }
    return 1;
  });
}

// Only reads; between two advances.
ZOLVAN_PEDESTRIAN_MODEL_EXPORT int32_t PedestrianModelGetPotentialGrid(int32_t gridType, int32_t cell, double* x0,
                                                                      double* y0, double* cellSize, double* value,
                                                                      int32_t* columns, int32_t* rows,
                                                                      int32_t* hasValue, int32_t* reserved1,
                                                                      int32_t* reserved2, int32_t* reserved3) {
  // Kept outside the guarded body because the outputs are written after it, even when the body
  // threw.
  zolvan::pedestrian_model::Model::PotentialGridCell out;
  const int32_t answer = guarded([&] {
    const zolvan::pedestrian_model::Model* instance = existingModel();
    // Cells are numbered row by row from the corner of least x and y: with 40 columns, cell 85 is
    // column 5 of row 2, both counted from 0.
    return instance ? instance->potentialGrid(gridType, cell, out) : 0;
  });
  // The grid's fields are filled in before the value is sought, so an exception in between could
  // leave a partly filled result; it is replaced by the defaults.
  if (answer != 1) out = zolvan::pedestrian_model::Model::PotentialGridCell{};
  // A null pointer means that the caller does not want that output. The integers need a loop of
  // their own, as one braced list holds pairs of one type.
  for (auto [to, from] : {std::pair{x0, out.x0}, std::pair{y0, out.y0}, std::pair{cellSize, out.cellSize},
                          std::pair{value, out.value}})
    if (to) *to = from;
  for (auto [to, from] : {std::pair{columns, out.columns}, std::pair{rows, out.rows},
                          std::pair{hasValue, out.hasValue}, std::pair{reserved1, 0}, std::pair{reserved2, 0},
                          std::pair{reserved3, 0}})
    if (to) *to = from;
  // An answer of 1 does not promise a value: a cell that no walking field reaches answers 1 with
  // hasValue left at its default.
  return answer;
}

}  // extern "C"
