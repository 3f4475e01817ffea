#pragma once
// Tolerant comparisons and rounding of real numbers.

#include <cstdint>

namespace ZUtils {

// True when a and b differ by at most `tolerance` (same unit as a and b).
// NaN equals nothing.
bool equalsNear(double a, double b, double tolerance);

// True when a is greater than b or within `tolerance` of it, that is
// a >= b - tolerance. NaN gives false.
bool equalsNearOrGreater(double a, double b, double tolerance);

// `value` rounded to `decimals` decimal places, halves away from zero
// (round(2.5, 0) = 3, round(-0.125, 2) = -0.13 up to binary representation).
// A value whose scaled form is not finite is returned unchanged.
double round(double value, int decimals);

// Least common multiple of a and b; 0 when either is 0.
std::uint32_t getLCM(std::uint32_t a, std::uint32_t b);

}  // namespace ZUtils
