#pragma once
// Distributions sampled with a CSimpleRandomNumberGenerator. Each sample
// takes exactly one GetRandomDouble draw, so the number of draws, and with it
// every later value of the stream, does not depend on the values drawn. The
// transforms are written out here (no standard library distribution, whose
// results differ between implementations).

namespace ZUtils {

class CSimpleRandomNumberGenerator;

// Uniform on [a, b): a + u * (b - a).
class CUniformDistribution {
 public:
  CUniformDistribution(double a, double b);
  void Set(double a, double b);
  double Sample(CSimpleRandomNumberGenerator& generator) const;

 private:
  double a_;
  double b_;
};

// Negative-exponential gaps with the given mean, cut off at a maximum: the
// exponential distribution conditioned on x <= maximum, drawn by inverting
// its distribution function, x = -mean * ln(1 - u * (1 - exp(-maximum / mean))).
// Samples lie in [0, maximum] and stay finite (at most the largest double)
// even for an enormous mean. A mean or maximum that is not positive gives 0.
class CNegExpDistribution {
 public:
  CNegExpDistribution(double mean, double maximum);
  void Set(double mean, double maximum);
  double Sample(CSimpleRandomNumberGenerator& generator) const;

 private:
  double mean_;
  double maximum_;
};

// Normal distribution with the given mean and standard deviation, bounded to
// [lower, upper]: the normal distribution conditioned on the bounds, drawn by
// inverting its distribution function (so every draw lands inside the bounds
// without retries). Bounds given in the wrong order are swapped; a standard
// deviation that is not positive gives the mean moved into the bounds.
class CNormalDistribution {
 public:
  CNormalDistribution(double mean, double standardDeviation, double lower, double upper);
  double Sample(CSimpleRandomNumberGenerator& generator) const;

 private:
  double mean_;
  double standardDeviation_;
  double lower_;
  double upper_;
};

// Inverse of the standard normal distribution function for p in (0, 1);
// -infinity for p <= 0 and +infinity for p >= 1. Accurate to about 1e-15.
double StandardNormalQuantile(double p);

}  // namespace ZUtils
