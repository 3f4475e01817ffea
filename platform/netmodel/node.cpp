/*
 * Binds a node's stored attributes and polygon, tests whether a point lies in that polygon and
 * reports a polygon too small to enclose an area.
 */
#include "platform/netmodel/node.h"

CNode::CNode() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CNode, "node", "nodes") {
  t.Attr("no", &CNode::no, 0u).Key();
  t.Attr("name", &CNode::name, std::string());
  t.Attr("useForEval", &CNode::useForEval, true);
  t.Attr("useForDynAssign", &CNode::useForDynAssign, true);
  t.Children("polygon", "point", &CNode::polygon);
}

bool CNode::Contains(const CWorldPoint& p) const {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const CWorldPoint& a = polygon[i];
    const CWorldPoint& b = polygon[j];
    // Even-odd rule: an edge crossed to the right of p flips the result. The first test also rules
    // out horizontal edges, so b.y - a.y is not zero in the division.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

std::vector<std::pair<std::string, std::string>> CNode::CheckConsistency() const {
  if (polygon.size() < 3) return {{"polygon", "a polygon of at least three points"}};
  return {};
}
