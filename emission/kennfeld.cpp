/*
 * Loads the engine maps of the emission layers and turns a vehicle's driving state into emission
 * values. InitKennfeld walks the loaded layer table, asks for the file name of each slot, parses
 * the files and decides from the layer or the type word how a map is to be read. The results sit
 * in one shared table until FreeKennfelder. KennfeldWerte and KennfeldVerdunstung then find the
 * maps by layer number, set cold-start marks and take the nearest grid value, without
 * interpolation. The layer table has to be filled before InitKennfeld runs, and later changes to
 * it need another InitKennfeld to reach the maps.
 */
#include "emission/kennfeld.h"

#include "core/message_log.h"
#include "emission/emission_data.h"
#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "emission/gearing.h"
#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "kennfeld";

constexpr wchar_t kReadFailed[] = L"Fehler beim Lesen der Kennfelddatei %s.";
constexpr wchar_t kBadFormat[] = L"Die Kennfelddatei %s enthält kein gültiges Format.";
constexpr wchar_t kTooManyColumns[] = L"Die Kennfelddatei %s für KR oder KKR darf nicht mehr als eine Spalte haben.";
constexpr wchar_t kTypeMismatch[] =
    L"Der Typ der Kennfelddatei %s stimmt nicht mit dem in der Schichtendatei spezifizierten Format überein.";
constexpr wchar_t kUnknownColdType[] = L"Unbekannter Typ in der Kennfelddatei %s.";
constexpr wchar_t kNoColdStart[] =
    L"Keine Kaltstartemissionsberechnung für die Fahrzeugschicht %lu möglich, weil kein Kraftstoffkennfeld "
    L"vorhanden ist.";
constexpr wchar_t kEnciphered[] = L"The engine-map file %s is enciphered; such files cannot be read here.";

// The first byte of an enciphered map file.
constexpr unsigned char kEncipheredMark = 0xB8;
// Two neighbouring gaps of an equidistant axis differ by at most this.
constexpr double kEquidistanceTolerance = 0.01;
constexpr double kMsToKmh = 3.6;
constexpr double kPerThousand = 1000.0;
constexpr double kSecondsPerHour = 3600.0;

// The maps of one layer, in pollutant order.
struct LayerMaps {
  // Both arrays are indexed by indexOf(Schadstoff). A pollutant without a map is recognised by the
  // type MapKind::None, so the type has to be tested before a lookup.
  std::array<TKennfeld, kSchadstoffCount> warm;
  std::array<TKennfeld, kSchadstoffCount> cold;
};

// One entry per loaded layer, layer 1 first, from InitKennfeld to the run's end.
std::vector<LayerMaps>& tables() {
  static std::vector<LayerMaps> t;
  return t;
}

// Layer numbers count from 1, so layer 3 is entry 2. Zero, a negative number or one past the table
// gives null, which the callers take as a layer without maps.
const LayerMaps* mapsOf(int32_t layer) {
  const std::vector<LayerMaps>& t = tables();
  return layer >= 1 && static_cast<std::size_t>(layer) <= t.size() ? &t[static_cast<std::size_t>(layer - 1)] : nullptr;
}

// The carriage return counts as a blank, so map rows with CR LF line ends need no trimming of
// their own.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The pieces are views into the line's text, which has to outlive them. A run of several blanks
// separates once, so no empty token comes out.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool parseNumber(std::string_view token, double& out) {
  // std::from_chars does not accept a leading plus sign, so it is dropped first.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), out);
  // The whole token has to be used up: "1,5" stops at the comma and is refused. The finiteness
  // test is needed because from_chars also reads "inf" and "nan", which would spoil the axes and
  // the mean.
  return error == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

// The rows after line 1: every line counts, an empty one too, but the text
// may end with one line end after the last row.
std::vector<std::string_view> rowLines(std::string_view rest) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < rest.size()) {
    const std::size_t end = rest.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(rest.substr(start));
      break;
    }
    lines.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const char* categoryWord(LayerCategory category) {
  switch (category) {
    case LayerCategory::KKR: return "KKR";
    case LayerCategory::KR: return "KR";
    case LayerCategory::PKW: return "PKW";
    case LayerCategory::LNF: return "LNF";
    case LayerCategory::SNF: return "SNF";
  }
  return "";
}

