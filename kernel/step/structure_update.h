#pragma once
// Structure update and exit registration ("struktur"). During a step
// vehicles pass the ends of their links and overtake within a lane; the exit
// registration records every vehicle beyond its link's end in its lane's
// exit list, and the structure update releases the registered vehicles (or
// keeps them for parking) and re-sorts every active lane by position.

#include <functional>

class CNetwork;

namespace zolvan::kernel {

class RoutingDecisionLook;
struct TFahrzeug;
struct TListeFahrzeuge;

// AussetzAnmeldung ("exit registration"): under the exit-registration lock
// and unless the run aborts, a vehicle not yet registered gets `exitPosition`
// (m) and is pushed onto its lane's exit list with a node of `spareChain`; a
// vehicle already registered keeps its first exit position. A negative exit
// position is reported as an internal assertion. Safe from parallel tasks.
void AussetzAnmeldung(TFahrzeug* vehicle, double exitPosition, TListeFahrzeuge*& spareChain);

// Every vehicle on an active lane whose position lies beyond its link's
// length is registered with the link length as exit position. An abort ends
// the pass. With more than one thread, the structure update's look for
// lanes out of order and, given a `routingLook`, that look are taken in the
// same parallel region as the search for such vehicles.
void RegisterExitingVehicles(RoutingDecisionLook* routingLook = nullptr);

// The structure update: for every registered vehicle the route check, unlink
// and release (or keep for parking); the exit lists go back to the spare
// nodes; then every active lane is insertion-sorted by position (equal
// positions keep their order); then the priority rules; then the gap lists
// of the conflict areas and their pedestrian crossings. An abort ends the
// update once the vehicle at hand is handled, so no vehicle is left unlinked
// without being released or kept. `walksAlongside`, when given, is called
// once with more than one thread, after the priority rules: its walks over
// the active lanes share the parallel region of the gap lists' update
// (ActiveLaneWalksInOneRegion), so they must only write fields of the lane's
// own vehicles that the gap lists do not read. On one thread it is not
// called: the caller walks on its own.
void AktualisiereStruktur(CNetwork& network, const std::function<void()>& walksAlongside = {});

// The route check of a vehicle leaving its link (warnings for stops, lots and
// links its route did not reach, and for a path of the assignment that ends
// here short of its parking lot). A vehicle without record is reported as an
// internal assertion; one without network object or with route check off is
// skipped.
void pruefe_route(TFahrzeug* vehicle, CNetwork& network);

}  // namespace zolvan::kernel
