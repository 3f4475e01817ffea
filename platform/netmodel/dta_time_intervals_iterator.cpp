/*
 * Walks the evaluation intervals from values copied in Reset, so later changes to the assignment
 * or the period show only after another Reset.
 */
#include "platform/netmodel/dta_time_intervals_iterator.h"

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

#include <algorithm>

CDTATimeIntervalsIterator::CDTATimeIntervalsIterator(const CNetworkBase& network) : network_(network) { Reset(); }

void CDTATimeIntervalsIterator::Reset() {
  const CDynamicAssignment& assignment = network_.GetDynamicAssignment();
  length_ = assignment.evalInt;
  period_ = network_.GetSimulation().simPeriod;
  count_ = assignment.GetNumberOfEvalTimeIntervals(period_);
  index_ = 0;
}

void CDTATimeIntervalsIterator::Next() {
  // Stops at count_, so further calls leave the cursor just past the end.
  if (index_ < count_) ++index_;
}

double CDTATimeIntervalsIterator::GetStart() const {
  return static_cast<double>(index_) * static_cast<double>(length_);
}

double CDTATimeIntervalsIterator::GetEnd() const {
  // Cuts the last interval short: length 900 and period 2000 make index 2 run from 1800 to 2000.
  return std::min(GetStart() + static_cast<double>(length_), static_cast<double>(period_));
}
