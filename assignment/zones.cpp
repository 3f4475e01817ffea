/*
 * Counts trips between zones in one process-wide table and turns the matrix trips into parked
 * vehicles. InitZoneDemandTable sizes the cells, lets each demand and then the trip-chain file
 * fill its column, and sums the totals last; queries and insertion only read the result.
 * InsertMatrixVehicles takes one origin at a time: it draws a departure second for every counted
 * trip, sorts them, and hands each to a MatrixVehicleSink that picks the lot and places the
 * vehicle. The table must therefore be built before either is of use, since an empty one inserts
 * nothing and rules out no relation.
 */
#include "assignment/zones.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "core/message_log.h"
#include "demand/matrix.h"
#include "assignment/parking.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "assignment/trip_chain_file.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/zone_sim_data_handler.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <set>

namespace zolvan::assignment {
namespace {

constexpr int kStatusFieldProgress = 2;
constexpr int kStatusFieldActivity = 3;
// A value far above any percentage, so the first ShowInsertProgress after a reset differs from it
// and is shown.
constexpr uint32_t kNoProgressShown = std::numeric_limits<uint32_t>::max();

ZoneDemandTable& table() {
  static ZoneDemandTable instance;
  return instance;
}

uint32_t& lastShownProgress() {
  static uint32_t percent = kNoProgressShown;
  return percent;
}

// One matrix trip waiting for insertion ("departure record").
struct MatrixDeparture {
  double departure = 0.0;  // s after the simulation start
  const CDynAssignDemand* demand = nullptr;
  uint32_t destinationZone = 0;
};

// Allocates the zeroed cells; false after an out-of-memory report, also when
// their number does not fit the address space.
bool allocateCells(ZoneDemandTable& t) {
  const std::size_t n = t.zones.size();
  const std::size_t cellSize = t.CellSize();
  const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(int32_t);
  // The divisions test the product without computing it: n * n is formed only once n <= limit / n
  // has shown that it fits, and n = 0 skips both divisions. With 3 zones, width 4 and 3 blocks the
  // table needs 3 x 3 x 12 = 108 integers.
  if (n != 0 && (n > limit / n || cellSize > limit / (n * n))) return app::ReportOutOfMemory(), false;
  try {
    t.cells.assign(n * n * cellSize, 0);
  } catch (const std::bad_alloc&) {
    t.cells.clear();
    return app::ReportOutOfMemory(), false;
  }
  return true;
}

// The trips of one origin position drawn for every demand in order, each
// from its demand's own generator; progress after every pair.
void collectDepartures(const ZoneDemandTable& t, std::size_t origin, std::size_t& pairsDone,
                       std::vector<MatrixDeparture>& departures) {
  const std::size_t n = t.zones.size();
  for (std::size_t d = 0; d < n; ++d) {
    const int32_t* cell = t.Cell(origin, d);
    // The total also counts trip-chain trips, so a pair may pass this test without any matrix
    // trip. The loop below stops at the last demand and leaves the trip-chain column out.
    if (cell[0] >= 1) {
      for (std::size_t k = 1; k <= t.demands.size(); ++k) {
        const CDynAssignDemand& demand = *t.demands[k - 1];
        demand::CDynAssignDemandSimData* record = demand::GetDynAssignDemandSimData(demand);
        if (!record) {
          ZUtils::PostAssert("zones", __LINE__, __func__);
          continue;
        }
        // The rounding kept only the share of the interval after the start,
        // so the trips depart in that share.
        const double from = std::max(record->from, 0.0);
        // An interval that ends before the start collapses to a single second: -600 to -300 gives
        // 0 to 0. Without this, to - from could be negative.
        const double to = std::max(record->to, from);
        for (int32_t i = 0; i < cell[k]; ++i) {
          // One draw per trip, so the order of pairs and demands decides which trip gets which
          // second. A draw of 0.25 in an interval from 600 to 1200 departs at 750.
          const double r = record->generator.GetRandomDouble();
          departures.push_back({from + r * (to - from), &demand, t.zones[d]});
        }
      }
    }
    // Dividing by n twice in floating point avoids an integer quotient of 0. With 4 zones and 6
    // pairs done, 6 / 4 / 4 x 100 = 37.5 is shown as 37.
    ShowInsertProgress(static_cast<uint32_t>(static_cast<double>(pairsDone) / n / n * 100.0));
    ++pairsDone;
  }
}

// Inserts the sorted departures of one origin; the number inserted.
uint32_t insertDepartures(const CNetwork& network, uint32_t originZone, const std::vector<MatrixDeparture>& departures,
                          MatrixVehicleSink& sink, ZUtils::CSimpleRandomNumberGenerator& lotGenerator) {
  const CZone* zone = network.GetManager<CZone>().GetNoThrow(originZone);
  simdata::CZoneSimData* zoneRecord = zone ? simdata::GetZoneSimData(*zone) : nullptr;
  // Outside a run the zone has no record; its stream then starts as a run's would.
  ZUtils::CSimpleRandomNumberGenerator fallback(simdata::CZoneSimData::kZoneSeed);
  // A reference, so draws advance the zone record's own generator and not a copy. The fallback is
  // local and starts again from the seed at each call.
  ZUtils::CSimpleRandomNumberGenerator& typeGenerator = zoneRecord ? zoneRecord->generator : fallback;
  const double period = network.GetSimulation().simPeriod;
  uint32_t inserted = 0;
  for (const MatrixDeparture& trip : departures) {
    const CVehicleComposition* composition = trip.demand->GetVehicleComposition();
    const CVehicleCompositionRelFlow* flow = composition ? composition->Sample(typeGenerator) : nullptr;
    CVehicleType* type = flow ? flow->GetVehicleType() : nullptr;
    if (!type) continue;
    CParkingLot* lot = sink.ChooseOriginLot(originZone, trip.destinationZone, type->GetNo(), lotGenerator,
                                            ZUtils::WideToUtf8(trip.demand->GetMatrixFile().GetFullFilename()));
    if (!lot) continue;
    // Tested only after the type and lot have been chosen, so a dropped trip still goes through
    // both choices. Moving the test up could shift the random streams for the trips that follow.
    if (trip.departure < 0.0 || trip.departure > period) continue;
    const MatrixVehicleSink::Placement placement =
        sink.Place(*lot, *type, originZone, trip.destinationZone, trip.departure);
    // Ends this origin only; InsertMatrixVehicles goes on with the next one.
    if (placement == MatrixVehicleSink::Placement::NoTripChain) break;
    if (placement == MatrixVehicleSink::Placement::Placed) ++inserted;
  }
  return inserted;
}

// The trip-chain file's trips in `column`, read into rows of the trip-chain
// reader's form and merged: its counts added, its activity marks set.
bool fillTripChainColumn(CNetwork& network, ZoneDemandTable& t, uint32_t column) {
  const std::size_t cellSize = t.CellSize();
  demand::FktRelationTable rows;
  try {
    rows.assign(t.zones.size() * t.zones.size(), std::vector<double>(cellSize, 0.0));
  } catch (const std::bad_alloc&) {
    return app::ReportOutOfMemory(), false;
  }
  // The reader works on separate rows, so a failure here leaves the cells untouched; the caller
  // then frees the table.
  if (!demand::FktSetMatrixWithActiveRelations(network, t.zones, rows, column, t.width)) return false;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    int32_t* cell = t.cells.data() + row * cellSize;
    for (std::size_t i = 0; i < cellSize; ++i) {
      const auto value = static_cast<int32_t>(rows[row][i]);
      if (value == 0) continue;
      // Only the count column of block 0 is summed. Everything else is a mark shared with the
      // matrices, so the larger value wins: 1 meeting 1 stays 1 and does not grow to 2.
      if (i == column)
        cell[i] += value;
      else
        cell[i] = std::max(cell[i], value);
    }
  }
  return true;
}

}  // namespace

