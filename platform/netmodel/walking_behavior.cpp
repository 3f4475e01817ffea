/*
 * Ties the parameters to named attributes with defaults, units and limits, and builds the display
 * text of an object. The constructor takes its starting values from this table, which repeats the
 * member initialisers of the class, so a default has to be changed in both places.
 */
#include "platform/netmodel/walking_behavior.h"

CWalkingBehavior::CWalkingBehavior() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CWalkingBehavior, "walkingBehavior", "walkingBehaviors") {
  using W = CWalkingBehavior;
  t.Attr("no", &W::no, 0u).Key();
  t.Attr("name", &W::name, std::string());
  t.Attr("tau", &W::tau, 0.4, "s").Min(0.0, true).Max(100.0);
  t.Attr("reactToN", &W::reactToN, 8).Min(0.0).Max(100.0);
  t.Attr("ASocIso", &W::ASocIso, 2.72, "m/s²").Min(0.0).Max(1000.0);
  t.Attr("BSocIso", &W::BSocIso, 0.2, "m").Min(0.0, true).Max(100.0);
  t.Attr("lambda", &W::lambda, 0.176).Min(0.0).Max(1.0);
  t.Attr("ASocMean", &W::ASocMean, 0.4, "m/s²").Min(0.0).Max(1000.0);
  t.Attr("BSocMean", &W::BSocMean, 2.8, "m").Min(0.0, true).Max(100.0);
  t.Attr("VD", &W::VD, 3.0, "m").Min(0.0).Max(100.0);
  t.Attr("noise", &W::noise, 1.2, "m/s²").Min(0.0).Max(100.0);
  // The numbers are the values of WalkingSidePreference; the two lists must stay in step.
  t.Enum("sidePref", &W::sidePref, SidePreferenceNone, {{1, "none"}, {2, "right"}, {3, "left"}});
}

std::string CWalkingBehavior::GetDisplayText() const {
  std::string text = std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}
