#pragma once
// CParkingLot: where vehicles park. A zone connector or an abstract parking
// lot is a point on its link (the middle of its extent) at which vehicles
// leave and rejoin every lane; a lot of real parking spaces is a row of
// `capacity` equal spaces of `spaceLen` m along one lane, space k covering
// [pos + k x spaceLen, pos + (k + 1) x spaceLen]. Space indices run with the
// lane's direction of travel, so space 0 is the upstream one.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDesSpeedDistribution;
class CParkingLot;
class CLane;
class CLink;
class CTimeDistribution;
class CVehicleClass;
class CVehicleComposition;
class CVehicleType;
class CZone;

enum ParkingLotType : int32_t {
  ParkingLotTypeZoneConnector = 1,
  ParkingLotTypeAbstractParkingLot = 2,
  ParkingLotTypeRealParkingSpace = 3,
};

// The desired-speed distribution with which the vehicles of one vehicle
// class leave a lot.
class CParkingLotVehClassDesSpeed : public COwnedNetObject<CParkingLot> {
  ZOLVAN_NET_OBJECT_CLASS(CParkingLotVehClassDesSpeed, kNetObjectTypeParkingLotVehClassDesSpeed)

 public:
  CParkingLotVehClassDesSpeed();
  void SetOwner(CParkingLot* owner);

  CKeyRef<CVehicleClass> vehClass;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
};

class CParkingLot : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CParkingLot, kNetObjectTypeParkingLot)

 public:
  CParkingLot();

  std::string name;
  ParkingLotType type = ParkingLotTypeRealParkingSpace;
  CKeyRef<CLink> link;
  uint32_t lane = 1;       // the lane of real spaces (1 = rightmost)
  double pos = 0.0;        // m, start of the lot on its link (first space's upstream end)
  double length = 0.0;     // m
  double spaceLen = 6.0;   // m, one real space
  uint32_t capacity = 0;   // spaces; for real spaces the number of spaces
  CKeyRef<CZone> zone;
  uint32_t group = 0;      // parking-lot group; 0: none
  double relFlow = 0.0;    // weight among the zone's lots as a trip origin
  uint32_t initOcc = 0;    // vehicles in the lot at the start of the assignment
  // The types of a lot of real spaces' initial vehicles; none: the type
  // with the smallest number.
  CKeyRef<CVehicleComposition> initOccVehComp;
  int32_t openFrom = 0;    // simulation s
  int32_t openUntil = 99999;  // simulation s
  int32_t maxParkDur = 99999; // s
  double attraction = 0.0;
  double parkFeeFixed = 0.0;
  double parkFeePerHour = 0.0;
  CKeyRef<CTimeDistribution> manoeuvreTimeDistr;  // time to get into a real space; none: 0 s
  // m: how far upstream of `pos` the assignment steers vehicles onto real spaces.
  double decisionDist = 50.0;
  std::vector<std::unique_ptr<CParkingLotVehClassDesSpeed>> vehClassDesSpeeds;

  // The relative free share last stored by the run (a choice's availability term).
  double availability = 0.0;

  ParkingLotType GetType() const { return type; }
  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetStartPosition() const { return pos; }
  double GetEndPosition() const { return pos + length; }
  double GetLength() const { return length; }
  double GetDecisionDistance() const { return decisionDist; }
  double GetSpaceLength() const { return spaceLen; }
  uint32_t GetCapacity() const { return capacity; }
  bool HasZone() const { return zone.key != 0; }
  uint32_t GetZoneKey() const { return zone.key; }
  CZone* GetZone() const { return zone.get(); }
  bool IsInGroup() const { return group != 0; }
  bool IsInGroup(uint32_t groupNumber) const { return group != 0 && group == groupNumber; }
  // Consecutive spaces a vehicle `vehicleLength` m long needs: at least 1.
  uint32_t GetNeededSpaces(double vehicleLength) const;
  // Parking cost of a stay of `seconds`: fixed + per hour x seconds / 3600.
  double GetParkingCost(double seconds) const;
  // The distribution of the first entry whose class contains the type, or
  // null (the vehicle then keeps the desired speed it has).
  CDesSpeedDistribution* GetDesSpeedDistrForVehicleType(const CVehicleType* type) const;
  CParkingLotVehClassDesSpeed& AddVehClassDesSpeed(CVehicleClass* vehicleClass, CDesSpeedDistribution* distribution);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