MapKind warmKindOf(LayerCategory category) {
  switch (category) {
    case LayerCategory::KKR:
    case LayerCategory::KR: return MapKind::Speed;
    case LayerCategory::PKW:
    case LayerCategory::LNF: return MapKind::SpeedAndPower;
    case LayerCategory::SNF: return MapKind::RelativePower;
  }
  return MapKind::None;
}

enum class FileRead { Text, None };

// The text of map file `name` in the emission folder. A file that cannot be
// opened gives none without a message; an empty or unreadable one gives none
// with a runtime error.
FileRead readMapFile(const std::string& name, std::string& text) {
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(name));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return FileRead::None;
  if (!ReadWholeFile(path.string(), text)) return FileRead::None;
  if (text.empty()) {
    ReportEmissionError(kReadFailed, path.string());
    return FileRead::None;
  }
  // The cast is needed where plain char is signed: the byte 0xB8 would then read as -72 and never
  // equal the mark.
  if (static_cast<unsigned char>(text.front()) == kEncipheredMark) {
    WriteEmissionWarning(kEnciphered, name);
    return FileRead::None;
  }
  return FileRead::Text;
}

// Reads map `name` into `map` when it has text; false at a fault in its
// content, reported.
bool loadMap(const std::string& name, TKennfeld& map, bool& read) {
  read = false;
  std::string text;
  // No name or no readable text is not a fault: the result is true with `read` still false, and
  // the callers go on to the next pollutant.
  if (name.empty() || readMapFile(name, text) == FileRead::None) return true;
  switch (ParseKennfeldText(text, map)) {
    case MapParseError::None:
      read = true;
      return true;
    case MapParseError::NoFirstLine:
      ReportEmissionError(kReadFailed, name);
      break;
    case MapParseError::BadFormat:
      ReportEmissionError(kBadFormat, name);
      break;
  }
  // The parser may have stopped half-way, so the partly filled map is replaced by an empty one.
  map = TKennfeld();
  return false;
}

bool loadWarmMaps(const TFzSchicht& layer, LayerMaps& maps) {
  for (int c = 0; c < kSchadstoffCount; ++c) {
    // Warm maps take the slots from 1 on in pollutant order, so CO with index 1 is asked for as
    // slot 2.
    const std::string name = GebeKennfelddateiname(layer.number, c + 1);
    TKennfeld& map = maps.warm[static_cast<std::size_t>(c)];
    bool read = false;
    if (!loadMap(name, map, read)) return false;
    if (!read) continue;
    // The comparison is exact, so "pkw" draws the warning too. It stays a warning: the layer's
    // category, not the word in the file, decides below how the map is read.
    if (map.typeWord != categoryWord(layer.category)) WriteEmissionWarning(kTypeMismatch, name);
    map.type = warmKindOf(layer.category);
    if (map.type == MapKind::Speed) {
      if (map.columns > 1) {
        ReportEmissionError(kTooManyColumns, name);
        map = TKennfeld();
        return false;
      }
      // A speed map is read at column 0 alone, so its single column value is not needed for the
      // lookup. The values and the column count stay as parsed.
      map.columnAxis.clear();
      map.columnStep = 0.0;
    }
  }
  return true;
}

bool loadColdMaps(const TFzSchicht& layer, LayerMaps& maps) {
  for (int i = 0; i < kSchadstoffCount; ++i) {
    const std::string name = GebeKennfelddateiname(layer.number, kWarmMapSlots + i + 1);
    TKennfeld& map = maps.cold[static_cast<std::size_t>(i)];
    bool read = false;
    if (!loadMap(name, map, read)) return false;
    if (!read) continue;
    if (map.typeWord == "KAT") {
      map.type = MapKind::ColdCatalyst;
    } else if (map.typeWord == "KW") {
      map.type = MapKind::ColdEngine;
    } else {
      // An unknown type word does not stop the loading; the map is treated as if it said KAT.
      WriteEmissionWarning(kUnknownColdType, name);
      map.type = MapKind::ColdCatalyst;
    }
  }
  return true;
}

// Goes by the names alone and opens no file, so a named cold map that could not be read still
// counts.
bool namesAnyColdMap(const TFzSchicht& layer) {
  for (int slot = kWarmMapSlots + 1; slot <= kMapSlots; ++slot)
    if (!GebeKennfelddateiname(layer.number, slot).empty()) return true;
  return false;
}