int64_t ZoneDemandTable::PositionOf(uint32_t zone) const {
  // The zones are descending, so the search needs the reversed comparison. In {30, 20, 10}, zone
  // 20 is at position 1, while 25 stops at 20, fails the equality test and gives -1.
  const auto at = std::lower_bound(zones.begin(), zones.end(), zone, std::greater<>());
  return at != zones.end() && *at == zone ? at - zones.begin() : -1;
}

const ZoneDemandTable& GetZoneDemandTable() { return table(); }

// Assigns into the static object, so references obtained earlier stay valid and see an empty
// table. InitZoneDemandTable relies on this after a failed fill.
void FreeZoneDemandTable() { table() = ZoneDemandTable{}; }

void InitZoneDemandTable(CNetwork& network) {
  LogDebug(L"Die Bezirke werden initialisiert.");
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  const auto typeSets = static_cast<uint32_t>(AlleFahrzeugtypmengen().size());
  if (assignment.useMatrices || assignment.useTripChains) {
    FreeZoneDemandTable();
    ZoneDemandTable& t = table();
    std::set<uint32_t> zones;
    if (assignment.useMatrices) zones = demand::FmaMatrixZones();
    if (assignment.useTripChains) zones.insert(demand::FktDateiZones().begin(), demand::FktDateiZones().end());
    // The set is ascending and free of duplicates; copying it backwards gives the descending order
    // that PositionOf searches.
    t.zones.assign(zones.rbegin(), zones.rend());
    if (!t.zones.empty()) {
      if (assignment.useMatrices)
        for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) t.demands.push_back(&demand);
      t.tripChainColumns = assignment.useTripChains ? 1 : 0;
      const auto columns = static_cast<uint32_t>(t.demands.size()) + t.tripChainColumns;
      // Integer 0 of each block is extra to the columns. Two demands and a trip-chain file give
      // columns = 3 and width = 4.
      t.width = columns + 1;
      // Block 0 for all sets, then one per set number (numbered from 1).
      t.blocks = typeSets + 1;
      // With zones but no column there is nothing to allocate; the cells stay empty and the table
      // counts as empty.
      bool filled = columns == 0 || allocateCells(t);
      for (uint32_t c = 1; filled && c <= t.demands.size(); ++c) {
        const CDynAssignDemand& demand = *t.demands[c - 1];
        demand::CDynAssignDemandSimData* record = demand::GetDynAssignDemandSimData(demand);
        // A demand without a record counts as a failed fill: `filled` becomes false, the table is
        // freed and the loop ends before touching the cleared demands.
        if (!record) ZUtils::PostAssert("zones", __LINE__, __func__);
        filled = record && demand::SetMatrixWithActiveRelations(network, demand, *record, t.zones, t.cells,
                                                                t.CellSize(), c, t.width);
        if (!filled) FreeZoneDemandTable();
      }
      // The trip-chain column is the last one, so its index equals `columns`. It comes after the
      // matrices because its marks are merged into theirs.
      if (filled && t.tripChainColumns != 0 && !t.cells.empty() && !fillTripChainColumn(network, t, columns))
        FreeZoneDemandTable();
      if (!t.cells.empty()) {
        const std::size_t n = t.zones.size();
        for (std::size_t o = 0; o < n; ++o)
          for (std::size_t d = 0; d < n; ++d) {
            int32_t* cell = t.Cell(o, d);
            // Runs once all columns are final, as later changes would not reach the total. Columns
            // of 4, 0 and 3 add 7 to integer 0.
            for (uint32_t c = 1; c <= columns; ++c) cell[0] += cell[c];
          }
      }
    }
  }
  LogDebug(L"Die Bezirke wurden initialisiert.");
}

