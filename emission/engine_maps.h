#pragma once
// Engine maps ("Kennfelder"): per emission layer and pollutant a table of
// values over the engine's operating point. At run start InitKennfeld reads
// the warm-start and cold-start maps of every loaded layer; every step
// KennfeldWerte looks up each pollutant of a vehicle at its operating point.
//
// Operating point and value by map kind (the layer's category decides it):
//   1  KKR, KR   rows: speed in km/h, one column     g/s = value * v / 1000  (value in g/km)
//   2  PKW, LNF  rows: speed in km/h, columns: v * a  g/s = value / 1000      (value in mg/s)
//   3  SNF       rows: relative power, columns: relative engine speed
//                                                    g/s = value / 3600 * P_rated (value in g/h per kW rated)
//   4, 5 cold-start maps ("KAT", "KW"): never looked up; their presence
//        marks the vehicle's values as corrected for its dynamics.
//
// Map file format (text):
//   line 1: the type word (the layer's category word, or "KAT"/"KW" for a
//           cold-start map; at most 14 characters), then the column-axis
//           values, separated by blanks or tabs; at most 1023 characters.
//   every further line: the row-axis value, then one value per column.
// Numbers are decimal reals with a point. See emission/README.md.

#include "emission/pollutants.h"
#include "emission/emission_layers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::emission {

struct TEmissionData;
struct DrivingState;

enum class MapKind : int32_t { None = 0, Speed = 1, SpeedAndPower = 2, RelativePower = 3, ColdCatalyst = 4, ColdEngine = 5 };

struct TKennfeld {
  MapKind type = MapKind::None;
  std::string typeWord;  // empty when line 1 starts with a digit
  int32_t columns = 0;
  int32_t rows = 0;
  double mean = 0.0;     // of all values
  std::vector<double> rowAxis;
  double rowStep = 0.0;  // > 0 for an equidistant axis, else 0
  std::vector<double> columnAxis;  // not kept for kind 1
  double columnStep = 0.0;
  std::vector<double> values;      // rows x columns, row by row

  double at(std::size_t row, std::size_t column) const {
    return values[row * static_cast<std::size_t>(columns) + column];
  }
};

inline constexpr std::size_t kLongestFirstLine = 1023;  // characters
inline constexpr std::size_t kLongestTypeWord = 14;

// The largest value a map may hold (g/km, mg/s or g/h per kW by its kind):
// far above any vehicle's, far below where the rates computed from it
// overflow. Axis values lie within the same distance of 0.
inline constexpr double kLargestMapValue = 1e6;
inline constexpr double kLargestMapAxisValue = 1e6;

// Why a map text could not be taken.
enum class MapParseError { None, NoFirstLine, BadFormat, ValueOutOfRange };

struct ValueFault;

// Type word, axes, steps, values and mean of a map file's text. The kind is
// left None; the caller sets it from the layer. Every row must have its axis
// value and one value per column; a map needs at least one row and one
// column, and every number must be finite. Values must lie from 0 to
// kLargestMapValue (no emission is negative) and axis values within
// kLargestMapAxisValue of 0: ValueOutOfRange, with `fault` (when given)
// naming the line and the number. Never throws on any input; the memory it
// takes grows with the rows it has read, not with the lines the text has.
MapParseError ParseKennfeldText(std::string_view text, TKennfeld& map, ValueFault* fault = nullptr);

// The step of an axis when it is equidistant (at least two entries, rising,
// every gap within 0.01 of the first), else 0.
double AxisStep(const std::vector<double>& axis);
// The index of the axis entry nearest to `x`: on an equidistant axis
// computed, exactly half-way staying at the lower entry; on others searched,
// exactly half-way going to the upper entry. Below the axis 0, above it the
// last entry. `axis` must not be empty.
std::size_t AxisIndex(const std::vector<double>& axis, double step, double x);

// Loads the maps of every loaded layer into the run's two tables; false at
// the first fault in a map's content (reported as a runtime error).
bool InitKennfeld();
// Frees both tables.
void FreeKennfelder();

// The run's maps of `layer` (1-based) for pollutant `s`; null when the
// tables have no such layer.
const TKennfeld* WarmMap(int32_t layer, Schadstoff s);
const TKennfeld* ColdMap(int32_t layer, Schadstoff s);

// The value of pollutant `s` read from `map` at the operating point of
// `state` and `data`, in g/s; stored in `data`. Kinds 0, 4 and 5 store nothing.
void aktualisiere_abgas(const DrivingState& state, TEmissionData& data, const TKennfeld& map, Schadstoff s);
// Every pollutant of a vehicle of layer `layer`: marks the cold starts and
// looks up the warm maps (0 where a layer has none).
void KennfeldWerte(int32_t layer, const DrivingState& state, TEmissionData& data);
void KennfeldWerte(kernel::TFahrzeug& vehicle);
// A parked vehicle: only its evaporation.
void KennfeldVerdunstung(kernel::TFahrzeug& vehicle);
// The mean of the warm map of `s` of the vehicle's layer; 1 when the type
// has no layer or the layer no such map.
double KennfeldMittelwert(const kernel::TFahrzeug& vehicle, Schadstoff s);
double KennfeldMittelwert(int32_t layer, Schadstoff s);

}  // namespace zolvan::emission
