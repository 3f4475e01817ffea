/*
 * Runs small hand-made networks through a kernel run and checks what the signalization handler
 * makes of them. Starting the run creates the simulation records of controllers, couplings and
 * detectors; the tests then find the handler in the run's registry, write into those records
 * directly and read the values back through the handler, or the other way round. The networks must
 * be complete before the run takes them over, and the plain pointers kept by the tests are used
 * while the run still exists.
 */
#include "signalcontrol/signalization_sim_data_handler.h"

#include "common/global_run.h"
#include "evaluation/measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/sc_communication_sim_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace zolvan::simdata {
namespace {

using signalcontrol::SimDataOf;

TEST(SignalizationHandler, EveryControllerGetsItsRecordWithTheStartingCycleSecond) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  auto fixed = net->GetManager<CSignalController>().New(1);
  fixed->cycleTime = 60;
  fixed->offset = 10;
  fixed->active = false;  // records are made whatever the active flag
  auto variable = net->GetManager<CSignalController>().New(2);
  variable->cycleTime = 60;
  variable->offset = 10;
  variable->variableCycle = true;
  // Taken before the controllers are moved into the network, since the unique pointers are empty
  // afterwards.
  CSignalController* first = fixed.get();
  CSignalController* second = variable.get();
  net->GetManager<CSignalController>().Insert(std::move(fixed));
  net->GetManager<CSignalController>().Insert(std::move(variable));
  {
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    ASSERT_NE(SimDataOf(*first), nullptr);
    ASSERT_NE(SimDataOf(*second), nullptr);
    // The cycle second is the time since the offset, wrapped into the cycle: 0 - 10 = -10, plus 60
    // gives 50. The second controller has the same cycle time and offset, so its 0 comes from the
    // variable cycle alone.
    EXPECT_DOUBLE_EQ(SimDataOf(*first)->cycleSecond, 50.0) << "second 0 lies 10 s before the offset";
    EXPECT_DOUBLE_EQ(SimDataOf(*second)->cycleSecond, 0.0) << "a variable cycle starts at 0";

    CSignalizationSimDataHandlerImpl* handler = nullptr;
    // The registry holds its handlers by their common interface, so the signalization handler is
    // picked out by its concrete type.
    for (ISimDataHandler* h : run.registry->GetHandlers())
      if (auto* s = dynamic_cast<CSignalizationSimDataHandlerImpl*>(h)) handler = s;
    ASSERT_NE(handler, nullptr) << "registered in the run's registry";
    handler->SetExtraInput(*first, 4, 9);
    EXPECT_TRUE(handler->HasExtraInput(*first, 4));
    EXPECT_EQ(handler->GetExtraInput(*first, 4), 9);
    handler->SetCycleTime(*first, 75);
    EXPECT_DOUBLE_EQ(handler->GetCycleTime(*first), 75.0);

    // A run set up without the controller start leaves the controllers alone.
    run::SetSimulationSecond(1.0);
    signalcontrol::StepSignalControllers();
    EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
    // The clock stands at 1, so a controller that had been stepped could show a later instant than
    // the 0 it started with.
    EXPECT_EQ(SimDataOf(*second)->lastSwitchingInstant, 0.0);
  }
}

// A network as a run, with the run's signalization handler (null when the
// registry has none).
struct SignalizationRun {
  // The registry exists once the run member has been built, so the search belongs in the
  // constructor's body. The handler found there is not owned by this struct and must not be used
  // after the run has gone.
  explicit SignalizationRun(std::unique_ptr<CNetwork> net) : run(std::move(net)) {
    for (ISimDataHandler* h : run.registry->GetHandlers())
      if (auto* s = dynamic_cast<CSignalizationSimDataHandlerImpl*>(h)) handler = s;
  }
  testing::GlobalKernelRun run;
  CSignalizationSimDataHandlerImpl* handler = nullptr;
};

