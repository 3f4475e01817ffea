/*
 * Describes the four function classes and their two point classes in attribute tables. Two
 * templates hold what the tables share, so a change there reaches both point classes or all four
 * function classes at once. The default constructors call ApplyDefaults on the table of their own
 * class.
 */
#include "platform/netmodel/acceleration_function.h"

namespace {
// P is either point class; the members come from their common base.
template <class P>
void pointTable(CAttributeTable<P>& t) {
  // Speed is bounded below at 0. The three values after it have no bound, because the same table
  // serves decelerations, which are negative.
  t.Attr("speed", &P::speed, 0.0, "km/h").Min(0.0);
  t.Attr("median", &P::median, 0.0, "m/s2");
  t.Attr("lower", &P::lower, 0.0, "m/s2");
  t.Attr("upper", &P::upper, 0.0, "m/s2");
}
template <class F>
void functionTable(CAttributeTable<F>& t) {
  t.Attr("no", &F::no, 0u).Key();
  t.Attr("name", &F::name, std::string());
  t.Children("points", "point", &F::points);
}
}  // namespace

CAccelerationFunctionDataPoint::CAccelerationFunctionDataPoint() { GetAttrIF().ApplyDefaults(this); }
CDecelerationFunctionDataPoint::CDecelerationFunctionDataPoint() { GetAttrIF().ApplyDefaults(this); }
ZOLVAN_DEFINE_ATTR_TABLE(CAccelerationFunctionDataPoint, "point", "points") { pointTable(t); }
ZOLVAN_DEFINE_ATTR_TABLE(CDecelerationFunctionDataPoint, "point", "points") { pointTable(t); }

CMaxAccelerationFunction::CMaxAccelerationFunction() { GetAttrIF().ApplyDefaults(this); }
CDesAccelerationFunction::CDesAccelerationFunction() { GetAttrIF().ApplyDefaults(this); }
CMaxDecelerationFunction::CMaxDecelerationFunction() { GetAttrIF().ApplyDefaults(this); }
CDesDecelerationFunction::CDesDecelerationFunction() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CMaxAccelerationFunction, "maxAccelerationFunction", "maxAccelerationFunctions") {
  functionTable(t);
}
ZOLVAN_DEFINE_ATTR_TABLE(CDesAccelerationFunction, "desAccelerationFunction", "desAccelerationFunctions") {
  functionTable(t);
}
ZOLVAN_DEFINE_ATTR_TABLE(CMaxDecelerationFunction, "maxDecelerationFunction", "maxDecelerationFunctions") {
  functionTable(t);
}
ZOLVAN_DEFINE_ATTR_TABLE(CDesDecelerationFunction, "desDecelerationFunction", "desDecelerationFunctions") {
  functionTable(t);
}
