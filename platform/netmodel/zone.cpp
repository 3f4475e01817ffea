/*
 * Ties a zone's number, name and centre point to attributes whose defaults the constructor
 * applies.
 */
#include "platform/netmodel/zone.h"

CZone::CZone() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CZone, "zone", "zones") {
  t.Attr("no", &CZone::no, 0u).Key();
  t.Attr("name", &CZone::name, std::string());
  t.Attr("centerX", &CZone::centerX, 0.0, "m");
  t.Attr("centerY", &CZone::centerY, 0.0, "m");
}