bool ZoneRelationHasNoDemand(uint32_t origin, uint32_t destination, uint32_t setPosition) {
  const ZoneDemandTable& t = table();
  if (t.Empty()) return false;
  if (setPosition >= t.blocks) {
    ZUtils::PostAssert("zones", __LINE__, __func__);
    return true;
  }
  // The first integer of the set's block: position 2 with width 4 tests integer 8, and position 0
  // tests the pair's total.
  const std::size_t tested = std::size_t{setPosition} * t.width;
  const std::size_t n = t.zones.size();
  const int64_t a = origin != 0 ? t.PositionOf(origin) : -1;
  const int64_t b = destination != 0 ? t.PositionOf(destination) : -1;
  if ((origin != 0 && a < 0) || (destination != 0 && b < 0)) return true;
  // A given zone narrows its range to one position, and zone 0 spans all. With 3 zones, an origin
  // at position 1 and destination 0, the cells (1, 0), (1, 1) and (1, 2) are tested until one is
  // positive.
  const std::size_t oFirst = origin != 0 ? static_cast<std::size_t>(a) : 0;
  const std::size_t oLast = origin != 0 ? oFirst + 1 : n;
  const std::size_t dFirst = destination != 0 ? static_cast<std::size_t>(b) : 0;
  const std::size_t dLast = destination != 0 ? dFirst + 1 : n;
  for (std::size_t o = oFirst; o < oLast; ++o)
    for (std::size_t d = dFirst; d < dLast; ++d)
      if (t.Cell(o, d)[tested] > 0) return false;
  return true;
}

