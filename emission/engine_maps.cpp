/*
 * Loads the warm and cold engine maps of all layers before a run and looks up vehicles' pollutant
 * values in them. InitKennfeld needs the layer table to be filled first, since it takes the layer
 * count, categories and file names from there. Its result is one shared table that the look-ups,
 * the means and the map accessors read until FreeKennfelder empties it. A map that was not loaded
 * keeps the kind None, and its pollutant then gets the value 0 and counts as not computed.
 */
#include "emission/engine_maps.h"

#include "core/message_log.h"
#include "emission/emission_data.h"
#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "emission/gearing.h"
#include "emission/value_fault.h"
#include "simdata/records/vehicle_record.h"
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

// The maps of one layer, in pollutant order.
struct LayerMaps {
  // Indexed by indexOf(pollutant); a map of kind None stands for "no map".
  std::array<TKennfeld, kSchadstoffCount> warm;
  std::array<TKennfeld, kSchadstoffCount> cold;
};

// One entry per loaded layer, layer 1 first, from InitKennfeld to the run's end.
std::vector<LayerMaps>& tables() {
  static std::vector<LayerMaps> t;
  return t;
}

// Turns a layer number into its entry: with three entries, 3 gives t[2], while 0 and 4 give null.
// Layer 0 is what a vehicle without a layer has, so null is an ordinary result here.
const LayerMaps* mapsOf(int32_t layer) {
  const std::vector<LayerMaps>& t = tables();
  return layer >= 1 && static_cast<std::size_t>(layer) <= t.size() ? &t[static_cast<std::size_t>(layer - 1)] : nullptr;
}

// The word a warm map file is expected to begin with. It is compared exactly, so "pkw" does not
// match "PKW".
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

// The kind decides which quantities the look-up takes for the axes: speed alone, speed with speed
// times acceleration, or relative power with relative engine speed.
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

// None also covers a file that was refused with a message; loadMap treats it like a map that was
// not named.
enum class FileRead { Text, None };

// The text of map file `name` in the emission folder. A file that cannot be
// opened gives none without a message; an empty or unreadable one gives none
// with a runtime error.
FileRead readMapFile(const std::string& name, std::string& text) {
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(name));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return FileRead::None;
  if (!ReadWholeFile(path.string(), text)) return FileRead::None;
  // Has to come before the test of the first byte, since front() needs a text that is not empty.
  if (text.empty()) {
    ReportEmissionError(kReadFailed, path.string());
    return FileRead::None;
  }
  // Where char is signed, the byte 0xB8 reads as -72 and would never equal 184; the cast makes the
  // comparison work.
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
  if (name.empty() || readMapFile(name, text) == FileRead::None) return true;
  ValueFault fault;
  switch (ParseKennfeldText(text, map, &fault)) {
    case MapParseError::None:
      read = true;
      return true;
    case MapParseError::NoFirstLine:
      ReportEmissionError(kReadFailed, name);
      break;
    case MapParseError::BadFormat:
      ReportEmissionError(kBadFormat, name);
      break;
    case MapParseError::ValueOutOfRange:
      ReportValueFault(name, fault);
      break;
  }
  // The parser fills the map row by row, so after a fault it may hold the axes and the rows before
  // the faulty one.
  map = TKennfeld();
  return false;
}

bool loadWarmMaps(const TFzSchicht& layer, LayerMaps& maps) {
  for (int c = 0; c < kSchadstoffCount; ++c) {
    // Pollutant index 0 takes slot 1, and so on through the warm slots.
    const std::string name = GebeKennfelddateiname(layer.number, c + 1);
    TKennfeld& map = maps.warm[static_cast<std::size_t>(c)];
    bool read = false;
    if (!loadMap(name, map, read)) return false;
    if (!read) continue;
    // A wrong type word is only a warning: the layer's category, not the file, sets the kind
    // below.
    if (map.typeWord != categoryWord(layer.category)) WriteEmissionWarning(kTypeMismatch, name);
    map.type = warmKindOf(layer.category);
    if (map.type == MapKind::Speed) {
      if (map.columns > 1) {
        ReportEmissionError(kTooManyColumns, name);
        map = TKennfeld();
        return false;
      }
      // A speed map is looked up by row and always read in column 0, so its column axis serves no
      // purpose. `columns` stays 1, because the values still form one column.
      map.columnAxis.clear();
      map.columnStep = 0.0;
    }
  }
  return true;
}

bool loadColdMaps(const TFzSchicht& layer, LayerMaps& maps) {
  for (int i = 0; i < kSchadstoffCount; ++i) {
    // Cold slots follow the 12 warm ones: index 0 takes slot 13.
    const std::string name = GebeKennfelddateiname(layer.number, kWarmMapSlots + i + 1);
    TKennfeld& map = maps.cold[static_cast<std::size_t>(i)];
    bool read = false;
    if (!loadMap(name, map, read)) return false;
    if (!read) continue;
    // Here the file's own word sets the kind, since the layer's category does not tell the two
    // cold kinds apart. Any other word, or none, is taken as KAT after a warning.
    if (map.typeWord == "KAT") {
      map.type = MapKind::ColdCatalyst;
    } else if (map.typeWord == "KW") {
      map.type = MapKind::ColdEngine;
    } else {
      WriteEmissionWarning(kUnknownColdType, name);
      map.type = MapKind::ColdCatalyst;
    }
  }
  return true;
}

