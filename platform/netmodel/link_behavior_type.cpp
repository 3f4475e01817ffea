/*
 * Maps vehicle classes to driving behaviours for a link type. Lookup walks the entries in stored
 * order and falls back to the default behaviour, so the order of entries matters where classes
 * overlap. The consistency check looks for entries that lack either half of the pair.
 */
#include "platform/netmodel/link_behavior_type.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/vehicle_class.h"

CVehClassDrivingBehavior::CVehClassDrivingBehavior() { GetAttrIF().ApplyDefaults(this); }

void CVehClassDrivingBehavior::SetOwner(CLinkBehaviorType* owner) {
  // The position is the current count plus one, so the owner must be set before the entry joins
  // the vector: the first entry gets 1, the second 2.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassDrivingBehaviors.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassDrivingBehavior, "linkBehaviorTypeVehClass", "linkBehaviorTypeVehClasses") {
  t.Ref("vehClass", &CVehClassDrivingBehavior::vehClass);
  t.Ref("drivingBehavior", &CVehClassDrivingBehavior::drivingBehavior);
}

CLinkBehaviorType::CLinkBehaviorType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CLinkBehaviorType, "linkBehaviorType", "linkBehaviorTypes") {
  t.Attr("no", &CLinkBehaviorType::no, 0u).Key();
  t.Attr("name", &CLinkBehaviorType::name, std::string());
  t.Ref("drivingBehaviorDef", &CLinkBehaviorType::drivingBehaviorDef);
  t.Children("vehClassDrivingBehaviors", "linkBehaviorTypeVehClass", &CLinkBehaviorType::vehClassDrivingBehaviors);
}

CDrivingBehavior* CLinkBehaviorType::GetDrivingBehaviorForVehicleType(const CVehicleType* vehicleType) const {
  // An entry whose class or behaviour does not resolve is skipped, so a later match or the default
  // still applies. If entries 1 and 3 both contain the type, entry 1 decides.
  for (const auto& e : vehClassDrivingBehaviors)
    if (e->vehClass && e->vehClass->HasVehicleType(vehicleType) && e->drivingBehavior) return e->drivingBehavior.get();
  return drivingBehaviorDef.get();
}

CVehClassDrivingBehavior& CLinkBehaviorType::AddVehClassDrivingBehavior(CVehicleClass* vehicleClass,
                                                                         CDrivingBehavior* behavior) {
  auto e = std::make_unique<CVehClassDrivingBehavior>();
  e->SetOwner(this);
  e->vehClass.Set(vehicleClass);
  e->drivingBehavior.Set(behavior);
  vehClassDrivingBehaviors.push_back(std::move(e));
  // `e` is empty after the move, so the entry is reached through the vector.
  return *vehClassDrivingBehaviors.back();
}

std::vector<std::pair<std::string, std::string>> CLinkBehaviorType::CheckConsistency() const {
  // Tests the stored keys, not the objects they lead to, and stops at the first incomplete entry
  // because one message covers them all.
  for (const auto& e : vehClassDrivingBehaviors)
    if (!e->vehClass.key || !e->drivingBehavior.key)
      return {{"vehClassDrivingBehaviors", "a vehicle class and a driving behaviour for every entry"}};
  return {};
}

bool CLinkBehaviorType::HasObserveAdjacentLane() const {
  // Behaviours set for single vehicle classes do not count here; without a default the answer is
  // false.
  const CDrivingBehavior* b = drivingBehaviorDef.get();
  return b && b->ObserveAdjacentLane;
}
