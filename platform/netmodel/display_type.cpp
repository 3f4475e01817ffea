/*
 * Gives a display type its defaults and registers its number as key, its name and its colour.
 */
#include "platform/netmodel/display_type.h"

CDisplayType::CDisplayType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDisplayType, "displayType", "displayTypes") {
  t.Attr("no", &CDisplayType::no, 0u).Key();
  t.Attr("name", &CDisplayType::name, std::string());
  t.Attr("fillColor", &CDisplayType::fillColor, 0xC0C0C0u);
}
