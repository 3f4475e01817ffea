/*
 * Turns one uniform random number into a uniform, a cut-off exponential or a bounded normal value.
 * Each Sample makes its draw even when the parameters leave nothing to choose, so the early
 * returns use up a number as well. The normal sampler maps its bounds to probabilities, picks a
 * point between them and goes back through StandardNormalQuantile. The distribution objects hold
 * only parameters; the position in the random stream belongs to the generator passed in.
 */
#include "platform/zutils/distributions.h"

#include "platform/zutils/random_number_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace ZUtils {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargestDouble = std::numeric_limits<double>::max();

// Standard normal distribution function, accurate in both tails.
double standardNormalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

}  // namespace

double StandardNormalQuantile(double p) {
  // Written as a negation so that a NaN also ends here and gives -infinity.
  if (!(p > 0.0)) {
    return -kInfinity;
  }
  if (p >= 1.0) {
    return kInfinity;
  }
  // Rational approximation of P. J. Acklam (relative error below 1.15e-9),
  // followed by one Halley step on erfc that brings it to full precision.
  constexpr double a1 = -3.969683028665376e+01, a2 = 2.209460984245205e+02, a3 = -2.759285104469687e+02,
                   a4 = 1.383577518672690e+02, a5 = -3.066479806614716e+01, a6 = 2.506628277459239e+00;
  constexpr double b1 = -5.447609879822406e+01, b2 = 1.615858368580409e+02, b3 = -1.556989798598866e+02,
                   b4 = 6.680131188771972e+01, b5 = -1.328068155288572e+01;
  constexpr double c1 = -7.784894002430293e-03, c2 = -3.223964580411365e-01, c3 = -2.400758277161838e+00,
                   c4 = -2.549732539343734e+00, c5 = 4.374664141464968e+00, c6 = 2.938163982698783e+00;
  constexpr double d1 = 7.784695709041462e-03, d2 = 3.224671290700398e-01, d3 = 2.445134137142996e+00,
                   d4 = 3.754408661907416e+00;
  constexpr double kLowTail = 0.02425;
  constexpr double kHighTail = 1.0 - kLowTail;
  constexpr double kHalf = 0.5;

  double x = 0.0;
  if (p < kLowTail) {
    const double q = std::sqrt(-2.0 * std::log(p));
    x = (((((c1 * q + c2) * q + c3) * q + c4) * q + c5) * q + c6) / ((((d1 * q + d2) * q + d3) * q + d4) * q + 1.0);
  } else if (p <= kHighTail) {
    const double q = p - kHalf;
    const double r = q * q;
    x = (((((a1 * r + a2) * r + a3) * r + a4) * r + a5) * r + a6) * q /
        (((((b1 * r + b2) * r + b3) * r + b4) * r + b5) * r + 1.0);
  } else {
    // The lower tail's formula with its sign reversed, as the distribution is symmetric; log1p(-p)
    // stands for ln(1 - p).
    const double q = std::sqrt(-2.0 * std::log1p(-p));
    x = -(((((c1 * q + c2) * q + c3) * q + c4) * q + c5) * q + c6) / ((((d1 * q + d2) * q + d3) * q + d4) * q + 1.0);
  }
  const double sqrtTwoPi = std::sqrt(2.0 * std::numbers::pi);
  const double e = standardNormalCdf(x) - p;
  const double u = e * sqrtTwoPi * std::exp(x * x / 2.0);
  // For the very smallest p, x lies below about -37.7 and exp(x * x / 2) overflows. The correction
  // is then skipped and the approximation stands.
  if (std::isfinite(u)) {
    x -= u / (1.0 + x * u / 2.0);
  }
  return x;
}

CUniformDistribution::CUniformDistribution(double a, double b) : a_(a), b_(b) {}

void CUniformDistribution::Set(double a, double b) {
  a_ = a;
  b_ = b;
}

double CUniformDistribution::Sample(CSimpleRandomNumberGenerator& generator) const {
  return a_ + generator.GetRandomDouble() * (b_ - a_);
}

CNegExpDistribution::CNegExpDistribution(double mean, double maximum) : mean_(mean), maximum_(maximum) {}

void CNegExpDistribution::Set(double mean, double maximum) {
  mean_ = mean;
  maximum_ = maximum;
}

double CNegExpDistribution::Sample(CSimpleRandomNumberGenerator& generator) const {
  const double u = generator.GetRandomDouble();
  if (!(mean_ > 0.0) || !(maximum_ > 0.0)) {
    return 0.0;
  }
  // Share of the untruncated distribution that lies below the maximum.
  const double coveredShare = -std::expm1(-maximum_ / mean_);
  // With mean 10, maximum 10 and u = 0.5 the covered share is 0.632 and the gap -10 * ln(1 -
  // 0.316), about 3.80. expm1 and log1p keep digits that 1 - exp(...) would lose when the maximum
  // is small beside the mean.
  const double gap = -mean_ * std::log1p(-u * coveredShare);
  return std::min({gap, maximum_, kLargestDouble});
}

// The bounds are put in order here because std::clamp in Sample requires lower <= upper.
CNormalDistribution::CNormalDistribution(double mean, double standardDeviation, double lower, double upper)
    : mean_(mean), standardDeviation_(standardDeviation), lower_(std::min(lower, upper)), upper_(std::max(lower, upper)) {}

double CNormalDistribution::Sample(CSimpleRandomNumberGenerator& generator) const {
  const double u = generator.GetRandomDouble();
  if (!(standardDeviation_ > 0.0)) {
    return std::clamp(mean_, lower_, upper_);
  }
  double alpha = (lower_ - mean_) / standardDeviation_;
  double beta = (upper_ - mean_) / standardDeviation_;
  // Both bounds in the upper tail: mirror to the lower tail, where the
  // distribution function keeps its precision.
  const bool mirrored = alpha > 0.0;
  // Bounds 5 and 6 standard deviations above the mean become -6 and -5; the swap restores alpha <=
  // beta, and z is negated again after the draw.
  if (mirrored) {
    alpha = -alpha;
    beta = -beta;
    std::swap(alpha, beta);
  }
  const double cdfLower = standardNormalCdf(alpha);
  const double cdfUpper = standardNormalCdf(beta);
  double z = StandardNormalQuantile(cdfLower + u * (cdfUpper - cdfLower));
  // Rounding can move the quantile past a bound, and a probability of 0 or 1 makes it infinite;
  // both are brought back between the bounds.
  z = std::clamp(z, alpha, beta);
  if (mirrored) {
    z = -z;
  }
  return std::clamp(mean_ + standardDeviation_ * z, lower_, upper_);
}

}  // namespace ZUtils
