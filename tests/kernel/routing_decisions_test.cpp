#include "kernel/routes/routing_decisions.h"

#include "kernel/records/fahrzeug.h"

#include <gtest/gtest.h>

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
    vehicle.pendingReducedSpeedArea = area;
    vehicle.reducedSpeed = 13.9;
    vehicle.reducedSpeedStartOdometer = row.begin;
    vehicle.reducedSpeedEndOdometer = row.end;
    vehicle.odometer = row.odometer;
    DropReducedSpeedAreaAhead(vehicle);
    EXPECT_EQ(vehicle.pendingReducedSpeedArea == nullptr, row.dropped);
    EXPECT_EQ(vehicle.reducedSpeed == 0.0, row.dropped);
  }
}

}  // namespace
}  // namespace zolvan::kernel
