#pragma once
// CLocationDistribution: where along a public-transport vehicle passengers
// board or alight. A waiting area's boarding location distribution and a
// line stop's alighting location distribution refer to one; without one,
// passengers take the nearest door and alight evenly along the vehicle.

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <utility>
#include <vector>

// Its type number stands here, beside the one class that has it, and not
// in the list every file of the program includes.
inline constexpr NetObjectType kNetObjectTypeLocationDistribution = static_cast<NetObjectType>(19155);

// x is the share of the vehicle's length from its front (0 front, 1 rear);
// the points give the share fx of the passengers at most that far back.
class CLocationDistribution : public CEmpiricalDistributionBase {
  ZOLVAN_NET_OBJECT_CLASS(CLocationDistribution, kNetObjectTypeLocationDistribution)

 public:
  CLocationDistribution();
  // Besides the points' own rules: locations from 0 to 1.
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
