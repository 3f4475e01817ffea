#pragma once
// A small network with parking lots for tests, built in code: link 1 (200 m,
// one lane) with lot 1 of four 5 m real spaces from 100 m, link 2 (100 m,
// three lanes) with zone connector 2 from 50 m, 20 m long; lot 3 of real
// spaces without spaces, abstract lot 4 (capacity 10) on link 2. Lots 1, 2
// and 4 lie in zone 1; lots 1 and 3 form group 9.

#include "simdata/movement_services.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"

#include <memory>
#include <string>
#include <vector>

namespace zolvan::testing {

inline constexpr double kParkingLink1LengthM = 200.0;
inline constexpr uint32_t kParkingVehicleType = 100;

struct ParkingNetwork {
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CParkingLot* spaces = nullptr;     // lot 1
  CParkingLot* connector = nullptr;  // lot 2
  CParkingLot* empty = nullptr;      // lot 3
  CParkingLot* abstract = nullptr;   // lot 4
  CVehicleType* type = nullptr;
};

inline CParkingLot* AddParkingLot(CNetwork& net, uint32_t number, ParkingLotType type, CLink* link, double pos,
                                  double length, uint32_t capacity) {
  auto lot = net.GetManager<CParkingLot>().New(number);
  lot->type = type;
  lot->link.Set(link);
  lot->pos = pos;
  lot->length = length;
  lot->spaceLen = 5.0;
  lot->capacity = capacity;
  CParkingLot* raw = lot.get();
  net.GetManager<CParkingLot>().Insert(std::move(lot));
  return raw;
}

inline ParkingNetwork AddParkingNetwork(CNetwork& net) {
  ParkingNetwork p;
  p.link1 = AddStraightLink(net, 1, 0.0, kParkingLink1LengthM);
  p.link2 = AddStraightLink(net, 2, 100.0);
  p.link2->AddLane(kTestLaneWidthM);
  p.link2->AddLane(kTestLaneWidthM);
  auto zone = net.GetManager<CZone>().New(1);
  CZone* rawZone = zone.get();
  net.GetManager<CZone>().Insert(std::move(zone));
  p.spaces = AddParkingLot(net, 1, ParkingLotTypeRealParkingSpace, p.link1, 100.0, 20.0, 4);
  p.connector = AddParkingLot(net, 2, ParkingLotTypeZoneConnector, p.link2, 50.0, 20.0, 100);
  p.empty = AddParkingLot(net, 3, ParkingLotTypeRealParkingSpace, p.link1, 150.0, 10.0, 0);
  p.abstract = AddParkingLot(net, 4, ParkingLotTypeAbstractParkingLot, p.link2, 10.0, 10.0, 10);
  for (CParkingLot* lot : {p.spaces, p.connector, p.abstract}) lot->zone.Set(rawZone);
  p.spaces->group = 9;
  p.empty->group = 9;
  auto type = net.GetVehicleTypeManager().New(kParkingVehicleType);
  p.type = type.get();
  net.GetVehicleTypeManager().Insert(std::move(type));
  return p;
}

// The parking network as the global network of a started run.
class ParkingRun : public GlobalKernelRun {
 public:
  explicit ParkingRun(int threads = 1) : ParkingRun(makeNetwork(threads)) {}

  static simdata::CLaneSimData* laneOf(CLink* link, std::size_t lane = 1) {
    return link->GetLane(lane)->GetSimDataAs<simdata::CLaneSimData>();
  }
  // The vehicles of a lane from upstream to downstream.
  static std::vector<kernel::TFahrzeug*> vehiclesOf(simdata::CLaneSimData* lane) { return LaneVehicles(lane); }

  ParkingNetwork lots;

 private:
  struct Built {
    std::unique_ptr<CNetwork> network;
    ParkingNetwork lots;
  };
  explicit ParkingRun(Built built) : GlobalKernelRun(std::move(built.network)), lots(built.lots) { Start(); }

  static Built makeNetwork(int threads) {
    Built built{std::make_unique<CNetwork>(), {}};
    CSimulation& simulation = built.network->GetSimulation();
    simulation.simRes = kShortRunResolution;
    simulation.randSeed = kShortRunSeed;
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    simulation.SetState(SimulationState::Started);
    built.lots = AddParkingNetwork(*built.network);
    return built;
  }
};

// Collects the runtime warnings for the life of the test in `Lines()`.
class WarningCapture {
 public:
  WarningCapture() {
    Lines().clear();
    kernel::MovementServiceHooks hooks;
    hooks.writeRuntimeWarningText = [](const std::string& text) { Lines().push_back(text); };
    previous_ = kernel::setMovementServiceHooks(hooks);
  }
  ~WarningCapture() { kernel::setMovementServiceHooks(previous_); }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  kernel::MovementServiceHooks previous_;
};

}  // namespace zolvan::testing
