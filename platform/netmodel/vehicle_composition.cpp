/*
 * Builds a vehicle composition from relative flows and draws one of them at random by its share.
 * Flows are weights on any common scale and need no normalising by the caller. Each flow checks
 * its own references, while the composition checks that there is something to draw from.
 */
#include "platform/netmodel/vehicle_composition.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"

CVehicleCompositionRelFlow::CVehicleCompositionRelFlow() { GetAttrIF().ApplyDefaults(this); }

void CVehicleCompositionRelFlow::SetOwner(CVehicleComposition* owner) {
  // Counts the flows already in the list, so the owner has to be set before the flow is appended;
  // the first one gets 1.
  SetOwnerAt(owner, static_cast<uint32_t>(owner->relFlows.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleCompositionRelFlow, "relFlow", "relFlows") {
  t.Ref("vehType", &CVehicleCompositionRelFlow::vehType);
  t.Ref("desSpeedDistr", &CVehicleCompositionRelFlow::desSpeedDistr);
  t.Attr("relFlow", &CVehicleCompositionRelFlow::relFlow, 1.0).Min(0.0);
}

std::vector<std::pair<std::string, std::string>> CVehicleCompositionRelFlow::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Tests the stored key only: 0 means that no vehicle type was chosen.
  if (!vehType.key) problems.push_back({"vehType", "a vehicle type for every relative flow"});
  if (!desSpeedDistr.key) problems.push_back({"desSpeedDistr", "a desired-speed distribution for every relative flow"});
  return problems;
}

CVehicleComposition::CVehicleComposition() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleComposition, "vehicleComposition", "vehicleCompositions") {
  t.Attr("no", &CVehicleComposition::no, 0u).Key();
  t.Attr("name", &CVehicleComposition::name, std::string());
  t.Children("relFlows", "relFlow", &CVehicleComposition::relFlows);
}

const CVehicleCompositionRelFlow* CVehicleComposition::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  // Flows of 0 are copied as well, so that an index into shares is also the index into relFlows.
  for (const auto& r : relFlows) shares.push_back(r->relFlow);
  // The generator is used once per call whatever the result, which keeps the sequence of random
  // numbers independent of the flows.
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  // An index past the end means that nothing could be picked.
  return i < relFlows.size() ? relFlows[i].get() : nullptr;
}

CVehicleCompositionRelFlow& CVehicleComposition::AddRelFlow(CVehicleType* type, CDesSpeedDistribution* distribution,
                                                            double relFlow) {
  auto r = std::make_unique<CVehicleCompositionRelFlow>();
  r->SetOwner(this);
  r->vehType.Set(type);
  r->desSpeedDistr.Set(distribution);
  r->relFlow = relFlow;
  relFlows.push_back(std::move(r));
  return *relFlows.back();
}

std::vector<std::pair<std::string, std::string>> CVehicleComposition::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  bool any = false;
  // Single flows may be 0, which switches a type off: 0 and 2 pass, while 0 and 0, or an empty
  // list, are reported.
  for (const auto& r : relFlows) any = any || r->relFlow > 0;
  if (!any) problems.push_back({"relFlows", "at least one relative flow above 0"});
  return problems;
}
