#pragma once
// CPTStopHandler: the pedestrian side of one public-transport stop that has
// platform edges, for one run: its random generators, its boarding
// intervals, which of its waiting areas reach which platform edges, and the
// entry and queueing areas before the doors of its halting vehicles.

#include "pedestrians/input_handler.h"
#include "pedestrians/pt_boarding_data.h"
#include "pedestrians/pt_stop_areas.h"
#include "platform/zutils/random_number_generator.h"

#include <map>
#include <memory>
#include <vector>

class CNetwork;
class CNetworkBase;
class CPedestrianArea;
class CPTStop;

namespace zolvan::pedestrians {

// The stop's pedestrian areas of that use (waiting area 1, platform edge 2),
// in the stop's order; areas that do not exist are left out.
std::vector<CPedestrianArea*> PTAreasOfStop(const CNetworkBase& network, const CPTStop& stop, int usage);

class CPTStopHandler {
 public:
  // Draws its generators' seeds from `seeds` (the caller's, per stop). Needs
  // the run's route graph for the connections of waiting areas and edges.
  CPTStopHandler(CNetwork& network, const CPTStop& stop, ZUtils::CSimpleRandomNumberGenerator& seeds);
  CPTStopHandler(const CPTStopHandler&) = delete;
  CPTStopHandler& operator=(const CPTStopHandler&) = delete;

  const CPTStop& GetStop() const { return stop_; }
  CNetwork& GetNetwork() const { return network_; }

  const std::vector<PTBoardingInterval>& GetBoardingIntervals() const { return intervals_; }
  // The interval holding the middle of the current time step, or null.
  const PTBoardingInterval* GetCurrentBoardingInterval() const;

  // The waiting areas with a path to the platform edge, and the reverse;
  // empty when none.
  const std::vector<CPedestrianArea*>& GetWaitingAreasOf(const CPedestrianArea& platformEdge) const;
  const std::vector<CPedestrianArea*>& GetPlatformEdgesOf(const CPedestrianArea& waitingArea) const;

  CPTStopAreas* GetAreas() const { return areas_.get(); }
  PedestrianInputDistributions& GetInputDistributions() { return distributions_; }
  ZUtils::CSimpleRandomNumberGenerator& GetFirstRandom() { return first_; }
  ZUtils::CSimpleRandomNumberGenerator& GetSecondRandom() { return second_; }
  ZUtils::CSimpleRandomNumberGenerator& GetThirdRandom() { return third_; }

 private:
  void connectWaitingAreasAndPlatformEdges();

  CNetwork& network_;
  PedestrianInputDistributions distributions_;
  ZUtils::CSimpleRandomNumberGenerator first_;
  ZUtils::CSimpleRandomNumberGenerator second_;
  const CPTStop& stop_;
  ZUtils::CSimpleRandomNumberGenerator third_;
  std::vector<PTBoardingInterval> intervals_;
  std::map<const CPedestrianArea*, std::vector<CPedestrianArea*>> waitingAreasOfEdge_;
  std::map<const CPedestrianArea*, std::vector<CPedestrianArea*>> edgesOfWaitingArea_;
  std::unique_ptr<CPTStopAreas> areas_;
};

}  // namespace zolvan::pedestrians
