/*
 * Loads a coefficient table for each emission layer that names a file and corrects vehicles'
 * pollutant values with it. DynFile_Ini fills a vector with one entry per layer, and an empty
 * table there means the layer stays uncorrected. For each computed vehicle
 * DynFile_DynRectification first stores the relative power in the ring, then derives means and
 * changes from it, and last corrects the pollutants. These steps hand their results on through
 * fields of TEmissionData, so their order matters. The vector changes only at DynFile_Ini and
 * DynFile_Free; the corrections just read it.
 */
#include "emission/dynfile.h"

#include "emission/emission_data.h"
#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "emission/kennfeld.h"
#include "emission/schdatei.h"
#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "dynfile";

// In both messages %s takes the file name as the layer gives it, without the emission directory.
constexpr wchar_t kReadFailed[] = L"Fehler beim Lesen der dynamischen Korrektur-Datei %s.";
constexpr wchar_t kBadFormat[] = L"Die dynamische Korrektur-Datei %s enthält kein gültiges Format.";

// A change of the relative power above this counts as a jump.
constexpr double kPowerJump = 0.03;
// The record's speed is in m/s while the table's speed row expects km/h: 10 m/s enters as 36.
constexpr double kMsToKmh = 3.6;
constexpr int kRecentValues = 3;   // for P3+ and P3-
// Three changes need four values, so recent is asked for k = 0 to 3.
constexpr int kRecentChanges = 3;  // among the last four values

// Entry n - 1 belongs to layer n. Pointers handed out by DynamicsTable point into this vector and
// end with the next DynFile_Ini or DynFile_Free.
std::vector<TDynCoeff>& tablesOfLayers() {
  static std::vector<TDynCoeff> tables;
  return tables;
}

// The carriage return counts as blank because lines are cut at the newline alone; otherwise it
// would stick to the last number of a line and make it unreadable.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The tokens are views into the line, so the text behind it must outlive them.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // Trailing blanks leave start at the end of the line, and no empty token is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A final newline adds no extra line, but an empty line is kept: "a\n\n" gives "a" and an empty
// line, which the parser then rejects as a data row.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// from_chars takes no leading plus, so it is removed first. The whole token must be consumed,
// which turns down "1,5" or "2x", and infinities and NaN are refused because they would spread
// into the pollutants.
bool parseNumber(std::string_view token, double& out) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return false;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), out);
  return error == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

bool used(double slot) { return slot > kEmptyPowerSlot; }

// Slot of the k-th most recent value (k = 0 the newest): the position is one
// past the newest.
double recent(const TEmissionData& data, int k) {
  // The remainder of a negative number is negative in C++, so the ring size is added before the
  // second modulo. In a ring of 30, position 2 and k = 3 give -2, hence slot 28.
  const int slot = ((data.historyPosition - 1 - k) % kPowerHistorySize + kPowerHistorySize) % kPowerHistorySize;
  return data.powerHistory[static_cast<std::size_t>(slot)];
}

// Zero for the remaining categories: their tables pass the row check, and DynFile_DynRectification
// makes no correction for them.
int rowsNeeded(LayerCategory category) {
  switch (category) {
    case LayerCategory::PKW:
    case LayerCategory::LNF: return kCarCorrectionRows;
    case LayerCategory::SNF: return kHgvCorrectionRows;
    default: return 0;
  }
}

// On each failure the table ends up empty, the state that later makes DynFile_DynRectification
// return early.
void readTable(const TFzSchicht& layer, TDynCoeff& table) {
  const std::string& name = layer.dynamicCorrectionFile;
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(name));
  std::error_code error;
  std::string text;
  // A file that cannot be opened leaves the layer uncorrected, unreported.
  if (!std::filesystem::is_regular_file(path, error) || !ReadWholeFile(path.string(), text)) return;
  switch (ParseDynamicsText(text, table)) {
    case DynParseError::None:
      break;
    case DynParseError::ReadFailed:
      ReportEmissionError(kReadFailed, name);
      table = TDynCoeff();
      return;
    case DynParseError::BadFormat:
      ReportEmissionError(kBadFormat, name);
      table = TDynCoeff();
      return;
  }
  // The corrections read 12 columns and up to row 7: a smaller table would
  // be read beyond its values.
  if (!table.empty() && (table.columns < kSchadstoffCount || table.rows < rowsNeeded(layer.category))) {
    ReportEmissionError(kBadFormat, name);
    table = TDynCoeff();
  }
}

}  // namespace

