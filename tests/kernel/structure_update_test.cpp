/*
 * Tests the step that follows vehicle movement: vehicles past the end of their link are released
 * and the lane lists are put back in order of position. The tests place cars in order, then
 * overwrite positions so that the lists no longer match, as movement would leave them.
 * RegisterExitingVehicles must run first, because it notes the leaving vehicles on their lanes;
 * AktualisiereStruktur then releases those and sorts the rest. Some cases run with one and with
 * eight threads and expect the same result. The last two tests call the route check directly and
 * compare its warnings word for word.
 */
#include "kernel/step/structure_update.h"

#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/parallel.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/pt_line.h"
#include "platform/opcore/link_chain.h"
#include "tests/common/assert_reports.h"
#include "tests/kernel/step_run_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using steptest::StepRun;

// Five cars on link 1 after a movement in place: c overtook b, a reached b's
// position (30 m), the last one passed the link's end (105 m).
struct OvertakingCars {
  TFahrzeug* a;
  TFahrzeug* b;
  TFahrzeug* c;
  TFahrzeug* d;
  TFahrzeug* leaving;
};

// The new positions are written straight into the vehicles, so the list still reads a, b, c, d,
// leaving, now at 30, 30, 20, 70 and 105 m. Sorting and release are left to the code under test.
OvertakingCars placeOvertakingCars(StepRun& run) {
  // Initialisers in braces run from left to right, so the cars get their numbers in this order. In
  // a fresh run leaving is therefore number 5, which a test below looks up.
  OvertakingCars cars{run.addCar(run.link1, 10.0), run.addCar(run.link1, 30.0), run.addCar(run.link1, 50.0),
                      run.addCar(run.link1, 70.0), run.addCar(run.link1, 80.0)};
  cars.c->position = 20.0;
  cars.a->position = 30.0;
  cars.leaving->position = 105.0;
  return cars;
}

TEST(StructureUpdate, ReleasesVehiclesBeyondTheLinkAndResortsTheLane) {
  StepRun run;
  const auto [a, b, c, d, leaving] = placeOvertakingCars(run);

  RegisterExitingVehicles();
  // The exit position is the end of the link at 100 m, not the 105 m the vehicle has reached.
  EXPECT_EQ(leaving->simVehicle->exitPosition, steptest::kFixtureLinkLengthM);
  AktualisiereStruktur(*run.network);

  // a and b, both at 30 m, keep their list order.
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)), (std::vector<TFahrzeug*>{c, a, b, d}));
  EXPECT_EQ(FindVehicleByNumber(5), nullptr);
  EXPECT_EQ(LiveVehicleCount(), 4);
  // The registration is used up by the update; an entry left here would refer to a released
  // vehicle.
  EXPECT_EQ(StepRun::laneOf(run.link1)->exitList(), nullptr);
  // Object elements are sorted like vehicles: the connector's exit point
  // at 90 m stays between d and the tail.
  TFahrzeug* last = StepRun::laneOf(run.link1)->tail()->previous;
  EXPECT_EQ(last->kind, kKindExitPoint);
  EXPECT_EQ(last->previous, d);
}

// The lanes hold five, three and one cars, so the work per lane is uneven when it is shared among
// eight threads. Of the nine cars two leave, one from each link, and seven remain.
TEST(StructureUpdate, LanesOfDifferentLengthsEndTheSameOnOneAndOnEightThreads) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    StepRun run(threads);
    EXPECT_EQ(CurrentThreadCount(), threads) << "threads of the run";
    const auto [a, b, c, d, leaving] = placeOvertakingCars(run);
    TFahrzeug* e = run.addCar(run.link2, 20.0);
    TFahrzeug* f = run.addCar(run.link2, 40.0);
    TFahrzeug* beyond = run.addCar(run.link2, 60.0);
    TFahrzeug* h = run.addCar(run.connector, 5.0);
    // Three lists of different lengths: two out of order, each with a
    // vehicle beyond its link's end in a different place of the list.
    f->position = 15.0;
    beyond->position = 130.0;
    // The numbers are copied now because the two vehicles are released by the update and must not
    // be read afterwards.
    const int32_t leavingNumber = leaving->number;
    const int32_t beyondNumber = beyond->number;

    RegisterExitingVehicles();
    AktualisiereStruktur(*run.network);

    EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)), (std::vector<TFahrzeug*>{c, a, b, d}));
    EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link2)), (std::vector<TFahrzeug*>{f, e}));
    EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.connector)), (std::vector<TFahrzeug*>{h}));
    EXPECT_EQ(FindVehicleByNumber(leavingNumber), nullptr);
    EXPECT_EQ(FindVehicleByNumber(beyondNumber), nullptr);
    EXPECT_EQ(LiveVehicleCount(), 7);
  }
}

