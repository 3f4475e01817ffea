#pragma once
// Origin-destination matrices of the dynamic assignment ("FMA" files). A
// matrix file holds, in this order and separated by white space or comment
// lines (first non-blank character an asterisk):
//   - optionally a kind word: a dollar sign, then V, at most 12 characters;
//     when it holds an M (or m) a matrix number follows, which is not used;
//   - a time line: "h.m h.m", "h.m h" or "h h" (from, to; the minutes are
//     the whole number after the point, "7.5" is 7:05); to after from;
//   - a factor on every volume;
//   - the zone count n, then n zone numbers;
//   - n rows of n volumes: row i from the i-th zone, column j to the j-th
//     zone, vehicles in the interval, none negative.
// The readers report a problem with its message (a run-time error, which
// stops the run) and answer false; the file is closed on every path.

#include "demand/matrix_time_interval.h"
#include "platform/zutils/random_number_generator.h"

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

class CDynAssignDemand;
class CNetwork;

namespace zolvan::demand {

class FmaFile;

// Largest zone count a matrix may declare; above it the file is refused
// before anything is read or allocated for its zones.
inline constexpr uint32_t kMaxMatrixZones = 100000;
// Largest number of vehicles one matrix may give after scaling and
// rounding; a larger one is refused as malformed (it would overflow the
// relation counts).
inline constexpr double kMaxMatrixVehicles = 1.0e8;

// The run-time record of one assignment demand, filled when its matrix is
// turned into whole vehicles (SetMatrixWithActiveRelations).
struct CDynAssignDemandSimData {
  double from = 0.0;  // s after the simulation start (negative: before it)
  double to = 0.0;    // s after the simulation start
  std::set<uint32_t> zones;   // the zone numbers of the demand's matrix
  uint32_t vehicleCount = 0;  // vehicles of the demand after rounding
  ZUtils::CSimpleRandomNumberGenerator generator{0};
};

// The record attached to `demand` for the current run; null outside a run.
CDynAssignDemandSimData* GetDynAssignDemandSimData(const CDynAssignDemand& demand);

// "FmaFormatError": reports "Die Datei enthält kein gültiges FMA-Format."; false.
bool FmaFormatError();

// The matrix interval list (seconds of the day, ordered by ZeitIntervalleComp)
// and the zone set of all matrices, filled by PreprocessMatrices. The list
// is absent (null) after a failed preparation or FmaMatrixList_Free.
void FmaMatrixList_Init();
void FmaMatrixList_Free();
const std::vector<assignment::TZeitIntervall>* FmaMatrixIntervals();
const std::set<uint32_t>& FmaMatrixZones();

// Collects every demand's time interval and zones, in demand order. A zone
// listed twice in one file is written to the runtime warnings and reading
// goes on. A file that declares no zones is malformed. False (after its
// message, with the list freed) when a file is missing or malformed.
bool PreprocessMatrices(const CNetwork& network);

// Turns the demand's matrix into whole vehicles per relation and marks the
// active relations. `zones` are the zone numbers of the relation table;
// `cells` holds one cell per ordered pair (origin position x zones.size() +
// destination position) of `cellSize` integers; `column` is the demand's
// integer in block 0, `stride` the block length. For every relation with
// volume, in the reverse of the file's order, the scaled volume share after
// the simulation start is rounded down, and up with the probability of its
// fraction (one draw of the record's generator); the count is added at
// `column`, and for each vehicle-type set m of the composition the integers
// column + m x stride and m x stride are set to 1. A relation from or to a
// zone that the network lacks gets -1 at `column`. Vehicles lost because the
// interval begins before the simulation start are written to the runtime
// warnings. Fills `record` (interval, zones, count, reseeded generator).
bool SetMatrixWithActiveRelations(const CNetwork& network, const CDynAssignDemand& demand,
                                  CDynAssignDemandSimData& record, std::span<const uint32_t> zones,
                                  std::span<int32_t> cells, std::size_t cellSize, uint32_t column, uint32_t stride);

// The header items of a matrix: time interval (whole seconds of the day),
// factor and zones. Factor 1 and from = to = 0 before reading; false after a
// format error, a wrong interval or a zone count of 0.
struct MatrixHeader {
  double from = 0.0;
  double to = 0.0;
  double factor = 1.0;
  std::vector<uint32_t> zones;
};
bool Matrix_ReadHeader(FmaFile& file, MatrixHeader& header);

// Origin totals of a matrix file: for each origin zone the sum of its row
// times the factor, when above 0 (a zone listed twice keeps its first
// total). `from` and `to` are the interval in seconds of the day.
bool Matrix_ReadZonesOriginVolumes(const std::wstring& fileName, double& from, double& to,
                                   std::map<uint32_t, double>& totals);

// The full table of a file positioned after its header: every positive
// volume times `factor` added to table[origin][destination]. A negative
// volume is logged as an error ("Die Matrixdatei enthält negative
// Belastungswerte.") and stops the reading.
bool Matrix_ReadVolumes(FmaFile& file, double factor, const std::vector<uint32_t>& zones,
                        std::map<uint32_t, std::map<uint32_t, double>>& table);

// The vehicle-type numbers of every relative flow of the compositions of
// all assignment demands; `types` is emptied first.
void CollectDynAssignVehicleTypes(const CNetwork& network, std::set<uint32_t>& types);

}  // namespace zolvan::demand
