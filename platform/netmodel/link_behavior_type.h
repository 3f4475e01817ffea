#pragma once
// CLinkBehaviorType: which driving behaviour applies on the links of this
// type. Every vehicle type gets the default behaviour; behaviours per
// vehicle class are added with the vehicle classes.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>

class CDrivingBehavior;
class CVehicleType;

class CLinkBehaviorType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CLinkBehaviorType, kNetObjectTypeLinkBehaviorType)

 public:
  CLinkBehaviorType();

  std::string name;
  CKeyRef<CDrivingBehavior> drivingBehaviorDef;

  // The behaviour for vehicles of that type on links of this type (null
  // when none is set).
  CDrivingBehavior* GetDrivingBehaviorForVehicleType(const CVehicleType* vehicleType) const {
    return drivingBehaviorDef.get();
  }
  CDrivingBehavior* GetDefaultDrivingBehavior() const { return drivingBehaviorDef.get(); }
  // Whether the default behaviour watches the adjacent lanes.
  bool HasObserveAdjacentLane() const;
};
