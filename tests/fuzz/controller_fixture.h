#pragma once
// The network the controller fuzz targets answer for, as the global network
// of a run whose records are built: controller 1 (computed by a library)
// and controller 2 (by a program), two signal groups each and a third of
// another kind on 1, two detectors per controller and a public-transport
// calling point of 1, a coupling from 1's output 3 to 2's input 7 and back,
// and the objects a controller may change: desired-speed decision 1 and
// stop sign 1 with an entry for class 10, static routing decision 1 with
// routes 1 and 2, distributions 30 and 50.

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "tests/common/global_run.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace zolvan::fuzz {

inline constexpr uint32_t kLibraryController = 1;
inline constexpr uint32_t kProgramController = 2;

inline std::unique_ptr<CNetwork> controllerNetwork() {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  CLink* link = testing::AddStraightLink(*net, 1, 0.0);
  net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(100));
  auto cls = net->GetVehicleClassManager().New(10);
  cls->vehTypes = {100};
  CVehicleClass* cars = cls.get();
  net->GetVehicleClassManager().Insert(std::move(cls));
  for (uint32_t no : {kLibraryController, kProgramController}) {
    auto sc = net->GetManager<CSignalController>().New(no);
    sc->cycleTime = 60;
    for (uint32_t g : {1u, 2u}) {
      CSignalGroup& group = sc->AddSignalGroup(g);
      group.minGreen = 5;
      group.minRed = 2;
      group.amber = 3;
      group.redAmber = 1;
    }
    if (no == kLibraryController) sc->AddSignalGroup(3).type = SignalGroupTypeFlashing;
    net->GetManager<CSignalController>().Insert(std::move(sc));
  }
  struct Detector {
    uint32_t no, sc, port;
    int32_t type;
  };
  for (const Detector& d : {Detector{1, 1, 1, 1}, Detector{2, 1, 2, 2}, Detector{3, 1, 5, 4}, Detector{4, 2, 1, 1},
                            Detector{5, 2, 2, 3}}) {
    auto detector = net->GetManager<CDetector>().New(d.no);
    detector->link.Set(link);
    detector->pos = 10.0 * d.no;
    detector->sc.Set(net->GetManager<CSignalController>().GetNoThrow(d.sc));
    detector->portNo = d.port;
    detector->type = d.type;
    net->GetManager<CDetector>().Insert(std::move(detector));
  }
  CSignalController* one = net->GetManager<CSignalController>().GetNoThrow(kLibraryController);
  CSignalController* two = net->GetManager<CSignalController>().GetNoThrow(kProgramController);
  for (const auto& [no, from, output, to, input] :
       {std::tuple{1u, one, 3u, two, 7u}, std::tuple{2u, two, 3u, one, 7u}}) {
    auto c = net->GetManager<CSCCommunication>().New(no);
    c->fromSc.Set(from);
    c->fromOutput = output;
    c->toSc.Set(to);
    c->toInput = input;
    net->GetManager<CSCCommunication>().Insert(std::move(c));
  }
  for (uint32_t no : {30u, 50u}) {
    auto d = net->GetDesSpeedDistributionManager().New(no);
    d->SetDataPoints({{no - 2.0, 0.0}, {no + 2.0, 1.0}});
    net->GetDesSpeedDistributionManager().Insert(std::move(d));
    auto t = net->GetManager<CTimeDistribution>().New(no);
    t->SetDataPoints({{1.0, 0.0}, {2.0, 1.0}});
    net->GetManager<CTimeDistribution>().Insert(std::move(t));
  }
  auto decision = net->GetManager<CDesSpeedDecision>().New(1);
  decision->link.Set(link);
  decision->pos = 50.0;
  decision->AddVehClassDesSpeed(cars, net->GetDesSpeedDistributionManager().GetNoThrow(50));
  net->GetManager<CDesSpeedDecision>().Insert(std::move(decision));
  auto sign = net->GetManager<CStopSign>().New(1);
  sign->link.Set(link);
  sign->pos = 60.0;
  auto entry = std::make_unique<CVehClassDwellTime>();
  entry->SetOwner(sign.get());
  entry->vehClass.Set(cars);
  entry->timeDistr.Set(net->GetManager<CTimeDistribution>().GetNoThrow(50));
  sign->vehClassDwellTimes.push_back(std::move(entry));
  net->GetManager<CStopSign>().Insert(std::move(sign));
  auto routes = net->GetManager<CVehicleRoutingDecisionStatic>().New(1);
  routes->link.Set(link);
  routes->AddRoute(link, 90.0, 1.0);
  routes->AddRoute(link, 95.0, 1.0);
  net->GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(routes));
  return net;
}

// The run, made once per process and torn down at its end; reports of
// broken invariants are counted, not printed.
inline testing::GlobalKernelRun& controllerRun() {
  static testing::GlobalKernelRun run([] {
    ZUtils::SetAssertReportHook([](const ZUtils::AssertReport&) {});
    return controllerNetwork();
  }());
  static const bool started = [] {
    if (!run.built) std::abort();
    run.Start();
    return true;
  }();
  (void)started;
  return run;
}

inline CSignalController& controller(uint32_t no) {
  return *controllerRun().network->GetManager<CSignalController>().GetNoThrow(no);
}

// Each input starts from the same state: no abort, second 30 of the run,
// nothing left from the last input that would grow from input to input.
inline signalcontrol::CSignalControllerSimData& freshRecord(uint32_t no) {
  CNetwork& network = *controllerRun().network;
  run::SetAbortFlag(run::kAbortNone);
  run::SetSimulationSecond(30.0);
  network.GetCommandProcessor().ClearUndoRedo();
  signalcontrol::CSignalControllerSimData& record = *signalcontrol::SimDataOf(controller(no));
  record.records.clear();
  record.switchingFrequency = 1;
  record.cycleSecond = 0.0;
  return record;
}

}  // namespace zolvan::fuzz
