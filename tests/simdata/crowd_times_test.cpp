// When a pedestrian holds a crossing's zone, as the cars' gap list sees it:
// walking either way along the crossing link, on it, before it, past it, and
// standing; where pedestrians have the right of way, one before the zone
// may step on as fast as it wants to walk.

#include "simdata/pedestrian_ground.h"
#include "platform/netmodel/link.h"
#include "simdata/conflict_area_sim_data_handler.h"

#include <gtest/gtest.h>

namespace zolvan::simdata {
namespace {

// A pedestrian of the test: where it stands, which way it walks, how fast.
class Walker : public CPedestrian {
 public:
  Walker(double x, double dx, double speed, double wanted = 1.3) : x_(x), dx_(dx), speed_(speed), wanted_(wanted) {}
  uint32_t PedestrianNumber() const override { return 1; }
  const CPedestrianType* PedestrianTypeOf() const override { return nullptr; }
  CWorldPoint PedestrianPosition() const override { return {x_, 1.0, 0.0}; }
  CWorldPoint MovementDirection() const override { return {dx_, 0.0, 0.0}; }
  double CurrentSpeed() const override { return speed_; }
  double WantedSpeed() const override { return wanted_; }
  CPriorityRule* WaitingRule() const override { return nullptr; }
  void SetWaitingRule(CPriorityRule*) override {}
  double WaitingValue() const override { return -1.0; }

 private:
  double x_, dx_, speed_, wanted_;
};

TEST(CrowdTimes, FromReachingTheZoneToLeavingItWalkingEitherWay) {
  CLink crossing;
  crossing.polyline.points = {{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}};
  constexpr double kNow = 100.0, kNever = 3600.1;
  // The zone lies from 4 to 8 m along the crossing.
  struct Case {
    const char* what;
    double x, dx, speed;
    double in, out;
    bool rightOfWay = false;
    double wanted = 1.3;  // m/s, its desired speed
  };
  const Case cases[] = {
      {"along, before the zone", 2.0, 1.0, 1.0, 102.0, 106.0},
      {"along, on the zone", 5.0, 1.0, 1.5, 100.0, 102.0},
      {"along, past the zone", 9.0, 1.0, 1.0, 100.0, 100.0},
      {"against, before the zone from its far end", 9.0, -1.0, 0.5, 102.0, 110.0},
      {"against, on the zone", 6.0, -1.0, 1.0, 100.0, 102.0},
      {"against, past the zone", 3.0, -1.0, 1.0, 100.0, 100.0},
      {"at an angle: the speed across counts", 2.0, 0.5, 2.0, 102.0, 106.0},
      {"standing before the zone: not coming", 3.0, 1.0, 0.0, kNever, kNever},
      {"standing on the zone: holding it", 5.0, 1.0, 0.0, 100.0, kNever},
      {"right of way, standing at the kerb: may step on now", 3.0, 1.0, 0.0, 101.0, 105.0, true, 1.0},
      {"right of way, walking slower than it wants: comes as fast as it wants", 2.0, 1.0, 0.5, 102.0, 106.0, true, 1.0},
      {"right of way, walking faster than it wants: its own speed", 2.0, 1.0, 2.0, 101.0, 103.0, true},
      {"right of way, on the zone: its own speed", 5.0, 1.0, 1.5, 100.0, 102.0, true},
      {"right of way, standing on the zone: holding it", 5.0, 1.0, 0.0, 100.0, kNever, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CrowdTimes t =
        CrowdTimesOf(Walker(c.x, c.dx, c.speed, c.wanted), crossing, 4.0, 8.0, kNow, kNever, c.rightOfWay);
    EXPECT_NEAR(t.in, c.in, 1e-9);
    EXPECT_NEAR(t.out, c.out, 1e-9);
  }
}

}  // namespace
}  // namespace zolvan::simdata
