#pragma once
// CDoor: one door of a vehicle type, at a position along the vehicle and
// usable on one or both of its sides. Passengers boarding and alighting
// through the pedestrian model pass the doors.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>

class CVehicleType;

enum DoorSide : int32_t {
  DoorSideRight = 1,
  DoorSideLeft = 2,
  DoorSideBoth = 3,
};

// Which passengers a door serves.
enum DoorUsage : int32_t {
  DoorUsageNone = 1,
  DoorUsageAlighting = 2,
  DoorUsageBoarding = 3,
  DoorUsageBoth = 4,
};

class CDoor : public COwnedNetObject<CVehicleType> {
  ZOLVAN_NET_OBJECT_CLASS(CDoor, kNetObjectTypeDoor)

 public:
  CDoor();
  void SetOwner(CVehicleType* owner);

  double pos = 0.0;     // m from the vehicle's front to the door's front edge
  double width = 1.2;   // m
  DoorSide side = DoorSideRight;
  DoorUsage usage = DoorUsageBoth;
  double height = 0.0;  // m: the floor at the door above the road

  bool GetAlighting() const { return usage == DoorUsageAlighting || usage == DoorUsageBoth; }
  bool GetBoarding() const { return usage == DoorUsageBoarding || usage == DoorUsageBoth; }

  double GetPosition() const { return pos; }
  double GetWidth() const { return width; }
  bool UsableOnRight() const { return side == DoorSideRight || side == DoorSideBoth; }
  bool UsableOnLeft() const { return side == DoorSideLeft || side == DoorSideBoth; }
};

// Its owner, so that a door's key (owner number, item) is complete wherever
// a door is used; vehicle_type.h includes this header before its class.
#include "platform/netmodel/vehicle_type.h"  // IWYU pragma: export
