#include "platform/netmodel/link_behavior_type.h"

#include "platform/netmodel/driving_behavior.h"

CLinkBehaviorType::CLinkBehaviorType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CLinkBehaviorType, "linkBehaviorType", "linkBehaviorTypes") {
  t.Attr("no", &CLinkBehaviorType::no, 0u).Key();
  t.Attr("name", &CLinkBehaviorType::name, std::string());
  t.Ref("drivingBehaviorDef", &CLinkBehaviorType::drivingBehaviorDef);
}

bool CLinkBehaviorType::HasObserveAdjacentLane() const {
  const CDrivingBehavior* b = drivingBehaviorDef.get();
  return b && b->ObserveAdjacentLane;
}
