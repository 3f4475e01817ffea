#pragma once
// CPedestrianSimData: the run-time record of one pedestrian: its body
// (PedestrianMoveable), desired speed and its quantiles, the route
// locations still to reach and the path of route-graph vertices to the
// next one, the network objects under it, the model instances that hold a
// copy of it (beside the ramp ends), the escalator carrying it, and what it
// has travelled, lost and won. Its operations are the pedestrian's side of
// the time step: route following (route_following.cpp), walking object and
// neighbour instances (walking_object.cpp), and moving (pedestrian_step.cpp).

#include "simdata/pedestrian_ground.h"
#include "pedestrians/net_object_set.h"
#include "pedestrians/pedestrian_moveable.h"
#include "pedestrians/small_list.h"
#include "platform/netmodel/net_object_ref.h"

#include <boost/container/flat_map.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CAreaBehaviorTypeElement;
class CLevel;
class CNetwork;
class CPedestrianArea;
class CPedestrianRamp;
class CPedestrianRampOverlapArea;
class CPedestrianRouteLocation;
class CPedestrianRoutePartial;
class CPedestrianRouteStatic;
class CPedestrianRoutingDecisionPartial;
class CPriorityRule;
class CWalkingBehavior;

namespace zolvan::simdata {
class PTDoorSimData;
}

