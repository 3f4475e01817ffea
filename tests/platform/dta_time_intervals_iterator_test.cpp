/*
 * Walks the iterator over a period that is no multiple of the evaluation interval, then past its
 * end and back to the start.
 */
#include "platform/netmodel/dta_time_intervals_iterator.h"

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(DTATimeIntervalsIterator, CutsThePeriodIntoEvaluationIntervals) {
  CNetwork network;
  network.GetDynamicAssignment().evalInt = 600;
  network.GetSimulation().simPeriod = 1500;
  CDTATimeIntervalsIterator interval(network);
  std::vector<std::pair<double, double>> seen;
  for (; interval.IsValid(); interval.Next()) {
    EXPECT_EQ(interval.GetEvalIntervalIndex(), seen.size());
    seen.emplace_back(interval.GetStart(), interval.GetEnd());
  }
  // 1500 holds two full intervals of 600; the third would reach 1800 and is cut at 1500.
  EXPECT_EQ(seen, (std::vector<std::pair<double, double>>{{0, 600}, {600, 1200}, {1200, 1500}}))
      << "the last interval ends with the period";
  // The loop has already run off the end; one more step must leave the iterator invalid until
  // Reset.
  interval.Next();
  EXPECT_FALSE(interval.IsValid());
  interval.Reset();
  EXPECT_TRUE(interval.IsValid());
  EXPECT_EQ(interval.GetEvalIntervalIndex(), 0u);
}

}  // namespace
