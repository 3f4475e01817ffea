#pragma once
// The pedestrian side of public-transport stops in a run: a CPTStopHandler
// for every stop that serves pedestrians and has platform edges, a record
// of the passengers waiting in every waiting area of such stops, and the
// current wait time of every line stop that draws it from a distribution.
// A pedestrian who reaches a waiting area is given a stop of the area and,
// by the stop's boarding volumes, the lines it will board.

#include "simdata/records/vehicle_lifetime.h"
#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CNetwork;
class CPedestrianArea;
class CPTStop;
class IPTLineStop;

namespace zolvan::simdata {
class CPTStopSimDataHandlerImpl;
}

namespace zolvan::pedestrians {

class CPartition;
class CPedestrianSimData;
class CPTStopHandler;

// The vehicles halted at one stop now (those whose current stop it is), in
// the order of the stop lane's list; vehicles on that lane halting at
// another stop are passed over. A new iterator stands on the first.
class CVehiclesOnPTStopIterator {
 public:
  explicit CVehiclesOnPTStopIterator(const CPTStop& stop);
  void Restart();
  void Advance();
  bool IsValid() const { return current_ != nullptr; }
  const kernel::TFahrzeug& Current() const { return *current_; }

 private:
  void seek(const kernel::TFahrzeug* from);
  const CPTStop& stop_;
  const kernel::TFahrzeug* current_ = nullptr;
};

class CPTWaitingAreaSimData : public CPedestrianListenerBase {
 public:
  CPTWaitingAreaSimData(CNetwork& network, ZUtils::CSimpleRandomNumberGenerator& seeds);

  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;
  void AddWaitingPedestrian(CPedestrianSimData& pedestrian) { waiting_.push_back(&pedestrian); }
  // Whether a waiting pedestrian wants to board `line` (by number).
  bool HasPassengerForLine(uint32_t line) const;
  // Removes and returns, in order of arrival, those who want `line`.
  std::list<CPedestrianSimData*> TakePassengersForLine(uint32_t line);
  const std::list<CPedestrianSimData*>& GetWaitingPedestrians() const { return waiting_; }
  ZUtils::CSimpleRandomNumberGenerator& GetRandom() { return random_; }

 private:
  std::list<CPedestrianSimData*> waiting_;
  ZUtils::CSimpleRandomNumberGenerator random_;
};

// The position (0-based, in stop-number order) of the stop chosen by a
// draw `r` in [0, 1) among `count` stops sharing a waiting area.
std::size_t ChooseWaitingAreaStop(double r, std::size_t count);
// Whether a pedestrian's PT state lets it board `line`.
bool WantsLine(const CPedestrianSimData& pedestrian, uint32_t line);

class CPTStopPedestrianSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPTStopPedestrianSimDataHandlerImpl(CNetwork& network);
  ~CPTStopPedestrianSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // The stop's handler; null when it serves no pedestrians or has no platform edge.
  CPTStopHandler* GetStopHandler(const CPTStop& stop) const;
  // The area's record; null when it is no waiting area of such a stop.
  CPTWaitingAreaSimData* GetWaitingAreaSimData(const CPedestrianArea& area) const;
  // Gives a pedestrian who has reached `area` its stop and lines; false
  // (marked for removal) when nothing can be boarded from there.
  bool OnPedestrianArrivedAtWaitingArea(CPedestrianSimData& pedestrian, const CPedestrianArea& area);
  // Whether a waiting area of the stop holds a passenger for `line`.
  bool HasPassengerForLine(const CPTStop& stop, uint32_t line) const;

  // The current wait time (s) of a line stop that draws it from a
  // distribution, kept by the run's stop handler for vehicles and walking
  // passengers alike; throws std::out_of_range for any other.
  double GetStopDwellValue(const IPTLineStop& lineStop) const;
  void DrawNextWaitTime(const IPTLineStop& lineStop);

  // What the diagnostics draw of a stop's pedestrian side. Each clears
  // its maps first and leaves them empty for a stop without handler.
  // Queueing squares by area number: polygon, the middle of the edge
  // nearest the door, and the edge pointing towards the door.
  void GetQueueingAreaGeometry(const CPTStop& stop, std::map<uint32_t, std::vector<CWorldPoint>>& polygons,
                               std::map<uint32_t, CWorldPoint>& midpoints,
                               std::map<uint32_t, CWorldPoint>& vectors) const;
  // Entry areas (before a vehicle's door side) by area number.
  void GetEntryAreaGeometry(const CPTStop& stop, std::map<uint32_t, std::vector<CWorldPoint>>& polygons) const;
  // Whether a vehicle standing at the stop now uses the area; false
  // without handler.
  bool IsQueueingAreaInUse(const CPTStop& stop, uint32_t number) const;
  bool IsEntryAreaInUse(const CPTStop& stop, uint32_t number) const;
  // The partitions (vehicle interiors) of the vehicles standing at the stop
  // now, by vehicle number; empty without handler.
  std::vector<std::pair<int32_t, const CPartition*>> GetStandingVehiclePartitions(const CPTStop& stop) const;
  std::unique_ptr<CVehiclesOnPTStopIterator> CreateVehiclesOnPTStopIterator(const CPTStop& stop) const;

  // The line vehicles that halted at or left a stop with a handler since
  // the last call, handed to the stops' handlers (departures first).
  void HandOverVehicles();
  // The per-step drivers over the stops' handlers, in stop order: the
  // alighting passengers step out (pedestrian inputs), the vehicles'
  // interior models advance (with the other models), the vehicles move
  // their passengers and those whose dwell ran out are dropped.
  void GenerateAlightingPedestrians();
  void AdvanceInternalAreaModels();
  void MovePTStopPedestrians();

 private:
  simdata::CPTStopSimDataHandlerImpl& stopHandler() const;
  struct StopLess {
    bool operator()(const CPTStop* a, const CPTStop* b) const;
  };
  struct AreaLess {
    bool operator()(const CPedestrianArea* a, const CPedestrianArea* b) const;
  };
  CNetwork& network_;
  std::map<const CPTStop*, std::unique_ptr<CPTStopHandler>> handlers_;
  std::map<const CPedestrianArea*, std::set<const CPTStop*, StopLess>, AreaLess> waitingAreaStops_;
  std::map<const CPedestrianArea*, std::unique_ptr<CPTWaitingAreaSimData>, AreaLess> waitingAreas_;
  // A vehicle taken out of the run while it stands at a stop leaves it.
  std::unique_ptr<kernel::VehicleReleasedSignal::ConnectionHandle> released_;
};

}  // namespace zolvan::pedestrians