// The table is cleared first and filled only after the last number has been read, so an error
// never leaves a half-read table behind.
DynParseError ParseDynamicsText(std::string_view text, TDynCoeff& table) {
  table = TDynCoeff();
  const std::vector<std::string_view> all = lines(text);
  if (all.empty() || tokens(all.front()).empty()) return DynParseError::ReadFailed;
  if (all.front().size() > kLongestDynamicsLine) return DynParseError::BadFormat;
  // The first label stands above the row labels and has no value column: 13 labels give 12
  // columns.
  const std::size_t columns = tokens(all.front()).size() - 1;
  const std::size_t rows = all.size() - 1;
  if (columns == 0 || rows == 0) return DynParseError::None;
  // Counted in 8 bits by the format: a larger table cannot be described.
  if (columns > kLargestDynamicsTable || rows > kLargestDynamicsTable) return DynParseError::BadFormat;
  std::vector<double> values(columns * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::string_view line = all[r + 1];
    if (line.size() > kLongestDynamicsLine) return DynParseError::BadFormat;
    // The row label in row[0] is not interpreted; rows count by their position in the file. Tokens
    // beyond the header's columns are ignored, while missing ones are a format error.
    const std::vector<std::string_view> row = tokens(line);
    if (row.empty()) return DynParseError::ReadFailed;
    if (row.size() < columns + 1) return DynParseError::BadFormat;
    for (std::size_t c = 0; c < columns; ++c)
      if (!parseNumber(row[c + 1], values[r * columns + c])) return DynParseError::BadFormat;
  }
  // The limit of 255 checked above keeps these casts from cutting anything off.
  table.columns = static_cast<uint8_t>(columns);
  table.rows = static_cast<uint8_t>(rows);
  table.values = std::move(values);
  return DynParseError::None;
}

bool DynFile_Ini() {
  // Clearing comes before the count is tested, so tables of an earlier run do not survive when no
  // layers are loaded.
  DynFile_Free();
  const int32_t count = EmissionLayerCount();
  if (count == 0) return true;
  std::vector<TDynCoeff>& tables = tablesOfLayers();
  try {
    // Every layer gets an entry, even without a file, so that layer number minus one is a valid
    // index.
    tables.assign(static_cast<std::size_t>(count), TDynCoeff());
  } catch (const std::bad_alloc&) {
    ReportEmissionOutOfMemory();
    return false;
  }
  for (int32_t n = 1; n <= count; ++n) {
    const TFzSchicht* layer = GetEmissionLayer(n);
    if (!layer) {
      ZUtils::PostAssert(kModule, __LINE__, "bool DynFile_Ini()");
      continue;
    }
    if (!layer->dynamicCorrectionFile.empty()) readTable(*layer, tables[static_cast<std::size_t>(n - 1)]);
  }
  return true;
}

// A layer without a usable file gives a pointer to an empty table, not null; callers have to test
// for both.
const TDynCoeff* DynamicsTable(int32_t layer) {
  const std::vector<TDynCoeff>& tables = tablesOfLayers();
  if (layer < 1 || static_cast<std::size_t>(layer) > tables.size()) return nullptr;
  return &tables[static_cast<std::size_t>(layer - 1)];
}

void DynFile_DynRectification(int32_t layerNumber, double speed, TEmissionData& data) {
  const TFzSchicht* layer = GetEmissionLayer(layerNumber);
  if (!layer) {
    ZUtils::PostAssert(kModule, __LINE__, "void DynFile_DynRectification(TFahrzeug&)");
    return;
  }
  const TDynCoeff* table = DynamicsTable(layerNumber);
  // Without a table the ring is not advanced either, as nothing would read it here.
  if (!table || table->empty()) return;
  // The position runs from 1 to the ring size after a write. With 30 slots, position 30 wraps to
  // slot 0 and becomes 1, overwriting the oldest value.
  const int slot = data.historyPosition % kPowerHistorySize;
  // Stored before the averages are taken, so the current step counts as the newest value.
  data.powerHistory[static_cast<std::size_t>(slot)] = data.relativePower;
  data.historyPosition = slot + 1;
  switch (layer->category) {
    case LayerCategory::PKW:
    case LayerCategory::LNF:
      // The car formula uses only the mean positive power, so the power changes are not updated
      // for these categories.
      actualize_power_averages(data);
      car_rectification(data, speed, *table);
      break;
    case LayerCategory::SNF:
      actualize_power_averages(data);
      UpdatePowerChanges(data);
      hgv_rectification(data, layerNumber, *table);
      break;
    default:
      break;
  }
}

// Unpacks the vehicle for the overload above. A vehicle lacking its record, type or emission data
// is asserted and left unchanged.
void DynFile_DynRectification(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->vehicleType || !record->emissionData) {
    ZUtils::PostAssert(kModule, __LINE__, "void DynFile_DynRectification(TFahrzeug&)");
    return;
  }
  DynFile_DynRectification(static_cast<int32_t>(record->vehicleType->emissionLayer), record->speed,
                           *record->emissionData);
}

