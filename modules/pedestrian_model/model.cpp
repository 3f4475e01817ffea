/*
 * Takes the simulator's values and commands into one pedestrian model instance and answers its
 * queries. Set-up values (walls, areas, crossing lines, behaviours) go into member state and raise
 * dirty flags. start() then builds what those flags call for, and afterwards setTime() advances
 * the model by the time gone by. Values for a pedestrian collect in pending_ under its number
 * until create() turns them into one entry at the same index of peds_, motion_, walking_, bodies_
 * and numbers_, with index_ mapping number to index. Erasing only marks the entry and frees its
 * number. Handlers return 1 for taken and 0 for refused.
 */
#include "modules/pedestrian_model/model.h"

#include "modules/pedestrian_model/constants.h"
#include "interfaces/pedestrian_model_interface.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zolvan::pedestrian_model {

Model::Model() = default;
Model::~Model() = default;

// Goes through the slot version with the default grain and drops the slot. With few indices or no
// workers, body runs once on the calling thread over the whole range. That happens for n = 0 too,
// so body must cope with an empty range.
void Model::parallelFor(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body) {
  parallelForSlots(n, [&](std::size_t begin, std::size_t end, int) { body(begin, end); });
}

void Model::parallelForSlots(std::size_t n, std::size_t grain,
                             const std::function<void(std::size_t, std::size_t, int)>& body) {
  // Small loops stay on the calling thread, which uses slot 0. workedAlone_ records this for
  // threadsThatWorked().
  if (!workers_ || n < kParallelMinimum) {
    workedAlone_ = true;
    body(0, n, 0);
    return;
  }
  workers_->forRanges(n, grain, body);
}

// At least 1, so storage sized by it has a place for slot 0, which the lone path uses.
int Model::slots() const { return workers_ ? workers_->threads() : 1; }

void Model::parallelForEach(std::size_t n, const std::function<void(std::size_t)>& body) {
  // The limit is 2 rather than kParallelMinimum, because each index stands for a large piece of
  // work. The grain of 1 below makes every index a range of its own.
  if (!workers_ || n < 2) {
    workedAlone_ = true;
    for (std::size_t k = 0; k < n; ++k) body(k);
    return;
  }
  workers_->forRanges(n, 1, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t k = begin; k < end; ++k) body(k);
  });
}

int Model::threadsThatWorked() const {
  const int shared = workers_ ? workers_->threadsThatWorked() : 0;
  // Loops run alone count as one thread, but only when the workers report none. With no loop run
  // at all the answer is 0.
  return shared > 0 ? shared : (workedAlone_ ? 1 : 0);
}

// The pointer leads into peds_ and dangles once that vector reallocates, as create() may cause. An
// erased pedestrian is no longer found, though its record stays in peds_ until the next step.
Pedestrian* Model::find(int32_t number) {
  const std::size_t at = index_.find(number);
  return at == NumberIndex::kNone ? nullptr : &peds_[at];
}

const Pedestrian* Model::find(int32_t number) const {
  const std::size_t at = index_.find(number);
  return at == NumberIndex::kNone ? nullptr : &peds_[at];
}

// Answers peds_.size() for an unknown number, so callers compare with that before they index any
// of the parallel arrays.
std::size_t Model::indexOf(int32_t number) const {
  const std::size_t at = index_.find(number);
  return at == NumberIndex::kNone ? peds_.size() : at;
}

// Entries of a std::map stay where they are when others are inserted, so a pedestrian can keep the
// returned pointer as its target.
Area* Model::area(int32_t number) {
  const auto it = areas_.find(number);
  return it == areas_.end() ? nullptr : &it->second;
}

const Area* Model::area(int32_t number) const {
  const auto it = areas_.find(number);
  return it == areas_.end() ? nullptr : &it->second;
}

// Creates the area if there is none of this number. Callers check their value first, so a refused
// one leaves no empty area behind. Any write clears fieldsSettled_, since the area may be one that
// pedestrians already wait for as a target.
Area& Model::areaForWrite(int32_t number) {
  Area& a = areas_[number];
  a.number = number;
  fieldsSettled_ = false;
  return a;
}

// A new line starts open, with minimum speed 0 and NaN coordinates, so complete() is false until
// the x and y of both its ends have come.
Membrane& Model::membrane(int32_t kind, int32_t id) {
  Membrane& m = membranes_[{kind, id}];
  m.kind = kind;
  m.id = id;
  return m;
}

// Stores the index into behaviors_, so it must run again whenever the pedestrian's number, the
// type table or the behaviour table changes. With behavior -1, type 100 mapped to behaviour 3 and
// behaviour 3 held at index 2, the result is 2. A number not in behaviorIndex_ gives index 0, the
// defaults.
void Model::resolveBehavior(Pedestrian& p) const {
  int32_t number = p.behavior;
  if (number < 0) {
    const auto t = typeBehavior_.find(p.type);
    number = (t == typeBehavior_.end()) ? -1 : t->second;
  }
  const auto b = behaviorIndex_.find(number);
  p.behaviorIndex = (b == behaviorIndex_.end()) ? 0 : b->second;
}

// --- values -----------------------------------------------------------------