bool InsertMatrixVehicles(const CNetwork& network, MatrixVehicleSink& sink) {
  // One generator serves all origins, so the lot choices of an origin depend on the origins
  // handled before it.
  ZUtils::CSimpleRandomNumberGenerator lotGenerator(static_cast<uint32_t>(network.GetSimulation().randSeed));
  app::statusln_show_message(L"Fahrzeuge aus Matrizen werden in die Bezirke eingesetzt...", kStatusFieldActivity);
  ResetInsertProgress();
  ShowInsertProgress(0);
  const ZoneDemandTable& t = table();
  const std::size_t n = t.Empty() ? 0 : t.zones.size();

  // Room for the origin with the most trips, taken once.
  std::size_t largest = 0;
  // Counts the same trips that collectDepartures pushes, so its push_back never outgrows the
  // reserved room. clear() keeps the capacity between origins, which leaves the reserve as the one
  // place where this buffer can run out of memory.
  for (std::size_t o = 0; o < n; ++o) {
    std::size_t trips = 0;
    for (std::size_t d = 0; d < n; ++d)
      for (std::size_t k = 1; k <= t.demands.size(); ++k)
        if (const int32_t count = t.Cell(o, d)[k]; count >= 1) trips += static_cast<std::size_t>(count);
    largest = std::max(largest, trips);
  }
  std::vector<MatrixDeparture> departures;
  try {
    departures.reserve(largest);
  } catch (const std::bad_alloc&) {
    app::ReportOutOfMemory();
    return false;
  }

  uint32_t inserted = 0;
  std::size_t pairsDone = 0;
  for (std::size_t o = 0; o < n; ++o) {
    departures.clear();
    collectDepartures(t, o, pairsDone, departures);
    if (departures.empty()) continue;
    // Stable, so that equal seconds keep their drawing order on every platform.
    std::stable_sort(departures.begin(), departures.end(),
                     [](const MatrixDeparture& a, const MatrixDeparture& b) { return a.departure < b.departure; });
    // Adds only vehicles really placed; trips without a type or lot, or outside the period, are
    // missing from the logged number.
    inserted += insertDepartures(network, t.zones[o], departures, sink, lotGenerator);
  }
  app::statusln_clear(kStatusFieldProgress);
  app::statusln_clear(kStatusFieldActivity);
  LogDebug(L"Gesamt eingesetzte %s.", std::to_wstring(inserted));
  return true;
}

void ShowInsertProgress(uint32_t percent) {
  if (percent == lastShownProgress()) return;
  lastShownProgress() = percent;
  app::statusln_show_message(std::to_wstring(percent) + L"%", kStatusFieldProgress);
}

void ResetInsertProgress() { lastShownProgress() = kNoProgressShown; }

CParkingLot* RunMatrixVehicleSink::ChooseOriginLot(uint32_t originZone, uint32_t destinationZone,
                                                   uint32_t vehicleType, ZUtils::CSimpleRandomNumberGenerator& generator,
                                                   const std::string& matrixFile) {
  return demand::ParkplatzWaehlen(network_, originZone, destinationZone, vehicleType, generator, matrixFile, "",
                                  handler_);
}

MatrixVehicleSink::Placement RunMatrixVehicleSink::Place(CParkingLot& lot, CVehicleType& type, uint32_t originZone,
                                                         uint32_t destinationZone, double departure) {
  demand::TFahrtkette* chain = demand::TripChain_Create(0, type.GetNo(), originZone, false);
  if (!chain) return Placement::NoTripChain;
  // Until the chain is handed to the lot it belongs to this method, so a failed append has to
  // release it here.
  if (!demand::TripChain_AppendTrip(chain, departure, destinationZone, false, 0.0, 0.0, 0, 0)) {
    demand::TripChain_Release(chain);
    return Placement::NoTripChain;
  }
  // The lot owns the chain from here on, also when the vehicle cannot be made.
  return demand::NeuerFahrzeugInParkplatzSetzen(lot, 0, &type, chain) ? Placement::Placed : Placement::NotPlaced;
}

}  // namespace zolvan::assignment
