/*
 * Registers the attributes of a vehicle's door with their defaults, bounds and units, and numbers
 * the door within its owner.
 */
#include "platform/netmodel/door.h"

#include "platform/netmodel/vehicle_type.h"

CDoor::CDoor() { GetAttrIF().ApplyDefaults(this); }

// The position counts from 1 and assumes the door is not yet in the list.
void CDoor::SetOwner(CVehicleType* owner) { SetOwnerAt(owner, static_cast<uint32_t>(owner->doors.size() + 1)); }

ZOLVAN_DEFINE_ATTR_TABLE(CDoor, "door", "doors") {
  t.Attr("pos", &CDoor::pos, 0.0, "m").Min(0.0);
  t.Attr("width", &CDoor::width, 1.2, "m").Min(0.0, true);
  t.Enum("side", &CDoor::side, DoorSideRight, {{1, "right"}, {2, "left"}, {3, "both"}});
  t.Enum("usage", &CDoor::usage, DoorUsageBoth, {{1, "none"}, {2, "alighting"}, {3, "boarding"}, {4, "both"}});
  t.Attr("height", &CDoor::height, 0.0, "m").Min(0.0);
}
