/*
 * Measures the queue upstream of each queue counter once per time step and adds length and stops
 * to the interval results. A scan walks the lanes of a link against the driving direction, merging
 * their elements by position, and calls itself for each connector that joins from upstream. What
 * outlasts a step is the tree of arms with their last tail positions and the vehicle marks. The
 * arms keep a queue whole after gaps open in it, and the marks keep a stop from being counted
 * twice by one counter. The scans share the marks, so they must run one after another.
 */
#include "evaluation/queue_counters.h"

#include "evaluation/intervals.h"
#include "evaluation/node_evaluation.h"
#include "evaluation/queue_counter_sim_data.h"
#include "evaluation/result_store.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/time_interval.h"
#include "simdata/lane_sim_data.h"
#include "simdata/node_sim_data.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace zolvan::evaluation {
namespace {

using kernel::TFahrzeug;

constexpr const char* kSource = "stauzaeh";
constexpr const char* kScanSignature =
    "double staulaenge_ab(CLink*, double, double, const std::vector<SpurStauStruct>&, unsigned&, "
    "CQueueCounterSimData*, TStauarm*, bool, double, unsigned, unsigned)";
// These numbers tell the failed checks of a scan apart in the internal error report.
constexpr int kLineNegativeStart = 1;
constexpr int kLineFirstLane = 2;
constexpr int kLineLastLane = 3;
constexpr int kLineLaneOrder = 4;
constexpr int kLineNoRecord = 5;
constexpr int kLineChildWhileEnded = 6;
constexpr int kLineNoActiveLane = 7;
// Lies beyond the positions on a link, so the test whether a vehicle's front reaches behind a
// lane's tail fails for a lane that has no queue.
constexpr double kUnqueuedLaneTailM = 99999.0;

// The marks: a vehicle (by number, unique in a run) holds the counter that
// counted its stop; a connector exit holds the counter scanning the object
// upstream of it.
struct Marks {
  std::unordered_map<int32_t, const CQueueCounterSimData*> vehicles;
  std::unordered_map<const TFahrzeug*, const CQueueCounterSimData*> exits;
};

// One set serves all counters. Exit marks are cleared at the start of each evaluated step, while
// vehicle marks stay until the vehicle is seen again or the marks are reset.
Marks& marks() {
  static Marks m;
  return m;
}

simdata::CLaneSimData* laneRecord(const CLink& link, std::size_t lane) {
  const CLane* l = link.GetLane(lane);
  return l ? l->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
}

const CLink* linkOf(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

// One counter's scan of the current step.
class Scan {
 public:
  Scan(CQueueCounterSimData& counter, const QueueDefinition& definition) : counter_(counter), def_(definition) {}

  // The queue length ("Staulaenge ab"), in m, on `link` upstream of `start`, with the tail so far
  // at start + offset; `lanes` holds the state of every lane of the link.
  double staulaenge_ab(const CLink& link, double start, double offset, const std::vector<SpurStauStruct>& lanes,
                       uint32_t& stops, TStauarm& arm, bool ended, double remaining, int32_t first, int32_t last);

 private:
  CQueueCounterSimData& counter_;
  // Held by reference, so the definition must outlive the scan.
  const QueueDefinition& def_;
};

// All positions are metres on `link`. A positive offset means the tail still lies downstream of
// `start`, a negative one that the queue already reaches past it on the downstream object. The
// result then counts only what goes beyond that: with start 200, offset -6 and a rear at 185, it
// is 15 - 6 = 9 m.
double Scan::staulaenge_ab(const CLink& link, double start, double offset, const std::vector<SpurStauStruct>& lanes,
                           uint32_t& stops, TStauarm& arm, bool ended, double remaining, int32_t first,
                           int32_t last) {
  const auto laneCount = static_cast<int32_t>(link.GetNumLanes());
  bool consistent = true;
  auto check = [&](bool holds, int line) {
    if (holds) return;
    kernel::kernelAssert(kSource, line, kScanSignature);
    consistent = false;
  };
  check(start >= 0.0, kLineNegativeStart);
  check(first >= 1 && first <= laneCount, kLineFirstLane);
  check(last >= 1 && last <= laneCount, kLineLastLane);
  check(first <= last, kLineLaneOrder);
  stops = 0;
  // Lanes count from 1 and slot 0 is unused, so the vector needs more than `last` entries. A
  // failed check yields 0, on which a calling scan deletes the arm.
  if (!consistent || static_cast<int32_t>(lanes.size()) <= last) return 0.0;

  double tail = start + offset;
  double length = 0.0;
  // Taken at entry and not reset when a child is created below, so an arm that starts without
  // children can apply the headway limit at once, while one with children must first visit them
  // all.
  bool noChildren = arm.children.empty();
  auto everyChildVisited = [&arm] {
    return std::all_of(arm.children.begin(), arm.children.end(), [](const auto& child) { return child->visited; });
  };
  bool allVisited = everyChildVisited();
  arm.visited = true;
  TFahrzeug* lastMarkedExit = nullptr;
  Marks& m = marks();

  std::vector<SpurStauStruct> state(lanes);
  std::vector<TFahrzeug*> cur(laneCount + 1, nullptr);
  // Finds in each lane the first element at or upstream of `start`. A lane without a run-time
  // record keeps null and is left out of the merge.
  for (int32_t i = first; i <= last; ++i) {
    simdata::CLaneSimData* record = laneRecord(link, i);
    if (!record) continue;
    TFahrzeug* e = record->tail()->previous;
    while (!e->isSentinel() && e->position > start) e = e->previous;
    cur[i] = e;
  }
  // Once the scan is under way it ends through here, which stores the tail for the next step and
  // removes the exit mark. A tail that ran on into an upstream arm is negative and is stored as 0.
  auto finish = [&] {
    arm.tailPosition = std::max(tail, 0.0);
    if (lastMarkedExit) m.exits.erase(lastMarkedExit);
    return length;
  };
  auto allEnded = [&] {
    for (int32_t i = first; i <= last; ++i)
      if (!state[i].ended) return false;
    return true;
  };
  auto anyConnected = [&] {
    for (int32_t i = first; i <= last; ++i)
      if (state[i].connected) return true;
    return false;
  };

  for (;;) {
    int32_t g = 0;
    // Picks the most downstream of the lanes' next elements, so the lanes are worked through side
    // by side. At equal positions the higher lane comes first.
    for (int32_t i = first; i <= last; ++i)
      if (cur[i] && (g == 0 || cur[i]->position >= cur[g]->position)) g = i;
    if (g == 0) {
      kernel::kernelAssert(kSource, kLineNoActiveLane, kScanSignature);
      return finish();
    }
    TFahrzeug* h = cur[g];
    // The most downstream of the remaining elements is a start sentinel:
    // every lane is exhausted.
    if (h->isSentinel()) return finish();
    // Advancing before the element is handled lets the branches below simply continue.
    cur[g] = h->previous;

    bool pastTail = false;
    // The headway limit holds only upstream of the tail found last, so gaps inside a queue
    // measured earlier do not cut it. With a limit of 20 m and the tail at 80, a vehicle at 55
    // ends the queue, as 25 exceeds 20.
    if (h->position <= arm.tailPosition && (noChildren || allVisited)) {
      pastTail = true;
      if (def_.maxHeadway < tail - h->position) return finish();
    }
    if (start - h->position > remaining) return finish();

    if (h->kind == kernel::kKindMarker && (h->code == kCodeQueueCounter || h->code == kCodeNodeQueueCounter)) {
      // A counter of the same family ends this counter's queue, unless it
      // stands at the very place of this one: a counter of the list another
      // one of the list, an internal counter of a node one of another node
      // (internal counters carry their node's number).
      const TFahrzeug* own = counter_.GetMarker();
      if (h == own) continue;
      const CQueueCounter* other = h->object.Get<CQueueCounter>();
      const bool considered = counter_.IsNodeCounter()
                                  ? h->code == kCodeNodeQueueCounter && other &&
                                        other->GetNo() != counter_.GetCounter().GetNo()
                                  : h->code == kCodeQueueCounter;
      if (!considered || (h->position == own->position && h->lane == own->lane)) continue;
      return finish();
    }

    if (h->isVehicle()) {
      const kernel::TSimFahrzeug* r = h->simVehicle;
      if (!r) {
        kernel::kernelAssert(kSource, kLineNoRecord, kScanSignature);
        continue;
      }
      SpurStauStruct& lane = state[g];
      // A moving or parked vehicle ends its lane. Once all scanned lanes have ended, no new arms
      // are opened, but the scan still goes on to the remembered tail, because queued vehicles may
      // stand behind a front that has already dissolved.
      if (!r->inQueue || kernel::vehicle_in_parking_space(*h, true)) {
        m.vehicles.erase(h->number);
        lane.connected = false;
        lane.inQueue = false;
        lane.ended = true;
        if (allEnded()) {
          ended = true;
          if (pastTail) return finish();
        }
        continue;
      }
      // A vehicle that was already in queue in the previous step brings no new stop, and its mark
      // can go. A newly queued one is counted unless this counter has marked it, as happens when
      // two branches lead to the same vehicle. Another counter overwrites the mark and counts the
      // stop for itself.
      if (r->inQueuePrevious) {
        m.vehicles.erase(h->number);
      } else {
        const CQueueCounterSimData*& mark = m.vehicles[h->number];
        if (mark != &counter_) {
          ++stops;
          mark = &counter_;
        }
      }
      lane.inQueue = true;
      lane.tailPosition = h->position - r->length;
      // Up to the remembered tail a queued vehicle always belongs to the queue. Beyond it, the
      // lane must still be connected from further downstream or through a neighbouring lane.
      if (!pastTail) lane.connected = true;
      if (lane.connected) {
        if (pastTail) arm.tailPosition = std::max(h->position - r->length, 0.0);
        tail = std::min(tail, lane.tailPosition);
        // With start 100, no offset and a vehicle 4.5 m long at 95, the tail moves to 90.5 and the
        // length becomes 9.5 m.
        length = std::max(length, std::max(start - tail, 0.0) + std::min(offset, 0.0));
        // A queue beside a counted vehicle belongs to the same queue, and so
        // do queues further out that reach back beyond its front.
        if (g > first) {
          // The flag affects vehicles met later, further upstream. The walk outward stops at the
          // first lane that is not queued or whose tail is not behind this front: a front at 60
          // passes a lane with its tail at 55, but not one at 65.
          state[g - 1].connected = true;
          for (int32_t j = g - 2; j >= first && state[j].inQueue && h->position > state[j].tailPosition; --j)
            state[j].connected = true;
        }
        if (g < last) {
          state[g + 1].connected = true;
          for (int32_t j = g + 2; j <= last && state[j].inQueue && h->position > state[j].tailPosition; ++j)
            state[j].connected = true;
        }
      } else if (!anyConnected() && pastTail) {
        return finish();
      }
      continue;
    }

    if (h->kind == kernel::kKindExitPoint) {
      // An exit at `start` is where the scan entered this link. The mark shows that the upstream
      // object is being scanned, so a ring of links is noticed instead of being followed round
      // again.
      if (h->position == start) {
        m.exits[h] = &counter_;
        lastMarkedExit = h;
      }
      continue;
    }

    if (h->kind != kernel::kKindMarker || h->code != kernel::kCodeConnectorEntry) continue;
    if (const CLink* scanned = linkOf(*h); scanned && scanned->IsOneLaneParkingSpace()) continue;
    TFahrzeug* t = h->partner;
    const CLink* upstream = t ? linkOf(*t) : nullptr;
    if (!upstream) continue;
    const auto it = std::find_if(arm.children.begin(), arm.children.end(),
                                 [t](const auto& child) { return child->connection == t; });
    TStauarm* child = it == arm.children.end() ? nullptr : it->get();
    allVisited = everyChildVisited();
    // After the queue has ended, only arms known from earlier are followed, since they may still
    // hold the rear part of it.
    if (ended && !child) continue;
    const auto exitMark = m.exits.find(t);
    if (exitMark != m.exits.end() && exitMark->second == &counter_) {
      // The connection leads back into an object this counter is scanning.
      if (child) child->visited = true;
      return finish();
    }
    if (!child) {
      if (ended) kernel::kernelAssert(kSource, kLineChildWhileEnded, kScanSignature);
      auto created = std::make_unique<TStauarm>(upstream->GetNo());
      created->connection = t;
      // The tail so far, converted to the upstream link: with the exit at 200, the entry at 10 and
      // the tail at 12, it is 202. Having no history, the new arm is held to the headway limit
      // from there on.
      created->tailPosition = t->position + tail - h->position;
      child = created.get();
      // The insertion invalidates `it`, but `child` stays valid because the list holds pointers to
      // the arms.
      arm.children.insert(arm.children.begin(), std::move(created));
    }

    const auto upstreamLanes = static_cast<int32_t>(upstream->GetNumLanes());
    // Upstream lane k continues as lane k + shift here. An entry in lane 2 whose exit is in lane 1
    // gives shift 1, so upstream lane 1 takes over the state of lane 2.
    const int32_t shift = h->laneNumber - t->laneNumber;
    const double moved = t->position - h->position;
    std::vector<SpurStauStruct> upstreamState(upstreamLanes + 1);
    for (int32_t k = 1; k <= upstreamLanes; ++k) {
      const int32_t j = k + shift;
      int32_t from = 0;
      // With adjacent lanes on, the lane next to each edge of the range inherits the edge lane's
      // state. If only lane 1 is scanned here, shift is 0 and upstream has three lanes, lanes 1
      // and 2 inherit it and lane 3 starts unqueued, yet all three are scanned. Otherwise the
      // range stays at lane 1.
      if (j >= first && j <= last)
        from = j;
      else if (def_.adjacentLanes && j == first - 1)
        from = first;
      else if (def_.adjacentLanes && j == last + 1)
        from = last;
      if (from != 0) {
        upstreamState[k] = state[from];
        upstreamState[k].tailPosition += moved;
      } else {
        upstreamState[k] = {false, false, false, kUnqueuedLaneTailM};
      }
    }
    int32_t upstreamFirst = 1;
    int32_t upstreamLast = upstreamLanes;
    if (!def_.adjacentLanes) {
      upstreamFirst = std::max(first - shift, 1);
      upstreamLast = std::min(last - shift, upstreamLanes);
    }
    uint32_t childStops = 0;
    // The child gets only the length left over: with 500 m remaining and the entry 90 m upstream
    // of `start`, it may go 410 m further.
    const double r = staulaenge_ab(*upstream, t->position, tail - h->position, upstreamState, childStops, *child,
                                   ended, remaining - (start - h->position), upstreamFirst, upstreamLast);
    allVisited = everyChildVisited();
    stops += childStops;
    if (r > 0.0) {
      // Adds the part on this link to the child's length. With start 100, entry 10, tail 4 and r
      // 9, the part is 96 and the reach 105. The tail becomes -5, which is a place upstream of the
      // link's beginning.
      const double reach = r + (start - std::min(tail, h->position)) + std::min(offset, 0.0);
      length = std::max(length, reach);
      tail = std::min(tail, start - reach);
    } else {
      // An arm without a queue is forgotten, and `child` must not be used after this. When the
      // last one goes, the headway limit can apply on this arm again.
      StauarmLoeschen(arm.children, child);
      if (arm.children.empty()) noChildren = true;
    }
  }
}

}  // namespace

QueueDefinition QueueDefinitionOf(const CNetwork& network) {
  const CEvaluation& evaluation = network.GetEvaluation();
  return {evaluation.queueMaxHeadway, evaluation.queueMaxLength, evaluation.queueAdjacentLanes};
}

double StaulaengeMessen(CQueueCounterSimData& counter, const QueueDefinition& definition, uint32_t& stops) {
  stops = 0;
  TStauarm& root = counter.GetRootArm();
  // Must come before the scan: flags left from the last step would make the arms count as visited
  // and let the headway limit cut the queue too early.
  FlagsLoeschen(&root);
  const CLink* link = counter.GetCounter().GetLink();
  if (!link) return 0.0;
  const double position = counter.GetCounter().GetPosition();
  const auto lanes = static_cast<int32_t>(link->GetNumLanes());
  std::vector<SpurStauStruct> state(lanes + 1);
  // Starting the tails at the counter keeps a lane where no vehicle has been seen yet from being
  // joined to a queue further in, as no scanned front lies beyond the counter.
  for (SpurStauStruct& lane : state) lane.tailPosition = position;
  Scan scan(counter, definition);
  return scan.staulaenge_ab(*link, position, 0.0, state, stops, root, false, definition.maxLength, 1, lanes);
}

void StauzaehlerAuswerten(const CNetwork& network, uint32_t run, double now, double dt) {
  const bool counters = CollectsData(network.GetEvaluation(), kKindQueueCounters);
  const bool movements = CollectsData(network.GetEvaluation(), kKindNodeMovements);
  if (!counters && !movements) return;
  marks().exits.clear();
  const QueueDefinition definition = QueueDefinitionOf(network);
  // The current interval of `kind` and the steps of it before this one.
  auto currentInterval = [&](int32_t kind, double& earlierSteps) {
    const CTimeInterval* interval =
        network.GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(IntervalSetOfKind(kind), now);
    // The half rounds off floating-point error in the division. At 602 s with steps of 0.5 s and
    // an interval from 600 s, three steps came before. A mean of 10 m and a new length of 14 m
    // then give (10 * 3 + 14) / 4 = 11 m.
    earlierSteps = interval ? std::floor((now - dt - interval->GetStart()) / dt + 0.5) : -1.0;
    return interval;
  };
  double earlierSteps = -1.0;
  const CTimeInterval* interval = currentInterval(kKindQueueCounters, earlierSteps);
  ResultStore& store = Results();
  for (const CQueueCounter& counter : network.GetManager<CQueueCounter>()) {
    auto* record = counter.GetSimDataAs<CQueueCounterSimData>();
    if (!record) continue;
    uint32_t stops = 0;
    // Measured even when nothing is stored, because the scan carries the arms and the vehicle
    // marks on to the next step.
    const double length = StaulaengeMessen(*record, definition, stops);
    if (!interval || !counters) continue;
    ResultSlot slot{kKindQueueCounters, counter.GetNo(), run, interval->GetNumber(), kAllVehicleTypesClass, {}};
    // The helper changes and returns this one slot, so each use must be finished before the next
    // call.
    auto at = [&slot](const char* attribute) -> const ResultSlot& {
      slot.attribute = attribute;
      return slot;
    };
    const double previousStops = store.Get(at(kQcQueueStops));
    const double mean = store.Get(at(kQcQueueLength));
    const double maximum = store.Get(at(kQcQueueLengthMax));
    store.Set(at(kQcQueueStops), previousStops + stops);
    store.Set(at(kQcQueueLength), (mean * earlierSteps + length) / (earlierSteps + 1.0));
    store.Set(at(kQcQueueLengthMax), std::max(maximum, length));
  }
  // The internal counters of the node evaluation: per movement the mean and
  // the maximum queue length; their stops are not kept.
  double earlierNodeSteps = -1.0;
  const CTimeInterval* nodeInterval = currentInterval(kKindNodeMovements, earlierNodeSteps);
  for (const CNode& node : network.GetManager<CNode>()) {
    const auto* nodeRecord = node.GetSimDataAs<simdata::CNodeSimData>();
    if (!nodeRecord) continue;
    for (const auto& counter : nodeRecord->GetQueueCounters()) {
      auto* record = counter->GetSimDataAs<CQueueCounterSimData>();
      if (!record) continue;
      uint32_t stops = 0;
      const double length = StaulaengeMessen(*record, definition, stops);
      if (!nodeInterval || !movements) continue;
      // A counter may serve several turns of its node, and each of their movements is given the
      // same length.
      for (const CEdge* edge : record->GetServedEdges()) {
        ResultSlot slot{kKindNodeMovements, MovementObject(*edge), run, nodeInterval->GetNumber(),
                        kAllVehicleTypesClass, kMovementQueueLength};
        const double mean = store.Get(slot);
        store.Set(slot, (mean * earlierNodeSteps + length) / (earlierNodeSteps + 1.0));
        slot.attribute = kMovementQueueLengthMax;
        store.Set(slot, std::max(store.Get(slot), length));
      }
    }
  }
}

// Belongs between runs: vehicle numbers repeat there, and an old mark could suppress the stop of a
// new vehicle with the same number.
void ResetQueueCounterMarks() {
  marks().vehicles.clear();
  marks().exits.clear();
}

}  // namespace zolvan::evaluation
