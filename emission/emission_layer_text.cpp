#include "emission/emission_layers.h"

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

using detail::inRange;
using detail::isBlankLine;
using detail::parseReal;
using detail::parseUnsigned;
using detail::trimBlanks;

constexpr wchar_t kNoFileText[] = L"Keine Datei";

// How a numeric column is read and written.
enum class Kind { Unsigned, Real, RealTwoDecimals };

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

// The ranges of the numbers the engine power and gear are worked out from
// (see gearing.h): beyond them the power balance gives no power a vehicle
// could have (a negative rolling resistance, a frontal area of 0 times
// infinity). The drag and resistance columns are read for SNF layers only.
struct ColumnRange {
  int column;
  const char* what;
  double low;
  double high;
  bool snfOnly;
};
constexpr ColumnRange kColumnRanges[] = {
    {16, "the drag factor (column 16)", 0.0, 10.0, true},
    {17, "the drag exponent (column 17)", 0.0, 2.0, true},
    {40, "the idle engine speed (column 40)", 0.0, 100000.0, false},
    {41, "the rated engine speed (column 41)", 0.0, 100000.0, false},
    {47, "the rolling resistance (column 47)", 0.0, 1.0, true},
    {48, "the rolling resistance's speed factor (column 48)", 0.0, 1.0, true},
    {50, "the additional power (column 50)", 0.0, 10000.0, true},
};
constexpr double kLargestGearRatio = 10.0;  // relative engine speed per km/h

constexpr int kFirstGearColumn = 19;
constexpr int kDynamicsColumn = 52;       // 1-based file columns
constexpr int kColumnsPerLayer = 76;
constexpr char kEmptyNameWritten[] = "-";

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
  return LayerCategory::KKR;
}

// One layer line (line `lineNumber` of the file) into `layer`; the first
// field that cannot be read, or a number out of its range (with `fault`).
LayerFileError parseLayerLine(std::string_view line, int32_t lineNumber, TFzSchicht& layer, ValueFault& fault) {
  // Blanks around the line are no part of its first or last field; a
  // carriage return counts as one at either end, as it is written as one.
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == '\r' || line.front() == ' ')) line.remove_prefix(1);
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
  if (fields.size() != kColumnsPerLayer) return LayerFileError::BadField;

  for (int i = 0; i < kLayerTexts; ++i) {
    if (fields[static_cast<std::size_t>(i)].empty()) return LayerFileError::BadField;
    layer.texts[static_cast<std::size_t>(i)] = std::string(fields[static_cast<std::size_t>(i)]);
  }
  layer.category = categoryOf(layer.texts[0]);
  layer.gearCount = 0;
  for (int column = kFirstNumberColumn; column < kFirstNumberColumn + kLayerNumbers; ++column) {
    const std::string_view field = fields[static_cast<std::size_t>(column - 1)];
    double& value = layer.column(column);
    const bool ok = kindOf(column) == Kind::Unsigned ? parseUnsigned(field, value) : parseReal(field, value);
    if (!ok) return LayerFileError::BadField;
    if (column >= kFirstGearColumn && column < kFirstGearColumn + kGearRatios) {
      if (!inRange(value, 0.0, kLargestGearRatio, field, lineNumber,
                   ("the gear ratio of gear " + std::to_string(column - kFirstGearColumn + 1) + " (column " +
                    std::to_string(column) + ")").c_str(),
                   &fault))
        return LayerFileError::ValueOutOfRange;
      if (value > 0.0) ++layer.gearCount;
    }
  }
  for (const ColumnRange& range : kColumnRanges) {
    if (range.snfOnly && layer.category != LayerCategory::SNF) continue;
    if (!inRange(layer.column(range.column), range.low, range.high, fields[static_cast<std::size_t>(range.column - 1)],
                 lineNumber, range.what, &fault))
      return LayerFileError::ValueOutOfRange;
  }
  layer.dynamicCorrectionFile = std::string(trimBlanks(fields[kDynamicsColumn - 1]));
  for (int slot = 0; slot < kMapSlots; ++slot)
    layer.mapFiles[static_cast<std::size_t>(slot)] = std::string(trimBlanks(fields[static_cast<std::size_t>(kDynamicsColumn + slot)]));
  return LayerFileError::None;
}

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

std::string writableName(const std::string& name) {
  return name.empty() || IsNoFileMarker(name) ? std::string(kEmptyNameWritten) : writableText(name);
}

}  // namespace

bool IsNoFileMarker(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kMarkers = {"-", "Keine Datei", "No File", "Keine", "No"};
  const std::string_view s = trimBlanks(name);
  for (std::string_view marker : kMarkers)
    if (equalsIgnoringCase(s, marker)) return true;
  const std::string translated = ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(kNoFileText)));
  return equalsIgnoringCase(s, translated);
}

LayerFileContent ParseLayerFileText(std::string_view text) {
  LayerFileContent content;
  // Line by line, each layer made once its line is read: a layer takes far
  // more memory than its shortest faulty line, so a text of many short lines
  // must end at its first, not after making a layer for each.
  std::size_t start = 0;
  auto nextLine = [&text, &start]() {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
  };
  std::string_view header = text.empty() ? std::string_view() : nextLine();
  if (isBlankLine(header)) {
    content.error = LayerFileError::NoHeader;
    return content;
  }
  while (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  content.header = std::string(header);
  int32_t lineNumber = 1;
  while (start < text.size()) {
    const std::string_view line = nextLine();
    ++lineNumber;
    if (isBlankLine(line)) continue;
    TFzSchicht layer;
    layer.number = static_cast<int32_t>(content.layers.size()) + 1;
    const LayerFileError error = parseLayerLine(line, lineNumber, layer, content.fault);
    if (error != LayerFileError::None) {
      content.error = error;
      content.failedLayer = layer.number;
      content.layers.clear();
      return content;
    }
    content.layers.push_back(std::move(layer));
  }
  if (content.layers.empty()) content.error = LayerFileError::NoLayers;
  return content;
}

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
