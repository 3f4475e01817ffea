/*
 * Keeps the process's single table of emission layers and moves it between memory and the layer
 * file. A read parses the text first, then looks for the named correction and map files in the
 * emission folder, and installs the new layers only once the whole text has been accepted. A write
 * takes its header from the file it replaces, if there is one. The accessors work on the same
 * table, so layer numbers and pointers into it hold only until the layers are replaced or freed.
 */
#include "emission/emission_layers.h"

#include "emission/detail/text_fields.h"
#include "emission/emission.h"
#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "simdata/abort_flag.h"
#include "platform/os/atomic_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <filesystem>
#include <system_error>

namespace zolvan::emission {
namespace {

using detail::isBlankLine;
using detail::splitLines;

constexpr const char* kModule = "schdatei";

// Translations are looked up by these texts, so a changed wording needs a changed translation too.
// Each %s takes one file name.
constexpr wchar_t kNoSuchLayerFile[] = L"Die Emissionsschichten-Datei %s existiert nicht.";
constexpr wchar_t kBadFormat[] = L"Die Datei enthält kein gültiges SCH-Format.";
constexpr wchar_t kNoSuchDynamicsFile[] = L"Die Datei für die dynamische Korrekturen %s existiert nicht.";
constexpr wchar_t kNoSuchMapFile[] = L"Die Kennfelderdatei %s existiert nicht.";
constexpr wchar_t kWriteFailed[] = L"Fehler beim SCH-Datei schreiben.";

struct Table {
  std::vector<TFzSchicht> layers;
  std::string header;
  std::wstring currentFile;
};

Table& table() {
  static Table t;
  return t;
}

// The overload with an error code reports failure without throwing: a path that cannot be examined
// counts as missing, and so does a folder of that name.
bool fileExistsInEmissionFolder(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(InEmissionDirectory(std::filesystem::path(name)), error);
}

// A reported missing file is no reason to stop anything: the report's
// priority has set the abort flag, which is taken back.
void takeBackAbort() { run::SetAbortFlag(run::kAbortNone); }

// With an empty table the count is 0 and every number fails. The signature comes from the caller,
// because module and line are the same for all callers and could not tell which function got the
// bad number.
bool validLayer(int32_t layer, const char* signature) {
  if (layer < 1 || layer > EmissionLayerCount()) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
    return false;
  }
  return true;
}

bool validSlot(int32_t slot, const char* signature) {
  if (slot < 1 || slot > kMapSlots) {
    ZUtils::PostAssert(kModule, __LINE__, signature);
    return false;
  }
  return true;
}

}  // namespace

// An empty name, a missing or unreadable file and a missing header leave the loaded layers as they
// were, while a fault further down empties them. Correction or map files that are not found merely
// lose their names, and the read still returns true.
bool LeseFzSchichten(const std::wstring& name) {
  RegisterWithKernel();
  if (name.empty()) return false;
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(ZUtils::WideToFileName(name)));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    ReportEmissionError(kNoSuchLayerFile, name);
    table().currentFile.clear();
    takeBackAbort();
    return false;
  }
  std::string text;
  if (!ReadWholeFile(path.string(), text)) return false;
  LayerFileContent content = ParseLayerFileText(text);
  if (content.error == LayerFileError::NoHeader) {
    // The abort flag raised by this report stays set, unlike after a missing file.
    ReportEmissionError(kBadFormat);
    return false;
  }
  // Stored before the layer errors are looked at, so after a faulty line the table has the new
  // header and no layers.
  table().header = content.header;
  if (content.error != LayerFileError::None) {
    // A faulty line leaves no layer loaded: a half-read table written back
    // by the dialog would cost the file its later layers.
    table().layers.clear();
    if (content.error == LayerFileError::ValueOutOfRange)
      ReportValueFault(ZUtils::WideToUtf8(name), content.fault);
    else
      ReportEmissionError(kBadFormat);
    return false;
  }
  // Names are cleared in the parsed content before it becomes the table, so a marker or the name
  // of an absent file does not get into the table from a read.
  for (TFzSchicht& layer : content.layers) {
    std::string& dynamics = layer.dynamicCorrectionFile;
    if (!dynamics.empty() && !IsNoFileMarker(dynamics) && !fileExistsInEmissionFolder(dynamics)) {
      ReportEmissionError(kNoSuchDynamicsFile, dynamics);
      takeBackAbort();
      dynamics.clear();
    } else if (IsNoFileMarker(dynamics)) {
      dynamics.clear();
    }
    for (std::string& map : layer.mapFiles) {
      if (map.empty() || IsNoFileMarker(map)) {
        map.clear();
      } else if (!fileExistsInEmissionFolder(map)) {
        ReportEmissionError(kNoSuchMapFile, map);
        takeBackAbort();
        map.clear();
      }
    }
  }
  table().layers = std::move(content.layers);
  return true;
}