// Gives 0 when the vehicle has no record or no type. Since layers count from 1, mapsOf answers
// that 0 with null.
int32_t layerOfVehicle(const kernel::TFahrzeug& vehicle) {
  const kernel::TSimFahrzeug* record = vehicle.simVehicle;
  return record && record->vehicleType ? static_cast<int32_t>(record->vehicleType->emissionLayer) : 0;
}

// Steps 1 and 2 for one pollutant: the cold-start mark, then the warm map
// (0 without one). `maps` may be null (no tables for the layer).
void markAndLookUp(const LayerMaps* maps, Schadstoff s, const DrivingState& state, TEmissionData& data) {
  const auto i = static_cast<std::size_t>(indexOf(s));
  if (!maps) {
    data.pollutants[i] = 0.0;
    return;
  }
  // The mark only moves from 0 to 1 here, and a mark already set keeps its value. The existence of
  // a cold map is enough for it; no cold value is looked up at this point.
  if (data.coldStartMarks[i] == 0 && maps->cold[i].type != MapKind::None) data.coldStartMarks[i] = 1;
  if (maps->warm[i].type != MapKind::None) aktualisiere_abgas(state, data, maps->warm[i], s);
  else data.pollutants[i] = 0.0;
}

}  // namespace

// The first line holds the type word and the column axis, and each further line one row-axis value
// and then its map values. "PKW 0 5 10" therefore asks for four numbers in every row. The map's
// type is left to the loaders, which know the layer and the slot. After an error the map may be
// partly filled and must not be used.
MapParseError ParseKennfeldText(std::string_view text, TKennfeld& map) {
  map = TKennfeld();
  if (text.empty()) return MapParseError::NoFirstLine;
  const std::size_t firstEnd = text.find('\n');
  std::string_view first = text.substr(0, firstEnd);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.size() > kLongestFirstLine) return MapParseError::BadFormat;
  const std::vector<std::string_view> head = tokens(first);
  if (head.empty() || head.front().size() > kLongestTypeWord) return MapParseError::BadFormat;
  const std::string_view typeToken = head.front();
  // A first token starting with a digit leaves the type word empty. It is still not taken as a
  // column value, because the column axis begins with the second token.
  if (typeToken.front() < '0' || typeToken.front() > '9') map.typeWord = std::string(typeToken);
  map.columnAxis.resize(head.size() - 1);
  for (std::size_t i = 1; i < head.size(); ++i)
    if (!parseNumber(head[i], map.columnAxis[i - 1])) return MapParseError::BadFormat;
  map.columns = static_cast<int32_t>(map.columnAxis.size());

  const std::string_view rest = firstEnd == std::string_view::npos ? std::string_view() : text.substr(firstEnd + 1);
  const std::vector<std::string_view> lines = rowLines(rest);
  // A map without a row or a column has no value to look up.
  if (lines.empty() || map.columns == 0) return MapParseError::BadFormat;
  map.rows = static_cast<int32_t>(lines.size());
  map.rowAxis.resize(lines.size());
  // The full size is set before the rows are read. The check of every row's length below keeps
  // `next` inside it.
  map.values.resize(lines.size() * map.columnAxis.size());
  double sum = 0.0;
  std::size_t next = 0;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string_view> row = tokens(lines[r]);
    // One token for the row axis and one for each column. An empty line between rows has no token
    // at all and fails here.
    if (row.size() != map.columnAxis.size() + 1) return MapParseError::BadFormat;
    if (!parseNumber(row.front(), map.rowAxis[r])) return MapParseError::BadFormat;
    for (std::size_t c = 1; c < row.size(); ++c) {
      // Values are stored row by row: with 3 columns, the second value of the third row lands at
      // index 2 * 3 + 1 = 7.
      double& value = map.values[next++];
      if (!parseNumber(row[c], value)) return MapParseError::BadFormat;
      sum += value;
    }
  }
  map.mean = map.values.empty() ? 0.0 : sum / static_cast<double>(map.values.size());
  // The steps are worked out once here, so that a lookup on an evenly spaced axis needs a division
  // instead of a search.
  map.rowStep = AxisStep(map.rowAxis);
  map.columnStep = AxisStep(map.columnAxis);
  return MapParseError::None;
}

