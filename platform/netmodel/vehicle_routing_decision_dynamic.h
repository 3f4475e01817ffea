#pragma once
// CVehicleRoutingDecisionDynamic: a point on a link where vehicles that travel
// on paths of the dynamic assignment may be sent to another destination
// parking lot. When its condition holds for a passing vehicle of an affected
// class, its strategy chooses the new lot, and the vehicle takes one of the
// paths the assignment keeps from this decision to that lot.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLink;
class CParkingLot;
class CPathDynamicData;
class CVehicleType;

// When a passing vehicle is re-routed.
enum DynamicRoutingCondition : int32_t {
  DynamicRoutingConditionDestinationIsZoneOfParkingLot = 1,  // its destination zone is the reference lot's zone
  DynamicRoutingConditionDestinationParkingLotFull = 2,      // its destination lot is full
  DynamicRoutingConditionDestinationParkingLotFewerThan = 3, // its destination lot has fewer than N free spaces
  DynamicRoutingConditionParkingLotFull = 4,                 // it heads for the reference lot, which is full
  DynamicRoutingConditionParkingLotFewerThan = 5,            // it heads for the reference lot, which has fewer than N
  DynamicRoutingConditionAlways = 6,
};

// How the new destination lot is chosen.
enum DynamicRoutingStrategy : int32_t {
  DynamicRoutingStrategySameZoneDifferentParkingLotRandom = 1,
  DynamicRoutingStrategySameZoneParkingLotByBenefitFunction = 2,
  DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction = 3,
  DynamicRoutingStrategyAnyZoneParkingLotByBenefitFunction = 4,
  DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction = 5,
  DynamicRoutingStrategyNewRouteToDestinationParkingLot = 6,
  DynamicRoutingStrategySpecifiedParkingLot = 7,
};

class CVehicleRoutingDecisionDynamic : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionDynamic, kNetObjectTypeVehicleRoutingDecisionDynamic)

 public:
  CVehicleRoutingDecisionDynamic();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  DynamicRoutingCondition condition = DynamicRoutingConditionAlways;
  CKeyRef<CParkingLot> condParkLot;  // the reference lot of conditions 1, 4 and 5
  uint32_t condFreeSpaces = 0;       // N of conditions 3 and 5
  DynamicRoutingStrategy strategy = DynamicRoutingStrategyNewRouteToDestinationParkingLot;
  CKeyRef<CParkingLot> stratParkLot;  // the lot of strategy 7
  bool onlyNotFull = false;           // candidates are only lots that are not full

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  DynamicRoutingCondition GetCondition() const { return condition; }
  DynamicRoutingStrategy GetStrategy() const { return strategy; }
  // The reference lot of the condition (also the lot that the "different
  // parking lot" strategies leave out of the decision's destinations).
  CParkingLot* GetParkingLot() const { return condParkLot.get(); }
  uint32_t GetNumberOfFreeSpaces() const { return condFreeSpaces; }
  CParkingLot* GetStrategyParkingLot() const { return stratParkLot.get(); }
  bool GetOnlyNotFullParkingLots() const { return onlyNotFull; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;

  // The assignment's path set from this decision; null outside a run of the
  // assignment. The decision shares ownership so that the network model needs
  // nothing of the set's layout.
  CPathDynamicData* GetInternal() const { return internal_.get(); }
  void SetInternal(std::shared_ptr<CPathDynamicData> data) { internal_ = std::move(data); }

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 private:
  std::shared_ptr<CPathDynamicData> internal_;
};