TEST(StructureUpdate, LaneThatGetsItsFirstVehicleAfterTheExitRegistrationIsReleasedToo) {
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    StepRun run(threads);
    EXPECT_EQ(CurrentThreadCount(), threads) << "threads of the run";
    run.addCar(run.link1, 10.0);
    // Link 2 is still empty at this point, so this call cannot register anything there.
    RegisterExitingVehicles();
    // Between the registration and the structure update a vehicle enters an
    // empty lane and is registered there.
    TFahrzeug* late = run.addCar(run.link2, 101.0);
    const int32_t lateNumber = late->number;
    TaskSpecificData task;
    // Registers the late vehicle by hand. The update has to find its lane although that lane had
    // no vehicles when the general registration ran.
    AussetzAnmeldung(late, steptest::kFixtureLinkLengthM, task.spareChain());
    AktualisiereStruktur(*run.network);
    EXPECT_EQ(FindVehicleByNumber(lateNumber), nullptr);
    EXPECT_EQ(StepRun::laneOf(run.link2)->exitList(), nullptr);
    EXPECT_EQ(LiveVehicleCount(), 1);
  }
}

TEST(StructureUpdate, RegistrationTwiceKeepsTheFirstExitPosition) {
  StepRun run;
  TFahrzeug* car = run.addCar(run.link1, 101.0);
  TaskSpecificData task;
  AussetzAnmeldung(car, 100.5, task.spareChain());
  AussetzAnmeldung(car, 100.0, task.spareChain());
  // The second call, with 100.0, neither replaces the position nor adds a second entry to the exit
  // list. A double entry would have the same vehicle released twice.
  EXPECT_EQ(car->simVehicle->exitPosition, 100.5);
  EXPECT_EQ(VehicleList_Count(StepRun::laneOf(run.link1)->exitList()), 1u);
}

TEST(StructureUpdate, LaneWhoseVehiclesAllLeaveBecomesInactive) {
  StepRun run;
  run.addCar(run.link1, 101.0);
  run.addCar(run.link1, 102.0);
  TFahrzeug* stays = run.addCar(run.link2, 5.0);
  RegisterExitingVehicles();
  // Both cars of link 1 leave, so its lane must drop out of the list of active lanes, and the lane
  // of link 2 must remain as the single entry.
  AktualisiereStruktur(*run.network);
  EXPECT_EQ(StepRun::laneOf(run.link1)->vehicleCount(), 0);
  EXPECT_EQ(StepRun::laneOf(run.link1)->activeLaneNode(), nullptr);
  // Ends the test on an empty list, since the next two checks read through this pointer.
  ASSERT_NE(activeLanesHead(), nullptr);
  EXPECT_EQ(activeLanesHead()->lane, StepRun::laneOf(run.link2));
  EXPECT_EQ(activeLanesHead()->next, nullptr);
  EXPECT_EQ(FindVehicleByNumber(stays->number), stays);
}

TEST(StructureUpdate, AbortDuringReleaseLeavesNoVehicleHalfReleased) {
  StepRun run;
  run.addCar(run.link1, 101.0);
  run.addCar(run.link1, 102.0);
  RegisterExitingVehicles();
  int releases = 0;
  VehicleReleasedSignal::ConnectionHandle handle;
  // The handler raises the abort flag while the first release is under way, so the update is
  // interrupted between two vehicles of the same lane. It holds releases by reference and so must
  // not be called after this test has ended.
  VehicleReleasedSignal::attach(
      [&](TFahrzeug*&) {
        ++releases;
        run::SetAbortFlag(run::kAbortRun);
      },
      handle);
  AktualisiereStruktur(*run.network);
  // The first vehicle was unlinked and released in full; the second stays
  // listed and registered for a later update.
  EXPECT_EQ(releases, 1);
  // The number map and the lane list must agree: one vehicle is gone from both and the other is
  // still in both.
  EXPECT_EQ(VehicleNumberMapSize(), 1u);
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)).size(), 1u);
}

