/*
 * Builds the path sets of the origins, creates and removes the paths in them, and answers
 * questions about cost, closure, volume and evaluations. Each set gets its zone and lot records
 * when it is constructed, and later lookups search these records by number. A path made by WegNeu
 * passes through WegAnhaengen into a relation's list, which then owns it. Counts per vehicle type
 * depend on one index table shared by all paths, so InitWege has to run before WegNeu sizes the
 * counters and before GetPathVolume reads them.
 */
#include "assignment/path_sets.h"

#include "services/runtime_warnings.h"
#include "assignment/edge_values.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
// A path cost this close to 0 means no edge has a value yet.
constexpr double kNoCostBelow = 0.001;
// Stands in for the cost while the edges carry no values, so that callers don't get a cost of
// about zero.
constexpr double kCostWithoutValues = 1.0;

// Entry 0 stands for all vehicle types.
std::vector<uint32_t> g_vehicleTypeIndex;
// Set only after InitWege has filled the table, and cleared together with it.
bool g_vehicleTypeIndexBuilt = false;

}  // namespace

// Lots without a zone are left out, and a zone without lots gets no key, so readers must use find.
// Within a zone the lots keep the network's order.
ZoneLots CollectZoneLots(const CNetworkBase& network) {
  ZoneLots table;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.HasZone()) table[lot.GetZoneKey()].push_back(lot.GetNo());
  }
  return table;
}

CPathDynamicData::CPathDynamicData(const CNetworkBase& network, uint32_t setCount, const ZoneLots& zoneLots) {
  const auto& zones = network.GetManager<CZone>();
  zoneDestinations.reserve(zones.Size());
  for (const CZone& zone : zones) {
    TZielBezirk record;
    record.zone = zone.GetNo();
    record.setCount = setCount;
    if (auto it = zoneLots.find(record.zone); it != zoneLots.end()) record.lots = it->second;
    record.lotCount = static_cast<uint32_t>(record.lots.size());
    // One flag per pair of lot and set: 3 lots and 2 sets give 6 flags.
    record.usableLots.assign(static_cast<std::size_t>(record.lotCount) * setCount, false);
    // Indexed directly by set number, with 0 included, so 2 sets need the 3 slots 0 to 2.
    record.requestedSets.assign(static_cast<std::size_t>(setCount) + 1, false);
    zoneDestinations.push_back(std::move(record));
  }
  const auto& lots = network.GetManager<CParkingLot>();
  destinations.resize(lots.Size());
  std::size_t i = 0;
  // The record points at the network's own lot, so the set must not be used after that lot is
  // gone.
  for (CParkingLot& lot : lots) destinations[i++].lot = &lot;
  destinationCount = static_cast<uint32_t>(destinations.size());
}

CPathDynamicData::~CPathDynamicData() = default;

TZielBezirk* CPathDynamicData::FindZoneDestination(uint32_t zone) {
  for (TZielBezirk& record : zoneDestinations) {
    if (record.zone == zone) return &record;
  }
  return nullptr;
}

TParkpZiel* CPathDynamicData::FindDestination(uint32_t lotNumber) {
  for (TParkpZiel& record : destinations) {
    if (record.lot && record.lot->GetNo() == lotNumber) return &record;
  }
  return nullptr;
}

CParkingLotPathDynamicData::CParkingLotPathDynamicData(CParkingLot& parkingLot, const CNetworkBase& network,
                                                       uint32_t setCount, const ZoneLots& zoneLots)
    : CPathDynamicData(network, setCount, zoneLots), lot(&parkingLot) {}

CDecisionPathDynamicData::CDecisionPathDynamicData(uint32_t number, CLink* decisionLink, double decisionPosition,
                                                   const CNetworkBase& network, uint32_t setCount,
                                                   const ZoneLots& zoneLots)
    : CPathDynamicData(network, setCount, zoneLots),
      decisionNumber(number),
      link(decisionLink),
      position(decisionPosition) {}

CParkingLotPathDynamicData* PathSets::FindLot(uint32_t lotNumber) const {
  for (const auto& set : lots) {
    if (set->lot && set->lot->GetNo() == lotNumber) return set.get();
  }
  return nullptr;
}

CDecisionPathDynamicData* PathSets::FindDecision(uint32_t decisionNumber) const {
  for (const auto& set : decisions) {
    if (set->decisionNumber == decisionNumber) return set.get();
  }
  return nullptr;
}

// Parking lots come first, then decisions. The pointers stay owned by the sets and end with them.
std::vector<CPathDynamicData*> PathSets::All() const {
  std::vector<CPathDynamicData*> all;
  all.reserve(lots.size() + decisions.size());
  for (const auto& set : lots) all.push_back(set.get());
  for (const auto& set : decisions) all.push_back(set.get());
  return all;
}

void CreateParkingLotPathSets(PathSets& sets, const CNetworkBase& network, uint32_t setCount) {
  const ZoneLots zoneLots = CollectZoneLots(network);
  // Destroys the earlier lot sets with their paths, so pointers obtained from FindLot before this
  // call become invalid. Decision sets are untouched.
  sets.lots.clear();
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    sets.lots.push_back(std::make_unique<CParkingLotPathDynamicData>(lot, network, setCount, zoneLots));
  }
}

