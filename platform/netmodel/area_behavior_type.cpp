/*
 * Finds how a pedestrian type behaves during an interval, from a list of elements. AddElement
 * numbers and appends them, the lookup takes the first match, and CheckConsistency reports missing
 * keys. The order of the elements therefore decides which one applies when several match.
 */
#include "platform/netmodel/area_behavior_type.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/walking_behavior.h"

CAreaBehaviorTypeElement::CAreaBehaviorTypeElement() { GetAttrIF().ApplyDefaults(this); }

// Takes the owner's current count plus 1: with two elements in the list the new one becomes 3.
// Call it before appending, or the number is one too high. The owner must not be null.
void CAreaBehaviorTypeElement::SetOwner(CAreaBehaviorType* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->elements.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CAreaBehaviorTypeElement, "areaBehaviorTypeElement", "areaBehaviorTypeElements") {
  t.Ref("pedClass", &CAreaBehaviorTypeElement::pedClass);
  t.Attr("timeInt", &CAreaBehaviorTypeElement::timeInt, 0u);
  t.Ref("walkingBehavior", &CAreaBehaviorTypeElement::walkingBehavior);
  t.Ref("desSpeedDistr", &CAreaBehaviorTypeElement::desSpeedDistr);
}

CAreaBehaviorType::CAreaBehaviorType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CAreaBehaviorType, "areaBehaviorType", "areaBehaviorTypes") {
  t.Attr("no", &CAreaBehaviorType::no, 0u).Key();
  t.Attr("name", &CAreaBehaviorType::name, std::string());
  t.Children("elements", "areaBehaviorTypeElement", &CAreaBehaviorType::elements);
}

CAreaBehaviorTypeElement* CAreaBehaviorType::GetAreaBehaviorTypeElementForPedestrianType(
    const CPedestrianType* type, const CTimeInterval* interval) const {
  for (const auto& e : elements) {
    if (!e->pedClass || !e->pedClass->HasPedestrianType(type)) continue;
    // An element for interval 0 placed before one for interval 2 of the same class hides it. With
    // a null interval, numbered elements are passed over.
    if (e->timeInt != 0 && (!interval || interval->GetNumber() != e->timeInt)) continue;
    return e.get();
  }
  return nullptr;
}

CAreaBehaviorTypeElement& CAreaBehaviorType::AddElement(CPedestrianClass* pedClass, CWalkingBehavior* behavior,
                                                        CDesSpeedDistribution* desSpeed, uint32_t timeInt) {
  auto e = std::make_unique<CAreaBehaviorTypeElement>();
  e->SetOwner(this);
  e->pedClass.Set(pedClass);
  e->walkingBehavior.Set(behavior);
  e->desSpeedDistr.Set(desSpeed);
  e->timeInt = timeInt;
  elements.push_back(std::move(e));
  // The list holds pointers, so this reference stays valid when the list grows.
  return *elements.back();
}

std::vector<std::pair<std::string, std::string>> CAreaBehaviorType::CheckConsistency() const {
  // Tests the keys, not the objects behind them; the speed distribution may stay unset.
  for (const auto& e : elements)
    if (!e->pedClass.key || !e->walkingBehavior.key)
      return {{"elements", "a pedestrian class and a walking behaviour for every element"}};
  return {};
}
