#pragma once
// The objects that set desired speeds: a CDesSpeedDecision gives vehicles
// that pass it a new desired-speed distribution per vehicle class; a
// CReducedSpeedArea lowers the desired speed on a stretch of a lane while
// vehicles are on it, braking with a given deceleration to reach it.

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
class CVehicleClass;
class CVehicleType;
class CDesSpeedDistribution;
class CDesSpeedDecision;
class CReducedSpeedArea;

// The desired-speed distribution of one vehicle class at a decision.
class CVehClassDesSpeed : public COwnedNetObject<CDesSpeedDecision> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassDesSpeed, kNetObjectTypeVehClassDesSpeed)

 public:
  CVehClassDesSpeed();
  void SetOwner(CDesSpeedDecision* owner);

  CKeyRef<CVehicleClass> vehClass;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
};

class CDesSpeedDecision : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDesSpeedDecision, kNetObjectTypeDesSpeedDecision)

 public:
  CDesSpeedDecision();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;
  double pos = 0.0;       // m
  double timeFrom = 0.0;  // simulation s, active from
  double timeTo = 0.0;    // simulation s, active until
  std::vector<std::unique_ptr<CVehClassDesSpeed>> vehClassDesSpeeds;

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  bool IsActiveAt(double t) const { return t >= timeFrom && t <= timeTo; }
  // The distribution of the first entry whose class contains the type, or null.
  CDesSpeedDistribution* GetDesSpeedDistrForVehicleType(const CVehicleType* type) const;
  CVehClassDesSpeed& AddVehClassDesSpeed(CVehicleClass* vehicleClass, CDesSpeedDistribution* distribution);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

// The reduced speed of one vehicle class in an area.
class CVehClassSpeedReduction : public COwnedNetObject<CReducedSpeedArea> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassSpeedReduction, kNetObjectTypeVehClassSpeedReduction)

 public:
  CVehClassSpeedReduction();
  void SetOwner(CReducedSpeedArea* owner);

  CKeyRef<CVehicleClass> vehClass;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
  double decel = 0.0;  // m/s², braking to the reduced speed

  CDesSpeedDistribution* GetDesSpeedDistribution() const { return desSpeedDistr.get(); }
  double GetDeceleration() const { return decel; }
};

class CReducedSpeedAreaBase : public CKeyedNetObject {
 public:
  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;
  double pos = 0.0;     // m, upstream end
  double length = 0.0;  // m
  double timeFrom = 0.0;
  double timeTo = 0.0;
  std::vector<std::unique_ptr<CVehClassSpeedReduction>> vehClassSpeedReductions;

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  double GetLength() const { return length; }
  // The reduction of the first entry whose class contains the type, or null.
  const CVehClassSpeedReduction* GetVehClassSpeedReductionForVehicleType(const CVehicleType* type) const;
  // Active at simulation time t and with a reduction for the type.
  bool GetVehicleTypeIsAffected(const CVehicleType* type, double t) const;
};

class CReducedSpeedArea : public CReducedSpeedAreaBase {
  ZOLVAN_NET_OBJECT_CLASS(CReducedSpeedArea, kNetObjectTypeReducedSpeedArea)

 public:
  CReducedSpeedArea();
  CVehClassSpeedReduction& AddVehClassSpeedReduction(CVehicleClass* vehicleClass, CDesSpeedDistribution* distribution,
                                                     double decelMps2);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
