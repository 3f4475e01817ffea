#pragma once
// CWalkingBehavior: the parameters of the social-force model by which the
// pedestrian model walks pedestrians: relaxation time tau (s), how many
// nearest neighbours a pedestrian reacts to, the strength (m/s²) and range
// (m) of the isotropic and of the direction-dependent repulsion, the
// anisotropy lambda (0: only what lies ahead counts, 1: all around), the
// distance VD (m) over which a pedestrian looks ahead to others, the noise
// (m/s²) and the side a pedestrian prefers when passing.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>

enum WalkingSidePreference : int32_t { SidePreferenceNone = 1, SidePreferenceRight = 2, SidePreferenceLeft = 3 };

class CWalkingBehavior : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CWalkingBehavior, kNetObjectTypeWalkingBehavior)

 public:
  CWalkingBehavior();

  std::string name;
  double tau = 0.4;          // s
  int32_t reactToN = 8;      // nearest neighbours
  double ASocIso = 2.72;     // m/s²
  double BSocIso = 0.2;      // m
  double lambda = 0.176;     // 0..1
  double ASocMean = 0.4;     // m/s²
  double BSocMean = 2.8;     // m
  double VD = 3.0;           // m
  double noise = 1.2;        // m/s²
  WalkingSidePreference sidePref = SidePreferenceNone;

  // +1 right, -1 left, 0 none: as the pedestrian model takes it.
  int32_t GetSidePreferenceSign() const {
    return sidePref == SidePreferenceRight ? 1 : sidePref == SidePreferenceLeft ? -1 : 0;
  }
  std::string GetDisplayText() const;
};
