/*
 * Holds the mix of pedestrian types as a list of owned entries and draws one entry at random in
 * proportion to its share. The order of the list matters, because the draw works on indexes and
 * each entry is given its position when it gets its owner. An entry therefore needs its owner set
 * before it joins the list.
 */
#include "platform/netmodel/pedestrian_composition.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/zutils/random_number_generator.h"

CPedestrianCompositionRelativeFlow::CPedestrianCompositionRelativeFlow() { GetAttrIF().ApplyDefaults(this); }

// The position is the place the entry is about to take: with two entries present it is 3. Called
// after the entry was appended, it would be one too high.
void CPedestrianCompositionRelativeFlow::SetOwner(CPedestrianComposition* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->relFlows.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianCompositionRelativeFlow, "pedestrianCompositionRelativeFlow",
                         "pedestrianCompositionRelativeFlows") {
  t.Ref("pedType", &CPedestrianCompositionRelativeFlow::pedType);
  t.Ref("desSpeedDistr", &CPedestrianCompositionRelativeFlow::desSpeedDistr);
  // Shares count only relative to one another and need not add up to 1; 0 is allowed.
  t.Attr("relFlow", &CPedestrianCompositionRelativeFlow::relFlow, 1.0).Min(0.0).Max(1e9);
}

CPedestrianComposition::CPedestrianComposition() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianComposition, "pedestrianComposition", "pedestrianCompositions") {
  t.Attr("no", &CPedestrianComposition::no, 0u).Key();
  t.Attr("name", &CPedestrianComposition::name, std::string());
  t.Children("relFlows", "pedestrianCompositionRelativeFlow", &CPedestrianComposition::relFlows);
}

const CPedestrianCompositionRelativeFlow* CPedestrianComposition::Sample(
    ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  for (const auto& r : relFlows) shares.push_back(r->relFlow);
  // shares has the order of relFlows, so the index fits both. An index past the end means that no
  // entry was picked and gives null.
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < relFlows.size() ? relFlows[i].get() : nullptr;
}

// A type used by several entries appears once, and unresolved types are skipped. The set is
// ordered by address, so its order must not influence results that have to be repeatable.
std::set<const CPedestrianType*> CPedestrianComposition::GetUsedPedestrianTypes() const {
  std::set<const CPedestrianType*> types;
  for (const auto& r : relFlows)
    if (r->pedType) types.insert(r->pedType.get());
  return types;
}

CPedestrianCompositionRelativeFlow& CPedestrianComposition::AddRelFlow(CPedestrianType* type,
                                                                       CDesSpeedDistribution* distribution,
                                                                       double share) {
  auto r = std::make_unique<CPedestrianCompositionRelativeFlow>();
  r->SetOwner(this);
  r->pedType.Set(type);
  r->desSpeedDistr.Set(distribution);
  r->relFlow = share;
  relFlows.push_back(std::move(r));
  // The entry lives on the heap, so the reference stays valid when the vector grows.
  return *relFlows.back();
}

// Stops at the first incomplete entry, so one problem stands for all of them; an empty list
// passes.
std::vector<std::pair<std::string, std::string>> CPedestrianComposition::CheckConsistency() const {
  for (const auto& r : relFlows)
    if (!r->pedType.key || !r->desSpeedDistr.key)
      return {{"relFlows", "a pedestrian type and a desired-speed distribution for every relative flow"}};
  return {};
}