int32_t Model::setValue(int32_t code, int32_t index1, int32_t index2, int32_t intValue, double realValue,
                        const char* text) {
  switch (code) {
    case PEDESTRIAN_DATA_PATH:
      dataPath_ = text ? text : "";
      return 1;
    case PEDESTRIAN_DATA_BEHAVIOR_FILE:
      // Applies to the type last sent as PEDESTRIAN_DATA_TYPE with index1 0, so that value has to
      // come first. Pedestrians already present are resolved again, because those with a negative
      // number follow their type.
      typeBehavior_[preparedType_] = intValue;
      for (Pedestrian& p : peds_) resolveBehavior(p);
      return 1;
    case PEDESTRIAN_DATA_TIMESTEP:
      // Put as a negated test so that NaN, for which both comparisons are false, is refused as
      // well.
      if (!(realValue > 0.0 && realValue <= kMaxTimeStepS)) return 0;
      dt_ = realValue;
      return 1;
    case PEDESTRIAN_DATA_TIME:
      return setTime(realValue);
    case PEDESTRIAN_DATA_SEED:
      seed_ = static_cast<uint32_t>(intValue);
      return 1;
    case PEDESTRIAN_DATA_THREADS:
      threads_ = std::clamp(intValue, 1, kMaxThreads);
      workedAlone_ = false;
      // With one thread workers_ stays null, and this is what sends the loops down their lone
      // path.
      workers_ = threads_ > 1 ? std::make_unique<Workers>(threads_) : nullptr;
      return 1;
    case PEDESTRIAN_DATA_NETPARA_REAL1:
    case PEDESTRIAN_DATA_NETPARA_REAL2:
    case PEDESTRIAN_DATA_NETPARA_REAL3:
    case PEDESTRIAN_DATA_NETPARA_REAL4:
      if (!std::isfinite(realValue)) return 0;
      netParams_[code] = realValue;
      return 1;
    case PEDESTRIAN_DATA_NETPARA_FLAG1:
    case PEDESTRIAN_DATA_NETPARA_FLAG2:
      netParams_[code] = intValue;
      return 1;
    case PEDESTRIAN_DATA_SELECT:
      selected_ = intValue;
      return 1;
    case PEDESTRIAN_DATA_TYPE:
      // Index 0 prepares a type for the behaviour mapping above. Any other index is the number of
      // a pedestrian about to be created.
      if (index1 == 0) {
        preparedType_ = intValue;
        return 1;
      }
      return setPedestrianValue(code, index1, intValue, realValue);
    case PEDESTRIAN_DATA_AREA_X:
    case PEDESTRIAN_DATA_AREA_Y:
    case PEDESTRIAN_DATA_AREA_Z:
    case PEDESTRIAN_DATA_AREA_NAME:
    case PEDESTRIAN_DATA_AREA_DESTINATION:
    case PEDESTRIAN_DATA_AREA_PT_WAITING:
    case PEDESTRIAN_DATA_QUEUE_AREA:
    case PEDESTRIAN_DATA_QUEUE_END_X:
    case PEDESTRIAN_DATA_QUEUE_END_Y:
    case PEDESTRIAN_DATA_QUEUE_END_Z:
    case PEDESTRIAN_DATA_QUEUE_START_X:
    case PEDESTRIAN_DATA_QUEUE_START_Y:
    case PEDESTRIAN_DATA_QUEUE_START_Z:
    case PEDESTRIAN_DATA_QUEUE_VALUE1:
    case PEDESTRIAN_DATA_QUEUE_VALUE2:
      return setAreaValue(code, index1, index2, intValue, realValue, text);
    case PEDESTRIAN_DATA_CUT_START_X:
    case PEDESTRIAN_DATA_CUT_START_Y:
    case PEDESTRIAN_DATA_CUT_START_Z:
    case PEDESTRIAN_DATA_CUT_END_X:
    case PEDESTRIAN_DATA_CUT_END_Y:
    case PEDESTRIAN_DATA_CUT_END_Z:
    case PEDESTRIAN_DATA_MEMBRANE_OPEN:
    case PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED:
      return setMembraneValue(code, index1, index2, intValue, realValue);
    case PEDESTRIAN_DATA_LENGTH:
    case PEDESTRIAN_DATA_WIDTH:
    case PEDESTRIAN_DATA_HEIGHT:
    case PEDESTRIAN_DATA_COLOR:
    case PEDESTRIAN_DATA_DESIRED_SPEED:
    case PEDESTRIAN_DATA_STEERING:
    case PEDESTRIAN_DATA_INITIAL_SPEED:
    case PEDESTRIAN_DATA_FRONT_X:
    case PEDESTRIAN_DATA_FRONT_Y:
    case PEDESTRIAN_DATA_BEHAVIOR:
    case PEDESTRIAN_DATA_POS_X:
    case PEDESTRIAN_DATA_POS_Y:
    case PEDESTRIAN_DATA_POS_Z:
    case PEDESTRIAN_DATA_SPEED:
    case PEDESTRIAN_DATA_WAITING_TIME:
      // Index 0 means the selected pedestrian, which must exist already. Any other index collects
      // values for one yet to be created.
      return index1 == 0 ? setSelectedValue(code, intValue, realValue)
                         : setPedestrianValue(code, index1, intValue, realValue);
    default:
      return 0;
  }
}

