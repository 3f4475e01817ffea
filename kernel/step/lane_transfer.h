#pragma once
// Umsetzen ("transfer"): after the movement phase, every vehicle whose front
// has passed the point where its route leaves the lane (the start of a
// connector on a link, or a connector's end) moves into the lane list of the
// following link or connector. The overshoot is carried over into the new
// link's coordinates, a copy of the vehicle stays at the old place until the
// structure update of this step removes it, the route advances, a lane change
// that would leave the new link is settled, costs are corrected, and the lane
// the body still covers goes into the vehicle's passed-lanes ring.
//
// The passed-lanes ring (TSimFahrzeug::passedLanes, ringStart, ringCount):
// kPassedLanesRingSize entries used as a circular queue from ringStart for
// ringCount entries, each a lane the vehicle's body still covers behind its
// front. The slot just before ringStart keeps a history entry: the last lane
// the whole vehicle has left.

namespace zolvan::simdata {
class CLaneSimData;
}

#include <cstdint>

class CNetwork;

namespace zolvan::kernel {

struct TFahrzeug;

// The transfer sub-step over the lanes on the active-lanes list. Repeats its
// passes until one moves no vehicle, so a vehicle that passes a short
// connector and its end in one step moves twice. Ends at once when the abort
// flag is raised. After the moves every vehicle on the active lanes gets its
// rear end laid out (RearEndOfVehicle) and its stop state remembered as the
// previous one, and the path edges and route ends that fall due on the new
// links are handled. With more than one thread the other threads walk the
// lanes no move touches while the moves go on.
void Umsetzen(CNetwork* network);

// The transfer's look at a lane before its moves (only reads): whether a
// routing-destination check may change something there (bit 1) and whether
// a vehicle may leave it (bit 2).
uint8_t TransferLookMarks(const simdata::CLaneSimData& lane);
// Called by the movement phase when, with more than one thread, it took the
// look at every lane it left on the active-lanes list (into the lane's node)
// as it finished the lane's link: the next transfer uses those marks instead
// of a parallel region of its own. Nothing between the two may move a
// vehicle, change a list or a route, or register an exit.
void TransferLookTakenByMovement();

// Appends a ring entry {lane, startOffset, releaseOdometer, laneOffset}
// after adding `startOffset` (m) to the start offset of every entry in use.
void Hinterkante_PosEinfuegen(double startOffset, double releaseOdometer, double laneOffset, TFahrzeug& vehicle,
                              simdata::CLaneSimData* lane);
// Records `lane` as the last lane the whole vehicle has left (the history
// entry); only valid while the ring is empty.
void Hinterkante_StreckeEinfuegen(TFahrzeug& vehicle, simdata::CLaneSimData* lane);
// Drops the oldest ring entry; an empty ring is an internal assertion.
void Hinterkante_AeltestePosEntfernen(TFahrzeug& vehicle);
// Drops the entries, oldest first, whose release odometer the vehicle's
// odometer has reached.
void Hinterkante_PosZuruecksetzen(TFahrzeug& vehicle);

}  // namespace zolvan::kernel
