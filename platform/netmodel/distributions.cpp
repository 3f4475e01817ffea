/*
 * Holds distribution functions as points (x, fx), draws values from them and picks items by
 * weight. For the point-based kinds, Sample feeds one random number to Quantile, which
 * interpolates between neighbouring points; colours go through PickByShare instead. Setting points
 * does not validate them: CheckConsistency reports bad ones, and Quantile relies on x and fx that
 * do not fall. The specific distributions add their units and limits on top, and desired speeds
 * also keep bounds copied from the points.
 */
#include "platform/netmodel/distributions.h"

#include "platform/netmodel/location_distribution.h"

#include "platform/zutils/distributions.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/zutils/units.h"

#include <algorithm>
#include <limits>

namespace {
// Slack for the first and last fx: a last value of 1 - 1e-10 still counts as 1, 0.999 does not.
constexpr double kShareTolerance = 1e-9;

// The defaults of a normal time distribution: a dwell of 30 s with some spread.
constexpr double kDefaultTimeMeanS = 30.0;
constexpr double kDefaultTimeStdDevS = 5.0;

template <class T>
void pointsTable(CAttributeTable<T>& t) {
  t.Attr("no", &T::no, 0u).Key();
  t.Attr("name", &T::name, std::string());
  t.Children("points", "point", &T::points);
}
}  // namespace

CDistributionDataPoint::CDistributionDataPoint() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDistributionDataPoint, "point", "points") {
  t.Attr("x", &CDistributionDataPoint::x, 0.0);
  t.Attr("fx", &CDistributionDataPoint::fx, 0.0).Min(0.0).Max(1.0);
}

// Weights need not add up to 1. With {1, 0, 3} and u = 0.5 the target is 2; the running sum goes
// 1, then 4, so index 2 is picked. The result is weights.size() when no weight is above 0, so
// callers must test it before indexing.
std::size_t PickByShare(const std::vector<double>& weights, double u) {
  double total = 0;
  for (double w : weights) total += std::max(w, 0.0);
  // Written as a negation so that a NaN total also ends here.
  if (!(total > 0)) return weights.size();
  const double target = u * total;
  double sum = 0;
  std::size_t last = weights.size();
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Negative weights were left out of the total, so they must stay out of the running sum too;
    // skipping also keeps `last` on an element that has a share.
    if (!(weights[i] > 0)) continue;
    sum += weights[i];
    last = i;
    if (target < sum) return i;
  }
  // Rounding at the top end: the last element with a share.
  return last;
}

// Inverts the piecewise linear function. With points (40, 0), (50, 0.8), (60, 1), q = 0.4 gives 45
// and q = 0.9 gives 55. No points give 0.
double CEmpiricalDistributionBase::Quantile(double q) const {
  if (points.empty()) return 0.0;
  q = std::clamp(q, 0.0, 1.0);
  if (q <= points.front().fx) return points.front().x;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const CDistributionDataPoint& a = points[i - 1];
    const CDistributionDataPoint& b = points[i];
    // The first segment reaching q wins. Where two points share an fx, a q equal to it gives the x
    // of the earlier one, and a slightly larger q starts from the later one.
    if (q <= b.fx) {
      if (b.fx - a.fx <= 0) return b.x;
      return a.x + (q - a.fx) / (b.fx - a.fx) * (b.x - a.x);
    }
  }
  return points.back().x;
}

double CEmpiricalDistributionBase::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  return Quantile(generator.GetRandomDouble());
}

// Replaces all points in the given order, without sorting or checking them.
void CEmpiricalDistributionBase::SetDataPoints(const std::vector<std::pair<double, double>>& xfx) {
  points.clear();
  for (const auto& [x, fx] : xfx) points.emplace_back(x, fx);
}

std::vector<std::pair<std::string, std::string>> CEmpiricalDistributionBase::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // The tests below read the first and last point, so too short a list returns at once.
  if (points.size() < 2) {
    problems.push_back({"points", "at least two points of the distribution function"});
    return problems;
  }
  if (std::abs(points.front().fx) > kShareTolerance)
    problems.push_back({"points", "a first point with fx 0, got " + AttrText::FormatDouble(points.front().fx)});
  if (std::abs(points.back().fx - 1.0) > kShareTolerance)
    problems.push_back({"points", "a last point with fx 1, got " + AttrText::FormatDouble(points.back().fx)});
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Equal neighbours are allowed. Only the first fall is reported, counted from 1: a fall at
    // index 2 is "point 3".
    if (points[i].x < points[i - 1].x || points[i].fx < points[i - 1].fx) {
      problems.push_back({"points", "x and fx that do not fall, point " + std::to_string(i + 1) + " falls"});
      break;
    }
  }
  return problems;
}

CDesSpeedDistribution::CDesSpeedDistribution() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDesSpeedDistribution, "desSpeedDistribution", "desSpeedDistributions") {
  pointsTable(t);
  // Both bounds are derived from the points by RefreshBounds, hence not written to the file.
  t.Attr(kDesSpeedDistributionLowerBoundAttr, &CDesSpeedDistribution::lowerBound, 0.0, "km/h").Key().NotInFile();
  t.Attr(kDesSpeedDistributionUpperBoundAttr, &CDesSpeedDistribution::upperBound, 0.0, "km/h").Key().NotInFile();
}

// The points are in km/h: a quantile of 36 gives 10 m/s.
double CDesSpeedDistribution::QuantileFunction_in_mps(double q) const { return Quantile(q) / ZUtils::kMpsToKmh; }

// The stored bounds are copies that go stale when points change; SetDataPoints in the base class
// does not refresh them.
void CDesSpeedDistribution::RefreshBounds() const {
  lowerBound = GetLowerBound();
  upperBound = GetUpperBound();
}

