/*
 * Defines a level's attributes with their defaults and builds its display text, plain "Level 2"
 * when the name is empty.
 */
#include "platform/netmodel/level.h"

CLevel::CLevel() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CLevel, "level", "levels") {
  t.Attr("no", &CLevel::no, 0u).Key();
  t.Attr("name", &CLevel::name, std::string());
  t.Attr("zCoord", &CLevel::zCoord, 0.0, "m");
}

std::string CLevel::GetDisplayText() const {
  std::string text = "Level " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}
