#pragma once
// Lane information (TSpurInfo) of a route: the entry of one lane combined with
// the path links still ahead, and the copy of an element's lane information.

#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"

#include <cstdint>

namespace zolvan::kernel {

// Most path links ahead that AktSpurInfo combines.
inline constexpr int kMaxCombinedPathLinks = 20;

// AktSpurInfo ("current lane information"): the entry of `lane` of `element`
// combined with the path links ahead. `pathLinks` is the route's current
// entry in its list of path links (null for a route without path links);
// path links after it are combined while the maximum lane-change distance
// exceeds their summed length, at most kMaxCombinedPathLinks of them. With
// `connectorMargins` a lane that ends where a connector leaves it at the edge
// of the road keeps a margin up to that connector's end.
// A lane above the element's lane count gives {0, 0}. An element without lane
// information is an internal assertion and gives {0, 0}.
// The element's own entry is inline: most calls come from a route without
// further path links, where the call itself cost about as much as the look-up.
TSpurInfo AktSpurInfoWithoutLaneInfo();
TSpurInfo AktSpurInfoOverPathLinks(TSpurInfo own, const TStreckenfolge* element, int32_t lane,
                                   const TListeLinks* pathLinks, bool connectorMargins);
inline TSpurInfo AktSpurInfo(const TStreckenfolge* element, int32_t lane, const TListeLinks* pathLinks,
                             bool connectorMargins) {
  if (!element || !element->laneInfo) [[unlikely]]
    return AktSpurInfoWithoutLaneInfo();
  if (lane > element->laneCount || lane < 0) return {};
  const TSpurInfo own = element->laneInfo[lane];
  if (!pathLinks || !pathLinks->next) return own;
  return AktSpurInfoOverPathLinks(own, element, lane, pathLinks, connectorMargins);
}

struct TFahrzeug;

// The lane information of `lane` of the link the vehicle is on, for a vehicle
// without a route: where it must have left that lane (the link's end, when
// the road goes on from other lanes only), else distance
// CLaneSimData::kLaneLeadsOn. A lane the link does not have leads on.
TSpurInfo RoutelessSpurInfo(const TFahrzeug& vehicle, int32_t lane);
// Whether `info` (from RoutelessSpurInfo) ends the lane on the link.
bool RoutelessLaneEnds(const TSpurInfo& info);

// SpurenInfoKopieren ("copy lane information"): frees the target's lane
// information and, when the source has some, gives the target a copy of every
// entry (lanes 0 to the lane count). A null source or target is an internal
// assertion. False when memory is out.
bool SpurenInfoKopieren(const TStreckenfolge* source, TStreckenfolge* target);

}  // namespace zolvan::kernel
