#pragma once
// Path sets of the dynamic assignment ("wege", paths). Every parking lot and
// every dynamic routing decision holds one path set: per destination parking
// lot the list of paths that lead there (TParkpZiel, "parking-lot
// destination"), and per zone the lots of that zone a vehicle-type set may
// choose (TZielBezirk, "destination zone"). A path (TWeg) is a chain of
// edges of the node graph from the origin object to the destination lot.
//
// A path that vehicles may still drive is never deleted at once: it is
// marked for removal, offered to no new vehicle, and swept once as many
// vehicles have left it as were given it.

#include "platform/netmodel/path_manager.h"
#include "platform/opcore/link_chain.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CLink;
class CNetworkBase;
class CParkingLot;
struct TFahrzeugtypmenge;

namespace zolvan::assignment {

// Type codes of a path's origin; the first two also head the sections of
// the path file.
inline constexpr int32_t kPathOriginParkingLot = 10410;
inline constexpr int32_t kPathOriginDynamicDecision = 11170;
inline constexpr int32_t kPathOriginRouteGuidance = 11270;

// Paths in insertion order; the list owns them ("TListeWege", list of paths).
using TListeWege = std::list<std::unique_ptr<TWeg>>;

// The paths from one origin to one destination lot ("TParkpZiel").
struct TParkpZiel {
  CParkingLot* lot = nullptr;
  TListeWege paths;
  uint32_t lastPathNumber = 0;  // numbers are never reused within a run
};

// The lots of one zone as destinations of one origin ("TZielBezirk").
struct TZielBezirk {
  uint32_t zone = 0;
  std::vector<uint32_t> lots;  // lot numbers of the zone
  // Bit j x setCount + s: lot j may be chosen by vehicle-type set s.
  std::vector<bool> usableLots;
  uint32_t lotCount = 0;
  uint32_t setCount = 0;
  // Bit s: a vehicle of set s wanted the zone and found no path
  // (setCount + 1 bits).
  std::vector<bool> requestedSets;
};

// Lot numbers of every zone, by zone number.
using ZoneLots = std::map<uint32_t, std::vector<uint32_t>>;
// The lots of each zone of `network`, in the parking-lot manager's order.
ZoneLots CollectZoneLots(const CNetworkBase& network);

// What a new path carries, fixed for one run.
struct PathSettings {
  // Path results are collected or the convergence file is written: paths
  // count their vehicles per vehicle type.
  bool countVehicleTypes = false;
  // Paths keep evaluations (a path file was found with a cost file while
  // poor paths are deleted, or vehicle types are counted).
  bool keepEvaluations = false;
  uint32_t intervalCount = 0;  // evaluation intervals of the run
  // Rows of the evaluations: the highest vehicle-type set number + 1, so
  // that both a set's number and its list position address a row.
  uint32_t setCount = 0;
};

// The path set of one origin object ("CPathDynamicData").
class CPathDynamicData {
 public:
  // Zone records in the zone manager's order, destination records in the
  // parking-lot manager's order, all empty.
  CPathDynamicData(const CNetworkBase& network, uint32_t setCount, const ZoneLots& zoneLots);
  virtual ~CPathDynamicData();
  CPathDynamicData(const CPathDynamicData&) = delete;
  CPathDynamicData& operator=(const CPathDynamicData&) = delete;

  // The zone's record; null when none.
  TZielBezirk* FindZoneDestination(uint32_t zone);
  // The destination record of lot `lotNumber`; null when none.
  TParkpZiel* FindDestination(uint32_t lotNumber);

  std::set<uint32_t> startEdges;  // edges on which paths of the object begin
  bool onTurnEdge = false;        // the object's end of a path lies inside a node
  std::vector<TZielBezirk> zoneDestinations;
  std::vector<TParkpZiel> destinations;
  uint32_t destinationCount = 0;
};

// The path set of a parking lot ("CParkingLotPathDynamicData").
class CParkingLotPathDynamicData : public CPathDynamicData {
 public:
  CParkingLotPathDynamicData(CParkingLot& lot, const CNetworkBase& network, uint32_t setCount,
                             const ZoneLots& zoneLots);

  CParkingLot* lot;
  std::set<uint32_t> endEdges;  // edges on which paths to the lot end
};

// The path set of a dynamic routing decision, with where the decision is.
class CDecisionPathDynamicData : public CPathDynamicData {
 public:
  CDecisionPathDynamicData(uint32_t decisionNumber, CLink* link, double position, const CNetworkBase& network,
                           uint32_t setCount, const ZoneLots& zoneLots);

