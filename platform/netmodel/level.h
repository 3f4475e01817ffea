#pragma once
// CLevel: one storey of the pedestrian world. Pedestrian areas, obstacles
// and the ends of ramps lie on a level; its height places them in space.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>

class CLevel : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CLevel, kNetObjectTypeLevel)

 public:
  CLevel();

  std::string name;
  double zCoord = 0.0;  // m above the network's ground

  double GetHeight() const { return zCoord; }
  // "Level 2: Platform" (the name only when it has one).
  std::string GetDisplayText() const;
};