namespace zolvan::pedestrians {

class CPartition;
class CPTStopVehicle;
class CPedestrianModelWrapper;
class CPedestrianRouteSimDataHandlerImpl;
class CPedestrianRollingSimData;
struct PedRouteLocation;

// What the step reads of a pedestrian from its model instance, and whether
// each call answered.
struct ModelReading {
  double x = 0, y = 0;
  double orientX = 0, orientY = 0;
  int32_t inQueue = 0;
  int32_t color = 0;
  bool leaves = false;
  bool locked = false;
  bool stateRead = false;
  bool colorRead = false;
};

// The route-graph vertices a pedestrian passes to its next route location:
// usually two or three, held in the pedestrian itself, so that the step
// reads the current one without following a pointer to another block.
inline constexpr std::size_t kPathVerticesHeldInPlace = 4;
using PedestrianPath = SmallList<uint32_t, kPathVerticesHeldInPlace>;

// The route locations still to reach, the next first: few, held in place.
inline constexpr std::size_t kRouteLocationsHeldInPlace = 3;
using RouteLocationList = SmallList<const CPedestrianRouteLocation*, kRouteLocationsHeldInPlace>;
// The model instances beside a ramp end that hold a copy of the pedestrian,
// with the overlap area it stands in, by partition. Empty for nearly
// everybody, so a sorted array that takes no block while empty.
using NeighbourInstances = boost::container::flat_map<CPartition*, const CPedestrianRampOverlapArea*>;

// A pedestrian's part in transit boarding: the phase (0 none, 1 waiting in
// a waiting area, 2 alighting, 3 walking to a door, 4 boarding) and, while
// at a door, the two areas it walks through there and the platform edge;
// from phase 2 on the vehicle and the door side it uses, and for those who
// board the waiting area they came from.
struct PedestrianPTState {
  bool anyLine = true;
  std::set<uint32_t> lines;
  std::unique_ptr<std::array<uint32_t, 3>> doorTarget;
  int32_t phase = 0;
  double arrivalTime = 0.0;  // simulation s
  CPTStopVehicle* vehicle = nullptr;
  simdata::PTDoorSimData* door = nullptr;
  const CPedestrianArea* waitingArea = nullptr;
};

class CPedestrianSimData : public PedestrianMoveable, public ::CPedestrian {
 public:
  // A generated pedestrian: draws its desired-speed quantile, then its
  // escalator quantile from `generator`.
  CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data, double entryTime,
                     ZUtils::CSimpleRandomNumberGenerator& generator);
  // The same, then takes the static route (route locations and first path).
  CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data, double entryTime,
                     ZUtils::CSimpleRandomNumberGenerator& generator, CPedestrianRouteStatic* route);
  // A replayed pedestrian: no draws, entry time 0.
  CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data);
  ~CPedestrianSimData() override;

  CNetwork& GetNetwork() const { return *network_; }
  // The route graph of the run the pedestrian was made in; null without one.
  CPedestrianRouteSimDataHandlerImpl* GetRoutes() const { return routes_; }

  // m/s: from the area behaviour's desired-speed distribution at the
  // pedestrian's quantile when there is one, else its own.
  double GetDesiredSpeed() const;
  void SetDesiredSpeed(double mps) { desiredSpeed_ = mps; }
  double GetDesiredSpeedQuantile() const { return desiredSpeedQuantile_; }
  double GetEscalatorWalkingQuantile() const { return escalatorQuantile_; }
  const CAreaBehaviorTypeElement* GetAreaBehaviorElement() const { return behaviorElement_; }
  void SetAreaBehaviorElement(const CAreaBehaviorTypeElement* e) { behaviorElement_ = e; }
  const CWalkingBehavior* GetElementWalkingBehavior() const;

  RouteLocationList& GetRouteLocations() { return routeLocations_; }
  const RouteLocationList& GetRouteLocations() const { return routeLocations_; }
  CNetObjectRef GetLastReachedObject() const { return CNetObjectRef(lastReached_); }
  void SetLastReachedObject(const CNetObjectRef& o) { lastReached_ = o.GetObject(); }

  const PedestrianPath& GetPath() const { return path_; }
  bool HasPath() const { return !path_.empty(); }
  uint32_t GetCurrentRouteVertex() const { return path_.empty() ? 0 : path_[0]; }
  uint32_t GetNextRouteVertex() const { return path_.size() < 2 ? 0 : path_[1]; }
  void ClearPath() { path_.clear(); }
  // Removes the first vertex; true when more than one remains.
  bool PopPathFront();
  // Takes over a new path and drops the door target.
  void ReplacePath(const std::vector<uint32_t>& path);
  void PushPathFront(uint32_t vertex) { path_.insert(path_.begin(), vertex); }
  // Takes over a path and keeps the door target.
  void SetPath(const std::vector<uint32_t>& path) { path_.assign(path.begin(), path.end()); }

  bool GetRemovalFlag() const { return removal_; }
  // A pedestrian set to be removed is noted with its handler, so that the
  // step's erasing looks at those only instead of at everybody.
  void SetRemovalFlag(bool remove);
  double GetPreviousSpeed() const { return previousSpeed_; }
  void SetPreviousSpeed(double v) { previousSpeed_ = v; }
  double GetEntryTime() const { return entryTime_; }
  double GetDistanceTravelled() const { return distanceTravelled_; }
  double GetWalkingDistance() const { return walkingDistance_; }
  void SetWalkingDistance(double d) { walkingDistance_ = d; }
  double GetTimeDelay() const { return timeDelay_; }
  double GetTimeGain() const { return timeGain_; }

  const NetObjectSet& GetNetObjects() const { return netObjects_; }
  void AssignNetObjects(const NetObjectSet& objects) {
    if (&objects != &netObjects_) netObjects_ = objects;
    sameObjects_ = SameObjectsMemo{};
  }
  // Where the look-up of the objects underfoot last found exactly those the
  // pedestrian stands on, in a cell of the walkable ground that no outline
  // crosses (see CPedestrianGeometrySimDataHandlerImpl::StandsOnExactly):
  // anywhere in that cell, on that level, it finds them again. Forgotten
  // when the objects change.
  struct SameObjectsMemo {
    const CLevel* level = nullptr;
    int32_t cell = -1;
    uint32_t generation = 0;  // of the ground index it was found in
  };
  const SameObjectsMemo& GetSameObjectsMemo() const { return sameObjects_; }
  void SetSameObjectsMemo(const SameObjectsMemo& memo) const { sameObjects_ = memo; }
  const NeighbourInstances& GetNeighbourInstances() const {
    static const NeighbourInstances kNone;
    return rare_ ? rare_->neighbours : kNone;
  }
  CPartition* GetFirstNeighbourPartition() const {
    return hasNeighbours() ? rare_->neighbours.begin()->first : nullptr;
  }

  CPedestrianRollingSimData* GetEscalator() const { return rare_ ? rare_->escalator : nullptr; }
  void SetEscalator(CPedestrianRollingSimData* e) {
    if (e || rare_) rare().escalator = e;
  }
  bool HasEscalator() const { return GetEscalator() != nullptr; }
  // Off the escalator that carries it (if any).
  void LeaveEscalator();

  bool IsLocked() const { return locked_; }
  int32_t GetQueueState() const { return queueState_; }
  CPriorityRule* GetWaitingPriorityRule() const { return rare_ ? rare_->waitingRule : nullptr; }
  void SetWaitingPriorityRule(CPriorityRule* r) {
    if (r || rare_) rare().waitingRule = r;
  }
  double GetPriorityRuleWaitingTime() const { return rare_ ? rare_->ruleWaitingTime : 0.0; }
  void SetPriorityRuleWaitingTime(double s) {
    if (s != 0.0 || rare_) rare().ruleWaitingTime = s;
  }
  int32_t GetWalkingAnimationState() const { return animationState_; }
  void SetWalkingAnimationState(int32_t s) { animationState_ = s; }
  // Asks the processor for what the 3D-model state's update reads (the
  // number, the model segment, the state, the walking distance) ahead of
  // the call: a pass over all records would wait for each one otherwise.
  void PrefetchAnimationInputs() const {
    PrefetchNumber();
    __builtin_prefetch(&animationState_);
    __builtin_prefetch(&walkingDistance_);
  }
  // The three values the animation replay keeps per pedestrian.
  std::array<int32_t, 3>& EnsureReplayValues();

  bool HasPTState() const { return ptState() != nullptr; }
  PedestrianPTState& EnsurePTState();
  void DeletePTState() {
    if (rare_) rare_->pt.reset();
  }
  CPTStopVehicle* GetPTVehicle() const { return ptState() ? ptState()->vehicle : nullptr; }
  int32_t GetPTPhase() const { return ptState() ? ptState()->phase : 0; }
  bool HasPTDoorTarget() const { return ptState() && ptState()->phase > 0 && ptState()->doorTarget; }
  bool HasBoardingTargets() const { return ptState() && (ptState()->anyLine || !ptState()->lines.empty()); }

  // Null on a ramp's own part, else the level it walks on.
  CLevel* GetCurrentLevel() const;
  bool IsOnRampPart() const { return GetPTPhase() != 2 && GetPTPhase() != 4 && GetCurrentLevel() == nullptr; }
  CPartition* GetCurrentPartition() const;
  CPedestrianModelWrapper* GetCurrentModel() const;
  // The static route the pedestrian follows, or null.
  CPedestrianRouteStatic* GetStaticRoute() const;
  // The partial route whose location is the front one, and its decision;
  // null when the front location belongs to no partial route.
  CPedestrianRoutePartial* GetCurrentPartialRoute() const;
  CPedestrianRoutingDecisionPartial* GetCurrentPartialDecision() const;
  // The route locations that end the route.
  std::size_t CountRouteEndsOf(const CPedestrianRoutePartial& route) const;
  const CPedestrianRouteLocation* GetFrontRouteLocation() const {
    return routeLocations_.empty() ? nullptr : routeLocations_.front();
  }
  CNetObjectRef GetFrontRouteLocationObject() const;
  // The model area numbers of its two next targets.
  std::pair<uint32_t, uint32_t> GetTargetAreaNumbers() const;
  // Previous position := position; x and y from the model, height kept;
  // the body turned along (dx, dy).
  void MoveTo(double x, double y, double dx, double dy);

  // ---- The time step (pedestrian_step.cpp).
  // The whole move of one step, for the pedestrians the step moves one
  // after the other.
  void MovePedestrian();
  // Whether the step may move the pedestrian beside others at the same
  // time: it walks on a level, in a model, with no part in transit, on no
  // escalator and in no other model instance beside a ramp end.
  bool MovesAlongsideOthers() const { return ModelIfMovesAlongsideOthers() != nullptr; }
  // Its model instance when it moves beside others, else null: one look at
  // the current route vertex answers both.
  CPedestrianModelWrapper* ModelIfMovesAlongsideOthers() const;
  // Asks the processor for what ModelIfMovesAlongsideOthers reads, ahead of
  // the call: records lie far apart, and a walk over all of them would wait
  // for each one otherwise.
  void PrefetchMoveChoice() const {
    PrefetchNumber();  // for the model's states
    __builtin_prefetch(&routes_);
    __builtin_prefetch(&rare_);
    __builtin_prefetch(&path_);
  }
  // Asks the processor for the record's part that every step reads, ahead
  // of a move beside others, which reads and writes most of it.
  void PrefetchRecord() const { prefetchRecord<1>(); }
  // The same for a pass that only reads the record: the lines are fetched
  // shared, so that the thread that writes them next keeps them cheap.
  void PrefetchRecordToRead() const { prefetchRecord<0>(); }
  // The move after FetchModelState and UpdateSpeedAndDistance (and the
  // waiting at a priority rule): from the checks of the route on; `arrived`
  // is what FetchModelState answered, `previous` the objects it stood on
  // before the step.
  void FinishMove(bool arrived, const NetObjectSet& previous);
  // After FetchModelState and UpdateSpeedAndDistance, for one that moves
  // alongside others: true (only its elevation set) when nothing but the
  // look of the listeners is left to do in this step: it has not arrived,
  // its next route point is no transit waiting area, it stands on exactly
  // the objects it stood on and takes no partial route decision; false
  // when FinishMove must follow. Writes only to the pedestrian and reads
  // nothing other pedestrians' moves change.
  bool MoveIfNothingHappens(bool arrived);
  // Reads the pedestrian's state from its model instance and takes it over;
  // true when the model says it leaves (it arrived).
  bool FetchModelState();
  // The two halves: the calls into the model instance (from one thread per
  // instance), then taking the reading over (the pedestrian alone).
  void ReadModelState(CPedestrianModelWrapper& model, ModelReading& reading) const;
  bool TakeModelState(const ModelReading& reading);
  void UpdatePriorityRuleWaiting();
  void UpdateSpeedAndDistance(bool keepSpeed);
  // The same for one that moves beside others (on a level, in no transit
  // phase, beside no ramp end), which skips what only ramps, escalators and
  // neighbour instances need.
  void UpdateSpeedAndDistanceOnLevel(bool keepSpeed);
  bool PushBackAtRampEnds();
  void EnterNextPartition();
  void UpdateTimeDelayAndGain(double distance);

  // ---- Route following (route_following.cpp).
  bool ProcessReachedVertex(const PedRouteLocation* nextVertex, const NetObjectSet& objects);
  bool ReachRouteLocations();
  bool FindPathBetween(const CNetObjectRef& from, const CNetObjectRef& to);
  void AssignStaticRoute(CPedestrianRouteStatic& route);
  void AssignPartialRoute(CPedestrianRoutePartial& route);
  // Drops the route locations in front of `location` as skipped.
  void SkipRouteLocationsUntil(const CPedestrianRouteLocation* location);
  bool getAffectedByStaticRouteDecisions(CPedestrianArea& area);
  // A partial decision on the objects gives the pedestrian a new route.
  bool ApplyPartialRouteDecisions(const NetObjectSet& objects, const CPedestrianArea* reached);
  // Whether a partial decision on the objects would be taken while the
  // pedestrian walks on (no draw, nothing changed).
  bool MayTakePartialRouteDecision(const NetObjectSet& objects) const;
  double GetWaitingTimeAtNextArea() const;

  // ---- Slots where listeners keep the place of their own record of the
  // pedestrian, so that the step finds it without a search (slots are
  // handed out by the event hub). Not the pedestrian's state: set from the
  // listener's side, on one thread.
  static constexpr int kListenerRecordSlots = 6;
  static constexpr uint32_t kNoListenerRecord = static_cast<uint32_t>(-1);
  uint32_t GetListenerRecord(int slot) const { return listenerRecords_[static_cast<std::size_t>(slot)]; }
  void SetListenerRecord(int slot, uint32_t place) const { listenerRecords_[static_cast<std::size_t>(slot)] = place; }

  // ---- What vehicles see of the pedestrian.
  uint32_t PedestrianNumber() const override { return GetNumber(); }
  const CPedestrianType* PedestrianTypeOf() const override { return GetPedestrianType(); }
  CWorldPoint PedestrianPosition() const override { return GetPosition(); }
  CWorldPoint MovementDirection() const override;
  double CurrentSpeed() const override { return GetSpeed(); }
  double WantedSpeed() const override { return GetDesiredSpeed(); }
  CPriorityRule* WaitingRule() const override { return GetWaitingPriorityRule(); }
  void SetWaitingRule(CPriorityRule* rule) override {
    if (rule != GetWaitingPriorityRule()) SetPriorityRuleWaitingTime(0.0);
    SetWaitingPriorityRule(rule);
  }
  double WaitingValue() const override { return GetWaitingPriorityRule() ? rare_->ruleWaitingTime : -1.0; }

  // ---- Walking object and neighbour instances (walking_object.cpp).
  bool UpdateNetObjectsAndBehaviour(const NetObjectSet& objects, bool force);
  // Its height from the walking object under it.
  void UpdateElevation();
  void UpdateNeighbourInstances(const NetObjectSet& entered, const NetObjectSet& left);
  void AddNeighbourInstance(CPartition& partition, const CPedestrianRampOverlapArea* overlap);
  void RemoveFromModel(CPartition& partition, int32_t flag);
  void RemoveAllNeighbourInstances();

 private:
  // The record's lines up to its entry time, for writing (1) or reading (0).
  template <int kForWriting>
  void prefetchRecord() const {
    constexpr std::ptrdiff_t kLineBytes = 64;
    const char* first = reinterpret_cast<const char*>(this);
    const char* last = reinterpret_cast<const char*>(&entryTime_);
    for (const char* b = first; b < last; b += kLineBytes) __builtin_prefetch(b, kForWriting);
    __builtin_prefetch(last, kForWriting);
  }
  void init(double entryTime);
  bool hasNeighbours() const { return rare_ && !rare_->neighbours.empty(); }
  // What few pedestrians have: a part in transit, copies in the model
  // instances beside a ramp end, an escalator, a priority rule it waits at,
  // the values of an animation replay. One block for them, made when the
  // first is needed and kept until the pedestrian goes, keeps the record
  // five words shorter.
  struct RareParts {
    std::unique_ptr<PedestrianPTState> pt;
    NeighbourInstances neighbours;
    CPedestrianRollingSimData* escalator = nullptr;
    CPriorityRule* waitingRule = nullptr;
    double ruleWaitingTime = 0.0;  // s at waitingRule
    std::array<int32_t, 3> replay{0, 0, 0};
    // Whether any of them keeps the pedestrian from moving beside others.
    bool keepFromAlongside() const { return pt || escalator || !neighbours.empty(); }
  };
  RareParts& rare() {
    if (!rare_) rare_ = std::make_unique<RareParts>();
    return *rare_;
  }
  PedestrianPTState* ptState() const { return rare_ ? rare_->pt.get() : nullptr; }
  // Speed, distance travelled, delay and gain from the step's move; answers
  // the distance (m).
  double takeStepDistance(bool keepSpeed);
  // The distance walked at a stretch, from the speed that counts (m/s).
  void takeWalkingDistance(double effectiveSpeed, double d);
  void collectPartialRouteCandidates(const NetObjectSet& objects, const CPedestrianArea* reached,
                                     std::map<uint32_t, CPedestrianRoutingDecisionPartial*>& candidates) const;

  // What the step reads of nearly every pedestrian in every step comes
  // first (who moves beside others, the move itself, the listeners'
  // samples), what it reads only when a route point is reached or the
  // objects underfoot change last: a pass over all records then fetches
  // fewer lines of each. The fields of 4 bytes and less come first, right
  // after the body's number and colours, which end on 4 bytes.
  bool locked_ = false;
  bool removal_ = false;
  int32_t queueState_ = -1;
  static constexpr std::array<uint32_t, kListenerRecordSlots> noListenerRecords() {
    std::array<uint32_t, kListenerRecordSlots> none{};
    none.fill(kNoListenerRecord);
    return none;
  }
  mutable std::array<uint32_t, kListenerRecordSlots> listenerRecords_ = noListenerRecords();
  int32_t animationState_ = 0;
  CNetwork* network_;
  CPedestrianRouteSimDataHandlerImpl* routes_;
  PedestrianPath path_;
  std::unique_ptr<RareParts> rare_;  // null for nearly everybody
  double desiredSpeed_ = 0.0;
  double desiredSpeedQuantile_ = 0.0;
  const CAreaBehaviorTypeElement* behaviorElement_ = nullptr;
  double previousSpeed_ = 0.0;
  double distanceTravelled_ = 0.0;
  double walkingDistance_ = 0.0;
  double timeDelay_ = 0.0;
  double timeGain_ = 0.0;
  NetObjectSet netObjects_;
  mutable SameObjectsMemo sameObjects_;
  double entryTime_ = 0.0;
  double escalatorQuantile_ = 0.0;
  RouteLocationList routeLocations_;
  // The last route location's object reached; its type comes with it.
  CNetObjectBase* lastReached_ = nullptr;
};

}  // namespace zolvan::pedestrians
