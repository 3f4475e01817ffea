#pragma once
// CLinkBehaviorType: which driving behaviour applies on the links of this
// type: the behaviour of the first entry whose vehicle class contains the
// vehicle's type, otherwise the default behaviour.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <vector>

#include <string>

class CDrivingBehavior;
class CVehicleType;
class CVehicleClass;
class CLinkBehaviorType;

class CVehClassDrivingBehavior : public COwnedNetObject<CLinkBehaviorType> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassDrivingBehavior, kNetObjectTypeVehClassDrivingBehavior)

 public:
  CVehClassDrivingBehavior();
  void SetOwner(CLinkBehaviorType* owner);

  CKeyRef<CVehicleClass> vehClass;
  CKeyRef<CDrivingBehavior> drivingBehavior;
};

class CLinkBehaviorType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CLinkBehaviorType, kNetObjectTypeLinkBehaviorType)

 public:
  CLinkBehaviorType();

  std::string name;
  CKeyRef<CDrivingBehavior> drivingBehaviorDef;
  std::vector<std::unique_ptr<CVehClassDrivingBehavior>> vehClassDrivingBehaviors;

  // The behaviour for vehicles of that type on links of this type (null
  // when none is set).
  CDrivingBehavior* GetDrivingBehaviorForVehicleType(const CVehicleType* vehicleType) const;
  CVehClassDrivingBehavior& AddVehClassDrivingBehavior(CVehicleClass* vehicleClass, CDrivingBehavior* behavior);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
  CDrivingBehavior* GetDefaultDrivingBehavior() const { return drivingBehaviorDef.get(); }
  // Whether the default behaviour watches the adjacent lanes.
  bool HasObserveAdjacentLane() const;
};
