/*
 * Defines the attribute tables of pedestrian types and classes and answers whether a type belongs
 * to a set of classes. Membership is stored as numbers: a class lists type numbers, and the
 * objects that use classes list class numbers. IsPedestrianTypeInClasses looks up each class
 * number in the network and asks the class through HasPedestrianType, stopping at the first that
 * holds the type.
 */
#include "platform/netmodel/pedestrian_type.h"

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/walking_behavior.h"

#include <algorithm>

CPedestrianType::CPedestrianType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianType, "pedestrianType", "pedestrianTypes") {
  using P = CPedestrianType;
  t.Attr("no", &P::no, 0u).Key();
  t.Attr("name", &P::name, std::string());
  t.Ref("model2D3DDistr", &P::model2D3DDistr);
  // With the formula in the header, the upper bound of 1 keeps the scale between 0.5 and 1.5; a
  // factor of 0.2 gives 0.9 to 1.1.
  t.Attr("lengthVariance", &P::lengthVariance, 0.0).Min(0.0).Max(1.0);
  t.Attr("widthVariance", &P::widthVariance, 0.0).Min(0.0).Max(1.0);
  t.Attr("heightVariance", &P::heightVariance, 0.0).Min(0.0).Max(1.0);
  t.Ref("colorDistr1", &P::colorDistr1);
  t.Ref("colorDistr2", &P::colorDistr2);
  t.Ref("colorDistr3", &P::colorDistr3);
  t.Ref("colorDistr4", &P::colorDistr4);
  t.Ref("walkingBehavior", &P::walkingBehavior);
}

std::vector<std::pair<std::string, std::string>> CPedestrianType::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Only the models and the walking behaviour are required; a type without colour distributions
  // passes.
  if (!model2D3DDistr.key) problems.push_back({"model2D3DDistr", "the 2D/3D model distribution of the bodies"});
  if (!walkingBehavior.key) problems.push_back({"walkingBehavior", "the walking behaviour of the type"});
  return problems;
}

CPedestrianClass::CPedestrianClass() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianClass, "pedestrianClass", "pedestrianClasses") {
  t.Attr("no", &CPedestrianClass::no, 0u).Key();
  t.Attr("name", &CPedestrianClass::name, std::string());
  t.List("pedTypes", &CPedestrianClass::pedTypes);
  t.Attr("color", &CPedestrianClass::color, 0u);
  t.Attr("useColor", &CPedestrianClass::useColor, false);
}

bool CPedestrianClass::HasPedestrianType(const CPedestrianType* type) const {
  return type && std::find(pedTypes.begin(), pedTypes.end(), type->GetNo()) != pedTypes.end();
}

std::vector<std::pair<std::string, std::string>> CPedestrianClass::CheckConsistency() const {
  AttributeProblems problems;
  CheckNumbersExist(*this, "pedTypes", pedTypes, kNetObjectTypePedestrianType, problems);
  return problems;
}

bool IsPedestrianTypeInClasses(const CNetworkBase* network, bool allPedTypes, const std::vector<uint32_t>& pedClasses,
                               const CPedestrianType* type) {
  // The flag is tested first, so the class list and the other arguments do not matter when it is
  // set.
  if (allPedTypes) return true;
  if (!type || !network) return false;
  for (uint32_t no : pedClasses) {
    const CPedestrianClass* c = network->GetManager<CPedestrianClass>().GetNoThrow(no);
    // A number without a class is skipped here; CheckNumbersExist reports such numbers in the
    // owners' consistency checks.
    if (c && c->HasPedestrianType(type)) return true;
  }
  return false;
}
