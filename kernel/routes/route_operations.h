#pragma once
// Kernel operations on routes (TStreckenfolge chains, "link sequences"): stepping
// along a vehicle's route, copying and joining link sequences, the small
// link-sequence and number-list helpers of routing and the dynamic assignment,
// and the run-wide maximum lane-change distance.

#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"

#include <cstdint>

class CLink;
class CNetworkBase;

namespace zolvan::kernel {

struct TFahrzeug;

// The element after the vehicle's current route element: its next element
// (cursor unchanged); else, when the cursor's next entry exists, the first
// element of that entry's path link (cursor advanced); else null with a null
// cursor. A vehicle without a route (or without a record) gives null.
TStreckenfolge* NextRouteElementOfVehicle(const TFahrzeug* vehicle, TListeLinks*& routePosition);

// The next route element along the current (`current` true) or the previous
// step's route state, through NextRouteElement with `skip`. `routePosition`
// is the cursor to move along (the caller passes the matching state's).
TStreckenfolge* GetNextRouteElement(const TFahrzeug* vehicle, TListeLinks*& routePosition, bool current, bool skip);

// True when the vehicle has a route (current or previous state) and either a
// next route element exists or its route end is not less than `position` (m).
bool RouteContinuesBeyond(const TFahrzeug* vehicle, double position, bool current);

// Copies the whole chain `source` into `target` (each element copied whole,
// then given its own lane information). False when an allocation fails; the
// partial copy is freed and `target` is null then. A null source gives a null
// target and true.
bool CopyLinkSequence(const TStreckenfolge* source, TStreckenfolge*& target);

// Appends `second` to `first`; when the last element of `first` and the first
// of `second` lie on the same link that duplicate is freed. `second` becomes null.
void LinkSequence_AppendSequence(TStreckenfolge*& first, TStreckenfolge*& second);

// A new element for `link` in front of / behind the chain; null when memory is out.
TStreckenfolge* LinkSequence_Prepend(TStreckenfolge*& first, CLink* link);
TStreckenfolge* LinkSequence_Append(TStreckenfolge*& first, CLink* link);
// The element on `link` that covers `position` (m): for a route that passes the
// link more than once, the one whose neighbouring connectors bracket the
// position; otherwise the first element on the link; null when none is.
TStreckenfolge* LinkSequence_Find(TStreckenfolge* first, const CLink* link, double position);
TStreckenfolge* LinkSequence_Last(TStreckenfolge* first);
CLink* LinkSequence_LastLink(const TStreckenfolge* first);
// Frees everything after the first element on `link`; false when no element is on it.
bool LinkSequence_CutAfter(TStreckenfolge* first, const CLink* link);
// Frees the first element on `link` and everything after it; false when none is on it.
bool LinkSequence_CutBefore(TStreckenfolge*& first, const CLink* link);

// Number lists (TListeLinks by number).
// Puts `number` in front unless it is present; false (list unchanged) when present.
bool LinkList_AddNumber(TListeLinks*& list, int32_t number);
// Appends `number` at the end; false when memory is out.
bool LinkList_AppendNumber(TListeLinks*& list, int32_t number);
bool LinkList_HasNumber(const TListeLinks* list, int32_t number);
// Frees the chain; `list` becomes null.
void LinkList_FreeAll(TListeLinks*& list);
// True when the list holds exactly the link numbers of the assignment edge's
// segments, in driving order.
bool LinkList_EqualsEdgeLinks(const TListeLinks* list, const TLink& edge);
// True when one of the edge's segments lies on link `linkNumber` and
// `position` (m) lies between its from- and to-position, both included.
bool LinkList_EdgeHoldsPosition(const TLink& edge, int32_t linkNumber, double position);
// Puts `entry` into `list`, which stays ascending by `key` of its entries;
// an entry goes behind those with an equal key.
void LinkList_InsertSorted(TListeLinks*& list, TListeLinks* entry, uint64_t (*key)(const TListeLinks&));

// The run-wide maximum lane-change distance, m (200 before the first run).
inline constexpr double kDefaultMaxLaneChangeDistance = 200.0;  // m
double GetMaxLaneChangeDistance();
void SetMaxLaneChangeDistance(double metres);
// The largest lane-change distance over all connectors of `network`; a
// distance that applies per lane is multiplied by the larger of the numbers
// of from-link lanes to the right and to the left of the connector's lanes
// (at least 1). Stores and returns it.
double ComputeMaxLaneChangeDistance(const CNetworkBase& network);

}  // namespace zolvan::kernel
