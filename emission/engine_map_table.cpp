#include "emission/engine_maps.h"

#include "emission/detail/text_fields.h"
#include "emission/emission_data.h"
#include "emission/gearing.h"
#include "emission/value_fault.h"

#include <algorithm>
#include <cmath>

// One engine map on its own: its text, its axes and its look-up. Nothing
// here touches files or the run's tables, so the fuzz target takes it alone.

namespace zolvan::emission {
namespace {

// Two neighbouring gaps of an equidistant axis differ by at most this.
constexpr double kEquidistanceTolerance = 0.01;
constexpr double kMsToKmh = 3.6;
constexpr double kPerThousand = 1000.0;
constexpr double kSecondsPerHour = 3600.0;

}  // namespace

MapParseError ParseKennfeldText(std::string_view text, TKennfeld& map, ValueFault* fault) {
  map = TKennfeld();
  if (text.empty()) return MapParseError::NoFirstLine;
  const std::size_t firstEnd = text.find('\n');
  std::string_view first = text.substr(0, firstEnd);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.size() > kLongestFirstLine) return MapParseError::BadFormat;
  const std::vector<std::string_view> head = detail::tokens(first);
  if (head.empty() || head.front().size() > kLongestTypeWord) return MapParseError::BadFormat;
  const std::string_view typeToken = head.front();
  if (typeToken.front() < '0' || typeToken.front() > '9') map.typeWord = std::string(typeToken);
  map.columnAxis.resize(head.size() - 1);
  for (std::size_t i = 1; i < head.size(); ++i) {
    if (!detail::parseReal(head[i], map.columnAxis[i - 1])) return MapParseError::BadFormat;
    if (!detail::inRange(map.columnAxis[i - 1], -kLargestMapAxisValue, kLargestMapAxisValue, head[i], 1,
                         "the axis value", fault))
      return MapParseError::ValueOutOfRange;
  }
  map.columns = static_cast<int32_t>(map.columnAxis.size());
  // A map without a column has no value to look up.
  if (map.columns == 0) return MapParseError::BadFormat;

  // Row by row, each checked whole before it is kept: a faulty text ends at
  // its first faulty row, whatever it announces after it.
  const std::size_t columns = map.columnAxis.size();
  double sum = 0.0;
  std::vector<double> row;
  int32_t lineNumber = 1;
  for (std::size_t start = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const std::vector<std::string_view> fields = detail::tokens(line);
    if (fields.size() != columns + 1) return MapParseError::BadFormat;
    row.resize(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c)
      if (!detail::parseReal(fields[c], row[c])) return MapParseError::BadFormat;
    if (!detail::inRange(row[0], -kLargestMapAxisValue, kLargestMapAxisValue, fields[0], lineNumber,
                         "the axis value", fault))
      return MapParseError::ValueOutOfRange;
    for (std::size_t c = 1; c < fields.size(); ++c) {
      if (!detail::inRange(row[c], 0.0, kLargestMapValue, fields[c], lineNumber, "the value", fault))
        return MapParseError::ValueOutOfRange;
      sum += row[c];
    }
    map.rowAxis.push_back(row[0]);
    map.values.insert(map.values.end(), row.begin() + 1, row.end());
  }
  // A map without a row has no value to look up.
  if (map.rowAxis.empty()) return MapParseError::BadFormat;
  map.rows = static_cast<int32_t>(map.rowAxis.size());
  map.mean = sum / static_cast<double>(map.values.size());
  map.rowStep = AxisStep(map.rowAxis);
  map.columnStep = AxisStep(map.columnAxis);
  return MapParseError::None;
}

double AxisStep(const std::vector<double>& axis) {
  if (axis.size() < 2) return 0.0;
  const double first = axis[1] - axis[0];
  // A falling or flat axis has no step to divide by: it is searched.
  if (!(first > 0.0)) return 0.0;
  for (std::size_t i = 1; i + 1 < axis.size(); ++i)
    if (std::fabs(std::fabs(axis[i + 1] - axis[i]) - first) > kEquidistanceTolerance) return 0.0;
  return first;
}

std::size_t AxisIndex(const std::vector<double>& axis, double step, double x) {
  const std::size_t last = axis.size() - 1;
  if (step > 0.0) {
    const double q = (x - axis.front()) / step;
    // Compared as a real first: a huge or undefined x must not be
    // converted to an index.
    if (!(q >= 0.0)) return 0;
    if (q >= static_cast<double>(axis.size())) return last;
    std::size_t i = static_cast<std::size_t>(q);
    if (x - axis[i] > step / 2.0) ++i;
    return std::min(i, last);
  }
  const auto upper = std::upper_bound(axis.begin(), axis.end(), x);
  if (upper == axis.begin()) return 0;
  if (upper == axis.end()) return last;
  const std::size_t k = static_cast<std::size_t>(upper - axis.begin());
  return (axis[k] - axis[k - 1]) / 2.0 < axis[k] - x ? k - 1 : k;
}

void aktualisiere_abgas(const DrivingState& state, TEmissionData& data, const TKennfeld& map, Schadstoff s) {
  const double v = state.speed;
  switch (map.type) {
    case MapKind::Speed: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, v * kMsToKmh);
      data.value(s) = map.at(row, 0) * v / kPerThousand;
      break;
    }
    case MapKind::SpeedAndPower: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, v * kMsToKmh);
      const std::size_t column = AxisIndex(map.columnAxis, map.columnStep, v * state.acceleration);
      data.value(s) = map.at(row, column) / kPerThousand;
      break;
    }
    case MapKind::RelativePower: {
      const std::size_t row = AxisIndex(map.rowAxis, map.rowStep, data.relativePower);
      const std::size_t column = AxisIndex(map.columnAxis, map.columnStep, data.relativeEngineSpeed);
      data.value(s) = map.at(row, column) / kSecondsPerHour * state.ratedPowerKw;
      break;
    }
    case MapKind::None:
    case MapKind::ColdCatalyst:
    case MapKind::ColdEngine:
      break;
  }
}

}  // namespace zolvan::emission