  uint32_t decisionNumber;
  CLink* link;
  double position;  // m on the link
};

// All path sets of a run: parking lots in manager order, then the dynamic
// routing decisions, and the path objects that mirror their paths.
struct PathSets {
  PathSettings settings;
  CPathManagerBase pathManager;
  std::vector<std::unique_ptr<CParkingLotPathDynamicData>> lots;
  std::vector<std::unique_ptr<CDecisionPathDynamicData>> decisions;

  CParkingLotPathDynamicData* FindLot(uint32_t lotNumber) const;
  CDecisionPathDynamicData* FindDecision(uint32_t decisionNumber) const;
  // Every path set, parking lots first.
  std::vector<CPathDynamicData*> All() const;
};

// One path set per parking lot of `network`, in manager order.
void CreateParkingLotPathSets(PathSets& sets, const CNetworkBase& network, uint32_t setCount);

// A new path from `start` to `end` over `edges`, which it takes over. Count
// arrays and evaluations exist as `settings` say; `forceEvaluations` gives
// evaluations in any case. Null when memory is out (reported; `edges` is
// freed then).
std::unique_ptr<TWeg> WegNeu(const PathSettings& settings, TStreckenfolge* start, TStreckenfolge* end,
                             TListeLinks* edges, bool forceEvaluations = false);

// Appends `path` at the tail; out of memory is reported and the path is
// dropped. Returns the path's place, or null.
TWeg* WegAnhaengen(TListeWege& list, std::unique_ptr<TWeg> path);

// Removes the path at `it`: deleted at once when every vehicle given it has
// left it, else marked for removal. True when deleted; `it` then moves on.
bool WegEntfernen(TListeWege& list, TListeWege::iterator& it);

// The path's cost from its edges' values in the current value mode; a sum
// below 0.001 in magnitude becomes 1.
double WegKostenAusKantenwerten(const TWeg& path);

// The paths of `sets` from origin `set` to lot `lotNumber`
// ("GetPathsToParkingLot"); null (internal error) when the lot is not there.
TListeWege* GetPathsToParkingLot(CPathDynamicData& set, uint32_t lotNumber);

// Records that a vehicle of vehicle-type set `setNumber` wanted `zone`
// ("ZielBezirkMelden", report destination zone); an unknown zone or set is
// an internal error.
void ZielBezirkMelden(CPathDynamicData& set, uint32_t zone, uint32_t setNumber);

// Closure for vehicle-type set `setNumber`: never for 0; otherwise when the
// edge is closed for all traffic or lists the set.
bool IsEdgeClosedForVehicleType(uint32_t setNumber, const TLink& edge);
bool IsPathClosedForVehicleType(const TWeg& path, uint32_t setNumber);
// A path of origin type `originType` in `list` that is open for `setNumber`
// (any such path for 0).
bool HasOpenPath(const TListeWege& list, uint32_t setNumber, int32_t originType);

// The usable paths of a vehicle-type set ("NotClosedPaths"): from a lot or
// a decision, open for the set and not marked for removal.
struct NotClosedPaths {
  uint32_t setNumber;
  bool operator()(const TWeg& path) const;
};

// The vehicle-type index table: entry 0 (all types) and the vehicle types
// of `network` in manager order ("InitWege", initialise paths).
void InitWege(const CNetworkBase& network);
void FreeVehicleTypeIndexTable();
// Number of vehicle types n (the table has n + 1 entries); 0 when freed.
uint32_t VehicleTypeIndexCount();
bool HasVehicleTypeIndexTable();
// Position of `vehicleType` in the table (0 for 0); -1 when absent.
int32_t VehicleTypeIndexPosition(uint32_t vehicleType);

// Vehicles of `vehicleType` (0: all) given the path in the previous
// evaluation interval; 0 without count arrays.
uint32_t GetPathVolume(const TWeg& path, uint32_t vehicleType);
// Evaluation at (row, column) with `intervalCount` columns per row; 0 when
// the path keeps none, an internal error beyond its end.
double GetPathEvaluation(const TWeg& path, uint32_t row, uint32_t column, uint32_t intervalCount);
void SetPathEvaluation(TWeg& path, uint32_t row, uint32_t column, uint32_t intervalCount, double value);

// Inserts the path's mirror into `manager` and returns its key.
uint32_t MirrorPath(TWeg& path, CPathManagerBase& manager);

}  // namespace zolvan::assignment
