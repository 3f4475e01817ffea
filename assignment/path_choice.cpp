/*
 * Turns edge values into path costs, costs into cumulative shares per vehicle-type set, and a
 * drawn number into the path a vehicle follows. WegePercentileBerechnen clears the shares and
 * then, set by set, loads the edge costs, sums them per path, stores the evaluations and derives
 * the shares of each destination. Edge values and path costs are working state that the next set
 * overwrites, so a set's steps have to finish in that order before the next one begins. ChoosePath
 * later reads the finished shares, and ApplyPathToVehicle hands the chosen path over and counts
 * the vehicle on it.
 */
#include "assignment/path_choice.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "assignment/edge_values.h"
#include "assignment/path_volumes.h"
#include "core/message.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
// Keeps the Kirchhoff weight finite for paths whose edges sum to 0 or less: with exponent 3.5 a
// cost of 0.01 weighs 10^7, whereas a cost of 0 would divide by zero.
constexpr double kMinimumPathCost = 0.01;
constexpr int kProgressField = 2;
constexpr int kActivityField = 3;
constexpr int kLeftAligned = 0;

// The percentage shown last, so an unchanged one is not shown again.
uint32_t g_shownProgress = ~0u;

void showProgress(uint32_t percent) {
  if (percent == g_shownProgress) return;
  g_shownProgress = percent;
  zolvan::app::statusln_text(ZMessaging::Message1<uint32_t>(L"%u%%", percent), kLeftAligned, kProgressField);
}

double edgeLength(const TListeLinks* entry) { return entry->pathLink ? entry->pathLink->length : 0.0; }

double pathLength(const TWeg& path) {
  double length = 0.0;
  for (const TListeLinks* entry = path.edges; entry; entry = entry->next) length += edgeLength(entry);
  return length;
}

// Applies `f` to every path of every destination record of every path set.
template <class F>
void forEachDestination(PathSets& sets, F&& f) {
  for (CPathDynamicData* set : sets.All()) {
    for (TParkpZiel& destination : set->destinations) f(destination);
  }
}

}  // namespace

PathChoiceParameters PathChoiceParametersOf(const CDynamicAssignment& settings) {
  PathChoiceParameters parameters;
  parameters.kirchhoffExp = settings.kirchhoffExp;
  parameters.overlap = settings.overlap;
  return parameters;
}

void ComputePathCosts(PathSets& sets) {
  forEachDestination(sets, [](TParkpZiel& destination) {
    for (auto& path : destination.paths) {
      double sum = 0.0;
      for (const TListeLinks* entry = path->edges; entry; entry = entry->next) sum += GetLinkWert(entry->pathLink);
      path->cost = std::max(sum, kMinimumPathCost);
    }
  });
}

// The set number is used directly as index, so the array has `maxSetNumber` + 1 entries even when
// numbers are skipped. A path that gets no share later keeps the 0 written here, which ChoosePath
// passes over.
void ClearShares(CPathDynamicData& set, uint32_t maxSetNumber) {
  for (TParkpZiel& destination : set.destinations) {
    for (auto& path : destination.paths) path->shares.assign(static_cast<std::size_t>(maxSetNumber) + 1, 0.0);
  }
}

void ComputeOverlapFactors(std::vector<int32_t>& scratch, TParkpZiel& destination) {
  for (auto& own : destination.paths) {
    std::fill(scratch.begin(), scratch.end(), 0);
    for (const TListeLinks* entry = own->edges; entry; entry = entry->next) {
      if (entry->pathLink && static_cast<std::size_t>(entry->pathLink->number) < scratch.size()) {
        scratch[static_cast<std::size_t>(entry->pathLink->number)] = 1;
      }
    }
    const double ownLength = pathLength(*own);
    double sum = 0.0;
    for (auto& other : destination.paths) {
      if (other.get() == own.get()) continue;
      double common = 0.0;
      for (const TListeLinks* entry = other->edges; entry; entry = entry->next) {
        if (entry->pathLink && static_cast<std::size_t>(entry->pathLink->number) < scratch.size() &&
            scratch[static_cast<std::size_t>(entry->pathLink->number)] != 0) {
          common += entry->pathLink->length;
        }
      }
      const double meanLength = (ownLength + pathLength(*other)) * 0.5;
      if (meanLength > 0.0) sum += common / meanLength;
    }
    own->overlapFactor = 1.0 / (1.0 + sum);
  }
}