// Values of a pedestrian about to be created (index1 its number).
int32_t Model::setPedestrianValue(int32_t code, int32_t number, int32_t intValue, double realValue) {
  const bool finite = std::isfinite(realValue);
  // The first value sent for a number makes its entry, with defaults for the rest, even if that
  // value is then refused.
  PendingPedestrian& n = pending_[number];
  switch (code) {
    case PEDESTRIAN_DATA_TYPE:
      n.type = intValue;
      return 1;
    case PEDESTRIAN_DATA_LENGTH:
      if (!finite || realValue < 0.0) return 0;
      n.lengthM = realValue;
      return 1;
    case PEDESTRIAN_DATA_WIDTH:
      if (!finite || realValue < 0.0) return 0;
      n.widthM = realValue;
      return 1;
    case PEDESTRIAN_DATA_HEIGHT:
      // Accepted; nothing here depends on it.
      return finite && realValue >= 0.0 ? 1 : 0;
    case PEDESTRIAN_DATA_COLOR:
      n.color = intValue;
      return 1;
    case PEDESTRIAN_DATA_DESIRED_SPEED:
      if (!finite || realValue < 0.0) return 0;
      // Comes in km/h and is kept in m/s: 5.4 / 3.6 = 1.5.
      n.desiredSpeed = std::fmin(realValue / 3.6, kMaxDesiredSpeed);
      return 1;
    case PEDESTRIAN_DATA_STEERING:
      // create() reads 0 as steered by the model and any other value as moved by the simulator.
      n.steering = intValue;
      return 1;
    case PEDESTRIAN_DATA_INITIAL_SPEED:
      if (!finite) return 0;
      // Taken as it comes, without the division by 3.6 that the desired speed gets. Negative
      // values become 0.
      n.initialSpeed = std::clamp(realValue, 0.0, kMaxDesiredSpeed);
      return 1;
    case PEDESTRIAN_DATA_FRONT_X:
    case PEDESTRIAN_DATA_FRONT_Y:
    case PEDESTRIAN_DATA_POS_X:
    case PEDESTRIAN_DATA_POS_Y:
      // A coordinate that is refused or never sent stays NaN, by which create() tells that the
      // point is missing.
      if (!finite || std::fabs(realValue) > kMaxCoordinateM) return 0;
      if (code == PEDESTRIAN_DATA_FRONT_X) n.front.x = realValue;
      if (code == PEDESTRIAN_DATA_FRONT_Y) n.front.y = realValue;
      if (code == PEDESTRIAN_DATA_POS_X) n.position.x = realValue;
      if (code == PEDESTRIAN_DATA_POS_Y) n.position.y = realValue;
      return 1;
    case PEDESTRIAN_DATA_POS_Z:
      if (!finite) return 0;
      n.z = realValue;
      return 1;
    case PEDESTRIAN_DATA_BEHAVIOR:
      n.behavior = intValue;
      return 1;
    default:
      return 0;
  }
}

// Values of the selected pedestrian (index1 0).
int32_t Model::setSelectedValue(int32_t code, int32_t intValue, double realValue) {
  Pedestrian* p = selected();
  if (p == nullptr) return 0;
  const bool finite = std::isfinite(realValue);
  // motion_ runs parallel to peds_. The index is valid here because selected() has just found the
  // pedestrian.
  Motion& m = motion_[indexOf(selected_)];
  switch (code) {
    case PEDESTRIAN_DATA_DESIRED_SPEED:
      if (!finite || realValue < 0.0) return 0;
      p->v0 = std::fmin(realValue / 3.6, kMaxDesiredSpeed);
      return 1;
    case PEDESTRIAN_DATA_BEHAVIOR:
      p->behavior = intValue;
      resolveBehavior(*p);
      return 1;
    case PEDESTRIAN_DATA_COLOR:
      p->color = intValue;
      return 1;
    case PEDESTRIAN_DATA_WAITING_TIME:
      // Only NaN is refused. Infinity is clamped to kMaxWaitingS.
      if (std::isnan(realValue)) return 0;
      p->waitRemainingS = std::clamp(realValue, 0.0, kMaxWaitingS);
      return 1;
    case PEDESTRIAN_DATA_SPEED: {
      if (!finite) return 0;
      const double v = std::clamp(realValue, 0.0, kMaxDesiredSpeed);
      // Along its way: the body may face aside (shoulders turned).
      const Vec2 way = walking_[indexOf(selected_)];
      // walking_ holds a unit vector, or zero before the first walk, so its squared length is 1 or
      // 0 and 0.5 parts the two cases.
      const Vec2 along = dot(way, way) > 0.5 ? way : p->heading;
      m.vx = v * along.x;
      m.vy = v * along.y;
      return 1;
    }
    case PEDESTRIAN_DATA_POS_X:
    case PEDESTRIAN_DATA_POS_Y: {
      if (!finite || std::fabs(realValue) > kMaxCoordinateM) return 0;
      const Vec2 from{m.x, m.y};
      // Each call changes one coordinate, so a new place arrives as two moves along the axes. The
      // speed of -1 below makes clampMove ignore crossing lines and mind only walls.
      Vec2 to = from;
      (code == PEDESTRIAN_DATA_POS_X ? to.x : to.y) = realValue;
      // The simulator places pedestrians that the model does not steer; one it
      // steers keeps to the walls.
      if (p->steered) to = clampMove(from, to, -1.0);
      // Without a real displacement there is no direction to take, so a coordinate sent again
      // unchanged keeps the heading. From (0, 0), x = 3 turns it to (1, 0) and y = 4 then to (0,
      // 1), although the way as a whole is (0.6, 0.8).
      if (norm(to - from) > 1e-9) {
        p->heading = unit(to - from);
        // One the simulator walks (a walker of a neighbouring instance, say)
        // comes with its position alone, a coordinate at a time, never with
        // the way it faces: the heading above is no more than a guess. Its
        // body counts as a disc of its width from then on, which it fills
        // facing any way. One that only stands keeps the body it came with.
        if (!p->steered) {
          Body& body = bodies_[indexOf(selected_)];
          // A body 0.45 m wide and 0.3 m deep has halves 0.225 and 0.15, and the second grows to
          // 0.225. Its narrowest half grows with it, so the maximum below must follow: the
          // separation looks only that far.
          body.halfLength = std::max(body.halfLength, body.radius);
          largestNarrowHalf_ = std::max(largestNarrowHalf_, narrowHalf(body));
        }
      }
      m.x = to.x;
      m.y = to.y;
      // The grid that placements look at still has the old position.
      placementReady_ = false;
      return 1;
    }
    case PEDESTRIAN_DATA_POS_Z:
      if (!finite) return 0;
      p->z = realValue;
      return 1;
    default:
      return 0;
  }
}