// A coupling between two controllers gets its record with both stages at 0
// for the run and loses it at the run's end.
TEST(SignalizationHandler, CouplingsHaveTheirRecordsForTheRun) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  for (uint32_t no : {1u, 2u}) net->GetManager<CSignalController>().Insert(net->GetManager<CSignalController>().New(no));
  auto coupling = net->GetManager<CSCCommunication>().New(1);
  // The controllers have to be in the network already, because the coupling's two ends are looked
  // up there by number.
  coupling->fromSc.Set(net->GetManager<CSignalController>().GetNoThrow(1));
  coupling->toSc.Set(net->GetManager<CSignalController>().GetNoThrow(2));
  CSCCommunication* raw = coupling.get();
  net->GetManager<CSCCommunication>().Insert(std::move(coupling));
  {
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    const auto* record = raw->GetSimDataAs<CSCCommunicationSimData>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetCurrentValue(), 0);
    EXPECT_EQ(record->GetReceivedValue(), 0);
  }
}

// The detector queries read the shared state of the detector's port, and
// the actuation maps to and from the impulse memory.
TEST(SignalizationHandler, DetectorQueriesReadTheSharedState) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  // Set before the run is built, so that the speed stored in m/s has to be converted when it is
  // read further down.
  net->GetNetPara().unitSpeed = UnitType::Imperial;
  CLink* link = testing::AddStraightLink(*net, 1, 0.0);
  net->GetManager<CSignalController>().Insert(net->GetManager<CSignalController>().New(1));
  auto detector = net->GetManager<CDetector>().New(1);
  detector->link.Set(link);
  detector->pos = 50.0;
  detector->sc.Set(net->GetManager<CSignalController>().GetNoThrow(1));
  detector->portNo = 3;
  CDetector* d = detector.get();
  net->GetManager<CDetector>().Insert(std::move(detector));
  const SignalizationRun run(std::move(net));
  ASSERT_TRUE(run.run.built && run.handler);
  CSignalizationSimDataHandlerImpl* handler = run.handler;
  // This is the record the handler itself works on, not a copy: what the test writes through the
  // pointer is what the queries return, and what the handler stores can be read here.
  TSDMDet* state = handler->GetDetectorState(*d);
  ASSERT_NE(state, nullptr);

  struct Row {
    int32_t impulseMemory;
    DetectorActuation actuation;
  };
  const Row rows[] = {{0, DetectorActuationNone},
                      {1, DetectorActuationImpulse},
                      {2, DetectorActuationImpulse2},
                      {3, DetectorActuationImpulse3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.impulseMemory);
    state->impulseMemory = r.impulseMemory;
    EXPECT_EQ(handler->GetDetectorActuation(*d), r.actuation);
    // No row uses -1, so the check below proves that the handler has written the value, also in
    // the row that expects 0.
    state->impulseMemory = -1;
    handler->SetDetectorActuation(*d, r.actuation);
    EXPECT_EQ(state->impulseMemory, r.impulseMemory) << "stored back as the same impulse memory";
  }
  // The last row left the impulse memory at 3, so the 0 expected next is a real change.
  handler->SetDetectorActuation(*d, static_cast<DetectorActuation>(99));
  EXPECT_EQ(state->impulseMemory, 0) << "an unknown actuation clears it";

  EXPECT_FALSE(handler->HasDetectorPTTelegrams(*d));
  state->AddPTTelegram(TOEVTelegramm{});
  EXPECT_TRUE(handler->HasDetectorPTTelegrams(*d));

  state->gapTime = 4.5;
  state->occupancyTime = 0.25;
  state->smoothedOccupancy = 0.125;
  state->length = 12.0;
  state->speed = 10.0;  // m/s
  // Called between writing the values and reading them: gap time, occupancy, length and speed all
  // have to come through it unchanged.
  handler->SetDetectorNothing(*d, 7);
  EXPECT_DOUBLE_EQ(handler->GetDetectorGapTime(*d), 4.5);
  EXPECT_DOUBLE_EQ(handler->GetDetectorOccupancyTime(*d), 0.25);
  EXPECT_DOUBLE_EQ(handler->GetDetectorOccupancyRate(*d), 0.125);
  EXPECT_DOUBLE_EQ(handler->GetDetectedVehicleLength(*d), 12.0);
  // 10 m/s are 36 km/h, and 36 / 1.609344 gives 22.369 mph.
  EXPECT_NEAR(handler->GetDetectedVehicleSpeed(*d), 22.369, 0.001) << "10 m/s in mph, the network's unit";

  // The first vehicle whose front reached the cross-section in this step.
  evaluation::TMessung* section = d->GetSimDataAs<CDetectorSimData>()->GetMeasurement();
  ASSERT_NE(section, nullptr);
  // With no passage in the measurement the vehicle number is 0.
  EXPECT_EQ(handler->GetDetectedVehicleNumber(*d), 0);
  evaluation::TPassage carried;
  carried.vehicleNumber = 5;  // on the detector since an earlier step: no entry time
  evaluation::TPassage entered;
  entered.vehicleNumber = 8;
  entered.entryTime = 1.7;
  // The carried vehicle stands first on purpose: a lookup that just took the first passage would
  // return 5. The one without an entry time is passed over, which gives 8.
  section->passages = {carried, entered};
  EXPECT_EQ(handler->GetDetectedVehicleNumber(*d), 8);
  section->passages.clear();
}

