#pragma once
// CStopSign: vehicles stop at it on its lane; per vehicle class a time
// distribution may give a dwell time. A stop sign may be switched by a
// signal group (it then acts only while the group is red).

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CLane;
class CSignalController;
class CSignalGroup;
class CStopSign;
class CTimeDistribution;
class CVehicleClass;
class CVehicleType;

class CVehClassDwellTime : public COwnedNetObject<CStopSign> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassDwellTime, kNetObjectTypeVehClassDwellTime)

 public:
  CVehClassDwellTime();
  void SetOwner(CStopSign* owner);

  CKeyRef<CVehicleClass> vehClass;
  CKeyRef<CTimeDistribution> timeDistr;
};

class CStopSign : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CStopSign, kNetObjectTypeStopSign)

 public:
  CStopSign();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;
  double pos = 0.0;  // m
  CKeyRef<CSignalController> sc;
  uint32_t sg = 0;   // controlling group of sc; 0: always active
  // Set: the sign applies only to the vehicle types of the classes in its
  // dwell-time list; other vehicles drive past it (a right-turn-on-red sign
  // for some classes). Clear: it applies to every vehicle.
  bool vehTypesRestricted = false;
  std::vector<std::unique_ptr<CVehClassDwellTime>> vehClassDwellTimes;

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  CSignalGroup* GetSignalGroup() const;
  // The distribution of the first entry whose class contains the type, or null.
  CTimeDistribution* GetDwellTimeDistributionForVehicleType(const CVehicleType* type) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
