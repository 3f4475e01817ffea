#pragma once
// The run-time record of a queue counter: its marker in the lane list of its
// link and the tree of queue arms. An arm is the part of the counter's queue
// that lies on one link or connector; the root arm lies on the counter's own
// link, and every child arm was entered through one connector exit. Arms keep
// the tail position they found from step to step, so that a queue with gaps
// that was measured once stays whole while it is still there.

#include <cstdint>
#include <memory>
#include <vector>

class CEdge;
class CNode;
class CQueueCounter;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::evaluation {

// Code of the marker of a counter of the network's queue-counter list.
inline constexpr char kCodeQueueCounter = 'Z';
// Code of the marker of an internal queue counter of the node evaluation.
inline constexpr char kCodeNodeQueueCounter = 'Y';

// Tail position of a new or reset arm: beyond every link.
inline constexpr double kArmResetTailM = 99999.99;

// One queue arm ("Stauarm").
struct TStauarm {
  explicit TStauarm(uint32_t linkKey) : linkKey(linkKey) {}

  bool visited = false;                    // scanned in the current step
  kernel::TFahrzeug* connection = nullptr;  // exit marker the arm was entered by; none for the root
  uint32_t linkKey = 0;                    // link or connector the arm lies on
  double tailPosition = kArmResetTailM;    // m on that link, found last
  std::vector<std::unique_ptr<TStauarm>> children;  // newest first
};

// Deletes a queue arm ("Stauarm loeschen"): removes `arm` with its tree
// from `children`. An empty list or an arm it
// does not hold is reported as an internal error.
void StauarmLoeschen(std::vector<std::unique_ptr<TStauarm>>& children, const TStauarm* arm);
// Clears the visited flags ("Flags loeschen") of the arm and of its whole
// tree.
void FlagsLoeschen(TStauarm* arm);

// The queue state of one lane ("Spur") during a scan.
struct SpurStauStruct {
  bool connected = true;  // its queued vehicles belong to the counter's queue
  bool inQueue = true;    // the last vehicle seen on it was queued
  bool ended = false;     // a vehicle not in queue has been seen on it
  double tailPosition = 0.0;  // m, rear of its last queued vehicle, on the link being scanned
};

class CQueueCounterSimData {
 public:
  // Puts the counter's marker (kind 13) at its position in lane 1 of its
  // link, coded 'Y' when the counter serves the node turn `edge`, else 'Z';
  // null when the link's lane has no run-time record or no element could be
  // had (reported).
  static std::unique_ptr<CQueueCounterSimData> Create(CQueueCounter& counter, const CEdge* edge = nullptr);
  // The marker stays in its lane list, which frees it.
  ~CQueueCounterSimData() = default;
  CQueueCounterSimData(const CQueueCounterSimData&) = delete;
  CQueueCounterSimData& operator=(const CQueueCounterSimData&) = delete;

  const CQueueCounter& GetCounter() const { return counter_; }
  kernel::TFahrzeug* GetMarker() const { return marker_; }
  TStauarm& GetRootArm() { return root_; }
  // The node turns whose queue this counter measures, in the order added;
  // empty for a counter of the network's list.
  const std::vector<const CEdge*>& GetServedEdges() const { return servedEdges_; }
  void AddServedEdge(const CEdge* edge);
  // The node of the first served turn; null for a counter of the network's list.
  const CNode* GetNode() const;
  bool IsNodeCounter() const { return GetNode() != nullptr; }

 private:
  CQueueCounterSimData(CQueueCounter& counter, kernel::TFahrzeug* marker, uint32_t linkKey)
      : counter_(counter), marker_(marker), root_(linkKey) {}

  CQueueCounter& counter_;
  kernel::TFahrzeug* marker_;  // owned by the lane list
  TStauarm root_;
  std::vector<const CEdge*> servedEdges_;
};

}  // namespace zolvan::evaluation
