/*
 * Checks when a desired speed decision acts, when a pending reduced speed area is dropped, and
 * when the check at a vehicle's route end is due. The tests walk a table of rows and put the row's
 * text into the trace, so a failure names its case. The first passes plain numbers; the other two
 * set up a vehicle's fields, call the kernel function and compare the fields afterwards.
 */
#include "kernel/routes/routing_decisions.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "platform/opcore/link_sequence.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::kernel {
namespace {

TEST(DesiredSpeedDecision, ActsWhileTheMiddleOfTheStepLiesStrictlyInside) {
  struct Row {
    const char* why;
    double t;
    bool acts;
  } rows[] = {
      {"first step: middle 0.05", 0.1, true},
      {"clock 0.0 (middle before the start)", 0.0, false},
      {"clock 3600.0: middle 3599.95", 3600.0, true},
      {"clock 3600.1: middle 3600.05", 3600.1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The clock stands at the end of the step, whose length is the last argument: clock 0.1 less
    // half of 0.1 gives 0.05, inside 0 to 3600, while clock 0.0 gives -0.05, outside.
    EXPECT_EQ(DesiredSpeedDecisionActs(0.0, 3600.0, row.t, 0.1), row.acts);
  }
}

TEST(ReducedSpeedAreaAhead, DroppedOnlyWhenPendingAndNotYetBegun) {
  struct Row {
    const char* why;
    double begin, end, odometer;
    bool dropped;
  } rows[] = {
      {"ahead", 120.0, 150.0, 100.0, true},
      {"already begun", 90.0, 150.0, 100.0, false},
      {"end before begin", 120.0, 110.0, 100.0, false},
      {"no begin", 0.0, 150.0, 100.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TSimFahrzeug vehicle(1);
    auto* area = reinterpret_cast<CReducedSpeedArea*>(&vehicle);  // only tested for null
    vehicle.speedArea.edit().pendingReducedSpeedArea = area;
    // Any speed other than zero would do: a drop is recognised by this value going back to 0.0.
    vehicle.speedArea.edit().reducedSpeed = 13.9;
    vehicle.speedArea.edit().reducedSpeedStartOdometer = row.begin;
    vehicle.speedArea.edit().reducedSpeedEndOdometer = row.end;
    vehicle.odometer = row.odometer;
    DropReducedSpeedAreaAhead(vehicle);
    // Pointer and speed are held to the same flag, so a drop that clears only one of them fails.
    EXPECT_EQ(vehicle.speedArea.view().pendingReducedSpeedArea == nullptr, row.dropped);
    EXPECT_EQ(vehicle.speedArea.view().reducedSpeed == 0.0, row.dropped);
  }
}

// The transfer skips the lanes where the route-end check is not due, so the
// check must change nothing on a vehicle for which it is not due.
TEST(RouteEndCheck, NotDueOnlyWhereTheCheckChangesNothing) {
  // One run serves all rows and nothing here takes a car out again, which is why each pass ends by
  // detaching what it hung on its car.
  steptest::StepRun run;
  struct Row {
    const char* why;
    bool routeObject;
    bool route;
    bool routeGoesOn;    // a further element on another link
    double position;     // m on link 1; the route ends at 80 m
    bool continuation;   // a route to resume
    bool due;
  };
  const Row rows[] = {
      {"no route object and no route", false, false, false, 90.0, false, false},
      {"a route but no route object", false, true, false, 90.0, false, false},
      {"a route object without a route is cleared", true, false, false, 50.0, false, true},
      {"the route goes on", true, true, true, 90.0, false, false},
      {"before the route end", true, true, false, 50.0, false, false},
      {"beyond the route end", true, true, false, 90.0, false, true},
      {"beyond the route end with a route to resume", true, true, false, 90.0, true, true},
  };
  for (const Row& row : rows) {
    for (bool afterTransfer : {false, true}) {
      SCOPED_TRACE(std::string(row.why) + (afterTransfer ? ", after the transfer" : ", before the transfer"));
      TFahrzeug* car = run.addCar(run.link1, row.position);
      TSimFahrzeug& r = *car->simVehicle;
      // Allocated even for rows without a route, so that the release at the end of the pass is the
      // same for every row.
      TStreckenfolge* route = AllocateLinkSequence(run.link1);
      if (row.routeGoesOn) route->next = AllocateLinkSequence(run.connector);
      r.route = row.route ? route : nullptr;
      r.routeObject = row.routeObject ? CNetObjectRef(run.link2) : CNetObjectRef::GetInvalidRef();
      r.routeEnd = 80.0;
      TStreckenfolge* resumeAt = AllocateLinkSequence(run.link2);
      if (row.continuation) {
        r.routeContinuation = TakeRouteContinuation();
        r.routeContinuation->resumeAt = resumeAt;
        r.routeContinuation->routeEnd = 100.0;
        r.routeContinuation->routeObject = CNetObjectRef(run.link1);
      }
      const TStreckenfolge* routeBefore = r.route;
      const CNetObjectRef objectBefore = r.routeObject;
      const RouteContinuation* continuationBefore = r.routeContinuation;

      // Asked before the check runs, because the check may change the very fields the answer
      // depends on.
      EXPECT_EQ(routing_destination_check_due(*car), row.due);
      check_routing_destination(*car, afterTransfer);
      const bool changed =
          r.route != routeBefore || !(r.routeObject == objectBefore) || r.routeContinuation != continuationBefore;
      // The rule holds one way only: a check that is not due must change nothing, but one that is
      // due is not required to change something.
      if (!row.due) {
        EXPECT_FALSE(changed);
      }

      if (r.routeContinuation) ReleaseRouteContinuations(r.routeContinuation);
      r.routeContinuation = nullptr;
      // The car outlives this pass, so its pointers are cleared before the sequences they may
      // refer to are released through the locals.
      r.route = nullptr;
      r.routeObject = CNetObjectRef::GetInvalidRef();
      FreigebenStreckenfolge(route);
      FreigebenStreckenfolge(resumeAt);
    }
  }
}

}  // namespace
}  // namespace zolvan::kernel