int32_t Model::setAreaValue(int32_t code, int32_t number, int32_t index2, int32_t intValue, double realValue,
                            const char* text) {
  const bool finite = std::isfinite(realValue);
  switch (code) {
    case PEDESTRIAN_DATA_AREA_X:
    case PEDESTRIAN_DATA_AREA_Y: {
      if (!finite || std::fabs(realValue) > kMaxCoordinateM) return 0;
      // Checked before the resize, so that a huge index cannot make the polygon grow without
      // bound.
      if (index2 < 0 || index2 >= kMaxAreaVertices) return 0;
      Area& a = areaForWrite(number);
      // Vertices may come in any order. Sending index 2 first makes three vertices, with 0 and 1
      // NaN until their coordinates arrive.
      if (a.polygon.size() <= static_cast<std::size_t>(index2)) a.polygon.resize(index2 + 1, Vec2{NAN, NAN});
      (code == PEDESTRIAN_DATA_AREA_X ? a.polygon[index2].x : a.polygon[index2].y) = realValue;
      // The floor field belonged to the old outline, so the area counts as having none.
      a.field = -1;
      return 1;
    }
    case PEDESTRIAN_DATA_AREA_Z:
      if (!finite || index2 < 0 || index2 >= kMaxAreaVertices) return 0;
      // Heights are checked but not kept. The call still creates the area.
      areaForWrite(number);
      return 1;
    case PEDESTRIAN_DATA_AREA_NAME:
      areaForWrite(number).name = text ? text : "";
      return 1;
    case PEDESTRIAN_DATA_AREA_DESTINATION:
      areaForWrite(number);
      return 1;
    case PEDESTRIAN_DATA_AREA_PT_WAITING:
      areaForWrite(number).ptWaiting = intValue != 0;
      return 1;
    case PEDESTRIAN_DATA_QUEUE_AREA:
      areaForWrite(number).queuing = intValue != 0;
      return 1;
    case PEDESTRIAN_DATA_QUEUE_END_X:
    case PEDESTRIAN_DATA_QUEUE_END_Y:
    case PEDESTRIAN_DATA_QUEUE_START_X:
    case PEDESTRIAN_DATA_QUEUE_START_Y: {
      if (!finite || std::fabs(realValue) > kMaxCoordinateM) return 0;
      Area& a = areaForWrite(number);
      if (code == PEDESTRIAN_DATA_QUEUE_END_X) a.queueEnd.x = realValue;
      if (code == PEDESTRIAN_DATA_QUEUE_END_Y) a.queueEnd.y = realValue;
      if (code == PEDESTRIAN_DATA_QUEUE_START_X) a.queueStart.x = realValue;
      if (code == PEDESTRIAN_DATA_QUEUE_START_Y) a.queueStart.y = realValue;
      if (code == PEDESTRIAN_DATA_QUEUE_END_X || code == PEDESTRIAN_DATA_QUEUE_END_Y) a.hasQueueEnd = true;
      if (code == PEDESTRIAN_DATA_QUEUE_START_X || code == PEDESTRIAN_DATA_QUEUE_START_Y) a.hasQueueStart = true;
      return 1;
    }
    case PEDESTRIAN_DATA_QUEUE_END_Z:
    case PEDESTRIAN_DATA_QUEUE_START_Z:
      if (!finite) return 0;
      areaForWrite(number);
      return 1;
    case PEDESTRIAN_DATA_QUEUE_VALUE1:
    case PEDESTRIAN_DATA_QUEUE_VALUE2: {
      if (!finite) return 0;
      // index2 is a pedestrian type here, not a vertex. It is a map key, so it needs no range
      // check.
      Area& a = areaForWrite(number);
      (code == PEDESTRIAN_DATA_QUEUE_VALUE1 ? a.straightness : a.gapM)[index2] = realValue;
      return 1;
    }
    default:
      return 0;
  }
}

int32_t Model::setMembraneValue(int32_t code, int32_t kind, int32_t id, int32_t intValue, double realValue) {
  // Tested before membrane() is called, so that an unknown kind creates no entry.
  if (kind < PEDESTRIAN_CROSSING_SIGNAL_HEAD || kind > PEDESTRIAN_CROSSING_PRIORITY_RULE) return 0;
  switch (code) {
    case PEDESTRIAN_DATA_MEMBRANE_OPEN:
      // Conflict areas are governed by a minimum speed instead of an open state, and the other
      // kinds the other way round.
      if (kind == PEDESTRIAN_CROSSING_CONFLICT_AREA) return 0;
      membrane(kind, id).open = intValue;
      return 1;
    case PEDESTRIAN_DATA_MEMBRANE_MIN_SPEED:
      // Infinity closes the line to everyone.
      if (kind != PEDESTRIAN_CROSSING_CONFLICT_AREA || std::isnan(realValue)) return 0;
      membrane(kind, id).minSpeed = std::fmax(realValue, 0.0);
      return 1;
    default: {
      if (!std::isfinite(realValue) || std::fabs(realValue) > kMaxCoordinateM) return 0;
      // Only the six cut codes get here from setValue(). The subtraction needs them numbered in a
      // row in the order of coords: start x, y, z, then end x, y, z.
      membrane(kind, id).coords[code - PEDESTRIAN_DATA_CUT_START_X] = realValue;
      // Only coordinates call for a new index. membraneOf_ points at the membranes themselves, so
      // a changed open state or minimum speed needs no rebuild.
      membranesDirty_ = true;
      return 1;
    }
  }
}

