/*
 * Converts between the text of a layer file and a list of layers. Reading keeps the first line as
 * the header, then takes each non-blank line as one tab-separated layer and stops at the first bad
 * one, reporting the error and layer number in the returned content. Writing emits the same column
 * order: texts, numbers, the dynamic correction file, then the map files. Both directions take a
 * number's format from the same column table, so a column changed for one changes for the other.
 * Missing file names are written as a dash, because an empty text field is refused on reading.
 */
#include "emission/schdatei.h"

#include "emission/detail/text_fields.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

// The layer file's text on its own: its lines read into layers and layers
// written as lines. Nothing here touches files or the process's table, so
// the fuzz target takes it alone.

namespace zolvan::emission {
namespace {

using detail::isBlankLine;
using detail::parseReal;
using detail::parseUnsigned;
using detail::splitLines;
using detail::trimBlanks;

constexpr wchar_t kNoFileText[] = L"Keine Datei";

// How a numeric column is read and written.
enum class Kind { Unsigned, Real, RealTwoDecimals };

// Takes the 1-based file column, not the index into the split fields. The parser uses it to choose
// between parseUnsigned and parseReal, the writer to choose the decimals.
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
constexpr int kColumnsPerLayer = 76;
constexpr char kEmptyNameWritten[] = "-";

// Folds only A to Z, so other bytes, such as those of a UTF-8 umlaut, must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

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
  // An unknown word is not an error: the layer is read as KKR, while its text keeps the word as
  // written.
  return LayerCategory::KKR;
}

// One layer line into `layer`; false at the first field that cannot be read.
bool parseLayerLine(std::string_view line, TFzSchicht& layer) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // The pieces are views into the line, so they are copied into strings before being kept in the
  // layer.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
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
  // Too few columns fail here as well, so the fixed indexes below stay within the fields.
  if (fields.size() != kColumnsPerLayer) return false;

  for (int i = 0; i < kLayerTexts; ++i) {
    if (fields[static_cast<std::size_t>(i)].empty()) return false;
    layer.texts[static_cast<std::size_t>(i)] = std::string(fields[static_cast<std::size_t>(i)]);
  }
  layer.category = categoryOf(layer.texts[0]);
  layer.gearCount = 0;
  for (int column = kFirstNumberColumn; column < kFirstNumberColumn + kLayerNumbers; ++column) {
    const std::string_view field = fields[static_cast<std::size_t>(column - 1)];
    double& value = layer.column(column);
    const bool ok = kindOf(column) == Kind::Unsigned ? parseUnsigned(field, value) : parseReal(field, value);
    if (!ok) return false;
    // Counts the positive ratios rather than finding the last one: 3.5, 0 and 1.2 give 2.
    if (column >= kFirstGearColumn && column < kFirstGearColumn + kGearRatios && value > 0.0) ++layer.gearCount;
  }
  layer.dynamicCorrectionFile = std::string(trimBlanks(fields[kDynamicsColumn - 1]));
  for (int slot = 0; slot < kMapSlots; ++slot)
    layer.mapFiles[static_cast<std::size_t>(slot)] = std::string(trimBlanks(fields[static_cast<std::size_t>(kDynamicsColumn + slot)]));
  return true;
}

void appendFixed(std::string& out, double value, int decimals) {
  // Large enough for any finite double here: up to 309 digits before the point, plus sign, point
  // and four decimals.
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

// Any no-file marker, in whichever language, is written as the same dash, so the file does not
// depend on the language.
std::string writableName(const std::string& name) {
  return name.empty() || IsNoFileMarker(name) ? std::string(kEmptyNameWritten) : writableText(name);
}

}  // namespace

bool IsNoFileMarker(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kMarkers = {"-", "Keine Datei", "No File", "Keine", "No"};
  const std::string_view s = trimBlanks(name);
  for (std::string_view marker : kMarkers)
    if (equalsIgnoringCase(s, marker)) return true;
  // Looked up only when no fixed marker matches, so that the wording of the user's language counts
  // too.
  const std::string translated = ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(kNoFileText)));
  return equalsIgnoringCase(s, translated);
}

LayerFileContent ParseLayerFileText(std::string_view text) {
  LayerFileContent content;
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty() || isBlankLine(lines.front())) {
    content.error = LayerFileError::NoHeader;
    return content;
  }
  std::string_view header = lines.front();
  while (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  content.header = std::string(header);
  std::size_t count = 0;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!isBlankLine(lines[i])) ++count;
  if (count == 0) {
    content.error = LayerFileError::NoLayers;
    return content;
  }
  // Sized before parsing, so after a bad field the list still has its full length: the failed
  // layer may be partly filled and those after it are unread.
  content.layers.resize(count);
  int32_t number = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (isBlankLine(lines[i])) continue;
    TFzSchicht& layer = content.layers[static_cast<std::size_t>(number)];
    // The index is used before the increment, so layers[0] gets number 1. Blank lines take no
    // number, so failedLayer counts layers, not file lines.
    layer.number = ++number;
    if (!parseLayerLine(lines[i], layer)) {
      content.error = LayerFileError::BadField;
      content.failedLayer = number;
      return content;
    }
  }
  return content;
}

// The header is written as it stands; it must be a single non-blank line for ParseLayerFileText to
// read the result back.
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
          // Clamped first because converting an out-of-range double to an integer is undefined.
          // The fraction is cut, not rounded: 12.9 becomes 12 and -3 becomes 0.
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

}  // namespace zolvan::emission
