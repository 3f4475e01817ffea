#pragma once
// TStreckenfolge ("link sequence"): one element of a route, one per link or
// connector to be driven, chained in driving order. TSpurInfo ("lane
// information"): per lane of the element's link, how far a vehicle may stay on
// that lane for its route and how much distance it needs before that point.
//
// Records are allocated here and nowhere else, so that one allocator owns
// them: AllocateLinkSequence/CreateLinkSequence make elements,
// FreigebenStreckenfolge ("release link sequence") frees them,
// SpurenInfoErzeugen/SpurenInfoFreigeben ("create/release lane information")
// manage an element's lane array, BerechneStreckenfolge ("compute link
// sequence") fills the lane information of a whole chain.
//
// Kept in the global namespace, like the network model's classes, because the
// kernel, routing and the assignment share these records.

#include "platform/netmodel/net_object_ref.h"

#include <cstdint>
#include <vector>

class CLink;

struct TSpurInfo {
  // Position (whole metres, on the element's link) up to which a vehicle may
  // stay on the lane for its route.
  int32_t distance = 0;
  // Distance (whole metres) that a vehicle needs before `distance` to leave
  // the lane. A lane is wrong for the route at position p when
  // distance - need < p.
  int16_t need = 0;
};

struct TStreckenfolge {
  CLink* link = nullptr;
  // The object that ends this element: a parking lot, a public-transport line
  // stop; invalid for a plain element.
  CNetObjectRef objectRef;
  // For an element split at the spaces of a parking lot: the space index.
  int32_t spaceIndex = 0;
  // m: added to positions of the following path link to bring them into this
  // element's coordinates when lane information is combined along a path.
  double offset = 0.0;
  // Lanes by which the lane numbering of the following path link is shifted
  // against this element's.
  int32_t laneShift = 0;
  // Entries 0 .. laneCount, indexed by lane number (entry 0 unused); null
  // when the element has no lane information.
  TSpurInfo* laneInfo = nullptr;
  int32_t laneCount = 0;
  TStreckenfolge* next = nullptr;
};

// Lane information distance of a lane that the route lets a vehicle keep to
// its end, m.
inline constexpr int32_t kLaneKeptToRouteEnd = 999999999;

// A new element on `link` without lane information; null when memory is out.
TStreckenfolge* AllocateLinkSequence(CLink* link);

// A chain with one element per link, in the order given, each with lane
// information for its link's lanes (not yet computed). Null for an empty list
// or when memory is out (nothing is left allocated then).
TStreckenfolge* CreateLinkSequence(const std::vector<CLink*>& links);

// Frees the elements from `first` up to, not including, `end` (null: to the
// chain's end), with their lane information.
void FreigebenStreckenfolge(TStreckenfolge* first, const TStreckenfolge* end = nullptr);

// Gives `element` lane information for `laneCount` lanes, every entry zero,
// replacing any it had. False (and no lane information) when memory is out
// or laneCount is negative.
bool SpurenInfoErzeugen(TStreckenfolge* element, int32_t laneCount);
// Frees the element's lane information; null element: nothing.
void SpurenInfoFreigeben(TStreckenfolge* element);

// Fills the lane information of every element of the chain from its end back
// to `first`. With `createMissing` elements without lane information get it
// for their link's lanes; otherwise they are left out.
//
// Rules, walking back from the last element (distances on the element's own link):
// - last element: every lane is kept to the route's end (kLaneKeptToRouteEnd, need 0);
// - followed by an element on the same link: the same entries as that element;
// - followed by a connector leaving this link: the lanes feeding the connector
//   take the connector lane's entry shifted by the connector's start; any
//   other lane must be left before the connector's start, needing the
//   connector's lane-change distance (per lane to cross when it applies per lane);
// - a connector: each lane takes the entry of the to-link lane it leads to,
//   shifted into the connector's coordinates;
// - otherwise every lane may be kept to the link's end.
void BerechneStreckenfolge(TStreckenfolge* first, bool createMissing);