void DynFile_Free() {
  tablesOfLayers().clear();
  // clear alone keeps the vector's capacity; this asks for the memory to be given back.
  tablesOfLayers().shrink_to_fit();
}

// Negative and zero steps add nothing to the positive sum but still count in the divisor. With
// only 0.2, -0.1 and 0.3 in the ring, both positive means are 0.5 / 3 = 0.167 and the recent
// negative mean is -0.033. Unused slots are left out, so a new vehicle is averaged over the steps
// it has.
void actualize_power_averages(TEmissionData& data) {
  double positive = 0.0;
  int written = 0;
  for (double value : data.powerHistory) {
    if (!used(value)) continue;
    ++written;
    if (value > 0.0) positive += value;
  }
  data.meanPositivePower = written > 0 ? positive / written : 0.0;
  double up = 0.0;
  double down = 0.0;
  int taken = 0;
  for (int k = 0; k < kRecentValues; ++k) {
    const double value = recent(data, k);
    if (!used(value)) continue;
    (value > 0.0 ? up : down) += value;
    ++taken;
  }
  data.recentPositivePower = taken > 0 ? up / taken : 0.0;
  data.recentNegativePower = taken > 0 ? down / taken : 0.0;
}

// Newest first, 0.30, 0.25, 0.24, 0.24 change by 0.05, 0.01 and 0: one jump and a mean change of
// 0.02. Jumps are counted, not averaged.
void UpdatePowerChanges(TEmissionData& data) {
  double jumps = 0.0;
  double change = 0.0;
  int taken = 0;
  for (int k = 0; k < kRecentChanges; ++k) {
    const double later = recent(data, k);
    const double earlier = recent(data, k + 1);
    // After a vehicle's first step no pair is complete, and both results are 0.
    if (!used(later) || !used(earlier)) continue;
    const double d = std::fabs(later - earlier);
    if (d > kPowerJump) jumps += 1.0;
    change += d;
    ++taken;
  }
  data.powerJumps = jumps;
  data.meanPowerChange = taken > 0 ? change / taken : 0.0;
}

// TDynCoeff::at checks no bounds, so the size is tested here too, for direct callers. With T[0] =
// 0.1, T[1] = 0.001, T[2] = 0.5, a mean power of 0.2 and 10 m/s the divisor is 0.1 + 0.1 + 0.036 +
// 1 = 1.236. Coefficients of zero give 1 and change nothing.
void car_rectification(TEmissionData& data, double speed, const TDynCoeff& table) {
  if (table.empty() || table.columns < kSchadstoffCount || table.rows < kCarCorrectionRows) {
    ZUtils::PostAssert(kModule, __LINE__, "void car_rectification(TFahrzeug&, TDynCoeff&)");
    return;
  }
  for (int j = 0; j < kSchadstoffCount; ++j) {
    if (data.coldStartMarks[static_cast<std::size_t>(j)] == 0) continue;
    const double divisor =
        table.at(2, j) * data.meanPositivePower + table.at(0, j) + table.at(1, j) * kMsToKmh * speed + 1.0;
    // A divisor of zero or below would make the value infinite or negative.
    if (divisor > 0.0 && std::isfinite(divisor)) data.pollutants[static_cast<std::size_t>(j)] /= divisor;
  }
}

// Needs actualize_power_averages and UpdatePowerChanges to have run for this step. Rows 1, 2 and 5
// are not read, but row 7 is, so eight rows are required.
void hgv_rectification(TEmissionData& data, int32_t layer, const TDynCoeff& table) {
  if (table.empty() || table.columns < kSchadstoffCount || table.rows < kHgvCorrectionRows) {
    ZUtils::PostAssert(kModule, __LINE__, "void hgv_rectification(TFahrzeug&, TDynCoeff&)");
    return;
  }
  for (int j = 0; j < kSchadstoffCount; ++j) {
    if (data.coldStartMarks[static_cast<std::size_t>(j)] == 0) continue;
    // The warm map's mean turns the relative term into an amount of the pollutant. With a mean of
    // 2 and a term of -0.6, a value of 1 would become -0.2 and is held at 0.
    const double mean = KennfeldMittelwert(layer, schadstoffAt(j));
    const double term = table.at(3, j) * data.recentPositivePower + table.at(0, j) +
                        table.at(4, j) * data.recentNegativePower + table.at(6, j) * data.powerJumps +
                        table.at(7, j) * data.meanPowerChange;
    double& value = data.pollutants[static_cast<std::size_t>(j)];
    // No correction makes an emission negative.
    value = std::max(0.0, value + mean * term);
  }
}

}  // namespace zolvan::emission
