#pragma once
// CDTATimeIntervalsIterator: a cursor over the evaluation intervals of the
// dynamic assignment. The simulation period is cut into intervals of the
// assignment's evaluation-interval length from second 0; the last one ends
// with the period. Intervals are numbered from 0, the index under which the
// assignment keeps its values per interval.

#include <cstdint>

class CNetworkBase;

class CDTATimeIntervalsIterator {
 public:
  // On the first interval of the network's assignment and period.
  explicit CDTATimeIntervalsIterator(const CNetworkBase& network);

  // Back on the first interval; the interval length and count are read again.
  void Reset();
  // On the next interval; past the last one the cursor is no longer valid.
  void Next();
  bool IsValid() const { return index_ < count_; }

  uint32_t GetEvalIntervalIndex() const { return index_; }
  uint32_t GetCount() const { return count_; }
  // Simulation s; the end of the last interval is the end of the period.
  double GetStart() const;
  double GetEnd() const;

 private:
  const CNetworkBase& network_;
  uint32_t index_ = 0;
  uint32_t count_ = 0;
  int32_t length_ = 0;  // s
  int32_t period_ = 0;  // s
};
