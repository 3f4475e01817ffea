#pragma once
// CModel2D3D: the shape of a vehicle: one segment, or several coupled ones
// (an articulated bus, a tram). CModel2D3DDistribution: the models a vehicle
// type draws from, with their shares.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/stable_item_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

// One segment of a model. The six longitudinal distances A to F (m) place
// its guide points, joints and reference points along it: C and D at its
// front, E behind D; A, B and F give the reference points and the coupling
// to the next segment. Keyed by its model's number and its position ("3-2"),
// so that it can be edited on its own.
class CModel2D3D;

class CModel2D3DSegment : public COwnedNetObject<CModel2D3D> {
  ZOLVAN_NET_OBJECT_CLASS(CModel2D3DSegment, kNetObjectTypeModel2D3DSegment)

 public:
  CModel2D3DSegment();
  void SetOwner(CModel2D3D* model);
  CModel2D3DSegment(const CModel2D3DSegment& o) = default;
  CModel2D3DSegment& operator=(const CModel2D3DSegment& o) = default;

  double length = 0.0;  // m
  double width = 0.0;   // m
  double height = 0.0;  // m
  std::string file3D;   // the 3D model file; empty: drawn as a box
  double distA = 0.0;
  double distB = 0.0;
  double distC = 0.0;
  double distD = 0.0;
  double distE = 0.0;
  double distF = 0.0;

  bool Has3DModel() const { return !file3D.empty(); }
};

class CModel2D3D : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CModel2D3D, kNetObjectTypeModel2D3D)

 public:
  CModel2D3D();

  std::string name;
  // Vehicles, pedestrians and undo steps keep the addresses of segments.
  CStableItemList<CModel2D3DSegment> segments;

  std::size_t GetSegmentCount() const { return segments.size(); }
  const CStableItemList<CModel2D3DSegment>& GetSegments() const { return segments; }
  // Appends a segment owned by this model; for building networks in code.
  CModel2D3DSegment& AddSegment(const CModel2D3DSegment& segment);
  // Overall length (m): the segment lengths added; width and height (m):
  // those of the widest and highest segment.
  double GetLength() const;
  double GetWidth() const;
  double GetHeight() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CModel2D3DDistribution;

class CModel2D3DDistributionElement : public COwnedNetObject<CModel2D3DDistribution> {
  ZOLVAN_NET_OBJECT_CLASS(CModel2D3DDistributionElement, kNetObjectTypeModel2D3DDistributionElement)

 public:
  CModel2D3DDistributionElement();
  void SetOwner(CModel2D3DDistribution* owner);

  CKeyRef<CModel2D3D> model2D3D;
  double share = 0.0;
};

class CModel2D3DDistribution : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CModel2D3DDistribution, kNetObjectTypeModel2D3DDistribution)

 public:
  CModel2D3DDistribution();

  std::string name;
  std::vector<std::unique_ptr<CModel2D3DDistributionElement>> elements;

  // A model drawn by share; null when there is none.
  CModel2D3D* Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CModel2D3D* GetFirstModel() const;
  // Shortest and longest model length (m); both 0 without models.
  void GetMinMaxLength(double& minLength, double& maxLength) const;
  // Appends a model with that share; for building networks in code.
  CModel2D3DDistributionElement& AddElement(CModel2D3D* model, double share);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
