#pragma once
// CZone: a traffic zone. Trips of the demand run between zones; vehicles
// start and end them in the zone's parking lots. The centre point is where
// the distance of a lot to its zone is measured from.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>

class CZone : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CZone, kNetObjectTypeZone)

 public:
  CZone();

  std::string name;
  double centerX = 0.0;  // m, world coordinates of the centre point
  double centerY = 0.0;  // m
};