std::unique_ptr<TWeg> WegNeu(const PathSettings& settings, TStreckenfolge* start, TStreckenfolge* end,
                             TListeLinks* edges, bool forceEvaluations) {
  try {
    auto path = std::make_unique<TWeg>();
    path->startElement = start;
    path->endElement = end;
    path->edges = edges;
    if (settings.countVehicleTypes) {
      // One counter per vehicle type plus slot 0 for all types. The size is fixed here, so a table
      // rebuilt later with more types would not fit paths that already exist.
      const std::size_t size = static_cast<std::size_t>(VehicleTypeIndexCount()) + 1;
      path->vehicleTypeCounts.assign(size, 0);
      path->previousVehicleTypeCounts.assign(size, 0);
    }
    if (settings.keepEvaluations || settings.countVehicleTypes || forceEvaluations) {
      // A flat table with one row per set and one column per interval: 2 sets and 4 intervals give
      // 8 values. Without it the array stays empty, which the evaluation accessors accept.
      path->evaluations.assign(static_cast<std::size_t>(settings.setCount) * settings.intervalCount, 0.0);
    }
    path->intervals.resize(settings.intervalCount);
    return path;
  } catch (const std::bad_alloc&) {
    ListeLinksFree(edges);
    zolvan::app::ReportOutOfMemory();
    return nullptr;
  }
}

// Accepts null, so the result of WegNeu can be passed straight in. The returned pointer is only
// borrowed and lasts as long as the list keeps the path.
TWeg* WegAnhaengen(TListeWege& list, std::unique_ptr<TWeg> path) {
  if (!path) return nullptr;
  try {
    list.push_back(std::move(path));
  } catch (const std::bad_alloc&) {
    zolvan::app::ReportOutOfMemory();
    return nullptr;
  }
  return list.back().get();
}

// Equal counts mean that no vehicle is still on the path, so it can be erased, and `it` then
// already points to the next one. With 5 in and 3 out the path is only marked and `it` stays put,
// so a loop must advance it itself when the result is false.
bool WegEntfernen(TListeWege& list, TListeWege::iterator& it) {
  TWeg& path = **it;
  if (path.vehiclesIn == path.vehiclesOut) {
    it = list.erase(it);
    return true;
  }
  path.markedForRemoval = true;
  return false;
}

double WegKostenAusKantenwerten(const TWeg& path) {
  double sum = 0.0;
  for (const TListeLinks* entry = path.edges; entry; entry = entry->next) sum += GetLinkWert(entry->pathLink);
  // A sum of 0.0004 returns 1.0, while 0.002 is returned unchanged.
  return std::fabs(sum) < kNoCostBelow ? kCostWithoutValues : sum;
}

TListeWege* GetPathsToParkingLot(CPathDynamicData& set, uint32_t lotNumber) {
  if (TParkpZiel* destination = set.FindDestination(lotNumber)) return &destination->paths;
  ZUtils::PostAssertWithMessage("destination lot without record", kModule, __LINE__,
                                "TListeWege* GetPathsToParkingLot(CPathDynamicData&, uint32_t)");
  return nullptr;
}

void ZielBezirkMelden(CPathDynamicData& set, uint32_t zone, uint32_t setNumber) {
  TZielBezirk* record = set.FindZoneDestination(zone);
  // With 2 sets the numbers 0 to 2 pass, matching the extra slot made by the constructor.
  if (!record || setNumber >= record->requestedSets.size()) {
    ZUtils::PostAssertWithMessage("zone or set without record", kModule, __LINE__,
                                  "void ZielBezirkMelden(CPathDynamicData&, uint32_t, uint32_t)");
    return;
  }
  record->requestedSets[setNumber] = true;
}

// Set 0 stands for all sets and is never treated as closed. For other numbers the edge's general
// flag decides first, then its list of closed sets.
bool IsEdgeClosedForVehicleType(uint32_t setNumber, const TLink& edge) {
  if (setNumber == 0) return false;
  if (edge.closed) return true;
  return std::find(edge.closedSets.begin(), edge.closedSets.end(), setNumber) != edge.closedSets.end();
}

// A single closed edge closes the whole path.
bool IsPathClosedForVehicleType(const TWeg& path, uint32_t setNumber) {
  if (setNumber == 0) return false;
  for (const TListeLinks* entry = path.edges; entry; entry = entry->next) {
    if (entry->pathLink && IsEdgeClosedForVehicleType(setNumber, *entry->pathLink)) return true;
  }
  return false;
}

// Paths marked for removal still count here, whereas NotClosedPaths skips them.
bool HasOpenPath(const TListeWege& list, uint32_t setNumber, int32_t originType) {
  for (const auto& path : list) {
    if (path->originType == originType && !IsPathClosedForVehicleType(*path, setNumber)) return true;
  }
  return false;
}

bool NotClosedPaths::operator()(const TWeg& path) const {
  if (path.originType != kPathOriginParkingLot && path.originType != kPathOriginDynamicDecision) return false;
  return !path.markedForRemoval && !IsPathClosedForVehicleType(path, setNumber);
}