// Goes by the names in the layer table, without checking that the files can be read.
bool namesAnyColdMap(const TFzSchicht& layer) {
  for (int slot = kWarmMapSlots + 1; slot <= kMapSlots; ++slot)
    if (!GebeKennfelddateiname(layer.number, slot).empty()) return true;
  return false;
}

// Gives 0 when the vehicle has no record or no type; layer numbers begin at 1, so 0 never names a
// layer.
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
    data.computed[i] = 0;
    return;
  }
  // Only a mark of 0 is changed, so calling this again does not overwrite a mark that has moved
  // on.
  if (data.coldStartMarks[i] == 0 && maps->cold[i].type != MapKind::None) data.coldStartMarks[i] = 1;
  const bool mapped = maps->warm[i].type != MapKind::None;
  if (mapped) aktualisiere_abgas(state, data, maps->warm[i], s);
  else data.pollutants[i] = 0.0;
  // Tells a 0 that was read from a map apart from a 0 that stands for no map.
  data.computed[i] = mapped ? 1 : 0;
}

}  // namespace

// Starts from an empty table, so nothing from an earlier run survives. Having no layers counts as
// success, whereas one faulty map file ends the loading with false.
bool InitKennfeld() {
  FreeKennfelder();
  const int32_t count = EmissionLayerCount();
  if (count == 0) return true;
  std::vector<LayerMaps>& t = tables();
  try {
    // The new entries hold default maps, which count as None until a file has been read into them.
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
    // Needs the warm maps loaded first, since the kind of the fuel map shows whether one was read.
    // If layer 2 of 3 names cold maps but has no fuel map, layer 1 keeps its cold maps, layers 2
    // and 3 get none, and the warning names layer 2 only.
    if (maps.warm[static_cast<std::size_t>(indexOf(Schadstoff::Kraftstoff))].type == MapKind::None &&
        namesAnyColdMap(*layer) && !noColdStart) {
      LogWarning(kNoColdStart, static_cast<unsigned long>(j));
      noColdStart = true;
    }
    if (!noColdStart && !loadColdMaps(*layer, maps)) return false;
  }
  return true;
}

// Pointers from WarmMap and ColdMap are invalid afterwards. clear() alone would keep the vector's
// memory, so shrink_to_fit asks for it to be given back.
void FreeKennfelder() {
  tables().clear();
  tables().shrink_to_fit();
}

// One layer with a warm map for the pollutant is enough; other layers may still have none.
bool MapsComputePollutant(Schadstoff s) {
  const auto i = static_cast<std::size_t>(indexOf(s));
  return std::any_of(tables().begin(), tables().end(),
                     [i](const LayerMaps& maps) { return maps.warm[i].type != MapKind::None; });
}

// Null means the layer has no entry. A pointer that is not null can still lead to a map of kind
// None, so check `type` before using its values.
const TKennfeld* WarmMap(int32_t layer, Schadstoff s) {
  const LayerMaps* maps = mapsOf(layer);
  return maps ? &maps->warm[static_cast<std::size_t>(indexOf(s))] : nullptr;
}

const TKennfeld* ColdMap(int32_t layer, Schadstoff s) {
  const LayerMaps* maps = mapsOf(layer);
  return maps ? &maps->cold[static_cast<std::size_t>(indexOf(s))] : nullptr;
}

// For a layer without an entry, all pollutants are set to 0 and marked as not computed, so no
// values of an earlier step remain.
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

// Updates this one pollutant and leaves the others alone. Without a record, emission data or a
// layer it returns silently and changes nothing, whereas KennfeldWerte asserts without data and
// writes zeros without a layer.
void KennfeldVerdunstung(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* record = vehicle.simVehicle;
  const int32_t layer = layerOfVehicle(vehicle);
  if (!record || !record->emissionData || layer == 0) return;
  markAndLookUp(mapsOf(layer), Schadstoff::Verdunstung, DrivingStateOf(vehicle), *record->emissionData);
}

// The mean covers all values of the warm map, so a map holding 2, 4 and 6 gives 4. Without a map
// the result is 1.0, not 0.
double KennfeldMittelwert(int32_t layer, Schadstoff s) {
  const TKennfeld* warm = WarmMap(layer, s);
  return warm && warm->type != MapKind::None ? warm->mean : 1.0;
}

double KennfeldMittelwert(const kernel::TFahrzeug& vehicle, Schadstoff s) {
  return KennfeldMittelwert(layerOfVehicle(vehicle), s);
}

}  // namespace zolvan::emission
