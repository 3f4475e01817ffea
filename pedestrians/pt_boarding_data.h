#pragma once
// The boarding data of a stop: its boarding volumes cut into time
// intervals at every start and end, each interval holding the volumes that
// start with it and their cumulative shares, by which a passenger arriving
// in a waiting area chooses a volume and with it the lines to board.

#include <memory>
#include <vector>

class CBoardingVolume;
class CPTStop;

namespace zolvan::pedestrians {

struct PTBoardingShare {
  const CBoardingVolume* volume = nullptr;
  double cumulativeShare = 0.0;  // this and every earlier share's weight over the interval's total
};

struct PTBoardingInterval {
  double start = 0.0;  // s
  double end = 0.0;    // s
  std::vector<PTBoardingShare> shares;  // in the stop's volume order
};

// The intervals of the stop's volumes, ascending.
std::vector<PTBoardingInterval> FillBoardingData(const CPTStop& stop);
// The first interval whose start lies strictly before and whose end
// strictly after `time` (s); null when none.
const PTBoardingInterval* FindBoardingInterval(const std::vector<PTBoardingInterval>& intervals, double time);
// The first share whose cumulative share is at least `r`; null when none.
const PTBoardingShare* ChooseBoardingShare(const PTBoardingInterval& interval, double r);

}  // namespace zolvan::pedestrians