// Gives the spacing of an evenly spaced axis, or 0 as the sign for AxisIndex to search instead.
// The axis 0, 10, 20 gives 10, while 0, 10, 30 gives 0. A single value has no gap and gives 0 too.
double AxisStep(const std::vector<double>& axis) {
  if (axis.size() < 2) return 0.0;
  const double first = axis[1] - axis[0];
  // A falling or flat axis has no step to divide by: it is searched.
  if (!(first > 0.0)) return 0.0;
  // Gaps are compared with the first gap rather than with the one before, so small differences
  // cannot add up unnoticed along the axis.
  for (std::size_t i = 1; i + 1 < axis.size(); ++i)
    if (std::fabs(std::fabs(axis[i + 1] - axis[i]) - first) > kEquidistanceTolerance) return 0.0;
  return first;
}

// Finds the index of the axis value nearest to x; values outside the axis get its first or last
// index. The axis must not be empty, or `last` would wrap around. ParseKennfeldText ensures this
// by refusing maps without rows or columns.
std::size_t AxisIndex(const std::vector<double>& axis, double step, double x) {
  const std::size_t last = axis.size() - 1;
  if (step > 0.0) {
    const double q = (x - axis.front()) / step;
    // Compared as a real first: a huge or undefined x must not be
    // converted to an index.
    if (!(q >= 0.0)) return 0;
    if (q >= static_cast<double>(axis.size())) return last;
    std::size_t i = static_cast<std::size_t>(q);
    // The cut-off quotient names the grid value below x, and past the middle the next one is
    // nearer. On 0, 10, 20, x = 16 gives 1.6, so index 1, and 16 - 10 > 5 moves it to 2. Exactly
    // 15 stays at 1.
    if (x - axis[i] > step / 2.0) ++i;
    // On the same axis x = 27 passes the test above with 2.7, is rounded up to 3 and has to be
    // brought back to the last index 2.
    return std::min(i, last);
  }
  // `upper` is the first axis value greater than x, so past the two end cases x lies between
  // entries k - 1 and k.
  const auto upper = std::upper_bound(axis.begin(), axis.end(), x);
  if (upper == axis.begin()) return 0;
  if (upper == axis.end()) return last;
  const std::size_t k = static_cast<std::size_t>(upper - axis.begin());
  // On 0, 10, 30, x = 19 has 11 to go to 30, more than half the gap of 20, and gets index 1. At 20
  // exactly the upper index 2 is taken, unlike in the evenly spaced case.
  return (axis[k] - axis[k - 1]) / 2.0 < axis[k] - x ? k - 1 : k;
}

// Needs the layer table, from which it takes the layer count, the categories and the file names.
// No layers count as success with an empty table. A missing map is skipped, but a fault in a map's
// content ends the loading with false.
bool InitKennfeld() {
  FreeKennfelder();
  const int32_t count = EmissionLayerCount();
  if (count == 0) return true;
  std::vector<LayerMaps>& t = tables();
  try {
    // Full size from the start, so entry j - 1 belongs to layer j even when a layer before it
    // brought no map.
    t.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    FreeKennfelder();
    ReportEmissionOutOfMemory();
    return false;
  }
  // Once a layer has cold-start maps but no fuel map, no cold-start map of
  // it or of any later layer is read in this run.
  bool noColdStart = false;
  for (int32_t j = 1; j <= count; ++j) {
    const TFzSchicht* layer = GetEmissionLayer(j);
    if (!layer) {
      ZUtils::PostAssert(kModule, __LINE__, "bool InitKennfeld()");
      continue;
    }
    LayerMaps& maps = t[static_cast<std::size_t>(j - 1)];
    if (!loadWarmMaps(*layer, maps)) return false;
    // Has to follow loadWarmMaps, which sets the type tested here. The flag also keeps the warning
    // to one per run: if layers 3 and 5 both lack a fuel map, only layer 3 is named.
    if (maps.warm[static_cast<std::size_t>(indexOf(Schadstoff::Kraftstoff))].type == MapKind::None &&
        namesAnyColdMap(*layer) && !noColdStart) {
      LogWarning(kNoColdStart, static_cast<unsigned long>(j));
      noColdStart = true;
    }
    // Layers before the first one without a fuel map keep their cold maps, as they were read in
    // earlier rounds.
    if (!noColdStart && !loadColdMaps(*layer, maps)) return false;
  }
  return true;
}