int32_t Model::getValue(int32_t code, int32_t index1, int32_t index2, int32_t* intValue, double* realValue,
                        const char** text) {
  int32_t i = 0;
  double r = 0.0;
  const char* t = nullptr;
  // An unknown number gives peds_.size(), which leaves p and m null. Codes about a pedestrian must
  // therefore test p before using either.
  const std::size_t at = indexOf(index1 != 0 ? index1 : selected_);
  const Pedestrian* p = at < peds_.size() ? &peds_[at] : nullptr;
  const Motion* m = p ? &motion_[at] : nullptr;
  switch (code) {
    case PEDESTRIAN_DATA_STARTUP_VALUE:
      r = grid_.isBuilt() ? grid_.cellSize() : 0.0;
      break;
    case PEDESTRIAN_DATA_TIMESTEP:
      r = dt_;
      break;
    case PEDESTRIAN_DATA_TIME:
      r = time_;
      break;
    case PEDESTRIAN_DATA_THREADS:
      // index2 1: how many different threads have shared the work so far.
      i = index2 == 1 ? threadsThatWorked() : threads_;
      break;
    case PEDESTRIAN_DATA_PATH:
      // Points into dataPath_, so it holds only until the path is set again.
      t = dataPath_.c_str();
      break;
    case PEDESTRIAN_DATA_COLOR:
      if (!p) return 0;
      i = p->color;
      break;
    case PEDESTRIAN_DATA_DESIRED_SPEED:
      if (!p) return 0;
      // Back to km/h, the unit it was sent in: 1.34 m/s gives 4.824. The current speed further
      // down is given in m/s.
      r = p->v0 * 3.6;
      break;
    case PEDESTRIAN_DATA_WAITING_TIME:
      if (!p) return 0;
      r = p->waitRemainingS;
      break;
    case PEDESTRIAN_DATA_LEAVES:
      if (!p) return 0;
      i = p->leaves ? 1 : 0;
      break;
    case PEDESTRIAN_DATA_SPEED:
      if (!p) return 0;
      r = norm(Vec2{m->vx, m->vy});
      break;
    case PEDESTRIAN_DATA_IN_QUEUE:
      if (!p) return 0;
      i = p->queueArea != 0 ? 1 : 0;
      break;
    case PEDESTRIAN_DATA_LOCKED:
      if (!p) return 0;
      i = p->locked ? 1 : 0;
      break;
    case PEDESTRIAN_DATA_POS_X:
      if (!p) return 0;
      r = m->x;
      break;
    case PEDESTRIAN_DATA_POS_Y:
      if (!p) return 0;
      r = m->y;
      break;
    case PEDESTRIAN_DATA_POS_Z:
      if (!p) return 0;
      r = p->z;
      break;
    case PEDESTRIAN_DATA_ORIENT_X:
      if (!p) return 0;
      r = p->heading.x;
      break;
    case PEDESTRIAN_DATA_ORIENT_Y:
      if (!p) return 0;
      r = p->heading.y;
      break;
    case PEDESTRIAN_DATA_ORIENT_Z:
      if (!p) return 0;
      r = 0.0;
      break;
    case PEDESTRIAN_DATA_TYPE:
      if (!p) return 0;
      i = p->type;
      break;
    case PEDESTRIAN_DATA_BEHAVIOR:
      if (!p) return 0;
      i = p->behavior;
      break;
    case PEDESTRIAN_DATA_STEERING:
      if (!p) return 0;
      // Turned round to match the value sent: 0 means the model steers.
      i = p->steered ? 0 : 1;
      break;
    default:
      (void)index2;
      return 0;
  }
  // Reached only on success. The outputs a code does not use get 0 or null, while a refused code
  // leaves all three untouched.
  if (intValue) *intValue = i;
  if (realValue) *realValue = r;
  if (text) *text = t;
  return 1;
}

bool Model::state(int32_t number, PedestrianModelPedestrianState& out) const {
  const std::size_t at = index_.find(number);
  if (at == NumberIndex::kNone) return false;
  const Pedestrian& p = peds_[at];
  const Motion& m = motion_[at];
  out = PedestrianModelPedestrianState{};
  out.x = m.x;
  out.y = m.y;
  out.z = p.z;
  out.orientX = p.heading.x;
  out.orientY = p.heading.y;
  out.orientZ = 0.0;
  out.leaves = p.leaves ? 1 : 0;
  out.inQueue = p.queueArea != 0 ? 1 : 0;
  out.locked = p.locked ? 1 : 0;
  out.color = p.color;
  out.known = 1;
  return true;
}

