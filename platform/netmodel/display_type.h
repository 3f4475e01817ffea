#pragma once
// CDisplayType: how pedestrian areas and obstacles are drawn: a named fill
// colour (0xRRGGBB) the views use.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <cstdint>
#include <string>

class CDisplayType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDisplayType, kNetObjectTypeDisplayType)

 public:
  CDisplayType();

  std::string name;
  uint32_t fillColor = 0xC0C0C0;
};
