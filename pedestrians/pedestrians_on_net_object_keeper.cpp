/*
 * Keeps, for each network object of an observed type, the set of pedestrians now on it.
 * Notifications of pedestrians changing objects or being deleted update the sets, and the queries
 * read them without searching the crowd. Nothing is recorded until types have been set.
 */
#include "pedestrians/pedestrians_on_net_object_keeper.h"

#include "core/message_log.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/type_manager.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::pedestrians {

CPedestriansOnNetObjectKeeper::CPedestriansOnNetObjectKeeper(CNetwork& network) : CPedestrianListenerBase(network) {}

// Drops all sets too, so a pedestrian already on an object is counted again only once a later
// change reports it as entered.
void CPedestriansOnNetObjectKeeper::ResetObservedTypes(const std::set<int32_t>& types) {
  pedestrians_.clear();
  observed_ = types;
}

// Null means either an unobserved type, which is also logged, or an object without an entry. The
// pointer leads into the map, so it dies when that entry is erased or the types are reset.
const PedestrianSet* CPedestriansOnNetObjectKeeper::GetPedestriansOnNetObject(const CNetObjectRef& object) const {
  const int32_t type = object.GetTypeNumber();
  if (!observes(type)) {
    if (const CTypeEntry* entry = GetNetwork().GetTypeManager().GetByTypeNumber(type))
      LogDebug(L"Internal error: Trying to determine list of pedestrians on net object of type %s that was not "
               L"observed for pedestrians.",
               ZUtils::Utf8ToWide(entry->typeName));
    else
      LogDebug(L"Internal error: Trying to determine list of pedestrians on net object that was not observed for "
               L"pedestrians.");
    return nullptr;
  }
  auto it = pedestrians_.find(object);
  return it == pedestrians_.end() ? nullptr : &it->second;
}

std::size_t CPedestriansOnNetObjectKeeper::GetNumberOfPedestriansOnNetObject(const CNetObjectRef& object) const {
  const PedestrianSet* set = GetPedestriansOnNetObject(object);
  return set ? set->size() : 0;
}

void CPedestriansOnNetObjectKeeper::PedestrianChangesNetObjects(CPedestrianSimData& pedestrian,
                                                                const NetObjectSet& entered,
                                                                const NetObjectSet& left) {
  for (const CNetObjectRef& object : entered)
    if (observes(object.GetTypeNumber())) pedestrians_[object].insert(&pedestrian);
  // Runs after the entries, so an object in both sets ends up without the pedestrian.
  for (const CNetObjectRef& object : left) {
    if (!observes(object.GetTypeNumber())) continue;
    auto it = pedestrians_.find(object);
    if (it == pedestrians_.end()) continue;
    it->second.erase(&pedestrian);
    // With two pedestrians on an object, the first to leave keeps the entry and the second removes
    // it.
    if (it->second.empty()) pedestrians_.erase(it);
  }
}

void CPedestriansOnNetObjectKeeper::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {
  for (const CNetObjectRef& object : pedestrian.GetNetObjects()) {
    auto it = pedestrians_.find(object);
    if (it != pedestrians_.end()) it->second.erase(&pedestrian);
  }
}

}  // namespace zolvan::pedestrians