// The expected texts contain vehicle numbers, so the order of the rows matters. All rows share one
// run, and numbers keep counting up although each car is released at the end of its row.
TEST(RouteCheck, WarnsWhenTheVehicleLeavesItsLinkShortOfItsRoute) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  StepRun run;
  CPTLine line;
  line.no = 7;
  struct Row {
    const char* why;
    // False gives the vehicle an invalid route reference, which the check words as a path of the
    // assignment.
    bool routeObject;
    bool ptLine;
    bool checkRoute;
    // True appends the connector, number 3, to the route after link 1; it is the next link the
    // warning says was not found. False makes link 1 the last link, where leaving is expected.
    bool routeGoesOn;
    const wchar_t* expected;  // null: no warning
  };
  const Row rows[] = {
      {"a static route", true, false, true, true,
       L"Simulationszeit 0.0: Fahrzeug 1 erreichte das Ende von Strecke 1, ohne die nächste Strecke (3) der Route "
       L"zu finden."},
      {"a path of the assignment", false, false, true, true,
       L"Simulationszeit 0.0: Fahrzeug 2 (auf einem Weg der dyn. Umlegung) erreichte das Ende von Strecke 1, ohne "
       L"die nächste Strecke (3) des Weges zu finden."},
      {"a public-transport line", true, true, true, true,
       L"Simulationszeit 0.0: Fahrzeug 3 (Linie 7) erreichte das Ende von Strecke 1, ohne die nächste Strecke (3) "
       L"der Linie zu finden."},
      {"route check off", true, false, false, true, nullptr},
      {"the route ends on this link", true, false, true, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new recorder for each row keeps the warnings of earlier rows out of the comparison.
    ZMessaging::ScopedRecordingWriter recorder;
    TFahrzeug* car = run.addCar(run.link1, 101.0);
    TSimFahrzeug& r = *car->simVehicle;
    ASSERT_TRUE(car->AddVehicleToNetwork(*run.network, true));
    TStreckenfolge* route = AllocateLinkSequence(run.link1);
    if (row.routeGoesOn) route->next = AllocateLinkSequence(run.connector);
    r.route = route;
    r.routeObject = row.routeObject ? CNetObjectRef(run.link2) : CNetObjectRef::GetInvalidRef();
    r.ptLine = row.ptLine ? &line : nullptr;
    r.checkRoute = row.checkRoute;
    pruefe_route(car, *run.network);
    const std::vector<std::wstring> warnings = recorder->Texts(ZMessaging::MessagePriority::Warning);
    if (row.expected) {
      EXPECT_EQ(warnings, std::vector<std::wstring>{row.expected});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // The line belongs to the test and the route is freed next, so the vehicle lets go of both
    // before its own release.
    r.ptLine = nullptr;
    r.route = nullptr;
    FreigebenStreckenfolge(route);
    // The car leaves the lane list before it is released, so the list keeps no pointer to it and
    // the next row starts with an empty lane.
    car->Unlink();
    VehicleLifetimeManager::Freigeben(car, true);
  }
}

// A vehicle on a path to a parking lot whose route ends on the link it leaves
// is told that it left the network short of its lot; the text names the
// path by its origin. A path of any other origin is an internal error.
class PathRouteCheck : public zolvan::testing::CollectsAssertReports {};

TEST_F(PathRouteCheck, WarnsWhenAPathEndsShortOfItsParkingLot) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  StepRun run;
  struct Row {
    const char* why;
    int32_t originType;
    const wchar_t* expected;  // null: no warning
    // The last row expects a failed assertion instead of a warning, so exactly one of the two is
    // set in each row.
    int asserts;
  };
  const Row rows[] = {
      {"a path from a parking lot", 10410,
       L"Simulationszeit 0.0: Fahrzeug 1 (auf Weg 4 vom Parkplatz 7 zum Parkplatz 9) hat am Ende der Strecke 1 das "
       L"Netz verlassen und seinen Zielparkplatz nicht erreicht.",
       0},
      {"a path from a dynamic routing decision", 11170,
       L"Simulationszeit 0.0: Fahrzeug 2 (auf Weg 4 von der dynamischen Route 7 zum Parkplatz 9) hat am Ende der "
       L"Strecke 1 das Netz verlassen und seinen Zielparkplatz nicht erreicht.",
       0},
      {"the vehicle's own route guidance", 11270,
       L"Simulationszeit 0.0: Fahrzeug 3 (auf eigenem Zielführungsweg zum Parkplatz 9) hat am Ende der Strecke 1 das "
       L"Netz verlassen und seinen Zielparkplatz nicht erreicht.",
       0},
      {"an origin no path has", 10390, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The fixture object is shared by all rows, so reports of an earlier row would otherwise be
    // counted again.
    reports_.clear();
    ZMessaging::ScopedRecordingWriter recorder;
    TFahrzeug* car = run.addCar(run.link1, 101.0);
    TSimFahrzeug& r = *car->simVehicle;
    ASSERT_TRUE(car->AddVehicleToNetwork(*run.network, true));
    // The route ends on link 1. Without a parking path that would give no warning, as the test
    // above shows; here the path's destination lot makes the difference.
    TStreckenfolge* route = AllocateLinkSequence(run.link1);
    r.route = route;
    r.routeObject = CNetObjectRef(run.link2);
    // Lives only for this pass of the loop, and the vehicle merely points to it. The numbers 4, 7
    // and 9 return in the expected texts, except that the vehicle's own guidance names just the
    // lot, 9.
    TWeg path;
    path.number = 4;
    path.originType = row.originType;
    path.originNumber = 7;
    path.destinationLotNumber = 9;
    r.routeChoice.edit().parkingPath = &path;
    pruefe_route(car, *run.network);
    const std::vector<std::wstring> warnings = recorder->Texts(ZMessaging::MessagePriority::Warning);
    if (row.expected) {
      EXPECT_EQ(warnings, std::vector<std::wstring>{row.expected});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // Stops the test on a wrong count, because the first report is read below.
    ASSERT_EQ(reports_.size(), static_cast<std::size_t>(row.asserts));
    if (row.asserts > 0) {
      // Pins the place the assertion reports, not just that one was raised.
      EXPECT_EQ(reports_[0].file, "struktur");
      EXPECT_EQ(reports_[0].line, 2775);
    }
    // Cleared before path goes out of scope and before the vehicle is released.
    r.routeChoice.edit().parkingPath = nullptr;
    r.route = nullptr;
    FreigebenStreckenfolge(route);
    car->Unlink();
    VehicleLifetimeManager::Freigeben(car, true);
  }
}

}  // namespace
}  // namespace zolvan::kernel
