/*
 * Keeps one table of dynamic correction coefficients per emission layer and applies it to a
 * vehicle's emission data. DynFile_Ini fills the tables from the files the layers name, so the
 * layers must be loaded before it runs. DynFile_DynRectification then stores the vehicle's
 * relative power in a ring buffer, refreshes the averages and hands them with the table to the
 * correction for the layer's category. A layer without a usable table stays uncorrected, and a bad
 * file does not stop the others from loading.
 */
#include "emission/dynamics_correction.h"

#include "emission/emission_data.h"
#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "emission/engine_maps.h"
#include "emission/emission_layers.h"
#include "emission/value_fault.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "dynfile";

constexpr wchar_t kReadFailed[] = L"Fehler beim Lesen der dynamischen Korrektur-Datei %s.";
constexpr wchar_t kBadFormat[] = L"Die dynamische Korrektur-Datei %s enthält kein gültiges Format.";

// Layer n has its table at index n - 1. As a local static, the vector is built on first use.
std::vector<TDynCoeff>& tablesOfLayers() {
  static std::vector<TDynCoeff> tables;
  return tables;
}

// Zero for the remaining categories lets a table of any height pass, as no correction reads it for
// them.
int rowsNeeded(LayerCategory category) {
  switch (category) {
    case LayerCategory::PKW:
    case LayerCategory::LNF: return kCarCorrectionRows;
    case LayerCategory::SNF: return kHgvCorrectionRows;
    default: return 0;
  }
}

void readTable(const TFzSchicht& layer, TDynCoeff& table) {
  const std::string& name = layer.dynamicCorrectionFile;
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(name));
  std::error_code error;
  std::string text;
  // A file that cannot be opened leaves the layer uncorrected, unreported.
  if (!std::filesystem::is_regular_file(path, error) || !ReadWholeFile(path.string(), text)) return;
  // Each failure resets the table to empty, whatever the parser had already stored, and empty is
  // what the correction later takes as "none".
  ValueFault fault;
  switch (ParseDynamicsText(text, table, &fault)) {
    case DynParseError::None:
      break;
    case DynParseError::ValueOutOfRange:
      ReportValueFault(name, fault);
      table = TDynCoeff();
      return;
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
    // The text parsed, but the table is too small for its layer's category. An empty table skips
    // this test and goes unreported.
    ReportEmissionError(kBadFormat, name);
    table = TDynCoeff();
  }
}

}  // namespace

// Frees first, so a repeated call starts afresh. False means only that memory ran out; file faults
// are reported and still give true.
bool DynFile_Ini() {
  DynFile_Free();
  const int32_t count = EmissionLayerCount();
  if (count == 0) return true;
  std::vector<TDynCoeff>& tables = tablesOfLayers();
  try {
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

// Null for a number outside 1 to the table count, but an empty table for a layer without
// correction, so callers test both. The pointer holds until the next DynFile_Ini or DynFile_Free.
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
  if (!table || table->empty()) return;
  // The stored position is the next slot and may equal kPowerHistorySize; the remainder then wraps
  // it to slot 0 and 1 is stored. The power goes in before the averages are refreshed, so that
  // they can include this step.
  const int slot = data.historyPosition % kPowerHistorySize;
  data.powerHistory[static_cast<std::size_t>(slot)] = data.relativePower;
  data.historyPosition = slot + 1;
  switch (layer->category) {
    case LayerCategory::PKW:
    case LayerCategory::LNF:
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

void DynFile_DynRectification(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->vehicleType || !record->emissionData) {
    ZUtils::PostAssert(kModule, __LINE__, "void DynFile_DynRectification(TFahrzeug&)");
    return;
  }
  DynFile_DynRectification(static_cast<int32_t>(record->vehicleType->emissionLayer), record->speed,
                           *record->emissionData);
}

// Clearing alone would keep the vector's capacity, hence the request to shrink.
void DynFile_Free() {
  tablesOfLayers().clear();
  tablesOfLayers().shrink_to_fit();
}


// Looks up the layer's engine map mean for each pollutant, entry j belonging to schadstoffAt(j),
// and leaves the correction to the overload that takes the means.
void hgv_rectification(TEmissionData& data, int32_t layer, const TDynCoeff& table) {
  std::array<double, kSchadstoffCount> means{};
  for (int j = 0; j < kSchadstoffCount; ++j) means[static_cast<std::size_t>(j)] = KennfeldMittelwert(layer, schadstoffAt(j));
  hgv_rectification(data, table, means);
}

}  // namespace zolvan::emission
