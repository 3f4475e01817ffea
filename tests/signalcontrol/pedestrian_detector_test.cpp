// A detector that detects pedestrians (a push button): occupied while a
// pedestrian of its classes, no faster than its maximum, stands on it; the
// occupation starts at the step's start, goes on from step to step, and ends
// at the start of the first step without pedestrians.

#include "common/global_run.h"
#include "simdata/pedestrian_ground.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "signalcontrol/detector_measurement.h"
#include "simdata/detector_sim_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

// A pedestrian of whom only the speed, in m/s, can be chosen; the other answers are fixed values
// that fill the interface.
class Walker : public CPedestrian {
 public:
  explicit Walker(double speed) : speed_(speed) {}
  uint32_t PedestrianNumber() const override { return 1; }
  const CPedestrianType* PedestrianTypeOf() const override { return nullptr; }
  CWorldPoint PedestrianPosition() const override { return {}; }
  CWorldPoint MovementDirection() const override { return {1.0, 0.0, 0.0}; }
  double CurrentSpeed() const override { return speed_; }
  double WantedSpeed() const override { return 1.3; }
  CPriorityRule* WaitingRule() const override { return nullptr; }
  void SetWaitingRule(CPriorityRule*) override {}
  double WaitingValue() const override { return -1.0; }

 private:
  double speed_;
};

// Reports the same pedestrians for whatever object is asked about, replacing what `out` held
// before. The pointers are not owned, so the walkers must outlive their use here.
class Ground : public kernel::IPedestrianGround {
 public:
  void PedestriansOn(const CNetObjectBase&, std::vector<CPedestrian*>& out) const override { out = on; }
  std::vector<CPedestrian*> on;
};

// Builds link 1 with detector 1 on it, from 10 m on and 1 m long. The link has to exist before the
// detector refers to it, and the detector is filled in before Insert takes it over.
std::unique_ptr<CNetwork> pushButton() {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  testing::AddStraightLink(*net, 1, 0.0);
  auto d = net->GetManager<CDetector>().New(1);
  d->link.Set(net->GetLinkManager().GetNoThrow(1));
  d->pos = 10.0;
  d->length = 1.0;
  d->detectPeds = true;
  d->pedMaxSpeed = 5.0;  // km/h
  net->GetManager<CDetector>().Insert(std::move(d));
  return net;
}

TEST(PedestrianDetector, OccupiedWhileASlowPedestrianStandsOnIt) {
  testing::GlobalKernelRun run(pushButton());
  ASSERT_TRUE(run.built);
  CDetector& detector = run.network->GetManager<CDetector>().Get(1);
  ASSERT_NE(detector.GetSimDataAs<simdata::CDetectorSimData>()->pedestrianGeometry, nullptr)
      << "the run gives the detector its ground";
  // The run's own ground is kept and put back at the end, because the test's ground is a local
  // that is destroyed before the run is.
  kernel::IPedestrianGround* installed = kernel::PedestrianGround();
  Ground ground;
  kernel::SetPedestrianGround(&ground);
  Walker slow(1.0), fast(2.0);  // 5 km/h is 1.39 m/s
  struct Step {
    const char* what;
    std::vector<CPedestrian*> on;
    int32_t count;
    bool frontAtStart, rearAtStart;  // else -1
  };
  // The order of the steps matters: the detector remembers its occupation between them, so the
  // rear end in the fourth step arises only because the third was occupied. The slow walker does
  // 3.6 km/h and the fast one 7.2 km/h, on either side of the limit of 5.
  const Step steps[] = {
      {"nobody", {}, 0, false, false},
      {"a slow pedestrian arrives: from the step's start", {&slow}, 1, true, false},
      {"still there: the occupation goes on", {&slow}, 1, false, false},
      {"gone: the occupation ends at the step's start", {}, 1, false, true},
      {"only a fast one: not seen", {&fast}, 0, false, false},
  };
  double t = 10.0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The clock is moved to the end of the step, so its start, where fronts and rears are
    // expected, is t less one step length.
    t += run::TimeStepLength();
    run::SetSimulationSecond(t);
    ground.on = s.on;
    ImpulseList list;
    accumulate_pedestrians_daten(list, detector);
    ASSERT_EQ(list.count, s.count);
    // Without a pulse there is no pulses[0] to look at.
    if (s.count == 0) continue;
    EXPECT_DOUBLE_EQ(list.pulses[0].front, s.frontAtStart ? t - run::TimeStepLength() : -1.0);
    EXPECT_DOUBLE_EQ(list.pulses[0].rear, s.rearAtStart ? t - run::TimeStepLength() : -1.0);
  }
  kernel::SetPedestrianGround(installed);
}

}  // namespace
}  // namespace zolvan::signalcontrol
