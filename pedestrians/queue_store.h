#pragma once
// The queue state of each pedestrian of a run: in which queuing area it
// stands, how far from the queue's head, since when, and how long it has
// spent in queues altogether, for the pedestrian attributes. A pedestrian
// that has just left its queue keeps that queue, its entry time and its
// (negated) distance until the next update. PedQueueDataHandler owns the
// store for a run; its observer updates a pedestrian when it enters or
// leaves a queue and in every step it stands in one, and forgets it when it
// is deleted.

#include "pedestrians/pedestrian_listener.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <memory>

class CNetwork;

namespace zolvan::pedestrians::PedQueue {

struct PedInQueueRecord {
  uint32_t number = 0;
  bool left = false;
  uint32_t queue = 0;  // the queuing area's number, 0 none
  double lastTime = 0.0;
  double entryTime = 0.0;
  double timeInQueues = 0.0;
  double distance = -1.0;

  bool IsInQueue() const { return queue != 0 && !left; }
  // The state at simulation second t: in queue q (0: in none), distance d
  // from its head.
  void UpdateQueueState(uint32_t q, double t, double d);
};

// The largest value recorded for a queue in one second, and how many.
struct QueueDynData {
  double largest = 0.0;
  int32_t count = 0;
  void Record(double value);
};

class PedQueueDataManager {
 public:
  PedInQueueRecord* FindRecord(uint32_t number);
  const PedInQueueRecord* FindRecord(uint32_t number) const;
  PedInQueueRecord& GetOrCreateRecord(uint32_t number);
  void RemoveRecord(uint32_t number);
  QueueDynData& GetOrCreateQueueDynData(uint32_t queue, double second);

 private:
  std::map<uint32_t, PedInQueueRecord> records_;
  std::map<uint32_t, std::map<double, QueueDynData>> histories_;
};

// The four answers for a pedestrian (not queued when it has no record).
uint32_t PedQueueGetQueuingAreaNo(const PedQueueDataManager& store, uint32_t number);
// False, leaving `distance` untouched, when it is in no queue and has not just left one.
bool PedQueueGetDistanceToQueueStart(const PedQueueDataManager& store, uint32_t number, double& distance);
double PedQueueGetTimeInCurrentQueue(const PedQueueDataManager& store, uint32_t number);
double PedQueueGetTotalTimeInQueues(const PedQueueDataManager& store, uint32_t number);

class SimPedQueueObserver : public CPedestrianListenerBase {
 public:
  SimPedQueueObserver(CNetwork& network, PedQueueDataManager& store)
      : CPedestrianListenerBase(network), store_(store) {}

  // Follows a queued pedestrian's distance to the head; only its own record.
  bool SamplePedestrian(SampleSlot slot, const NetObjectSet& previous, CPedestrianSimData& pedestrian) override;
  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;
  void PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) override;
  void PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) override;

 private:
  PedQueueDataManager& store_;
};

class PedQueueDataHandler : public ISimDataHandler {
 public:
  explicit PedQueueDataHandler(CNetwork& network) : network_(network) {}
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;
  const PedQueueDataManager& GetStore() const { return store_; }

 private:
  CNetwork& network_;
  PedQueueDataManager store_;
  std::unique_ptr<SimPedQueueObserver> observer_;
};

}  // namespace zolvan::pedestrians::PedQueue