// The value the program returned for an entry of a signal-times
// configuration, and the format whose range holds it (bounds included).
TEST(SignalizationHandler, SignalTimesValuesFindTheirFormat) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  auto controller = net->GetManager<CSignalController>().New(1);
  auto config = std::make_unique<CWTTConfiguration>();
  config->name = "Stage";
  config->typeCode = 5000;
  config->numberFrom = 1;
  config->numberTo = 4;
  // The two ranges adjoin without overlapping, 0 to 9 and 10 to 20, so a value on either side of
  // the border belongs to exactly one format.
  for (auto [lower, upper, text] : {std::tuple{0, 9, "low"}, std::tuple{10, 20, "high"}}) {
    auto format = std::make_unique<CWTTValueFormat>();
    format->lower = lower;
    format->upper = upper;
    format->text = text;
    config->formats.push_back(std::move(format));
  }
  controller->wttConfigs.push_back(std::move(config));
  CSignalController* sc = controller.get();
  net->GetManager<CSignalController>().Insert(std::move(controller));
  const SignalizationRun run(std::move(net));
  ASSERT_TRUE(run.run.built && run.handler);
  CSignalizationSimDataHandlerImpl* handler = run.handler;
  // A reference to the controller's own record, so the entries put in below are the ones
  // FindWTTValue searches.
  signalcontrol::CSignalControllerSimData& record = *SimDataOf(*sc);

  struct Row {
    const char* why;
    const wchar_t* configuration;
    int32_t number;
    int32_t sent;  // value of record (5000, 2); none when kNoScRecordValue
    bool found;
    const char* text;
  };
  // The last two rows do put a record with the fitting value 9 in place, so the lookup has to fail
  // on the number (5 is beyond 4) or on the configuration's name, not for want of a value.
  const Row rows[] = {
      {"a value on the upper bound of the first range", L"Stage", 2, 9, true, "low"},
      {"a value on the lower bound of the second range", L"Stage", 2, 10, true, "high"},
      {"a value outside every range", L"Stage", 2, 21, false, ""},
      {"no record returned for the number", L"Stage", 2, signalcontrol::kNoScRecordValue, false, ""},
      {"a number beyond the configuration's range", L"Stage", 5, 9, false, ""},
      {"an unknown configuration", L"Phase", 2, 9, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The record lasts through all rows, so without this the entries of an earlier row would still
    // be found, above all in the row that expects none.
    record.records.clear();
    if (r.sent != signalcontrol::kNoScRecordValue) {
      // The older entry is chosen to give a wrong answer if it is used: for 10 it is 9, which
      // would find "low", and for 21 it is 20, which would find "high". So the search must take
      // the newest entry and must not fall back on an older one that fits.
      record.records.push_front({5000, r.number, r.sent - 1});
      record.records.push_front({5000, r.number, r.sent});  // the newer record counts
    }
    int32_t value = 0;
    const CWTTValueFormat* format = nullptr;
    EXPECT_EQ(handler->FindWTTValue(*sc, r.configuration, r.number, value, format), r.found);
    if (r.found) {
      ASSERT_NE(format, nullptr);
      EXPECT_EQ(format->text, r.text);
      EXPECT_EQ(value, r.sent);
    } else {
      EXPECT_EQ(format, nullptr);
      // A failed lookup reports no value even if a record was there: 21 was returned for the
      // number but lies in no range, and it is not handed out.
      EXPECT_EQ(value, signalcontrol::kNoScRecordValue);
    }
  }
}

}  // namespace
}  // namespace zolvan::simdata
