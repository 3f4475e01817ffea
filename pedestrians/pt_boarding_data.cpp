/*
 * Cuts a stop's boarding volumes into time slices and turns the volumes of each slice into a
 * cumulative distribution. FillBoardingData builds the intervals, FindBoardingInterval searches
 * them by time, and ChooseBoardingShare draws from the one found. The shares hold raw pointers to
 * the stop's volumes, which must outlive them.
 */
#include "pedestrians/pt_boarding_data.h"

#include "core/message_log.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/zutils/numeric.h"

#include <set>

namespace zolvan::pedestrians {
namespace {
constexpr double kTimeTolerance = 0.01;  // s
}

std::vector<PTBoardingInterval> FillBoardingData(const CPTStop& stop) {
  // The set drops duplicate times: volumes 0-600 and 300-900 give 0, 300, 600, 900 and so three
  // intervals.
  std::set<double> times;
  for (const auto& volume : stop.boardingVolumes) {
    times.insert(static_cast<double>(volume->timeFrom));
    times.insert(static_cast<double>(volume->timeTo));
  }
  std::vector<PTBoardingInterval> intervals;
  // Also guards the loop below, where std::next must not step past the end of an empty set.
  if (times.size() < 2) return intervals;
  for (auto it = times.begin(); std::next(it) != times.end(); ++it) intervals.push_back({*it, *std::next(it), {}});
  for (const auto& volume : stop.boardingVolumes) {
    const double start = static_cast<double>(volume->timeFrom);
    for (PTBoardingInterval& interval : intervals) {
      if (ZUtils::equalsNear(start, interval.start, kTimeTolerance)) {
        interval.shares.push_back({volume.get(), 0.0});
        break;
      }
      if (start < interval.end) LogException(L"Internal error: Interval sorting failed.");
    }
  }
  for (PTBoardingInterval& interval : intervals) {
    double total = 0.0;
    for (const PTBoardingShare& share : interval.shares) total += share.volume->volume;
    // Without weight the shares stay at 0.0, so ChooseBoardingShare returns null for r above 0.
    if (ZUtils::equalsNear(total, 0.0, kTimeTolerance)) continue;
    double sum = 0.0;
    for (PTBoardingShare& share : interval.shares) {
      sum += share.volume->volume;
      // Volumes 30 and 10 give 0.75 and 1.0.
      share.cumulativeShare = sum / total;
    }
  }
  return intervals;
}

const PTBoardingInterval* FindBoardingInterval(const std::vector<PTBoardingInterval>& intervals, double time) {
  for (const PTBoardingInterval& interval : intervals)
    if (interval.start < time && time < interval.end) return &interval;
  return nullptr;
}

const PTBoardingShare* ChooseBoardingShare(const PTBoardingInterval& interval, double r) {
  for (const PTBoardingShare& share : interval.shares)
    if (share.cumulativeShare >= r) return &share;
  return nullptr;
}

}  // namespace zolvan::pedestrians
