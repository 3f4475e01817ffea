/*
 * Keeps one record per pedestrian number and moves it through its states in
 * PedInQueueRecord::UpdateQueueState. The observer feeds that method on entering a queue, on
 * leaving one and on sampling while queued, each time with the simulation second and the distance
 * to the queue's head. The PedQueueGet functions only read what the last update stored, so their
 * times run up to that update and not to the moment of the call.
 */
#include "pedestrians/queue_store.h"

#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"

namespace zolvan::pedestrians::PedQueue {
namespace {

double distanceToHead(const CPedestrianArea& area, const CPedestrianSimData& pedestrian) {
  CWorldPoint head, towards;
  area.ComputeQueueVector(head, towards);
  return pedestrian.GetPosition().Distance2D(head);
}

}  // namespace

// Entering queue 5 at t = 10 and leaving at t = 12 gives timeInQueues 2 and sets left, while queue
// 5 and entryTime 10 stay readable. Entering queue 5 again at t = 13 clears left and keeps
// entryTime 10; entering queue 6 instead would set it to 13.
void PedInQueueRecord::UpdateQueueState(uint32_t q, double t, double d) {
  if (IsInQueue()) {
    // Credited before the state changes, so the stretch that ends with leaving or switching still
    // counts. Time between leaving and entering again is not added.
    timeInQueues += t - lastTime;
    if (q == 0) {
      left = true;
    } else if (q != queue) {
      queue = q;
      entryTime = t;
    }
  } else if (left) {
    left = false;
    if (q != 0 && q != queue) entryTime = t;
    queue = q;
  } else if (q != 0) {
    queue = q;
    entryTime = t;
  }
  lastTime = t;
  distance = d;
}

void QueueDynData::Record(double value) {
  ++count;
  // The largest value starts at 0, so a value of 0 or less raises only the count.
  if (value > largest) largest = value;
}

PedInQueueRecord* PedQueueDataManager::FindRecord(uint32_t number) {
  auto it = records_.find(number);
  return it == records_.end() ? nullptr : &it->second;
}

const PedInQueueRecord* PedQueueDataManager::FindRecord(uint32_t number) const {
  auto it = records_.find(number);
  return it == records_.end() ? nullptr : &it->second;
}

PedInQueueRecord& PedQueueDataManager::GetOrCreateRecord(uint32_t number) {
  auto [it, inserted] = records_.try_emplace(number);
  if (inserted) it->second.number = number;
  return it->second;
}

void PedQueueDataManager::RemoveRecord(uint32_t number) { records_.erase(number); }

QueueDynData& PedQueueDataManager::GetOrCreateQueueDynData(uint32_t queue, double second) {
  // Both lookups insert what is absent. The second is matched as an exact double, so values that
  // differ at all get separate entries.
  return histories_[queue][second];
}

uint32_t PedQueueGetQueuingAreaNo(const PedQueueDataManager& store, uint32_t number) {
  const PedInQueueRecord* r = store.FindRecord(number);
  return r && (r->IsInQueue() || r->left) ? r->queue : 0;
}

bool PedQueueGetDistanceToQueueStart(const PedQueueDataManager& store, uint32_t number, double& distance) {
  const PedInQueueRecord* r = store.FindRecord(number);
  if (!r) return false;
  if (r->IsInQueue()) {
    distance = r->distance;
    return true;
  }
  if (r->left) {
    distance = -r->distance;
    return true;
  }
  return false;
}

double PedQueueGetTimeInCurrentQueue(const PedQueueDataManager& store, uint32_t number) {
  const PedInQueueRecord* r = store.FindRecord(number);
  // Covers a pedestrian that has just left as well; -1 stands for no queue, since 0 is a valid
  // time right after entry.
  return r && (r->IsInQueue() || r->left) ? r->lastTime - r->entryTime : -1.0;
}

double PedQueueGetTotalTimeInQueues(const PedQueueDataManager& store, uint32_t number) {
  const PedInQueueRecord* r = store.FindRecord(number);
  return r ? r->timeInQueues : 0.0;
}

bool SimPedQueueObserver::SamplePedestrian(SampleSlot, const NetObjectSet&, CPedestrianSimData& pedestrian) {
  PedInQueueRecord* r = store_.FindRecord(pedestrian.GetNumber());
  if (!r || !r->IsInQueue()) return false;
  for (const CPedestrianArea& area : GetNetwork().GetManager<CPedestrianArea>())
    if (area.GetNo() == r->queue) {
      // Passing the record's own queue number keeps the state as it is, so this only adds the
      // elapsed time and refreshes the distance.
      r->UpdateQueueState(r->queue, run::SimulationSecond(), distanceToHead(area, pedestrian));
      return false;
    }
  return false;
}

void SimPedQueueObserver::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {
  store_.RemoveRecord(pedestrian.GetNumber());
}

void SimPedQueueObserver::PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {
  store_.GetOrCreateRecord(pedestrian.GetNumber())
      .UpdateQueueState(area.GetNo(), run::SimulationSecond(), distanceToHead(area, pedestrian));
}

void SimPedQueueObserver::PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {
  store_.GetOrCreateRecord(pedestrian.GetNumber())
      .UpdateQueueState(0, run::SimulationSecond(), distanceToHead(area, pedestrian));
}

bool PedQueueDataHandler::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  // Assigned in place, so the reference the observer holds to store_ stays valid across runs.
  store_ = PedQueueDataManager();
  observer_ = std::make_unique<SimPedQueueObserver>(network_, store_);
  return true;
}

void PedQueueDataHandler::ClearSimData() {
  // The observer refers to store_, so it goes before the store is emptied.
  observer_.reset();
  store_ = PedQueueDataManager();
}

}  // namespace zolvan::pedestrians::PedQueue