void Model::states(const int32_t* numbers, std::size_t count, PedestrianModelPedestrianState* out) const {
  // The simulator asks in the order of its own lists, which is not the
  // order in memory: every look-up would wait for the memory. So the table
  // entry of the one kFar on and the data of the one kNear on are fetched
  // while this one is read.
  constexpr std::size_t kFar = 16;
  constexpr std::size_t kNear = 8;
  for (std::size_t k = 0; k < count; ++k) {
    // With 20 numbers, k = 3 fetches the table entry for number 19, and from k = 4 on nothing that
    // far ahead is left.
    if (k + kFar < count) index_.prefetch(numbers[k + kFar]);
    if (k + kNear < count) {
      const std::size_t at = index_.find(numbers[k + kNear]);
      if (at != NumberIndex::kNone) {
        __builtin_prefetch(&peds_[at]);
        __builtin_prefetch(&motion_[at]);
      }
    }
    // state() leaves its output untouched for an unknown number, so the entry has to be cleared
    // here.
    if (!state(numbers[k], out[k])) out[k] = PedestrianModelPedestrianState{};
  }
}

// --- commands ---------------------------------------------------------------

int32_t Model::executeCommand(int32_t command) {
  switch (command) {
    case PEDESTRIAN_COMMAND_START:
      return start();
    case PEDESTRIAN_COMMAND_CREATE:
      return create();
    case PEDESTRIAN_COMMAND_FETCH:
      // Positions, orientation and flags are kept current by the advance.
      return find(selected_) != nullptr ? 1 : 0;
    default:
      return 0;
  }
}

int32_t Model::start() {
  // A second start keeps what the first built unless the walls changed.
  if (geometryDirty_) buildGeometry();
  if (membranesDirty_) buildMembraneIndex();
  // Comes after the geometry, whose grid the floor fields lie on.
  ensureFields();
  // From here on create() accepts pedestrians, and setTime() walks them instead of just setting
  // the clock.
  started_ = true;
  return 1;
}

int32_t Model::setTime(double t) {
  if (!std::isfinite(t)) return 0;
  // Before the start the clock may be set to any finite time, earlier ones included.
  if (!started_) {
    time_ = t;
    return 1;
  }
  // The tolerance keeps a rounding difference from causing a tiny advance of its own.
  if (t > time_ + 1e-9) advance(t - time_);
  // Once started, the clock does not run back: at 10.0, a time of 9.5 is answered with 1 and
  // changes nothing.
  time_ = std::fmax(time_, t);
  return 1;
}

int32_t Model::create() {
  if (!started_) return 0;
  const auto it = pending_.find(selected_);
  if (it == pending_.end()) return 0;
  // Copied because the erase ends the entry's life. The values are used up even if the pedestrian
  // is then refused for want of a place.
  const PendingPedestrian n = it->second;
  pending_.erase(it);
  Vec2 x = n.position;
  // The front stands in for a missing position. The heading then keeps its default (1, 0), since
  // front and position are the same point.
  if (!isFinite(x)) x = n.front;
  if (!isFinite(x)) return 0;
  // Walls may have been added since the start, and finding a free place needs them in the index.
  if (geometryDirty_) buildGeometry();
  // A number in use is replaced: the old record is only marked dead, and the new one gets an index
  // of its own.
  if (find(selected_) != nullptr) erasePedestrian(selected_);

  Pedestrian p;
  p.type = n.type;
  p.behavior = n.behavior;
  resolveBehavior(p);
  p.color = n.color;
  p.steered = n.steering == 0;
  // Radius and half length are halves of width and length: 0.45 by 0.4 m gives 0.225 and 0.2. Only
  // the radius is clamped.
  const Body body{std::clamp(0.5 * n.widthM, kMinRadiusM, kMaxRadiusM), 0.5 * n.lengthM};
  p.z = n.z;
  p.v0 = n.desiredSpeed;
  if (isFinite(n.front) && norm(n.front - x) > 1e-6) p.heading = unit(n.front - x);
  p.nextTarget = n.nextTarget;
  p.target = area(n.nextTarget);
  if (Area* target = area(n.nextTarget)) ensureField(*target);
  // The target area may be unknown as yet, or usable but still without a field. Clearing the flag
  // makes the advance look for it.
  if (p.target == nullptr || (p.target->usable && p.target->field < 0)) fieldsSettled_ = false;
  p.waitRemainingS = n.waitingS;

  // Taken before the push_backs below, so it is the index the new entries will have in every
  // parallel array.
  const std::size_t self = peds_.size();
  // A body it walks is placed clear of the walls as it walks.
  if (p.steered) x = freePlaceNear(x, std::max(kPlacementWallGapM, wallClearanceOf(body)));
  Motion m;
  m.x = x.x;
  m.y = x.y;
  m.vx = n.initialSpeed * p.heading.x;
  m.vy = n.initialSpeed * p.heading.y;

  // Room grows by an eighth, not by doubling: a crowd whose members are
  // replaced one by one (the new one comes before the next step drops the
  // old one) would otherwise hold twice the room it needs.
  if (peds_.size() == peds_.capacity()) {
    // At 800 pedestrians this gives 800 + 100 + 16 = 916. The fixed 16 provides room when there
    // are none yet.
    const std::size_t room = peds_.size() + peds_.size() / 8 + 16;
    peds_.reserve(room);
    motion_.reserve(room);
    walking_.reserve(room);
    bodies_.reserve(room);
    numbers_.reserve(room);
  }
  // The five arrays share one index per pedestrian, so each must get exactly one entry here.
  peds_.push_back(p);
  motion_.push_back(m);
  // It walks on the way it faces, as it did before it came here.
  walking_.push_back(p.heading);
  bodies_.push_back(body);
  largestNarrowHalf_ = std::max(largestNarrowHalf_, narrowHalf(body));
  largestRadius_ = std::max(largestRadius_, body.radius);
  numbers_.push_back(selected_);
  index_.set(selected_, self);
  placedSince_.push_back(self);
  return 1;
}

