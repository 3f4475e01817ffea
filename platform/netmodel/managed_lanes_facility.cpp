/*
 * Defines the attribute tables, lookups and checks for tolled lanes and their toll and decision
 * models. A facility owns two lists of child models, one by time interval and one by vehicle type,
 * and a lookup returns the first match in list order. A second entry for the same interval or type
 * would therefore stay hidden, so CheckConsistency reports it. The Add methods append without
 * checking, which leaves range and duplicate errors to that same check.
 */
#include "platform/netmodel/managed_lanes_facility.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>
#include <set>

namespace {
constexpr uint32_t kDefaultUpdateIntervalS = 300;
constexpr double kDefaultLogitScale = 1.0;
// This and the time coefficient serve as defaults for both the facility and
// CVehClassDecisionModel, so a new vehicle-type model starts from the same values as a new
// facility.
constexpr double kDefaultCostCoeff = -1.0;
constexpr double kDefaultTimeCoeff = 1.0;
}  // namespace

CTollPricingCalculationModel::CTollPricingCalculationModel() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTollPricingCalculationModel, "tollPricingCalculationModel",
                         "tollPricingCalculationModels") {
  using M = CTollPricingCalculationModel;
  t.Attr("no", &M::no, 0u).Key();
  t.Attr("name", &M::name, std::string());
  t.Attr("baseToll", &M::baseToll, 0.0);
  t.Attr("tollPerMinute", &M::tollPerMinute, 0.0);
  t.Attr("minToll", &M::minToll, 0.0);
  t.Attr("maxToll", &M::maxToll, 0.0);
}

double CTollPricingCalculationModel::GetTollPrice(double timeSavingMin, double /*managedSpeedKmh*/) const {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; with a minimum of 2 and a maximum of 1 the toll is 2. Normally, a base of 1 plus
  // 0.5 per minute gives 4 for 6 minutes saved, cut to 3 if the maximum is 3. With both limits at
  // their default 0 the result is 0 whatever the base toll.
  return std::clamp(baseToll + tollPerMinute * timeSavingMin, minToll, std::max(minToll, maxToll));
}

std::vector<std::pair<std::string, std::string>> CTollPricingCalculationModel::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Equal limits pass and amount to a constant toll.
  if (maxToll < minToll)
    problems.push_back({"maxToll", "a maximum toll not below the minimum toll " + AttrText::FormatDouble(minToll) +
                                       ", got " + AttrText::FormatDouble(maxToll)});
  return problems;
}

CTimeIntervalPricingModel::CTimeIntervalPricingModel() { GetAttrIF().ApplyDefaults(this); }

void CTimeIntervalPricingModel::SetOwner(CManagedLanesFacility* owner) {
  // The position is the current list size plus one, so the owner must be set before the model is
  // appended: with two models in the list the new one gets 3, but after appending it would get 4.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->timeIntPricingModels.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CTimeIntervalPricingModel, "timeIntervalPricingModel", "timeIntervalPricingModels") {
  using M = CTimeIntervalPricingModel;
  // Only the lower limit can stand in the table; the upper one depends on the network's interval
  // set and is tested in the facility's CheckConsistency.
  t.Attr("timeInt", &M::timeInt, 1u).Min(1.0);
  t.Attr("tollSOV", &M::tollSOV, 0.0);
  t.Attr("tollHOV2", &M::tollHOV2, 0.0);
  t.Attr("tollHOV3Plus", &M::tollHOV3Plus, 0.0);
  t.Ref("tollPricingModelSOV", &M::tollPricingModelSOV);
  t.Ref("tollPricingModelHOV2", &M::tollPricingModelHOV2);
  t.Ref("tollPricingModelHOV3Plus", &M::tollPricingModelHOV3Plus);
}

CVehClassDecisionModel::CVehClassDecisionModel() { GetAttrIF().ApplyDefaults(this); }

void CVehClassDecisionModel::SetOwner(CManagedLanesFacility* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehTypeDecisionModels.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassDecisionModel, "vehTypeDecisionModel", "vehTypeDecisionModels") {
  using M = CVehClassDecisionModel;
  t.Ref("vehType", &M::vehType);
  t.Attr("costCoeff", &M::costCoeff, kDefaultCostCoeff);
  t.Attr("timeCoeff", &M::timeCoeff, kDefaultTimeCoeff);
  t.Attr("constant", &M::constant, 0.0);
}

