/*
 * Defines the network's settings table and turns internal metric values into display values and
 * unit symbols. The attribute table supplies the defaults that the constructor applies, and the
 * unit choices stored there steer the conversion and symbol methods. The converter registered at
 * the end joins the two: it takes a double, asks the network's settings for the shown value and
 * its symbol, and produces wide text. Conversion goes outwards only, so stored values stay metric
 * whatever units are chosen.
 */
#include "platform/netmodel/network_parameters.h"

#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/attrbase/conversion_registry.h"
#include "platform/attrbase/string_format.h"
#include "platform/attrbase/type_index.h"
#include "platform/attrbase/value_text.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {
using ZUtils::kMpsToKmh;
constexpr double kMpsToMph = 3.6 / 1.609344;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerKm = 1000.0;
constexpr double kMetresPerMile = 1609.344;
}  // namespace

// Defaults come from the attribute table below, so a field without an entry there gets no value
// from this call.
CNetPara::CNetPara() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CNetPara, "netPara", "") {
  const std::initializer_list<CEnumValue> units = {{0, "metric"}, {1, "imperial"}};
  t.Attr("leftHandTraffic", &CNetPara::leftHandTraffic, false);
  t.Attr("segmentGradients", &CNetPara::segmentGradients, false);
  t.Enum("unitLength", &CNetPara::unitLength, UnitType::Metric, units);
  t.Enum(kNetParaUnitLengthShortAttr, &CNetPara::unitLengthShort, UnitType::Metric, units);
  t.Enum(kNetParaUnitSpeedAttr, &CNetPara::unitSpeed, UnitType::Metric, units);
  t.Enum(kNetParaUnitAccelerationAttr, &CNetPara::unitAccel, UnitType::Metric, units);
  t.Enum(kNetParaUnitSpeedSmallAttr, &CNetPara::unitSpeedSmall, UnitType::Metric, units);
  t.Enum(kNetParaUnitLengthVeryShortAttr, &CNetPara::unitLengthVeryShort, UnitType::Metric, units);
  // The file keeps the unit of long lengths under its older name only.
  t.Enum(kNetParaUnitLengthLongAttr, &CNetPara::unitLength, UnitType::Metric, units).NotInFile();
  t.Attr("pedGridSize", &CNetPara::pedGridSize, 0.15, "m").Min(0.05).Max(2.0);
  t.Attr("pedDynPotActive", &CNetPara::pedDynPotActive, false);
  t.Attr("pedDynPotDirection", &CNetPara::pedDynPotDirection, false);
  t.Attr("pedDynPotG", &CNetPara::pedDynPotG, 1.5).Min(0.0).Max(100.0);
  t.Attr("pedDynPotH", &CNetPara::pedDynPotH, 0.7).Min(0.0).Max(100.0);
  t.Attr("pedDynPotImpatience", &CNetPara::pedDynPotImpatience, 0.2).Min(0.0).Max(1.0);
}

// One imperial unit is enough for false. The list is written out by hand, so a new unit field must
// be added here too.
bool CNetPara::AllUnitsAreMetric() const {
  for (UnitType unit : {unitAccel, unitSpeedSmall, unitSpeed, unitLengthVeryShort, unitLengthShort, unitLength})
    if (unit != UnitType::Metric) return false;
  return true;
}

double CNetPara::ConvertFromInternalToExternalSpeed(double mps, int) const {
  return mps * (unitSpeed == UnitType::Metric ? kMpsToKmh : kMpsToMph);
}

double CNetPara::ConvertFromInternalToExternalLength(double m, int unitClass) const {
  if (unitClass == kUnitClassShortLength) return unitLengthShort == UnitType::Metric ? m : m / kMetresPerFoot;
  return m / (unitLength == UnitType::Metric ? kMetresPerKm : kMetresPerMile);
}

// The foot factor applies twice because the area is in the denominator: 1 per square metre becomes
// about 0.0929 per square foot.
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

namespace {

// Keeps a plain pointer to the network, which must outlive the converter. Units are read at each
// conversion, so a changed setting shows in the next text.
class DisplayUnitConverter final : public CConverter {
 public:
  DisplayUnitConverter(const CNetworkBase* network, CStringFormat format)
      : network_(network), format_(std::move(format)) {}

  void Convert(const CDynAny& in, CDynAny& out) const override {
    // Cleared before the type check, so out is empty when the exception is thrown.
    out.Clear();
    const double* value = in.TryGet<double>();
    if (!value) throw CannotConvertException("a number to show");
    double shown = *value;
    std::string symbol = format_.GetUnit();
    // Without a network, or with display units off, the number stays in the attribute's own unit.
    if (format_.GetDisplayUnits() && network_) {
      const CNetPara& units = network_->GetNetPara();
      if (symbol == "m") {
        shown = units.ConvertFromInternalToExternalLength(*value, kUnitClassShortLength);
        symbol = units.GetDistanceShortUnitSymbol();
      } else if (symbol == "km/h") {
        // The value arrives in km/h but the method expects m/s. With imperial speed, 50 becomes
        // 13.89 m/s and then 31.07 mph.
        shown = units.ConvertFromInternalToExternalSpeed(*value / ZUtils::kMpsToKmh);
        symbol = units.GetSpeedUnitSymbol();
      }
    }
    std::string text;
    if (format_.GetDecimals() < 0) {
      text = AttrText::FormatDouble(shown);
    } else {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*f", format_.GetDecimals(), shown);
      text = buffer;
    }
    if (format_.GetDisplayUnits() && !symbol.empty()) text += " " + symbol;
    out.Set(ZUtils::Utf8ToWide(text));
  }

 private:
  const CNetworkBase* network_;
  CStringFormat format_;
};

}  // namespace

void RegisterDisplayUnitConverter() {
  const int32_t from = ValueCodeOf<double>();
  const int32_t to = ValueCodeOf<std::wstring>();
  // Makes repeated calls harmless and leaves a converter already registered for this pair in
  // place.
  if (CConversionRegistry::HasConverter(from, to)) return;
  CConversionRegistry::Register(from, to, [](void* root, const CStringFormat& format) -> CConverter* {
    // The cast from void* is unchecked, so root must have been passed as a CNetworkBase pointer.
    return new DisplayUnitConverter(static_cast<const CNetworkBase*>(root), format);
  });
}
