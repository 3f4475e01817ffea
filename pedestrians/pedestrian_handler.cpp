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

#include <vector>

namespace zolvan::pedestrians {

CPedestrianSimDataHandlerImpl::~CPedestrianSimDataHandlerImpl() = default;

CPedestrianSimData* CPedestrianSimDataHandlerImpl::insert(std::unique_ptr<CPedestrianSimData> record) {
  CPedestrianSimData* raw = record.get();
  pedestrians_[raw->GetNumber()] = std::move(record);
  return raw;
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
