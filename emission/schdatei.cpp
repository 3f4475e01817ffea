/*
 * Reads, holds and writes the table of emission layers, a tab-separated text with a header line
 * and one line of 76 columns per layer. LeseFzSchichten parses the file, drops names of files that
 * do not exist and only then replaces the shared table; SchreibeFzSchichten formats that table
 * again. The other functions read or change the same table by layer number, counted from 1.
 * Parsing and formatting work on plain text without touching the table, and both go by the same
 * column kinds, so a change to one side has to be matched on the other.
 */
#include "emission/schdatei.h"

#include "emission/emission_directory.h"
#include "emission/emission_messages.h"
#include "kernel/step/abort_flag.h"
#include "platform/msgbus/translator.h"
#include "platform/os/atomic_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "schdatei";

constexpr wchar_t kNoSuchLayerFile[] = L"Die Emissionsschichten-Datei %s existiert nicht.";
constexpr wchar_t kBadFormat[] = L"Die Datei enthält kein gültiges SCH-Format.";
constexpr wchar_t kNoSuchDynamicsFile[] = L"Die Datei für die dynamische Korrekturen %s existiert nicht.";
constexpr wchar_t kNoSuchMapFile[] = L"Die Kennfelderdatei %s existiert nicht.";
constexpr wchar_t kWriteFailed[] = L"Fehler beim SCH-Datei schreiben.";
constexpr wchar_t kNoFileText[] = L"Keine Datei";

// How a numeric column is read and written.
enum class Kind { Unsigned, Real, RealTwoDecimals };

// Takes the 1-based file column. Reader and writer both ask here, so moving a column to another
// kind changes what is accepted as well as what is written.
constexpr Kind kindOf(int column) {
  switch (column) {
    case 8: case 9: case 11: case 12: case 13: case 14: case 40: case 41: case 42: case 44:
      return Kind::Unsigned;
    case 45:
      return Kind::RealTwoDecimals;
    default:
      return Kind::Real;
  }
}

constexpr int kFirstGearColumn = 19;
constexpr int kDynamicsColumn = 52;       // 1-based file columns
// The dynamics file in column 52 is followed by the map names, which start at column 53 and fill
// the line up to column 76.
constexpr int kColumnsPerLayer = 76;
constexpr char kEmptyNameWritten[] = "-";

// The state shared by all functions below. A successful read does not set currentFile: that is
// done by SetCurrentLayerFileName, and LeseFzSchichten clears it when the file does not exist.
struct Table {
  std::vector<TFzSchicht> layers;
  std::string header;
  std::wstring currentFile;
};

Table& table() {
  static Table t;
  return t;
}