// Works in three passes over the usable paths: normalised weights, overlap damping, running sum.
// Costs 10 and 20 with exponent 3.5 weigh in the ratio 11.3 to 1, so without overlap the shares
// are 0.919 and 0.081 and are stored as 0.919 and 1.0.
void destination_paths_percentils(TParkpZiel& destination, const TFahrzeugtypmenge& set,
                                  std::vector<int32_t>* scratch, const PathChoiceParameters& parameters) {
  const uint32_t n = set.number;
  const NotClosedPaths usable{n};
  std::vector<TWeg*> paths;
  for (auto& path : destination.paths) {
    if (usable(*path) && n < path->shares.size()) paths.push_back(path.get());
  }
  double total = 0.0;
  std::vector<double> weights;
  weights.reserve(paths.size());
  for (TWeg* path : paths) {
    double weight = 0.0;
    if (parameters.volumesFromFile) {
      if (parameters.volumeInterval < path->intervals.size()) weight = path->intervals[parameters.volumeInterval].volume;
    } else {
      weight = 1.0 / std::pow(path->cost, parameters.kirchhoffExp);
    }
    weights.push_back(weight);
    total += weight;
  }
  if (total != 0.0) {
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i]->shares[n] = weights[i] / total;
  } else if (parameters.volumesFromFile) {
    // The file gave no volume for the coming interval on these paths, so they count alike: three
    // paths get 1/3 each.
    for (TWeg* path : paths) path->shares[n] = 1.0 / static_cast<double>(paths.size());
  } else {
    return;  // no weight at all: the shares stay cleared, nothing is chosen
  }
  if (parameters.overlap && scratch) {
    ComputeOverlapFactors(*scratch, destination);
    double before = 0.0;
    double after = 0.0;
    for (TWeg* path : paths) {
      before += path->shares[n];
      path->shares[n] *= path->overlapFactor;
      after += path->shares[n];
    }
    if (after == 0.0) {
      ZUtils::PostAssertWithMessage("overlap correction left no share", kModule, __LINE__,
                                    "void destination_paths_percentils(TParkpZiel&, const TFahrzeugtypmenge&, ...)");
    } else {
      // Scales the damped shares back to their former sum. Three shares of 1/3 with factors 2/3,
      // 2/3 and 1 shrink to 0.222, 0.222 and 0.333, together 0.778, and become 0.286, 0.286 and
      // 0.429.
      for (TWeg* path : paths) path->shares[n] *= before / after;
    }
  }
  double cumulative = 0.0;
  // The sum runs in list order because ChoosePath scans the same list from the front; reordering
  // the paths afterwards would break the ascending shares.
  for (TWeg* path : paths) {
    cumulative += path->shares[n];
    path->shares[n] = cumulative;
  }
}

void WegePercentileBerechnen(PathSets& sets, const NodeGraph& graph, uint32_t interval,
                             const PathChoiceParameters& parameters, const SetEdgeCosts& edgeCosts) {
  zolvan::app::statusln_text(ZMessaging::Message(true, L"Wegebewertung für alle Fahrzeugtypen berechnen..."),
                             kLeftAligned, kActivityField);
  // Forgets the percentage of the previous run, so that the 0 below is shown even if 0 was the
  // last value displayed.
  g_shownProgress = ~0u;
  showProgress(0);
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  if (typeSets.empty()) {
    ZUtils::PostAssertWithMessage("no vehicle-type sets", kModule, __LINE__,
                                  "void WegePercentileBerechnen(PathSets&, const NodeGraph&, uint32_t, ...)");
  }
  uint32_t maxSetNumber = 0;
  for (const TFahrzeugtypmenge& set : typeSets) maxSetNumber = std::max(maxSetNumber, set.number);
  for (CPathDynamicData* set : sets.All()) ClearShares(*set, maxSetNumber);

  std::vector<int32_t> scratch;
  if (parameters.overlap) {
    try {
      scratch.assign(static_cast<std::size_t>(graph.CountAllEdges()) + 1, 0);
    } catch (const std::bad_alloc&) {
      // The shares were already cleared above, so after this return ChoosePath finds no path until
      // a later computation succeeds.
      zolvan::app::ReportOutOfMemory();
      zolvan::app::statusln_clear(kProgressField);
      zolvan::app::statusln_clear(kActivityField);
      return;
    }
  }
  uint32_t processed = 0;
  for (const TFahrzeugtypmenge& set : typeSets) {
    if (set.number == 0) continue;
    if (edgeCosts) edgeCosts(set, interval);
    ComputePathCosts(sets);
    StorePathEvaluations(sets, set.number, interval);
    forEachDestination(sets, [&](TParkpZiel& destination) {
      destination_paths_percentils(destination, set, parameters.overlap ? &scratch : nullptr, parameters);
    });
    showProgress(static_cast<uint32_t>(processed * 100u / typeSets.size()));
    ++processed;
  }
  zolvan::app::statusln_clear(kProgressField);
  zolvan::app::statusln_clear(kActivityField);
}