// The pedestrian is only marked: indices stay valid until the next step,
// which drops it.
int32_t Model::erasePedestrian(int32_t number) {
  const std::size_t at = index_.find(number);
  if (at == NumberIndex::kNone) return 0;
  Pedestrian& p = peds_[at];
  // Without a report: the pedestrian leaves the queue but does not show up in noMoreQueued.
  if (p.queueArea != 0) leaveQueue(p, number, false);
  p.alive = false;
  // The number is free for a new pedestrian at once, while the record still takes up a place.
  // dead_ keeps pedestrianCount() right in the meantime.
  index_.erase(number);
  ++dead_;
  deadAt_.push_back(at);
  return 1;
}

int32_t Model::moveByOffset(int32_t number, double dx, double dy) {
  const std::size_t i = indexOf(number);
  if (i == peds_.size() || !std::isfinite(dx) || !std::isfinite(dy)) return 0;
  Motion& m = motion_[i];
  const Vec2 offset{dx, dy};
  const double len = norm(offset);
  if (len > kMaxCoordinateM) return 0;
  if (!peds_[i].steered) {
    m.x += dx;
    m.y += dy;
  } else {
    // In pieces shorter than the wall index's reach, each kept to the walls.
    const int pieces = static_cast<int>(std::min(std::ceil(len / kMaxMoveM), 10000.0));
    const Vec2 piece = (pieces > 0 ? 1.0 / pieces : 0.0) * offset;
    for (int k = 0; k < pieces; ++k) {
      const Vec2 from{m.x, m.y};
      const Vec2 to = clampMove(from, from + piece, -1.0);
      m.x = to.x;
      m.y = to.y;
      // A piece that got nowhere was stopped, and the rest would try the same step from the same
      // place.
      if (norm(to - from) < 1e-12) break;
    }
  }
  placementReady_ = false;
  return 1;
}

int32_t Model::distanceAndDirection(int32_t number, float* distance, double* dx, double* dy) const {
  // Cleared first, so an unknown number leaves zeros in the outputs.
  if (distance) *distance = 0.0f;
  if (dx) *dx = 0.0;
  if (dy) *dy = 0.0;
  const std::size_t i = indexOf(number);
  if (i == peds_.size()) return 0;
  const Pedestrian& p = peds_[i];
  double limit = 0.0;
  double d = INFINITY;
  const Vec2 e = desiredDirection(i, Vec2{motion_[i].x, motion_[i].y}, limit, d);
  if (p.leaves) d = 0.0;
  // The distance may be infinite. The cap keeps it a finite float, whose largest value is about
  // 3.4e38.
  if (distance) *distance = static_cast<float>(std::fmin(d, 3.0e38));
  if (dx) *dx = e.x;
  if (dy) *dy = e.y;
  return 1;
}

// --- set-up -------------------------------------------------------------------

void Model::addWalls(const Vec2* first, const Vec2* last) {
  walls_.addPolylines(first, last);
  // Walls take effect when the next start or creation rebuilds the geometry.
  geometryDirty_ = true;
}

int32_t Model::addWalkingBehavior(int32_t number, const Behavior& raw) {
  const double reals[] = {raw.tauS,          raw.isoStrength, raw.isoRangeM,  raw.lambda,
                          raw.anisoStrength, raw.anisoRangeM, raw.lookAheadS, raw.noise};
  // Checked before anything is stored: std::clamp would let NaN through, and a refused call must
  // leave the old behaviour in place.
  for (double v : reals) {
    if (!std::isfinite(v)) return 0;
  }
  Behavior b = raw;
  b.tauS = std::clamp(b.tauS, kMinTauS, kMaxTauS);
  // Follows the clamped tauS, whatever the caller put in: 0.4 s gives 2.5 per second.
  b.turnRate = 1.0 / b.tauS;
  b.reactToN = std::clamp(b.reactToN, 0, NeighbourGrid::kMaxNeighbours);
  b.isoStrength = std::clamp(b.isoStrength, 0.0, kMaxStrength);
  b.isoRangeM = std::clamp(b.isoRangeM, kMinRangeM, kMaxRangeM);
  b.lambda = std::clamp(b.lambda, 0.0, 1.0);
  b.anisoStrength = std::clamp(b.anisoStrength, 0.0, kMaxStrength);
  b.anisoRangeM = std::clamp(b.anisoRangeM, kMinRangeM, kMaxRangeM);
  b.lookAheadS = std::clamp(b.lookAheadS, 0.0, kMaxLookAheadS);
  b.noise = std::clamp(b.noise, 0.0, kMaxStrength);
  // Reduces the value to its sign: 5 becomes 1, -3 becomes -1 and 0 stays 0.
  b.side = (b.side > 0) - (b.side < 0);
  const auto it = behaviorIndex_.find(number);
  // A known number is overwritten in place, so indices held by pedestrians stay valid. New ones go
  // to the end, and index 0 remains the defaults.
  if (it != behaviorIndex_.end()) {
    behaviors_[it->second] = b;
  } else {
    behaviorIndex_[number] = static_cast<int32_t>(behaviors_.size());
    behaviors_.push_back(b);
  }
  // Pedestrians that fell back to the defaults for want of this number find it now.
  for (Pedestrian& p : peds_) resolveBehavior(p);
  return 1;
}

