#pragma once
// CNode: an area of the network (a junction) given by its polygon, for node
// evaluation and the graph of the dynamic assignment.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/world_point.h"

#include <string>
#include <vector>

class CNode : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CNode, kNetObjectTypeNode)

 public:
  CNode();

  std::string name;
  bool useForEval = false;     // included in node evaluation
  bool useForDynAssign = false;  // a node of the dynamic assignment's graph
  std::vector<CWorldPoint> polygon;

  // Whether p (2D) lies inside the polygon.
  bool Contains(const CWorldPoint& p) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