std::vector<std::pair<std::string, std::string>> CDesSpeedDistribution::CheckConsistency() const {
  // Checking also brings the stored bounds up to date, whether or not problems are found.
  RefreshBounds();
  auto problems = CEmpiricalDistributionBase::CheckConsistency();
  // Testing the first point is enough, since x must not fall after it.
  if (!points.empty() && points.front().x < 0)
    problems.push_back({"points", "speeds of 0 km/h or more, got " + AttrText::FormatDouble(points.front().x)});
  return problems;
}

double CDesSpeedDistributionManager::GetMaxDesiredSpeed_in_mps() const {
  // Stays 0 when there are no distributions.
  double highest = 0;
  for (const CDesSpeedDistribution& d : *this) highest = std::max(highest, d.GetUpperBound() / ZUtils::kMpsToKmh);
  return highest;
}

CPowerDistribution::CPowerDistribution() { GetAttrIF().ApplyDefaults(this); }
ZOLVAN_DEFINE_ATTR_TABLE(CPowerDistribution, "powerDistribution", "powerDistributions") { pointsTable(t); }

CWeightDistribution::CWeightDistribution() { GetAttrIF().ApplyDefaults(this); }
ZOLVAN_DEFINE_ATTR_TABLE(CWeightDistribution, "weightDistribution", "weightDistributions") { pointsTable(t); }

COccupancyDistribution::COccupancyDistribution() { GetAttrIF().ApplyDefaults(this); }
ZOLVAN_DEFINE_ATTR_TABLE(COccupancyDistribution, "occupancyDistribution", "occupancyDistributions") {
  pointsTable(t);
}

CLocationDistribution::CLocationDistribution() { GetAttrIF().ApplyDefaults(this); }
ZOLVAN_DEFINE_ATTR_TABLE(CLocationDistribution, "locationDistribution", "locationDistributions") {
  pointsTable(t);
}

std::vector<std::pair<std::string, std::string>> CLocationDistribution::CheckConsistency() const {
  auto problems = CEmpiricalDistributionBase::CheckConsistency();
  // The two ends suffice because the base check already demands x that does not fall.
  if (!points.empty() && (points.front().x < 0.0 || points.back().x > 1.0))
    problems.push_back({"points", "locations from 0 (the vehicle's front) to 1 (its rear), got " +
                                      AttrText::FormatDouble(points.front().x) + " to " +
                                      AttrText::FormatDouble(points.back().x)});
  return problems;
}

CTimeDistribution::CTimeDistribution() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CTimeDistribution, "timeDistribution", "timeDistributions") {
  t.Attr("no", &CTimeDistribution::no, 0u).Key();
  t.Attr("name", &CTimeDistribution::name, std::string());
  t.Enum("type", &CTimeDistribution::type, TimeDistributionTypeNormal, {{1, "empirical"}, {2, "normal"}});
  t.Attr("mean", &CTimeDistribution::mean, kDefaultTimeMeanS, "s").Min(0.0);
  t.Attr("stdDev", &CTimeDistribution::stdDev, kDefaultTimeStdDevS, "s").Min(0.0);
  t.Children("points", "point", &CTimeDistribution::points);
}

double CTimeDistribution::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  // Times must not be negative: an empirical sample below 0 becomes 0, while the normal
  // distribution is given 0 as its lower bound.
  if (type == TimeDistributionTypeEmpirical) return std::max(0.0, CEmpiricalDistributionBase::Sample(generator));
  return ZUtils::CNormalDistribution(mean, stdDev, 0.0, std::numeric_limits<double>::infinity()).Sample(generator);
}

std::vector<std::pair<std::string, std::string>> CTimeDistribution::CheckConsistency() const {
  // Points matter only to the empirical type, so a normal distribution may have none.
  if (type == TimeDistributionTypeEmpirical) return CEmpiricalDistributionBase::CheckConsistency();
  return {};
}

CColorDistributionElement::CColorDistributionElement() { GetAttrIF().ApplyDefaults(this); }

void CColorDistributionElement::SetOwner(CColorDistribution* distribution) {
  // Counts the element as the next one, so call this before it enters the list; afterwards the
  // position would be one too high.
  SetOwnerAt(distribution, static_cast<uint32_t>(distribution->elements.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CColorDistributionElement, "colorDistributionElement", "colorDistributionElements") {
  t.Attr("color", &CColorDistributionElement::color, 0u);
  t.Attr("share", &CColorDistributionElement::share, 1.0).Min(0.0);
}

CColorDistribution::CColorDistribution() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CColorDistribution, "colorDistribution", "colorDistributions") {
  t.Attr("no", &CColorDistribution::no, 0u).Key();
  t.Attr("name", &CColorDistribution::name, std::string());
  t.Children("elements", "element", &CColorDistribution::elements);
}

CColorDistributionElement& CColorDistribution::AddElement(uint32_t color, double share) {
  CColorDistributionElement element(color, share);
  // With two elements present the new one gets position 3, as the owner is set before insertion.
  element.SetOwner(this);
  return elements.emplace_back(std::move(element));
}

uint32_t CColorDistribution::Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const {
  std::vector<double> shares;
  for (const auto& e : elements) shares.push_back(e.share);
  // One random number is drawn even when no element has a share; the colour is then 0.
  std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < elements.size() ? elements[i].color : 0u;
}

std::vector<std::pair<std::string, std::string>> CColorDistribution::CheckConsistency() const {
  // One positive share is enough; an empty list fails.
  for (const auto& e : elements)
    if (e.share > 0) return {};
  return {{"elements", "at least one colour with a share above 0"}};
}
