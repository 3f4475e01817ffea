#include "platform/netmodel/network_parameters.h"

#include "platform/attrbase/string_format.h"
#include "platform/zutils/units.h"

namespace {
using ZUtils::kMpsToKmh;
constexpr double kMpsToMph = 3.6 / 1.609344;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerKm = 1000.0;
constexpr double kMetresPerMile = 1609.344;
}  // namespace

CNetPara::CNetPara() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CNetPara, "netPara", "") {
  const std::initializer_list<CEnumValue> units = {{0, "metric"}, {1, "imperial"}};
  t.Attr("leftHandTraffic", &CNetPara::leftHandTraffic, false);
  t.Attr("segmentGradients", &CNetPara::segmentGradients, false);
  t.Enum("unitLength", &CNetPara::unitLength, UnitType::Metric, units);
  t.Enum("unitLengthShort", &CNetPara::unitLengthShort, UnitType::Metric, units);
  t.Enum("unitSpeed", &CNetPara::unitSpeed, UnitType::Metric, units);
  t.Enum("unitAccel", &CNetPara::unitAccel, UnitType::Metric, units);
  t.Attr("pedGridSize", &CNetPara::pedGridSize, 0.15, "m").Min(0.05).Max(2.0);
  t.Attr("pedDynPotActive", &CNetPara::pedDynPotActive, false);
  t.Attr("pedDynPotDirection", &CNetPara::pedDynPotDirection, false);
  t.Attr("pedDynPotG", &CNetPara::pedDynPotG, 1.5).Min(0.0).Max(100.0);
  t.Attr("pedDynPotH", &CNetPara::pedDynPotH, 0.7).Min(0.0).Max(100.0);
  t.Attr("pedDynPotImpatience", &CNetPara::pedDynPotImpatience, 0.2).Min(0.0).Max(1.0);
}

double CNetPara::ConvertFromInternalToExternalSpeed(double mps, int) const {
  return mps * (unitSpeed == UnitType::Metric ? kMpsToKmh : kMpsToMph);
}

double CNetPara::ConvertFromInternalToExternalLength(double m, int unitClass) const {
  if (unitClass == kUnitClassShortLength) return unitLengthShort == UnitType::Metric ? m : m / kMetresPerFoot;
  return m / (unitLength == UnitType::Metric ? kMetresPerKm : kMetresPerMile);
}

double CNetPara::ConvertFromInternalToExternalAreaDensity(double perM2, int) const {
  return unitLengthShort == UnitType::Metric ? perM2 : perM2 * kMetresPerFoot * kMetresPerFoot;
}

void CNetPara::UpdateStringFormat(CStringFormat& format) const {
  auto system = [](UnitType unit) {
    return unit == UnitType::Metric ? CStringFormat::kMetric : CStringFormat::kImperial;
  };
  format.SetUnitSystem(CStringFormat::kLongLength, system(unitLength));
  format.SetUnitSystem(CStringFormat::kShortLength, system(unitLengthShort));
  format.SetUnitSystem(CStringFormat::kSpeed, system(unitSpeed));
  format.SetUnitSystem(CStringFormat::kAcceleration, system(unitAccel));
}

std::string CNetPara::GetSpeedUnitSymbol() const { return unitSpeed == UnitType::Metric ? "km/h" : "mph"; }
std::string CNetPara::GetDistanceShortUnitSymbol() const { return unitLengthShort == UnitType::Metric ? "m" : "ft"; }
std::string CNetPara::GetDistanceUnitSymbol() const { return unitLength == UnitType::Metric ? "km" : "mi"; }