// Fills the table in network order behind the leading 0, so types 10, 20 and 30 give 0, 10, 20,
// 30. A second call starts over rather than appending.
void InitWege(const CNetworkBase& network) {
  const auto& types = network.GetVehicleTypeManager();
  const std::size_t expected = types.Size();
  try {
    g_vehicleTypeIndex.assign(1, 0);
    // Reserving the full size inside the try block means the later push_back calls need no memory
    // of their own.
    g_vehicleTypeIndex.reserve(expected + 1);
  } catch (const std::bad_alloc&) {
    FreeVehicleTypeIndexTable();
    zolvan::app::ReportOutOfMemory();
    return;
  }
  for (const CVehicleType& type : types) {
    // Stops before the table outgrows the reserved size.
    if (g_vehicleTypeIndex.size() > expected) {
      ZUtils::PostAssertWithMessage("more vehicle types than counted", kModule, __LINE__, "void InitWege(const CNetworkBase&)");
      break;
    }
    g_vehicleTypeIndex.push_back(type.GetNo());
  }
  if (g_vehicleTypeIndex.size() != expected + 1) {
    ZUtils::PostAssertWithMessage("fewer vehicle types than counted", kModule, __LINE__, "void InitWege(const CNetworkBase&)");
  }
  g_vehicleTypeIndexBuilt = true;
}

void FreeVehicleTypeIndexTable() {
  g_vehicleTypeIndex.clear();
  g_vehicleTypeIndex.shrink_to_fit();
  g_vehicleTypeIndexBuilt = false;
}

// Leaves out entry 0, so four entries count as three types; a freed table counts as none.
uint32_t VehicleTypeIndexCount() {
  return g_vehicleTypeIndex.empty() ? 0u : static_cast<uint32_t>(g_vehicleTypeIndex.size() - 1);
}

bool HasVehicleTypeIndexTable() { return g_vehicleTypeIndexBuilt; }

// In a table of 0, 10, 20 the type 20 gives 2 and an unknown type gives -1. Type 0 gives 0 even
// without a table, which is why GetPathVolume asks for the table first.
int32_t VehicleTypeIndexPosition(uint32_t vehicleType) {
  if (vehicleType == 0) return 0;
  for (std::size_t i = 1; i < g_vehicleTypeIndex.size(); ++i) {
    if (g_vehicleTypeIndex[i] == vehicleType) return static_cast<int32_t>(i);
  }
  return -1;
}

// Reads the previous counts, not the running ones. A path created without counting returns 0
// without an assertion.
uint32_t GetPathVolume(const TWeg& path, uint32_t vehicleType) {
  if (path.previousVehicleTypeCounts.empty()) return 0;
  const int32_t position = HasVehicleTypeIndexTable() ? VehicleTypeIndexPosition(vehicleType) : -1;
  if (position < 0 || static_cast<std::size_t>(position) >= path.previousVehicleTypeCounts.size()) {
    ZUtils::PostAssertWithMessage("vehicle type not in the index table", kModule, __LINE__,
                                  "uint32_t GetPathVolume(const TWeg&, uint32_t)");
    return 0;
  }
  return path.previousVehicleTypeCounts[static_cast<std::size_t>(position)];
}

double GetPathEvaluation(const TWeg& path, uint32_t row, uint32_t column, uint32_t intervalCount) {
  if (path.evaluations.empty()) return 0.0;
  // Row 1, column 2 with 4 intervals is index 6. `intervalCount` must equal the one the path was
  // created with, because it sets the row length.
  const std::size_t index = static_cast<std::size_t>(row) * intervalCount + column;
  if (index >= path.evaluations.size()) {
    ZUtils::PostAssertWithMessage("evaluation index beyond the array", kModule, __LINE__,
                                  "double GetPathEvaluation(const TWeg&, uint32_t, uint32_t, uint32_t)");
    return 0.0;
  }
  return path.evaluations[index];
}

// Uses the same layout as GetPathEvaluation. A value for a path without an evaluation array is
// silently dropped.
void SetPathEvaluation(TWeg& path, uint32_t row, uint32_t column, uint32_t intervalCount, double value) {
  if (path.evaluations.empty()) return;
  const std::size_t index = static_cast<std::size_t>(row) * intervalCount + column;
  if (index >= path.evaluations.size()) {
    ZUtils::PostAssertWithMessage("evaluation index beyond the array", kModule, __LINE__,
                                  "void SetPathEvaluation(TWeg&, uint32_t, uint32_t, uint32_t, double)");
    return;
  }
  path.evaluations[index] = value;
}

uint32_t MirrorPath(TWeg& path, CPathManagerBase& manager) {
  // The old entry must go first, through the manager that issued it, because both fields are
  // overwritten next. Number 0 means the path has no entry yet.
  if (path.pathManager && path.networkPath != 0) path.pathManager->Remove(path.networkPath);
  path.pathManager = &manager;
  path.networkPath = manager.Insert();
  return path.networkPath;
}

}  // namespace zolvan::assignment
