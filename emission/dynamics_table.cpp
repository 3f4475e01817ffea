#include "emission/dynamics_correction.h"

#include "emission/detail/text_fields.h"
#include "emission/emission_data.h"
#include "emission/value_fault.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/units.h"

#include <algorithm>
#include <cmath>

// A dynamics table on its own: its text and the corrections it makes.
// Nothing here touches files or the run's tables, so the fuzz target takes
// it alone.

namespace zolvan::emission {
namespace {

constexpr const char* kModule = "dynfile";

// A change of the relative power above this counts as a jump.
constexpr double kPowerJump = 0.03;
constexpr int kRecentValues = 3;   // for P3+ and P3-
constexpr int kRecentChanges = 3;  // among the last four values

bool used(double slot) { return slot > kEmptyPowerSlot; }

// Slot of the k-th most recent value (k = 0 the newest): the position is one
// past the newest.
double recent(const TEmissionData& data, int k) {
  const int slot = ((data.historyPosition - 1 - k) % kPowerHistorySize + kPowerHistorySize) % kPowerHistorySize;
  return data.powerHistory[static_cast<std::size_t>(slot)];
}

}  // namespace

DynParseError ParseDynamicsText(std::string_view text, TDynCoeff& table, ValueFault* fault) {
  table = TDynCoeff();
  const std::vector<std::string_view> all = detail::splitLines(text);
  if (all.empty() || detail::tokens(all.front()).empty()) return DynParseError::ReadFailed;
  if (all.front().size() > kLongestDynamicsLine) return DynParseError::BadFormat;
  const std::size_t columns = detail::tokens(all.front()).size() - 1;
  const std::size_t rows = all.size() - 1;
  if (columns == 0 || rows == 0) return DynParseError::None;
  // Counted in 8 bits by the format: a larger table cannot be described.
  if (columns > kLargestDynamicsTable || rows > kLargestDynamicsTable) return DynParseError::BadFormat;
  std::vector<double> values(columns * rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::string_view line = all[r + 1];
    if (line.size() > kLongestDynamicsLine) return DynParseError::BadFormat;
    const std::vector<std::string_view> row = detail::tokens(line);
    if (row.empty()) return DynParseError::ReadFailed;
    if (row.size() < columns + 1) return DynParseError::BadFormat;
    for (std::size_t c = 0; c < columns; ++c) {
      double& value = values[r * columns + c];
      if (!detail::parseReal(row[c + 1], value)) return DynParseError::BadFormat;
      // The header is line 1, row r line r + 2.
      if (!detail::inRange(value, -kLargestDynamicsCoefficient, kLargestDynamicsCoefficient, row[c + 1],
                           static_cast<int32_t>(r + 2), "the coefficient", fault))
        return DynParseError::ValueOutOfRange;
    }
  }
  table.columns = static_cast<uint8_t>(columns);
  table.rows = static_cast<uint8_t>(rows);
  table.values = std::move(values);
  return DynParseError::None;
}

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

void UpdatePowerChanges(TEmissionData& data) {
  double jumps = 0.0;
  double change = 0.0;
  int taken = 0;
  for (int k = 0; k < kRecentChanges; ++k) {
    const double later = recent(data, k);
    const double earlier = recent(data, k + 1);
    if (!used(later) || !used(earlier)) continue;
    const double d = std::fabs(later - earlier);
    if (d > kPowerJump) jumps += 1.0;
    change += d;
    ++taken;
  }
  data.powerJumps = jumps;
  data.meanPowerChange = taken > 0 ? change / taken : 0.0;
}

void car_rectification(TEmissionData& data, double speed, const TDynCoeff& table) {
  if (table.empty() || table.columns < kSchadstoffCount || table.rows < kCarCorrectionRows) {
    ZUtils::PostAssert(kModule, __LINE__, "void car_rectification(TFahrzeug&, TDynCoeff&)");
    return;
  }
  for (int j = 0; j < kSchadstoffCount; ++j) {
    if (data.coldStartMarks[static_cast<std::size_t>(j)] == 0) continue;
    const double divisor =
        table.at(2, j) * data.meanPositivePower + table.at(0, j) + table.at(1, j) * ZUtils::kMpsToKmh * speed + 1.0;
    // A divisor of zero or below would make the value infinite or negative.
    if (divisor > 0.0 && std::isfinite(divisor)) data.pollutants[static_cast<std::size_t>(j)] /= divisor;
  }
}

void hgv_rectification(TEmissionData& data, const TDynCoeff& table,
                       const std::array<double, kSchadstoffCount>& mapMeans) {
  if (table.empty() || table.columns < kSchadstoffCount || table.rows < kHgvCorrectionRows) {
    ZUtils::PostAssert(kModule, __LINE__, "void hgv_rectification(TFahrzeug&, TDynCoeff&)");
    return;
  }
  for (int j = 0; j < kSchadstoffCount; ++j) {
    if (data.coldStartMarks[static_cast<std::size_t>(j)] == 0) continue;
    const double mean = mapMeans[static_cast<std::size_t>(j)];
    const double term = table.at(3, j) * data.recentPositivePower + table.at(0, j) +
                        table.at(4, j) * data.recentNegativePower + table.at(6, j) * data.powerJumps +
                        table.at(7, j) * data.meanPowerChange;
    double& value = data.pollutants[static_cast<std::size_t>(j)];
    // No correction makes an emission negative.
    value = std::max(0.0, value + mean * term);
  }
}

}  // namespace zolvan::emission
