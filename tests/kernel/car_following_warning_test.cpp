/*
 * Provokes warnings by calling car-following functions with input that leaves them without a
 * usable trajectory, and compares the lines written with the full German text. A table pairs each
 * trigger with its text. Every row gets a new run, in which the clock, the cars and the warnings
 * file object are set up before the trigger is called, because time, vehicle number, link and
 * position appear in the text.
 */
#include "kernel/following/car_following_warning.h"

#include "car_following_fixture.h"
#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/relation.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "tests/kernel/step_run_fixture.h"
#include "tests/kernel/warnings_file_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::flatFunctions;
using testing::WarningsFile;

// These three values are spelled out as 12.3, 7 and 40.0 in the expected texts, so a change here
// has to be made there too.
constexpr double kNow = 12.3;         // s
constexpr int32_t kVehicleNo = 7;
constexpr double kPositionM = 40.0;   // on link 1

// Each warning of the car-following operations and the expected trajectory,
// triggered the way a run reaches it, and its text exactly as the warnings
// file receives it: simulation time, vehicle, link and position.
TEST(CarFollowingWarnings, EachTextAsTheWarningsFileReceivesIt) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // Shared beginning of most texts; the closing-up warning starts with other words and is written
  // out in full.
  const std::string where = "Simulationszeit 12.3: Für Fahrzeug 7 auf Strecke 1 bei Koordinate 40.0 ";
  struct Row {
    const char* why;
    std::function<void(TFahrzeug&, const TFahrzeug&)> trigger;
    std::string text;
  };
  // The triggers capture these locals by reference, so they have to outlive the table; the rows
  // also share one trajectory.
  AccelerationFunctions functions = flatFunctions();
  const DriverLimits limits{&functions, 0.0, true};
  TExpectedTrajectory trajectory{};
  double a = 0.0;
  bool flag = false;
  const std::vector<Row> rows = {
      {"W99 free driving whose second acceleration is zero",
       [&](TFahrzeug& v, const TFahrzeug&) {
         CDrivingBehavior b;
         b.W99cc7 = -0.5;  // the non-free cap pulls the first acceleration below zero
         v.simVehicle->maxDecelerationCache = -7.5;
         v.simVehicle->interactionState = 2;
         v.simVehicle->desiredSpeed = v.simVehicle->speed;  // the second one stays at 0
         Relation r;
         r.dx = 100.0;
         r.ABX = 20.0;
         r.SDX = 30.0;
         WWunsch(v, nullptr, r, b, limits, a, trajectory);
       },
       where + "kann kein erwarteter Fahrtverlauf berechnet werden, weil die errechnete Beschleunigung null ist."},
      {"closing up without a negative desired deceleration",
       [&](TFahrzeug& v, const TFahrzeug& leader) {
         CDrivingBehavior b;
         // The functions give -2.75, but a maximum of 0 lifts the desired deceleration to 0, which
         // is no longer negative and so sets off the warning.
         v.simVehicle->maxDecelerationCache = 0.0;  // the desired deceleration is at least this
         Relation r;
         r.dx = 20.0;
         r.AX = 6.5;
         Aufruecken(v, leader, r, b, limits, false, a, trajectory, flag);
       },
       "Simulationszeit 12.3: Fahrzeug 7 auf Strecke 1 bei Koordinate 40.0 kann nicht bremsen zum Aufrücken, weil die "
       "Wunschverzögerung positiv ist."},
      {"braking near AX with a positive maximum deceleration",
       [&](TFahrzeug& v, const TFahrzeug& leader) {
         // dx 6.0 lies inside AX 6.5, where BremsAX takes the maximum deceleration itself, here
         // the positive 0.5.
         v.simVehicle->maxDecelerationCache = 0.5;
         Relation r;
         r.dx = 6.0;
         r.AX = 6.5;
         r.BX = 2.0;
         r.ABX = 8.5;
         BremsAX(v, leader, r, a, trajectory, flag);
       },
       where + "kann kein erwarteter Fahrtverlauf berechnet werden, weil die errechnete Verzögerung positiv ist."},
      {"braking to a reduced speed with a positive maximum deceleration",
       [&](TFahrzeug& v, const TFahrzeug&) {
         // Slowing from 10 to 5 m/s within 50 m would take -0.75 m/s², but the result is not
         // allowed below the maximum deceleration of 0.5 and so comes out positive.
         v.simVehicle->maxDecelerationCache = 0.5;
         v.simVehicle->speedArea.edit().reducedSpeed = 5.0;
         Relation r;
         r.dx = 50.0;
         BremsZX(v, r, limits, a, trajectory);
       },
       where + "kann kein erwarteter Fahrtverlauf berechnet werden, weil die errechnete Verzögerung positiv ist."},
      {"an expected trajectory that ends still accelerating",
       [&](TFahrzeug& v, const TFahrzeug&) {
         TExpectedTrajectory t{};
         // The fields are acceleration, end speed and duration. An endless piece at 0.5 m/s²
         // contradicts its end speed of 12; a consistent trajectory closes with an endless piece
         // at constant speed.
         t[0] = {0.5, 12.0, kForever};
         double x = 0.0;
         double speed = 0.0;
         get_expected_x_v(v, 3.0, t, v.simVehicle->speed, x, speed);
       },
       where + "ist der erwartete Fahrtverlauf inkonsistent."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    steptest::StepRun run;
    run::SetSimulationSecond(kNow);
    TFahrzeug* vehicle = run.addCar(run.link1, kPositionM, 10.0, kVehicleNo);
    vehicle->simVehicle->length = 4.5;
    vehicle->simVehicle->driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    TFahrzeug* leader = run.addCar(run.link1, kPositionM + 20.0, 0.0);
    WarningsFile warnings;
    row.trigger(*vehicle, *leader);
    // Comparing whole lists also fails on a second or repeated warning, not just on an absent or
    // different one.
    EXPECT_EQ(warnings.Lines(), std::vector<std::string>{row.text});
  }
}

}  // namespace
}  // namespace zolvan::kernel