// The lengths are compared first, which keeps std::equal from running past the end of `b`. Only
// the letters A to Z are folded; umlauts have to match byte for byte.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trimBlanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Accepts whole numbers from 0 to 4294967295; "12.5", "-1" and anything larger are refused. The
// result goes into a double, which holds every 32-bit number exactly.
bool parseUnsigned(std::string_view field, double& out) {
  std::string_view s = trimBlanks(field);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

// Needs a decimal point whatever the locale is: "1,5" leaves the comma unread and fails. Infinite
// and undefined values are refused as well.
bool parseReal(std::string_view field, double& out) {
  std::string_view s = trimBlanks(field);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// An unknown word counts as KKR and is not reported. The layer keeps the word itself in its texts,
// so saving writes it back unchanged.
LayerCategory categoryOf(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, LayerCategory>, 5> kWords = {{
      {"KKR", LayerCategory::KKR},
      {"KR", LayerCategory::KR},
      {"PKW", LayerCategory::PKW},
      {"LNF", LayerCategory::LNF},
      {"SNF", LayerCategory::SNF},
  }};
  for (const auto& [text, category] : kWords)
    if (equalsIgnoringCase(trimBlanks(word), text)) return category;
  return LayerCategory::KKR;
}

// A line end after the last line adds no empty line: "a\nb\n" gives two lines. A carriage return
// stays on the line, and the callers deal with it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// One layer line into `layer`; false at the first field that cannot be read.
bool parseLayerLine(std::string_view line, TFzSchicht& layer) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Every tab ends a field, so two tabs in a row give an empty field and the later columns keep
  // their position.
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  // The tab after the last file name leaves an empty piece; anything more
  // than the 76 columns is not a layer line of this format.
  while (fields.size() > kColumnsPerLayer && trimBlanks(fields.back()).empty()) fields.pop_back();
  // The fixed count has to be checked before the fields are indexed by column below.
  if (fields.size() != kColumnsPerLayer) return false;

  for (int i = 0; i < kLayerTexts; ++i) {
    // An empty text field makes the line invalid, which is why writableText puts a "-" in place of
    // an empty text.
    if (fields[static_cast<std::size_t>(i)].empty()) return false;
    layer.texts[static_cast<std::size_t>(i)] = std::string(fields[static_cast<std::size_t>(i)]);
  }
  layer.category = categoryOf(layer.texts[0]);
  // Reset first, because the loop below counts up.
  layer.gearCount = 0;
  for (int column = kFirstNumberColumn; column < kFirstNumberColumn + kLayerNumbers; ++column) {
    // Columns count from 1 and fields from 0, so column 19 is field 18.
    const std::string_view field = fields[static_cast<std::size_t>(column - 1)];
    double& value = layer.column(column);
    const bool ok = kindOf(column) == Kind::Unsigned ? parseUnsigned(field, value) : parseReal(field, value);
    if (!ok) return false;
    // A ratio of 0 marks an unused gear: 3.5, 2.1, 1.4 and zeros after them give three gears.
    if (column >= kFirstGearColumn && column < kFirstGearColumn + kGearRatios && value > 0.0) ++layer.gearCount;
  }
  layer.dynamicCorrectionFile = std::string(trimBlanks(fields[kDynamicsColumn - 1]));
  // Slot 0 here is field 52, that is file column 53, right after the dynamics file.
  // GebeKennfelddateiname calls the same entry slot 1.
  for (int slot = 0; slot < kMapSlots; ++slot)
    layer.mapFiles[static_cast<std::size_t>(slot)] = std::string(trimBlanks(fields[static_cast<std::size_t>(kDynamicsColumn + slot)]));
  return true;
}

// The buffer has room for the largest double, which has 309 digits before the point. Writing
// rounds: with four decimals 1.23456 becomes 1.2346, and reading the file back gives the rounded
// value.
void appendFixed(std::string& out, double value, int decimals) {
  std::array<char, 512> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  if (error == std::errc()) out.append(buffer.data(), end);
  else out += "0";
}

// A text field as it can be read back: a tab or line break would split it,
// and an empty one would be passed over.
std::string writableText(const std::string& text) {
  std::string out = text;
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return out.empty() ? std::string(kEmptyNameWritten) : out;
}

// All forms of "no file", the translated one included, are written as "-", so the file does not
// depend on the language of the dialogs.
std::string writableName(const std::string& name) {
  return name.empty() || IsNoFileMarker(name) ? std::string(kEmptyNameWritten) : writableText(name);
}

// The name as a message shows it.
std::string shown(const std::string& name) { return name; }

// The error code keeps a file system failure from throwing; such a failure counts as a file that
// does not exist.
bool fileExistsInEmissionFolder(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(InEmissionDirectory(std::filesystem::path(name)), error);
}

// A reported missing file is no reason to stop anything: the report's
// priority has set the abort flag, which is taken back.
void takeBackAbort() { run::SetAbortFlag(run::kAbortNone); }

// `signature` names the calling function in the assertion, since the check itself is shared. The
// caller has to give up on false, because the number would index past the table.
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

// Ignores case and outer blanks. An empty name matches none of the fixed markers, so callers that
// treat it as "no file" test for it themselves.
bool IsNoFileMarker(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kMarkers = {"-", "Keine Datei", "No File", "Keine", "No"};
  const std::string_view s = trimBlanks(name);
  for (std::string_view marker : kMarkers)
    if (equalsIgnoringCase(s, marker)) return true;
  // The translated text is compared as well, because a name chosen in a dialog may carry it. It
  // comes last, so the fixed markers need no translation.
  const std::string translated = ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(kNoFileText)));
  return equalsIgnoringCase(s, translated);
}

