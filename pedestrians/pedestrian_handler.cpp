#include "pedestrians/pedestrian_handler.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/zutils/random_number_generator.h"

#include <algorithm>
#include <vector>

namespace zolvan::pedestrians {

CPedestrianSimDataHandlerImpl::~CPedestrianSimDataHandlerImpl() = default;

CPedestrianSimData* CPedestrianSimDataHandlerImpl::insert(std::unique_ptr<CPedestrianSimData> record) {
  CPedestrianSimData* raw = record.get();
  const uint32_t number = raw->GetNumber();
  const bool last = pedestrians_.empty() || pedestrians_.rbegin()->first < number;
  pedestrians_[number] = std::move(record);
  if (last && orderedCurrent_) {
    ordered_.push_back(raw);
    orderedNumbers_.push_back(number);
  } else {
    orderedCurrent_ = false;
  }
  return raw;
}

const std::vector<CPedestrianSimData*>& CPedestrianSimDataHandlerImpl::GetPedestriansInOrder() const {
  if (!orderedCurrent_) {
    ordered_.clear();
    orderedNumbers_.clear();
    for (const auto& [number, p] : pedestrians_) {
      ordered_.push_back(p.get());
      orderedNumbers_.push_back(number);
    }
    orderedCurrent_ = true;
    orderedGaps_ = 0;
  } else if (orderedGaps_ > 0) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ordered_.size(); ++i)
      if (ordered_[i]) {
        ordered_[kept] = ordered_[i];
        orderedNumbers_[kept++] = orderedNumbers_[i];
      }
    ordered_.resize(kept);
    orderedNumbers_.resize(kept);
    orderedGaps_ = 0;
  }
  return ordered_;
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreatePedestrian(const BasicPedData& data, double entryTime) {
  if (data.colors.size() < 4) {
    ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Exception, L"Internal error: No colors given.");
    return nullptr;
  }
  ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(network_);
  if (!random) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, ++counter_, data, entryTime, *random));
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreatePedestrianWithRoute(const BasicPedData& data,
                                                                             double entryTime,
                                                                             CPedestrianRouteStatic* route) {
  ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(network_);
  if (!random) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, ++counter_, data, entryTime, *random, route));
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreateReplayedPedestrian(uint32_t number, const BasicPedData& data) {
  if (pedestrians_.count(number)) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, number, data));
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::Find(uint32_t number) const {
  auto it = pedestrians_.find(number);
  return it == pedestrians_.end() ? nullptr : it->second.get();
}

void CPedestrianSimDataHandlerImpl::RemovePedestrian(CPedestrianSimData& pedestrian) {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) hub->NotifyPedestrianDeleted(pedestrian);
  if (CPartition* partition = pedestrian.GetCurrentPartition()) pedestrian.RemoveFromModel(*partition, 1);
  DeletePedestrian(pedestrian);
}

void CPedestrianSimDataHandlerImpl::DeletePedestrian(CPedestrianSimData& pedestrian) {
  pedestrian.RemoveAllNeighbourInstances();
  pedestrian.LeaveEscalator();
  if (orderedCurrent_) {
    const auto at = std::lower_bound(orderedNumbers_.begin(), orderedNumbers_.end(), pedestrian.GetNumber());
    const auto i = static_cast<std::size_t>(at - orderedNumbers_.begin());
    if (i < ordered_.size() && ordered_[i] == &pedestrian) {
      ordered_[i] = nullptr;
      ++orderedGaps_;
    } else {
      orderedCurrent_ = false;
    }
  }
  pedestrians_.erase(pedestrian.GetNumber());
}

void CPedestrianSimDataHandlerImpl::ClearSimData() {
  std::vector<CPedestrianSimData*> all;
  for (auto& [number, p] : pedestrians_) all.push_back(p.get());
  for (CPedestrianSimData* p : all) DeletePedestrian(*p);
  counter_ = 0;
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianWalkingObjectNo(const CPedestrianSimData& p) const {
  const CNetObjectRef& o = p.GetWalkingObject();
  if (auto* area = o.Get<CPedestrianArea>()) return area->GetNo();
  if (auto* ramp = o.Get<CPedestrianRamp>()) return ramp->GetNo();
  return 0;
}

int32_t CPedestrianSimDataHandlerImpl::GetPedestrianWalkingObjectType(const CPedestrianSimData& p) const {
  switch (p.GetWalkingObject().GetTypeNumber()) {
    case kNetObjectTypeLink: return 3;
    case kNetObjectTypePedestrianRamp: return 2;
    default: return 1;
  }
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianTargetObjectNo(const CPedestrianSimData& p) const {
  const CNetObjectRef o = p.GetFrontRouteLocationObject();
  if (auto* area = o.Get<CPedestrianArea>()) return area->GetNo();
  if (auto* ramp = o.Get<CPedestrianRamp>()) return ramp->GetNo();
  return 0;
}

int32_t CPedestrianSimDataHandlerImpl::GetPedestrianReachedObjectType(const CPedestrianSimData& p) const {
  switch (p.GetLastReachedObject().GetTypeNumber()) {
    case kNetObjectTypePedestrianArea: return 1;
    case kNetObjectTypePedestrianRamp: return 2;
    default: return 4;
  }
}

int32_t CPedestrianSimDataHandlerImpl::GetPedestrianPTState(const CPedestrianSimData& p) const {
  switch (p.GetPTPhase()) {
    case 2: return 2;
    case 3:
    case 4: return 3;
    case 1: return 4;
    default: return 1;
  }
}

double CPedestrianSimDataHandlerImpl::GetPedestrianTimeInNetwork(const CPedestrianSimData& p) const {
  return run::SimulationSecond() - p.GetEntryTime();
}

}  // namespace zolvan::pedestrians
