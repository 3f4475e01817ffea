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
  if (pedestrians_.empty() || pedestrians_.rbegin()->first < number) {
    // Numbers are handed out in ascending order: nearly always the last.
    pedestrians_.emplace_hint(pedestrians_.end(), number, std::move(record));
    ordered_.push_back(raw);
    return raw;
  }
  const auto at = pedestrians_.lower_bound(number);
  const auto place = static_cast<std::size_t>(at - pedestrians_.begin());
  if (at != pedestrians_.end() && at->first == number) {
    // The place of one deleted since the last look (or one replaced).
    if (!at->second) --gaps_;
    at->second = std::move(record);
    ordered_[place] = raw;
  } else {
    pedestrians_.emplace_hint(at, number, std::move(record));
    ordered_.insert(ordered_.begin() + static_cast<std::ptrdiff_t>(place), raw);
  }
  return raw;
}

void CPedestrianSimDataHandlerImpl::dropGaps() const {
  std::size_t kept = 0;
  auto records = pedestrians_.begin();
  for (std::size_t i = 0; i < ordered_.size(); ++i) {
    if (!ordered_[i]) continue;
    if (kept != i) {
      records[static_cast<std::ptrdiff_t>(kept)] = std::move(records[static_cast<std::ptrdiff_t>(i)]);
      ordered_[kept] = ordered_[i];
    }
    ++kept;
  }
  pedestrians_.erase(pedestrians_.begin() + static_cast<std::ptrdiff_t>(kept), pedestrians_.end());
  ordered_.resize(kept);
  gaps_ = 0;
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
  if (Find(number)) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, number, data));
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::Find(uint32_t number) const {
  const auto it = pedestrians_.find(number);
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
  const auto at = pedestrians_.find(pedestrian.GetNumber());
  if (at == pedestrians_.end() || !at->second) return;
  ordered_[static_cast<std::size_t>(at - pedestrians_.begin())] = nullptr;
  ++gaps_;
  at->second.reset();
}

void CPedestrianSimDataHandlerImpl::ClearSimData() {
  const std::vector<CPedestrianSimData*> all = GetPedestriansInOrder();
  for (CPedestrianSimData* p : all) DeletePedestrian(*p);
  tidy();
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