// Works on the text alone and reports through content.error. After BadField the layers are only
// partly filled, and failedLayer tells where parsing stopped. Blank lines are not counted: with a
// good layer, a blank line and then a faulty one, failedLayer is 2.
LayerFileContent ParseLayerFileText(std::string_view text) {
  LayerFileContent content;
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty() || isBlankLine(lines.front())) {
    content.error = LayerFileError::NoHeader;
    return content;
  }
  std::string_view header = lines.front();
  while (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  // Stored before the layers are counted, so a file with a header and no layers still delivers its
  // header.
  content.header = std::string(header);
  std::size_t count = 0;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!isBlankLine(lines[i])) ++count;
  if (count == 0) {
    content.error = LayerFileError::NoLayers;
    return content;
  }
  content.layers.resize(count);
  int32_t number = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (isBlankLine(lines[i])) continue;
    TFzSchicht& layer = content.layers[static_cast<std::size_t>(number)];
    // The reference above was taken with the old count, so entry 0 gets number 1. The rest of the
    // module relies on number being index plus one.
    layer.number = ++number;
    if (!parseLayerLine(lines[i], layer)) {
      content.error = LayerFileError::BadField;
      content.failedLayer = number;
      return content;
    }
  }
  return content;
}

// Writes the columns in the order in which parseLayerLine reads them. The last name is followed by
// a tab too, which gives the reader an empty 77th piece that it drops.
std::string FormatLayerFileText(const std::string& header, const std::vector<TFzSchicht>& layers) {
  std::string out = header;
  out += '\n';
  for (const TFzSchicht& layer : layers) {
    for (const std::string& text : layer.texts) {
      out += writableText(text);
      out += '\t';
    }
    for (int column = kFirstNumberColumn; column < kFirstNumberColumn + kLayerNumbers; ++column) {
      const double value = layer.column(column);
      switch (kindOf(column)) {
        case Kind::Unsigned:
          // The clamp comes before the cast because converting a double outside the target range
          // is undefined. Fractions are cut off, so 2.7 is written as 2.
          out += std::to_string(static_cast<uint32_t>(std::clamp(value, 0.0, 4294967295.0)));
          break;
        case Kind::Real:
          appendFixed(out, value, 4);
          break;
        case Kind::RealTwoDecimals:
          appendFixed(out, value, 2);
          break;
      }
      out += '\t';
    }
    out += writableName(layer.dynamicCorrectionFile);
    out += '\t';
    for (const std::string& name : layer.mapFiles) {
      out += writableName(name);
      out += '\t';
    }
    out += '\n';
  }
  return out;
}

// Replaces the layer table only when the whole file could be parsed. A missing or unreadable file,
// or one without a header, leaves the layers loaded before in place, while a fault after the
// header empties the table. Missing dynamics or map files are reported, but do not make the read
// fail.
bool LeseFzSchichten(const std::wstring& name) {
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
    ReportEmissionError(kBadFormat);
    return false;
  }
  // The new header is taken over even if the layers turn out to be faulty; only a file without a
  // header leaves the old one.
  table().header = content.header;
  if (content.error != LayerFileError::None) {
    // A faulty line leaves no layer loaded: a half-read table written back
    // by the dialog would cost the file its later layers.
    table().layers.clear();
    ReportEmissionError(kBadFormat);
    return false;
  }
  // Afterwards a name is either empty or was found in the emission folder at this moment. A
  // cleared name is written as "-" at the next save, so the reference to the missing file is then
  // gone from the file as well.
  for (TFzSchicht& layer : content.layers) {
    std::string& dynamics = layer.dynamicCorrectionFile;
    if (!dynamics.empty() && !IsNoFileMarker(dynamics) && !fileExistsInEmissionFolder(dynamics)) {
      ReportEmissionError(kNoSuchDynamicsFile, shown(dynamics));
      takeBackAbort();
      dynamics.clear();
    } else if (IsNoFileMarker(dynamics)) {
      dynamics.clear();
    }
    for (std::string& map : layer.mapFiles) {
      if (map.empty() || IsNoFileMarker(map)) {
        map.clear();
      } else if (!fileExistsInEmissionFolder(map)) {
        ReportEmissionError(kNoSuchMapFile, shown(map));
        takeBackAbort();
        map.clear();
      }
    }
  }
  table().layers = std::move(content.layers);
  return true;
}

