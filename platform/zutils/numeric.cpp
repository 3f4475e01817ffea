/*
 * Compares and rounds real numbers, the rounding by scaling with a power of ten.
 */
#include "platform/zutils/numeric.h"

#include <cmath>
#include <numeric>

namespace ZUtils {

bool equalsNear(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

bool equalsNearOrGreater(double a, double b, double tolerance) { return a > b || equalsNear(a, b, tolerance); }

double round(double value, int decimals) {
  constexpr double kBase = 10.0;
  const double factor = std::pow(kBase, decimals);
  const double scaled = value * factor;
  // A strongly negative `decimals` underflows the factor to 0, and the division below would then
  // yield NaN.
  if (!std::isfinite(scaled) || factor == 0.0) {
    return value;
  }
  return std::round(scaled) / factor;
}

std::uint32_t getLCM(std::uint32_t a, std::uint32_t b) { return std::lcm(a, b); }

}  // namespace ZUtils