// Ends the life of all pointers handed out by WarmMap and ColdMap. InitKennfeld calls it first, so
// a reload does so too.
void FreeKennfelder() {
  tables().clear();
  // clear() alone would keep the vector's storage reserved.
  tables().shrink_to_fit();
}

// Null means there is no such layer. A layer without this map gives a pointer to a map of type
// MapKind::None, so callers have to test both.
const TKennfeld* WarmMap(int32_t layer, Schadstoff s) {
  const LayerMaps* maps = mapsOf(layer);
  return maps ? &maps->warm[static_cast<std::size_t>(indexOf(s))] : nullptr;
}

const TKennfeld* ColdMap(int32_t layer, Schadstoff s) {
  const LayerMaps* maps = mapsOf(layer);
  return maps ? &maps->cold[static_cast<std::size_t>(indexOf(s))] : nullptr;
}

// The map's type decides which quantities select the cell and how its value is scaled. For a
// relative-power map, data.relativePower and data.relativeEngineSpeed have to be set before the
// call.
void aktualisiere_abgas(const DrivingState& state, TEmissionData& data, const TKennfeld& map, Schadstoff s) {
  const double v = state.speed;
  switch (map.type) {
    case MapKind::Speed: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, v * kMsToKmh);
      // At v = 20 the row is looked up for 72 km/h; a map value of 50 then gives 50 * 20 / 1000 =
      // 1.
      data.value(s) = map.at(row, 0) * v / kPerThousand;
      break;
    }
    case MapKind::SpeedAndPower: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, v * kMsToKmh);
      // The column is chosen by speed times acceleration, which is power per mass: v = 20 and 0.5
      // give 10, and braking gives a negative value.
      const std::size_t column = AxisIndex(map.columnAxis, map.columnStep, v * state.acceleration);
      data.value(s) = map.at(row, column) / kPerThousand;
      break;
    }
    case MapKind::RelativePower: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, data.relativePower);
      const std::size_t column = AxisIndex(map.columnAxis, map.columnStep, data.relativeEngineSpeed);
      // The map value is taken per hour and per kW of rated power: 180 with 200 kW gives 180 /
      // 3600 * 200 = 10.
      data.value(s) = map.at(row, column) / kSecondsPerHour * state.ratedPowerKw;
      break;
    }
    // These types leave the value in `data` untouched, which is why markAndLookUp writes the 0 for
    // a missing map itself.
    case MapKind::None:
    case MapKind::ColdCatalyst:
    case MapKind::ColdEngine:
      break;
  }
}

// A layer number without maps still runs through all pollutants and sets each value to 0, so
// nothing of an earlier step remains.
void KennfeldWerte(int32_t layer, const DrivingState& state, TEmissionData& data) {
  const LayerMaps* maps = mapsOf(layer);
  for (int i = 0; i < kSchadstoffCount; ++i) markAndLookUp(maps, schadstoffAt(i), state, data);
}

void KennfeldWerte(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->emissionData) {
    ZUtils::PostAssert(kModule, __LINE__, "void KennfeldWerte(TFahrzeug&)");
    return;
  }
  KennfeldWerte(layerOfVehicle(vehicle), DrivingStateOf(vehicle), *record->emissionData);
}

// Updates evaporation alone and leaves the other pollutants as they are. A vehicle without a
// record, emission data or layer is passed over silently, where KennfeldWerte asserts on a missing
// record.
void KennfeldVerdunstung(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  const int32_t layer = layerOfVehicle(vehicle);
  if (!record || !record->emissionData || layer == 0) return;
  markAndLookUp(mapsOf(layer), Schadstoff::Verdunstung, DrivingStateOf(vehicle), *record->emissionData);
}

// The plain average of the map's cells, without the scaling done in aktualisiere_abgas. Without a
// warm map the answer is 1, not 0.
double KennfeldMittelwert(int32_t layer, Schadstoff s) {
  const TKennfeld* warm = WarmMap(layer, s);
  return warm && warm->type != MapKind::None ? warm->mean : 1.0;
}

double KennfeldMittelwert(const kernel::TFahrzeug& vehicle, Schadstoff s) {
  return KennfeldMittelwert(layerOfVehicle(vehicle), s);
}

}  // namespace zolvan::emission
