#pragma once
// Pieces the test fixtures share that build a small network in code and run
// it as the global network: the process-wide run state put back to idle,
// straight one-lane links, the two-link network with a connector, and a run
// with its registry, clock, link work list and task scheduler that is torn
// down again at the end of the scope.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/execution.h"
#include "run/run_control.h"
#include "run/subsystem_registration.h"
#include "services/version_texts.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_type_sim_data.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zolvan::testing {

inline constexpr double kTestLaneWidthM = 3.5;
inline constexpr double kTestLinkLengthM = 100.0;

// Vehicle records, their numbering and the abort flag as a fresh process
// has them; the subsystems registered with the kernel as a run has them.
inline void ResetKernelRunState() {
  run::RegisterSubsystems();
  kernel::FreeReservePools();
  kernel::ResetVehicleLifetimeState();
  run::SetAbortFlag(run::kAbortNone);
}

// Besides, no run in progress: idle, at second 0, not driven by a client,
// and no network file loaded: the name of the last one loaded (through the
// automation, say) would otherwise name the files of a later run whose
// network came from elsewhere, in a folder that may be gone.
inline void ResetRunState() {
  run::SetExecutionMode(run::ModeIdle);
  run::SetSimulationSecond(0.0);
  run::SetAutomationRunFlag(false);
  app::SetInputPrefix("");
  ResetKernelRunState();
}

// The vehicles of a lane from upstream to downstream.
inline std::vector<kernel::TFahrzeug*> LaneVehicles(const simdata::CLaneSimData* lane) {
  std::vector<kernel::TFahrzeug*> result;
  for (kernel::TFahrzeug* e = lane->head()->next; !e->isSentinel(); e = e->next)
    if (e->isVehicle()) result.push_back(e);
  return result;
}

// A short run: 10 steps per s for 2 s, seed 42, one run on one core, as
// fast as possible.
inline constexpr uint32_t kShortRunResolution = 10;  // steps per s
inline constexpr int32_t kShortRunPeriodS = 2;
inline constexpr int32_t kShortRunSeed = 42;

inline void SetShortRun(CSimulation& sim) {
  sim.simRes = kShortRunResolution;
  sim.simPeriod = kShortRunPeriodS;
  sim.randSeed = kShortRunSeed;
  sim.numRuns = 1;
  sim.useAllCores = false;
  sim.numCores = 1;
  sim.useMaxSimSpeed = true;
}

// A one-lane link `number` from (0, y) to (lengthM, y), inserted in `net`.
inline CLink* AddStraightLink(CNetwork& net, uint32_t number, double y, double lengthM = kTestLinkLengthM) {
  auto link = net.GetLinkManager().New(number);
  link->polyline.points = {{0.0, y, 0.0}, {lengthM, y, 0.0}};
  link->AddLane(kTestLaneWidthM);
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

struct TwoLinks {
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CLink* connector = nullptr;
};

// Link 1 and link 2 (100 m, one lane each, 200 m apart) and connector 3 from
// link 1 at 90 m to link 2 at 10 m.
inline TwoLinks AddTwoLinksWithConnector(CNetwork& net) {
  constexpr double kLink2OffsetM = 200.0;
  constexpr double kFromPosM = 90.0;
  constexpr double kToPosM = 10.0;
  TwoLinks links;
  links.link1 = AddStraightLink(net, 1, 0.0);
  links.link2 = AddStraightLink(net, 2, kLink2OffsetM);
  auto connector = net.GetLinkManager().New(3);
  connector->isConn = true;
  connector->polyline.points = {{kFromPosM, 0.0, 0.0}, {kLink2OffsetM + kToPosM, 0.0, 0.0}};
  connector->AddLane(kTestLaneWidthM);
  connector->fromLink.Set(links.link1);
  connector->fromLane = 1;
  connector->fromPos = kFromPosM;
  connector->toLink.Set(links.link2);
  connector->toLane = 1;
  connector->toPos = kToPosM;
  links.connector = connector.get();
  net.GetLinkManager().Insert(std::move(connector));
  return links;
}

// Makes `net` the global network with a run registry whose records are built,
// starts the clock, prepares the link work list and the task scheduler. The
// destructor releases all of it and puts the previous global network back.
class GlobalKernelRun {
 public:
  explicit GlobalKernelRun(std::unique_ptr<CNetwork> net) {
    ResetKernelRunState();
    // The subsystems' part of the build and the step, as a run has it.
    run::RegisterSubsystems();
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
    registry = std::make_unique<simdata::CNetworkSimDataHandlerImpl>(*network);
    network->SetNetworkSimDataHandler(registry.get());
    ZMessaging::MessageContext context;
    CProgress progress;
    built = registry->BuildSimData(progress, context);
  }

  ~GlobalKernelRun() {
    kernel::ReleaseParallelResources();
    registry.reset();
    for (auto& [type, record] : typeRecords_) type->SetSimData(nullptr);
    network->ClearNetworkSimDataHandler();
    SetGlobalNetwork(std::move(previous_));
    ResetKernelRunState();
    run::SetSimulationSecond(0.0);
  }

  GlobalKernelRun(const GlobalKernelRun&) = delete;
  GlobalKernelRun& operator=(const GlobalKernelRun&) = delete;

  // Gives `type` a record of the test's own; it is taken off again once the
  // registry is gone.
  void InstallTypeRecord(CVehicleType* type, std::unique_ptr<simdata::CVehicleTypeSimData> record) {
    type->SetSimData(record.get());
    typeRecords_.emplace_back(type, std::move(record));
  }

  // The clock, the link work list and the task scheduler; after every record
  // of the run is in place.
  void Start() {
    run::InitSimulationClock();
    kernel::PrepareParallelWorkLists(*network);
    kernel::EnsureTaskScheduler();
  }

  CNetwork* network = nullptr;
  std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry;
  bool built = false;

 private:
  std::vector<std::pair<CVehicleType*, std::unique_ptr<simdata::CVehicleTypeSimData>>> typeRecords_;
  std::unique_ptr<CNetwork> previous_;
};

}  // namespace zolvan::testing
