/*
 * Copies the parameters of a driving behaviour into a plain record and back, going through the
 * behaviour's attribute table. One list of attribute names paired with record members drives both
 * directions, so a pair added there is read and applied alike. Reading casts each attribute's
 * value to the member's type. Applying first converts the members into a list of checked values
 * and assigns them only once the whole list is built, so a refused value leaves the behaviour as
 * it was.
 */
#include "c2x/parameter_set.h"

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/netmodel/driving_behavior.h"

#include <cmath>
#include <utility>
#include <vector>

namespace zolvan::c2x {
namespace {

using ZOLVANStructs::DrivingBehaviorParSet;

// Each applied member with the attribute it stands for, in member order.
template <class S, class F>
void forEachParameter(S& s, F&& f) {
  // The names are looked up at run time, so a misspelt one compiles and fails only on the first
  // call. They need not match the members: "laneChangeMinGap" pairs with minHeadway.
  f("LookAheadDistMax", s.lookAheadDistMax);
  f("LookAheadDistMin", s.lookAheadDistMin);
  f("LookBackDistMax", s.lookBackDistMax);
  f("LookBackDistMin", s.lookBackDistMin);
  f("CarFollowingModelType", s.carFollowingModelType);
  f("ObservedVehicles", s.observedVehicles);
  f("SleepDuration", s.sleepDuration);
  f("SleepProbability", s.sleepProbability);
  f("ownAcceptedDecel", s.acceptedDecelOwn);
  f("trailAcceptedDecel", s.acceptedDecelTrail);
  f("ownReductionDistance", s.decelRedDistOwn);
  f("trailReductionDistance", s.decelRedDistTrail);
  f("LaneChangeRule", s.laneChangeRule);
  f("CoopDecel", s.coopDecel);
  f("ownMaxDecel", s.maxDecelOwn);
  f("trailMaxDecel", s.maxDecelTrail);
  f("laneChangeMinGap", s.minHeadway);
  f("SafetyDistFactorLaneChg", s.safetyDistFactorLaneChg);
  f("FreeDrivingTime", s.freeDrivingTime);
  f("DiffusionTime", s.diffusionTime);
  f("DesLateralPos", s.desLateralPos);
  f("DiamondQueuing", s.diamondQueuing);
  f("ObserveAdjacentLane", s.observeAdjacentLane);
  f("name", s.name);
  f("AmberAlpha", s.amberAlpha);
  f("AmberBeta1", s.amberBeta1);
  f("AmberBeta2", s.amberBeta2);
  f("AmberBehavior", s.amberBehavior);
  f("SafetyDistFactorSignalEnd", s.safetyDistFactorSignalEnd);
  f("SafetyDistFactorSignals", s.safetyDistFactorSignals);
  f("SafetyDistFactorSignalStart", s.safetyDistFactorSignalStart);
  f("W74bxAdd", s.w74bxAdd);
  f("W74ax", s.w74ax);
  f("W74bxMult", s.w74bxMult);
  // Ten names, while the loop runs over the record's own array: w99cc must not grow beyond ten
  // elements without more names here.
  static constexpr const char* kW99[] = {"W99cc0", "W99cc1", "W99cc2", "W99cc3", "W99cc4",
                                         "W99cc5", "W99cc6", "W99cc7", "W99cc8", "W99cc9"};
  for (std::size_t i = 0; i < s.w99cc.size(); ++i) f(kW99[i], s.w99cc[i]);
}

const CAttributeDesc& descriptor(const char* attribute) {
  const CAttributeDesc* desc = CDrivingBehavior::GetAttrIF().Find(attribute);
  if (!desc) throw CannotConvertException(std::string("an attribute ") + attribute + " of driving behaviours");
  return *desc;
}

}  // namespace

DrivingBehaviorParSet ParameterSetOf(const CDrivingBehavior& behavior) {
  DrivingBehaviorParSet set;
  // The number is set apart from the list, which is why applying a set never renumbers a
  // behaviour.
  set.number = static_cast<std::int32_t>(behavior.GetNo());
  forEachParameter(set, [&behavior](const char* attribute, auto& member) {
    const CAttributeDesc& desc = descriptor(attribute);
    const CDynAny value = desc.get(&behavior);
    using M = std::remove_reference_t<decltype(member)>;
    if constexpr (std::is_same_v<M, std::string>) {
      if (const std::string* text = value.TryGet<std::string>()) member = *text;
    } else if (desc.kind == AttrKind::Enum) {
      // An enumeration is read through its text, which has to begin with the number: std::stoi
      // takes the leading digits and throws when there are none.
      member = static_cast<M>(std::stoi(desc.toText(&behavior)));
    } else {
      // A value that is not numeric leaves the member at the record's default. For an integer
      // member the cast drops the fraction, so 2.7 becomes 2.
      double number = 0.0;
      if (AttrTableDetail::numberOf(value, number)) member = static_cast<M>(number);
    }
  });
  return set;
}

bool ApplyParameterSet(CDrivingBehavior& behavior, const DrivingBehaviorParSet& set, std::string& error) {
  std::vector<std::pair<const CAttributeDesc*, CDynAny>> checked;
  try {
    forEachParameter(set, [&checked](const char* attribute, const auto& member) {
      using M = std::remove_cvref_t<decltype(member)>;
      if constexpr (std::is_same_v<M, double>) {
        // NaN compares false with every bound, so it is stopped here and not left to a range
        // comparison.
        if (!std::isfinite(member)) throw CannotConvertException(std::string(attribute) + ": a finite number");
      }
      const CAttributeDesc& desc = descriptor(attribute);
      try {
        checked.emplace_back(&desc, desc.convert(CDynAny::Of(member)));
      } catch (const CannotConvertException& e) {
        // The conversion's message gets the attribute's name in front; the other two refusals
        // already carry it.
        throw CannotConvertException(std::string(attribute) + ": " + e.what());
      }
    });
  } catch (const CannotConvertException& e) {
    error = e.what();
    return false;
  }
  // Reached only when every member was converted; the values are assigned in the order of the
  // list.
  for (const auto& [desc, value] : checked) desc->assign(&behavior, value);
  return true;
}

}  // namespace zolvan::c2x
