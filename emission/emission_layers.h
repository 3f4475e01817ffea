#pragma once
// The emission layers ("Fahrzeugschichten", vehicle layers) and their file.
//
// A layer describes one class of vehicles for the engine-map calculation:
// its category (which decides the kind of engine map), drivetrain and
// resistance values, gear ratios, the file of its dynamics correction and
// the files of its 24 engine maps. Vehicle types name a layer by its number
// (1 = the first layer of the file). All layers of a process come from one
// layer file (".sch"), held in one table from a read until the network's
// data are freed; the emission dialog reads it and writes it back after the
// user changed map file names.
//
// Layer file format (text, UTF-8 names):
//   line 1: a header, any text that is not empty; kept and written back.
//   then one line per layer; blank lines between them are passed over. Every
//   field is followed by one tab: 7 texts, 44 numbers, 25 file names
//   (76 columns), see kColumns in emission_layers.cpp and the README of the
//   emission folder. A file name "-", "No File", "Keine Datei", "Keine" or
//   "No" (any case) means none.
//
// Everything here runs on the user-interface thread; the run only reads the
// table.

#include "emission/value_fault.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolvan::emission {

// Column 1 of a layer line (compared without regard to case); any other
// word gives KKR.
enum class LayerCategory : int32_t { KKR = 0, KR = 1, PKW = 2, LNF = 3, SNF = 4 };

inline constexpr int kLayerTexts = 7;        // columns 1 to 7
inline constexpr int kLayerNumbers = 44;     // columns 8 to 51
inline constexpr int kGearRatios = 20;       // columns 19 to 38
inline constexpr int kMapSlots = 24;         // columns 53 to 76: 12 warm-start, then 12 cold-start maps
inline constexpr int kWarmMapSlots = 12;
inline constexpr int kFirstNumberColumn = 8;

struct TFzSchicht {
  int32_t number = 0;  // 1-based, from the line's place in the file
  std::array<std::string, kLayerTexts> texts;  // column 1 the category word, column 2 the name
  LayerCategory category = LayerCategory::KKR;
  // Columns 8 to 51 by column - 8; the integer columns hold whole numbers.
  std::array<double, kLayerNumbers> numbers{};
  int32_t gearCount = 0;  // ratios above 0 among columns 19 to 38
  std::string dynamicCorrectionFile;              // column 52; empty: none
  std::array<std::string, kMapSlots> mapFiles;    // columns 53 to 76; empty: none

  double column(int fileColumn) const { return numbers[static_cast<std::size_t>(fileColumn - kFirstNumberColumn)]; }
  double& column(int fileColumn) { return numbers[static_cast<std::size_t>(fileColumn - kFirstNumberColumn)]; }

  const std::string& name() const { return texts[1]; }
  uint32_t transmissionType() const { return static_cast<uint32_t>(column(8)); }
  double dragFactor() const { return column(16); }     // k
  double dragExponent() const { return column(17); }   // e
  // Relative engine speed per km/h in gear 1 to 20; 0 ends the gears.
  double gearRatio(int gear) const { return column(18 + gear); }
  uint32_t idleEngineSpeed() const { return static_cast<uint32_t>(column(40)); }   // rpm
  uint32_t ratedEngineSpeed() const { return static_cast<uint32_t>(column(41)); }  // rpm
  double rollingResistance() const { return column(47); }       // c0
  double rollingResistanceSpeed() const { return column(48); }  // c1, per m/s
  double additionalPower() const { return column(50); }          // kW
};

// Why a layer text could not be taken.
enum class LayerFileError { None, NoHeader, NoLayers, BadField, ValueOutOfRange };

struct LayerFileContent {
  std::string header;
  std::vector<TFzSchicht> layers;
  LayerFileError error = LayerFileError::None;
  int32_t failedLayer = 0;  // BadField, ValueOutOfRange: the layer whose line is faulty
  ValueFault fault;         // ValueOutOfRange: its line, column and number
};

// The layers of a layer file's text, without looking at the file system:
// texts, categories, numbers and gear counts, and the file names as they
// stand (no-file markers included). On an error `error` says which and no
// layer is returned; nothing is left out silently. The numbers the engine
// power and gear are worked out from must lie where the power balance
// holds: gear ratios 0 to 10 per km/h, idle and rated engine speed 0 to
// 100000 rpm, and in an SNF layer the drag factor 0 to 10, the drag
// exponent 0 to 2, the rolling resistance and its speed factor 0 to 1 and
// the additional power 0 to 10000 kW (ValueOutOfRange otherwise); the other
// numbers are kept as they stand. Never throws on any input; the memory it
// takes grows with the layers it has read, not with the lines the text has.
LayerFileContent ParseLayerFileText(std::string_view text);
// The text SchreibeFzSchichten writes for `header` and `layers`.
std::string FormatLayerFileText(const std::string& header, const std::vector<TFzSchicht>& layers);

// Whether `name` is one of the no-file markers.
bool IsNoFileMarker(std::string_view name);

// Reads the layer file `name`, found in the emission folder, into the table.
// Missing files, faulty lines and names of missing maps are reported as
// runtime errors naming the file. After a faulty layer line no layer stays
// loaded, so a half-read table can never be written back over the file.
bool LeseFzSchichten(const std::wstring& name);
// Writes the table to `name` in the emission folder, keeping that file's
// header (or the header of the last read when there is no such file). The
// old file stays untouched when writing fails.
bool SchreibeFzSchichten(const std::wstring& name);

int32_t EmissionLayerCount();
// Layer `number` (1 to the count); null for 0, above the count or with no
// layers loaded.
const TFzSchicht* GetEmissionLayer(int32_t number);
// The file name of map slot `slot` (1 to 24) of layer `layer`; empty when it
// has none. Assertion reports for a layer or slot out of range.
std::string GebeKennfelddateiname(int32_t layer, int32_t slot);
// Stores `name` for the slot; an empty name clears it.
void SetzeKennfelddateiname(int32_t layer, int32_t slot, const std::string& name);
// The header of the last layer file read.
const std::string& LayerFileHeader();
// The current layer file (empty when none): set by the emission dialog,
// cleared when a read finds no such file.
const std::wstring& CurrentLayerFileName();
void SetCurrentLayerFileName(const std::wstring& name);

// Frees the table; the count becomes 0.
void FreeEmissionLayers();
// Replaces the table (tests and the fuzz targets build layers in memory).
void SetEmissionLayers(std::vector<TFzSchicht> layers, std::string header = "Layers");

}  // namespace zolvan::emission