// The defaults of the table take the place of the header's initialisers, so updInt is 300 after
// construction, not 0.
CManagedLanesFacility::CManagedLanesFacility() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CManagedLanesFacility, "managedLanesFacility", "managedLanesFacilities") {
  using F = CManagedLanesFacility;
  t.Attr("no", &F::no, 0u).Key();
  t.Attr("name", &F::name, std::string());
  t.Attr("updInt", &F::updInt, kDefaultUpdateIntervalS, "s").Min(1.0);
  t.Attr("logitScale", &F::logitScale, kDefaultLogitScale);
  t.Attr("costCoeff", &F::costCoeff, kDefaultCostCoeff);
  t.Attr("timeCoeff", &F::timeCoeff, kDefaultTimeCoeff);
  t.Attr("constant", &F::constant, 0.0);
  t.Children("timeIntPricingModels", "timeIntervalPricingModel", &F::timeIntPricingModels);
  t.Children("vehTypeDecisionModels", "vehTypeDecisionModel", &F::vehTypeDecisionModels);
}

const CTimeIntervalPricingModel* CManagedLanesFacility::GetTimeIntervalPricingModel(
    const CTimeInterval& interval) const {
  const CTimeIntervalSet* set = interval.GetTimeIntervalSet();
  // Interval numbers repeat from one set to another, so the set has to be tested before the
  // number; otherwise interval 2 of some other set would find the pricing model of interval 2
  // here.
  if (!set || set->GetNo() != TimeIntervalSetNoManagedLanesFacility) return nullptr;
  for (const auto& model : timeIntPricingModels)
    if (model->timeInt == interval.GetNumber()) return model.get();
  return nullptr;
}

const CVehClassDecisionModel* CManagedLanesFacility::GetDecisionModelForVehicleType(const CVehicleType* type) const {
  // Without this test a null type would match the first model whose vehicle type is unset, since
  // the loop compares resolved pointers.
  if (!type) return nullptr;
  for (const auto& model : vehTypeDecisionModels)
    if (model->vehType.get() == type) return model.get();
  return nullptr;
}

CTimeIntervalPricingModel& CManagedLanesFacility::AddPricingModel(uint32_t intervalNumber, double sov, double hov2,
                                                                  double hov3Plus) {
  auto m = std::make_unique<CTimeIntervalPricingModel>();
  // Must come before push_back, because SetOwner derives the position from the list size.
  m->SetOwner(this);
  m->timeInt = intervalNumber;
  m->tollSOV = sov;
  m->tollHOV2 = hov2;
  m->tollHOV3Plus = hov3Plus;
  timeIntPricingModels.push_back(std::move(m));
  // The reference stays good when the list grows, since the vector moves the owning pointers and
  // not the models themselves.
  return *timeIntPricingModels.back();
}

CVehClassDecisionModel& CManagedLanesFacility::AddDecisionModel(CVehicleType* type, double bc, double bt, double k) {
  auto m = std::make_unique<CVehClassDecisionModel>();
  m->SetOwner(this);
  m->vehType.Set(type);
  m->costCoeff = bc;
  m->timeCoeff = bt;
  m->constant = k;
  vehTypeDecisionModels.push_back(std::move(m));
  return *vehTypeDecisionModels.back();
}

std::vector<std::pair<std::string, std::string>> CManagedLanesFacility::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Without set 9 the whole period is one interval.
  const CNetworkBase* net = GetNetwork();
  const CTimeIntervalSet* set =
      net ? net->GetManager<CTimeIntervalSet>().GetNoThrow(TimeIntervalSetNoManagedLanesFacility) : nullptr;
  // An object outside a network is also checked against a single interval: timeInt 1 passes and 2
  // is reported.
  const std::size_t count = set ? set->GetNumIntervals() : 1;
  // Holds the valid numbers seen so far. A number out of range never enters it and so is reported
  // for its range alone, while interval 2 given three times yields two duplicate reports.
  std::set<uint32_t> intervals;
  for (const auto& model : timeIntPricingModels) {
    if (model->timeInt < 1 || model->timeInt > count)
      problems.push_back({"timeInt", "an interval of time-interval set 9 (1 to " + std::to_string(count) + "), got " +
                                         std::to_string(model->timeInt)});
    else if (!intervals.insert(model->timeInt).second)
      problems.push_back({"timeInt", "one pricing model per time interval, got interval " +
                                         std::to_string(model->timeInt) + " twice"});
  }
  std::set<uint32_t> types;
  for (const auto& model : vehTypeDecisionModels) {
    // Key 0 stands for no vehicle type. Such models are reported one by one and do not count as
    // duplicates of each other.
    if (!model->vehType.key) problems.push_back({"vehType", "a vehicle type for every decision model"});
    else if (!types.insert(model->vehType.key).second)
      problems.push_back({"vehType", "one decision model per vehicle type, got type " +
                                         std::to_string(model->vehType.key) + " twice"});
  }
  return problems;
}
