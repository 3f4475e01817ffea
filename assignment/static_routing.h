#pragma once
// Vehicle inputs made from assignment results: every origin lot (a lot with
// a zone whose path set has destinations) gets a vehicle input on its link
// whose volume per interval is the zone's matrix volume split over the
// zone's lots by their path volumes, with a composition from the zone's
// vehicle-type volumes.

#include "assignment/matrix_volumes.h"
#include "assignment/path_sets.h"
#include "assignment/reduce_routes.h"

#include <cstdint>
#include <optional>
#include <vector>

class CNetwork;
class CParkingLot;
class CProgress;
class CVehicleComposition;

namespace zolvan::assignment {

class CDynamicAssignmentDynamicDataHandlerImpl;

// Sum of the volumes in interval record `k` over every path of `set`.
double getParkingLotTIVolume(const CPathDynamicData& set, std::size_t k);

// Sum of getParkingLotTIVolume over the lots of `zone` that have
// destinations in `sets`.
double ZoneIntervalVolume(const CNetwork& network, const PathSets& sets, uint32_t zone, std::size_t k);

// Veh/h of an input over [s, e) (simulation s): 3600 / (e - s) x (lv / zv)
// x zm; none unless zm, lv and zv are above 0 and e > s.
std::optional<double> StaticInputVolume(double s, double e, double lv, double zv, double zm);

// The compositions made by one run of the creation, for reuse.
struct CompositionRegistry {
  std::vector<CVehicleComposition*> created;
};

// The composition of the lot's zone over [from, to] (whole seconds of the
// day): one relative flow per vehicle type by type number, the shares of
// the zone's type volumes. Null in `composition` without volumes. An equal
// composition made earlier is reused; a new one is inserted undoably.
// False when the insertion is refused.
bool CompositionForLot(CNetwork& network, const MatrixVolumeHandler& matrices, const CParkingLot& lot,
                       uint32_t from, uint32_t to, CompositionRegistry& registry, CVehicleComposition*& composition);

// Creates the vehicle inputs of every origin lot for the intervals starting
// at `starts` (simulation s) of length `length` s; `startOfDay` is the
// simulation's start time of day (s). The vehicle-input interval set (set 1)
// takes the starts. Inputs go in undoably; `created` counts them. False
// when an insertion is refused or the intervals cannot be made.
bool createVehicleInputs(CNetwork& network, const PathSets& sets, const MatrixVolumeHandler& matrices,
                         const std::vector<int32_t>& starts, int32_t length, double startOfDay, std::size_t& created);

// Interval records of the first stored path: of the first lot (manager
// order) with a destination that has paths, that destination's first path.
uint32_t FirstPathIntervalCount(const CNetwork& network, const PathSets& sets);

// Static routing from the assignment's path sets `sets`, read from a path
// file with `pathFileIntervals` evaluation intervals, and the zones' matrix
// volumes `matrices`: vehicle inputs, vehicle classes, static routing
// decisions and routes, with the routes then limited, all in one undo step
// that is kept only when some decision was made. False (logged) otherwise.
bool CreateStaticRouting(CNetwork& network, const PathSets& sets, uint32_t pathFileIntervals,
                         const MatrixVolumeHandler& matrices);

// Static routing from the results of the last assignment run as the user
// starts it: the demand files are checked, the edge graph is built, the
// assignment's path file is read by `handler` into the assignment's path
// sets (RunPathSets, which the handler works on) and the matrices into their
// volumes, and then the creation above runs, all of it one undo step. False
// (logged) when any of it fails; the network is then unchanged. Exceptions
// end it with "Create Static Routing failed: ...".
bool CreateStaticRouting(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler, CProgress& progress);

// The menu command: shows the process-wide reduce-routes parameters with
// `show` and, when the dialog is confirmed, creates static routing (above)
// as a task with its progress shown. False when the dialog is cancelled,
// throws or the creation fails.
bool CreateStaticRoutingDlg(CNetwork& network, CDynamicAssignmentDynamicDataHandlerImpl& handler,
                            const ZUILogic::ReduceRoutesDialogShow& show);

}  // namespace zolvan::assignment