// When the target exists, its own first line is kept as the header, and the one in the table is
// used just for a new file. The old file therefore has to be read completely before it is
// replaced.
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
    // An existing file with a blank first line is not taken for a layer file and is left
    // untouched.
    if (isBlankLine(first)) {
      ReportEmissionError(kBadFormat);
      return false;
    }
    header = std::string(first);
  }
  if (isBlankLine(header)) {
    // A file with an empty first line could not be read back.
    ReportEmissionError(kBadFormat);
    return false;
  }
  // The call returns a text that is empty on success, so a non-empty result means the file was not
  // written.
  if (!ZOs::WriteFileAtomically(path.string(), FormatLayerFileText(header, table().layers)).empty()) {
    ReportEmissionError(kWriteFailed);
    return false;
  }
  return true;
}

int32_t EmissionLayerCount() { return static_cast<int32_t>(table().layers.size()); }

// The pointer is valid until the layers are read again, replaced or freed. Numbers outside 1 to
// the layer count give null without an assertion, unlike in GebeKennfelddateiname.
const TFzSchicht* GetEmissionLayer(int32_t number) {
  const auto& layers = table().layers;
  if (number < 1 || static_cast<std::size_t>(number) > layers.size()) return nullptr;
  return &layers[static_cast<std::size_t>(number - 1)];
}

// An empty result means no file, whether the slot is empty, holds a marker such as "Keine Datei",
// or one of the numbers is out of range; the last case also asserts.
std::string GebeKennfelddateiname(int32_t layer, int32_t slot) {
  constexpr const char* kSignature = "std::string GebeKennfelddateiname(int32_t, int32_t)";
  if (!validLayer(layer, kSignature) || !validSlot(slot, kSignature)) return {};
  const std::string& name =
      table().layers[static_cast<std::size_t>(layer - 1)].mapFiles[static_cast<std::size_t>(slot - 1)];
  return IsNoFileMarker(name) ? std::string() : name;
}

// Stores the name as given, without looking for the file. Markers may be stored too:
// GebeKennfelddateiname turns them into an empty name and saving turns them into "-".
void SetzeKennfelddateiname(int32_t layer, int32_t slot, const std::string& name) {
  constexpr const char* kSignature = "void SetzeKennfelddateiname(int32_t, int32_t, const std::string&)";
  if (!validLayer(layer, kSignature) || !validSlot(slot, kSignature)) return;
  table().layers[static_cast<std::size_t>(layer - 1)].mapFiles[static_cast<std::size_t>(slot - 1)] = name;
}

const std::string& LayerFileHeader() { return table().header; }
const std::wstring& CurrentLayerFileName() { return table().currentFile; }
void SetCurrentLayerFileName(const std::wstring& name) { table().currentFile = name; }

// The header and the current file name stay; only the layers go.
void FreeEmissionLayers() { table().layers.clear(); }

// Numbers and gear counts are worked out anew, so the caller's values for them do not matter.
// Deleting layer 2 of 3 makes the old layer 3 the new layer 2. Categories and file names are taken
// as they come, without the checks made by LeseFzSchichten.
void SetEmissionLayers(std::vector<TFzSchicht> layers, std::string header) {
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
