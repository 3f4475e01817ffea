#pragma once
// CPedestrianType: a kind of pedestrian: the 2D/3D models its bodies are
// drawn from, how much length, width and height vary around the model's
// (a factor f scales each by 1 - f/2 + r f, r uniform in [0, 1)), its four
// colour distributions and the walking behaviour the pedestrian model uses
// for it by default. CPedestrianClass: a named set of pedestrian types with
// a colour that, unless the class says otherwise, overrides its members'
// colours.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CColorDistribution;
class CModel2D3DDistribution;
class CNetworkBase;
class CWalkingBehavior;

class CPedestrianType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianType, kNetObjectTypePedestrianType)

 public:
  CPedestrianType();

  std::string name;
  CKeyRef<CModel2D3DDistribution> model2D3DDistr;
  double lengthVariance = 0.0;  // factor, 0 to 1
  double widthVariance = 0.0;
  double heightVariance = 0.0;
  CKeyRef<CColorDistribution> colorDistr1;
  CKeyRef<CColorDistribution> colorDistr2;
  CKeyRef<CColorDistribution> colorDistr3;
  CKeyRef<CColorDistribution> colorDistr4;
  CKeyRef<CWalkingBehavior> walkingBehavior;

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CPedestrianClass : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianClass, kNetObjectTypePedestrianClass)

 public:
  CPedestrianClass();

  std::string name;
  std::vector<uint32_t> pedTypes;  // numbers of the pedestrian types
  uint32_t color = 0;              // ARGB
  bool useColor = false;           // colour the class's pedestrians with color

  bool HasPedestrianType(const CPedestrianType* type) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

// Whether a pedestrian type is among the pedestrian classes (numbers) of an
// object of `network`: always when allPedTypes is set; never for a null type.
bool IsPedestrianTypeInClasses(const CNetworkBase* network, bool allPedTypes, const std::vector<uint32_t>& pedClasses,
                               const CPedestrianType* type);