// Runs the same steps per set as the full computation; afterwards each path's cost is that of the
// last set handled.
void StoreIntervalPathEvaluations(PathSets& sets, uint32_t interval, const SetEdgeCosts& edgeCosts) {
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen()) {
    if (set.number == 0) continue;
    if (edgeCosts) edgeCosts(set, interval);
    ComputePathCosts(sets);
    StorePathEvaluations(sets, set.number, interval);
  }
}

TWeg* ChoosePath(const TListeWege& list, uint32_t setNumber, double draw) {
  if (zolvan::run::IsAbortRequested()) return nullptr;
  // With cumulative shares 0.919 and 1.0, a draw of 0.5 takes the first path and a draw of 0.95
  // the second. Paths whose share array does not reach the set number are skipped.
  for (const auto& path : list) {
    if (setNumber >= path->shares.size()) continue;
    // A share of 0 is a path that is not usable for the set (closed or
    // marked): a draw of exactly 0 must not pick it.
    const double share = path->shares[setNumber];
    if (share > 0.0 && share >= draw) return path.get();
  }
  return nullptr;
}

void ApplyPathToVehicle(zolvan::kernel::TSimFahrzeug& vehicle, TWeg& path, CParkingLot& lot, uint32_t vehicleType,
                        double now, uint32_t interval) {
  if (!path.startElement || !path.edges) {
    ZUtils::PostAssertWithMessage("path without start element or edges", kModule, __LINE__,
                                  "void ApplyPathToVehicle(TSimFahrzeug&, TWeg&, CParkingLot&, ...)");
    return;
  }
  // A route-guidance path was built for this vehicle alone: nobody else
  // holds it, so it goes with the vehicle's next path.
  if (vehicle.routeChoice.view().parkingPath && vehicle.routeChoice.view().parkingPath != &path &&
      vehicle.routeChoice.view().parkingPath->originType == kPathOriginRouteGuidance) {
    // The comparison with `&path` above matters when a vehicle is given the path it already has:
    // without it the path would be freed here and then assigned below.
    delete vehicle.routeChoice.view().parkingPath;
  }
  vehicle.routeChoice.edit().parkingPath = &path;
  vehicle.route = path.startElement;
  // In a lot of real spaces the route ends where the lot begins; in other lots it ends at the
  // middle, so a lot starting at 100 with length 40 ends the route at 120.
  vehicle.routeEnd = lot.GetType() == ParkingLotTypeRealParkingSpace ? lot.GetStartPosition()
                                                                      : lot.GetStartPosition() + lot.GetLength() * 0.5;
  vehicle.routePosition = path.edges;
  vehicle.routeChoice.edit().pathEdgeEntryTime = now;
  vehicle.parkingDestination = &lot;
  PathSetCountVehicleIn(path, vehicleType, 1, interval);
}

void PathSetCountVehicleIn(TWeg& path, uint32_t vehicleType, uint32_t count, uint32_t interval) {
  constexpr const char* kSignature = "void PathSetCountVehicleIn(TWeg&, uint32_t, uint32_t, uint32_t)";
  if (!HasVehicleTypeIndexTable()) {
    ZUtils::PostAssertWithMessage("no vehicle-type index table", kModule, __LINE__, kSignature);
    return;
  }
  if (interval < path.intervals.size()) path.intervals[interval].volume += count;
  const int32_t position = VehicleTypeIndexPosition(vehicleType);
  if (position < 0) {
    ZUtils::PostAssertWithMessage("vehicle type not in the index table", kModule, __LINE__, kSignature);
    return;
  }
  path.vehiclesIn += count;
  const auto i = static_cast<std::size_t>(position);
  // Entry 0 holds the total over the types. A type at position 3 raises entries 3 and 0, while
  // position 0 raises just entry 0, so the total is not counted twice.
  if (i < path.vehicleTypeCounts.size()) {
    path.vehicleTypeCounts[i] += count;
    if (i != 0) path.vehicleTypeCounts[0] += count;
  }
}

}  // namespace zolvan::assignment
