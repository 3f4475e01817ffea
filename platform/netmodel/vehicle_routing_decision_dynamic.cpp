/*
 * Declares the stored attributes of a dynamic routing decision, answers which vehicle types it
 * affects and checks its position and class numbers. The condition and the strategy are only held
 * here as settings with their parameters; nothing in this code evaluates them. The network
 * supplies the vehicle classes that the numbers in vehClasses refer to.
 */
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_class.h"

CVehicleRoutingDecisionDynamic::CVehicleRoutingDecisionDynamic() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleRoutingDecisionDynamic, "vehicleRoutingDecisionDynamic",
                         "vehicleRoutingDecisionsDynamic") {
  using D = CVehicleRoutingDecisionDynamic;
  t.Attr("no", &D::no, 0u).Key();
  t.Attr("name", &D::name, std::string());
  t.Ref("link", &D::link);
  t.Attr("pos", &D::pos, 0.0, "m").Min(0.0);
  t.Attr("allVehTypes", &D::allVehTypes, true);
  t.List("vehClasses", &D::vehClasses);
  // The numbers paired with the names must match the values of DynamicRoutingCondition, since the
  // member holds that enum; the same goes for the strategy and its enum.
  t.Enum("condition", &D::condition, DynamicRoutingConditionAlways,
         {{1, "destinationIsZoneOfParkingLot"},
          {2, "destinationParkingLotFull"},
          {3, "destinationParkingLotFewerThan"},
          {4, "parkingLotFull"},
          {5, "parkingLotFewerThan"},
          {6, "always"}});
  t.Ref("condParkLot", &D::condParkLot);
  // With N at 5, conditions 3 and 5 are meant for a lot with 4 free spaces but not for one with 5.
  t.Attr("condFreeSpaces", &D::condFreeSpaces, 0u);
  t.Enum("strategy", &D::strategy, DynamicRoutingStrategyNewRouteToDestinationParkingLot,
         {{1, "sameZoneDifferentParkingLotRandom"},
          {2, "sameZoneParkingLotByBenefitFunction"},
          {3, "sameZoneDifferentParkingLotByBenefitFunction"},
          {4, "anyZoneParkingLotByBenefitFunction"},
          {5, "anyZoneDifferentParkingLotByBenefitFunction"},
          {6, "newRouteToDestinationParkingLot"},
          {7, "specifiedParkingLot"}});
  t.Ref("stratParkLot", &D::stratParkLot);
  t.Attr("onlyNotFull", &D::onlyNotFull, false);
}

bool CVehicleRoutingDecisionDynamic::GetVehicleTypeIsAffected(const CVehicleType* type) const {
  return IsVehicleTypeInClasses(GetNetwork(), allVehTypes, vehClasses, type);
}

// Both checks add to one list, so a bad position does not hide an unknown vehicle class.
std::vector<std::pair<std::string, std::string>> CVehicleRoutingDecisionDynamic::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  CheckDecisionPosition(link.get(), link.key, pos, problems);
  CheckNumbersExist(*this, "vehClasses", vehClasses, kNetObjectTypeVehicleClass, problems);
  return problems;
}
