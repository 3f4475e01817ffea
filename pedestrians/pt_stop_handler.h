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
#include <set>
#include <vector>

class CDoor;
class CNetwork;
class CNetworkBase;
class CPedestrianArea;
class CPTStop;
class IPTLineStop;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::pedestrians {

class CPedestrianModelWrapper;
class CPTStopVehicle;

// The stop's pedestrian areas of that use (waiting area 1, platform edge 2),
// in the stop's order; areas that do not exist are left out.
std::vector<CPedestrianArea*> PTAreasOfStop(const CNetworkBase& network, const CPTStop& stop, int usage);

class CPTStopHandler {
 public:
  // Draws its generators' seeds from `seeds` (the caller's, per stop). Needs
  // the run's route graph for the connections of waiting areas and edges.
  CPTStopHandler(CNetwork& network, const CPTStop& stop, ZUtils::CSimpleRandomNumberGenerator& seeds);
  ~CPTStopHandler();
  CPTStopHandler(const CPTStopHandler&) = delete;
  CPTStopHandler& operator=(const CPTStopHandler&) = delete;

  // A line vehicle halts here: its doors are matched to the platform edges,
  // its interior gets a model of its own and a CPTStopVehicle takes over
  // (nothing, after a message, when no door can be used or the model does
  // not start).
  void AddVehicle(kernel::TFahrzeug& vehicle, const IPTLineStop& lineStop);
  // The vehicle leaves: those still alighting from it are removed, then
  // its stop vehicle is closed and deleted.
  void RemoveAlightingPedestrians(const kernel::TFahrzeug& vehicle);
  void RemoveVehicle(const kernel::TFahrzeug& vehicle);
  // The per-step drivers of the vehicles standing here, in their order.
  void StepVehicles();
  void CreateAlightingPedestrians();
  void AdvanceVehicleModels();
  bool IsEntryAreaInUse(uint32_t number) const;
  bool IsQueueingAreaInUse(uint32_t number) const;
  // Whether the standing vehicle has the door open (it serves passengers).
  bool IsDoorInUse(const CDoor& door, const kernel::TFahrzeug& vehicle) const;
  const std::vector<std::unique_ptr<CPTStopVehicle>>& GetVehicles() const { return vehicles_; }
  // The entry area and queueing squares of a door side that passengers
  // board through, in the platform edge's model and the route graph (once
  // per area and run).
  void AddDoorAreasToModel(const CPTEntryArea& entry, const CPTQueueingArea* front, const CPTQueueingArea* rear,
                           const CPedestrianArea& platformEdge);
  // Sends a queueing square to the model, with the queue's start and
  // direction and, per pedestrian type, the straightness and gap of the
  // platform edge's queues.
  void AddQueuingAreaToModel(CPedestrianModelWrapper& model, const CPTQueueingArea& queue,
                             const CPedestrianArea& platformEdge);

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
  std::vector<std::unique_ptr<CPTStopVehicle>> vehicles_;
  std::set<uint32_t> areasInModels_;
};

}  // namespace zolvan::pedestrians