// The current target and the route's reals and flag do not change the
// walking here: only the next target and the waiting time are kept.
int32_t Model::sendRouteParameters(int32_t /*currentTarget*/, int32_t nextTarget, double /*route1*/,
                                   double /*route2*/, int32_t /*flag*/, double waitingS, double /*r3*/,
                                   double /*r4*/, double /*r5*/, double /*r6*/) {
  if (std::isnan(waitingS)) return 0;
  // Belongs to the selected pedestrian and is used up by its creation, so it has to be sent
  // between selecting and creating.
  PendingPedestrian& n = pending_[selected_];
  n.nextTarget = nextTarget;
  n.waitingS = std::clamp(waitingS, 0.0, kMaxWaitingS);
  return 1;
}

int32_t Model::addArea(int32_t number, const std::vector<Vec2>& polygon) {
  if (polygon.size() > static_cast<std::size_t>(kMaxAreaVertices)) return 0;
  // The whole polygon is checked before the area is touched, so a refusal keeps the old outline.
  for (Vec2 v : polygon) {
    if (!isFinite(v) || std::fabs(v.x) > kMaxCoordinateM || std::fabs(v.y) > kMaxCoordinateM) return 0;
  }
  Area& a = areaForWrite(number);
  a.polygon = polygon;
  a.field = -1;
  return 1;
}

int32_t Model::addQueuingArea(int32_t number, const std::vector<Vec2>& polygon, Vec2 start, Vec2 direction,
                              const std::map<int32_t, double>& straightness,
                              const std::map<int32_t, double>& gaps) {
  // The sum is tested too, because two finite values can overflow to infinity when added.
  if (!isFinite(start) || !isFinite(direction) || !isFinite(start + direction)) return 0;
  if (!addArea(number, polygon)) return 0;
  Area& a = areaForWrite(number);
  a.queuing = true;
  a.queueStart = start;
  // direction is the whole way from start to end, not a unit vector: start (1, 2) with direction
  // (3, 0) ends at (4, 2).
  a.queueEnd = start + direction;
  a.hasQueueStart = a.hasQueueEnd = true;
  for (const auto& [type, v] : straightness) {
    // An entry that is not finite is skipped without refusing the call. Values stored earlier for
    // other types stay.
    if (std::isfinite(v)) a.straightness[type] = v;
  }
  for (const auto& [type, v] : gaps) {
    if (std::isfinite(v)) a.gapM[type] = v;
  }
  return 1;
}

// --- queues -------------------------------------------------------------------

int32_t Model::queuedPedestrians(int32_t number, const int32_t** numbers, int32_t* count) {
  Area* a = area(number);
  if (numbers) *numbers = nullptr;
  if (count) *count = 0;
  if (a == nullptr || !a->queuing) return 0;
  // The caller gets a copy, so its list stays as it was while steps change the queue, until the
  // next call for this area.
  a->queueCopy = a->queue;
  if (numbers) *numbers = a->queueCopy.data();
  if (count) *count = static_cast<int32_t>(a->queueCopy.size());
  return 1;
}

// One of the lists of the last advance of a queuing area.
int32_t Model::queueEvents(int32_t number, std::vector<int32_t> Area::*list, const int32_t** numbers,
                           uint32_t* count) {
  Area* a = area(number);
  if (numbers) *numbers = nullptr;
  if (count) *count = 0;
  if (a == nullptr || !a->queuing) return 0;
  // Points straight into the area's list without a copy, so it holds only until that list next
  // changes. An empty list still answers 1, with count 0.
  if (numbers) *numbers = (a->*list).data();
  if (count) *count = static_cast<uint32_t>((a->*list).size());
  return 1;
}

int32_t Model::newlyQueued(int32_t number, const int32_t** numbers, uint32_t* count) {
  return queueEvents(number, &Area::newlyQueued, numbers, count);
}

int32_t Model::noMoreQueued(int32_t number, const int32_t** numbers, uint32_t* count) {
  return queueEvents(number, &Area::noMoreQueued, numbers, count);
}

int32_t Model::newlyFirst(int32_t number, int32_t* pedestrian) {
  const Area* a = area(number);
  if (pedestrian) *pedestrian = 0;
  if (a == nullptr || !a->queuing || a->newlyFirst == 0) return 0;
  // The one who became first may have gone since. If 7 was newly first and is then erased, 9 leads
  // the queue and the answer is 0.
  if (a->queue.empty() || a->queue.front() != a->newlyFirst) return 0;
  if (pedestrian) *pedestrian = a->newlyFirst;
  return 1;
}

int32_t Model::isInQueue(int32_t number, int32_t pedestrian) const {
  const Pedestrian* p = find(pedestrian);
  // Area 0 is ruled out because queueArea 0 means standing in no queue.
  return p != nullptr && p->queueArea == number && number != 0 ? 1 : 0;
}

void Model::leaveQueue(Pedestrian& p, int32_t number, bool report) {
  // Looked up before queueArea is cleared, as that is the only link to the queue. The membership
  // ends even if the area is not found.
  Area* a = area(p.queueArea);
  p.queueArea = 0;
  if (a == nullptr) return;
  // Keeps the order of the others, but does not renumber the queueIndex of those who move up.
  a->queue.erase(std::remove(a->queue.begin(), a->queue.end(), number), a->queue.end());
  if (report) a->noMoreQueued.push_back(number);
}

}  // namespace zolvan::pedestrian_model
