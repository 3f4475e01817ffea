#pragma once
// Leader search: what lies ahead of a vehicle on its lane list, walked
// downstream across connectors along its route up to its look-ahead reach.
// Vehicles, lane ends, signal heads and stop lines that say stop, stop
// objects that apply, reduced-speed areas of its type and lane-conflict
// markers are the objects that matter.
//
// Running offset D: crossing from a branch point at position b to its partner
// at p adds (p - b) to D, so an element at x on a later lane lies at x - D in
// the frame of the lane where the search started. Every result carries its D.
//
// The searches never change a lane list; they write only the searching
// vehicle's record (through the signal decision). Visited-list nodes come
// from the task's spare chain, list nodes from the thread's node pool, so no
// search takes a lock or allocates in steady state.

#include <cstdint>

class CDrivingBehavior;
struct TListeLinks;
struct TStreckenfolge;

namespace zolvan::kernel {

struct TFahrzeug;
struct TListeFahrzeuge;
class TaskSpecificData;
class Vordermaenner;

// The single search: the first object that matters after `start`, or null.
// On entry `offset` holds the entry offset (of an enclosing search), on
// return D of the result. `reach` is a position on start's lane;
// `exclusion` names branch points an enclosing search has passed.
TFahrzeug* IntacVordermannRumpf(TFahrzeug& vehicle, TFahrzeug* start, double& offset, TListeFahrzeuge* exclusion,
                                double reach, TStreckenfolge* route, TListeLinks* routePosition, bool ignoreSignals,
                                const CDrivingBehavior& behavior, TaskSpecificData& task, bool alwaysStop);

// The multiple search: appends every object that matters after `start` to
// `list` (which must be empty) as (element, D), until a stop, the reach, or
// `observed` counted objects of which the last lies beyond `minReach`.
void IntacVordermaennerRumpf(Vordermaenner& list, TFahrzeug& vehicle, TFahrzeug* start, TListeFahrzeuge* exclusion,
                             double reach, double minReach, TStreckenfolge* route, TListeLinks* routePosition,
                             bool ignoreSignals, const CDrivingBehavior& behavior, uint32_t observed,
                             TaskSpecificData& task, bool alwaysStop);

// The first object ahead of the vehicle itself, within LookAheadDistMax.
TFahrzeug* IntacLeader(TFahrzeug& vehicle, double& offset, const CDrivingBehavior& behavior, TaskSpecificData& task);
// The same from another start element (on a lane-change target lane).
TFahrzeug* IntacLeaderFrom(TFahrzeug& vehicle, TFahrzeug* start, double& offset, const CDrivingBehavior& behavior,
                           TaskSpecificData& task);

// Empties `list` and fills it with the vehicle's leaders; an empty result
// becomes the one entry (null, 0): nothing ahead.
void IntacLeaders(Vordermaenner& list, TFahrzeug& vehicle, bool ignoreSignals, const CDrivingBehavior& behavior,
                  TaskSpecificData& task);
// The leaders from `start` (typically on an adjacent lane) with an explicit
// observed count; `list` must be empty.
void IntacLeadersFrom(Vordermaenner& list, TFahrzeug& vehicle, TFahrzeug* start, bool ignoreSignals,
                      const CDrivingBehavior& behavior, uint32_t observed, TaskSpecificData& task);

}  // namespace zolvan::kernel
