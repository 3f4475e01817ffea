#pragma once
// Dynamics correction: the engine-map values of a vehicle corrected for how
// it drives. Each layer may name a coefficient table; while the vehicle is
// computed, its relative power goes into a ring of the last 30 steps, and
// each pollutant whose cold-start mark is set is corrected:
//   cars (layers PKW, LNF):   value / (T[2] P + T[0] + T[1] V + 1)
//   HGVs (layer SNF):         value + M (T[3] P3+ + T[0] + T[4] P3- + T[6] J + T[7] C)
// with P the mean positive power over the ring, V the speed in km/h, P3+ and
// P3- the mean positive and negative power of the last three steps, J the
// number of changes above 0.03 and C the mean change among the last four
// steps, M the mean of the pollutant's warm map, T[r] the table's row r in
// the pollutant's column.
//
// Table file format (text): line 1 holds labels separated by blanks or tabs,
// the first for the row labels and one per value column (column j is
// pollutant j, 12 columns); every further line a row label and one number
// per column. Lines hold at most 1023 characters, a table at most 255 rows
// and columns. Cars use rows 0 to 2, HGVs rows 0 to 7.

#include "emission/pollutants.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::emission {

struct TEmissionData;

struct TDynCoeff {
  uint8_t columns = 0;
  uint8_t rows = 0;
  std::vector<double> values;  // row by row

  bool empty() const { return values.empty(); }
  double at(int row, int column) const {
    return values[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column)];
  }
};

inline constexpr std::size_t kLongestDynamicsLine = 1023;  // characters
inline constexpr int kLargestDynamicsTable = 255;          // rows and columns
inline constexpr int kCarCorrectionRows = 3;
inline constexpr int kHgvCorrectionRows = 8;

// The largest coefficient a table may hold, either sign: far beyond any
// fitted correction, far below where a corrected value overflows.
inline constexpr double kLargestDynamicsCoefficient = 1e6;

enum class DynParseError { None, ReadFailed, BadFormat, ValueOutOfRange };

struct ValueFault;

// The table of a dynamics file's text. A header with only the label of the
// row labels, or no line after it, gives an empty table without an error.
// A coefficient beyond kLargestDynamicsCoefficient either way is
// ValueOutOfRange, with `fault` (when given) naming its line and number.
// Never throws on any input.
DynParseError ParseDynamicsText(std::string_view text, TDynCoeff& table, ValueFault* fault = nullptr);

// Reads the tables of every loaded layer; false only when memory runs out.
// Unreadable or too small tables are reported as runtime errors and leave
// their layer uncorrected.
bool DynFile_Ini();
// The correction of one vehicle of the step.
void DynFile_DynRectification(kernel::TFahrzeug& vehicle);
void DynFile_DynRectification(int32_t layer, double speed, TEmissionData& data);
void DynFile_Free();
// The table of `layer` (1-based); null when there is none.
const TDynCoeff* DynamicsTable(int32_t layer);

// The steps of the correction.
void actualize_power_averages(TEmissionData& data);
void UpdatePowerChanges(TEmissionData& data);
void car_rectification(TEmissionData& data, double speed, const TDynCoeff& table);
void hgv_rectification(TEmissionData& data, int32_t layer, const TDynCoeff& table);
// The same with the means of the layer's warm maps given, pollutant by pollutant.
void hgv_rectification(TEmissionData& data, const TDynCoeff& table,
                       const std::array<double, kSchadstoffCount>& mapMeans);

}  // namespace zolvan::emission