bool SchreibeFzSchichten(const std::wstring& name) {
  if (name.empty()) return false;
  const std::filesystem::path path = InEmissionDirectory(std::filesystem::path(ZUtils::WideToFileName(name)));
  std::string header = table().header;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    std::string text;
    if (!ReadWholeFile(path.string(), text)) {
      ReportEmissionError(kWriteFailed);
      return false;
    }
    const std::vector<std::string_view> lines = splitLines(text);
    std::string_view first = lines.empty() ? std::string_view() : lines.front();
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    // An existing file without any line ends up here too: it is refused, not overwritten.
    if (isBlankLine(first)) {
      ReportEmissionError(kBadFormat);
      return false;
    }
    // Copied because `first` points into `text`, which ends with this block.
    header = std::string(first);
  }
  if (isBlankLine(header)) {
    // A file with an empty first line could not be read back.
    ReportEmissionError(kBadFormat);
    return false;
  }
  // An empty result means success. The text is built in full before the write begins.
  if (!ZOs::WriteFileAtomically(path.string(), FormatLayerFileText(header, table().layers)).empty()) {
    ReportEmissionError(kWriteFailed);
    return false;
  }
  return true;
}

int32_t EmissionLayerCount() { return static_cast<int32_t>(table().layers.size()); }

// The pointer leads into the table's vector and dangles once the layers are read again, set or
// freed.
const TFzSchicht* GetEmissionLayer(int32_t number) {
  const auto& layers = table().layers;
  if (number < 1 || static_cast<std::size_t>(number) > layers.size()) return nullptr;
  return &layers[static_cast<std::size_t>(number - 1)];
}

// Both numbers count from 1: layer 2, slot 13 is layers[1].mapFiles[12], the first cold-start map.
// A bad layer ends the test before the slot is looked at, so one call posts at most one assertion.
std::string GebeKennfelddateiname(int32_t layer, int32_t slot) {
  constexpr const char* kSignature = "std::string GebeKennfelddateiname(int32_t, int32_t)";
  if (!validLayer(layer, kSignature) || !validSlot(slot, kSignature)) return {};
  const std::string& name =
      table().layers[static_cast<std::size_t>(layer - 1)].mapFiles[static_cast<std::size_t>(slot - 1)];
  // SetzeKennfelddateiname and SetEmissionLayers store names unchecked, so a marker can stand
  // here; the caller gets an empty name for it.
  return IsNoFileMarker(name) ? std::string() : name;
}

void SetzeKennfelddateiname(int32_t layer, int32_t slot, const std::string& name) {
  constexpr const char* kSignature = "void SetzeKennfelddateiname(int32_t, int32_t, const std::string&)";
  if (!validLayer(layer, kSignature) || !validSlot(slot, kSignature)) return;
  table().layers[static_cast<std::size_t>(layer - 1)].mapFiles[static_cast<std::size_t>(slot - 1)] = name;
}

const std::string& LayerFileHeader() { return table().header; }
const std::wstring& CurrentLayerFileName() { return table().currentFile; }
void SetCurrentLayerFileName(const std::wstring& name) { table().currentFile = name; }

// The header and the current file name stay.
void FreeEmissionLayers() { table().layers.clear(); }

// Numbers and gear counts passed in are overwritten: ratios of 0.03 and 0.02 followed by zeros
// give a gearCount of 2.
void SetEmissionLayers(std::vector<TFzSchicht> layers, std::string header) {
  RegisterWithKernel();
  int32_t number = 0;
  for (TFzSchicht& layer : layers) {
    layer.number = ++number;
    layer.gearCount = 0;
    for (int gear = 1; gear <= kGearRatios; ++gear)
      if (layer.gearRatio(gear) > 0.0) ++layer.gearCount;
  }
  table().layers = std::move(layers);
  table().header = std::move(header);
}

}  // namespace zolvan::emission
