/*
 * Checks how the signal groups and signal heads of a network become run-time records, and what
 * those records report as state, phase times, lane elements, head positions and colours. SignalRun
 * builds a small network, hands it to a kernel run and keeps plain pointers to the objects the
 * tests ask about; the records hang on those network objects and are fetched with GetSimDataAs.
 * The tests compare fresh records with tables of rows, or change them through the handlers and
 * read them again. The simulation second is set through a free function outside SignalRun, so
 * tests that move it put it back to 0.
 */
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "tests/common/global_run.h"
#include "tests/common/signal_network.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::simdata {
namespace {

using zolvan::testing::AddSignalController;
using zolvan::testing::AddSignalHead;
using zolvan::testing::GlobalKernelRun;

constexpr double kConnectorHeadM = 30.0;  // m from the connector's start
constexpr double kLink1HeadM = 40.0;
constexpr double kFromPosM = 90.0;        // where the connector leaves link 1
// 36 km/h is 36 / 3.6 = 10 m/s, the desired speed expected of the block signal's element.
constexpr double kBlockSpeedKmh = 36.0;

// Link 1, connector 3 (from link 1 at 90 m) and link 2; controller 1 active
// with a normal group 1 and a green-arrow group 2, controller 2 inactive,
// controller 3 of type 10; head 1 on the connector 30 m in (group 1-1) and
// block signal 2 on link 1 at 40 m. Driving behaviour 1 has a signal zone
// reaching `zoneReachM` upstream.
struct SignalRun {
  // The network is set up completely before the run takes it over, because zone reach, controller
  // activity and controller type decide what the records hold. Pointers taken on the way stay
  // valid: moving the unique_ptr does not move the network it owns.
  explicit SignalRun(double zoneReachM) {
    auto net = std::make_unique<CNetwork>();
    const zolvan::testing::TwoLinks links = zolvan::testing::AddTwoLinksWithConnector(*net);
    link1 = links.link1;
    connector = links.connector;
    auto behavior = net->GetDrivingBehaviorManager().New(1);
    behavior->SafetyDistFactorSignalStart = zoneReachM;
    net->GetDrivingBehaviorManager().Insert(std::move(behavior));
    CSignalController* active = AddSignalController(*net, 1);
    active->AddSignalGroup(1);
    active->AddSignalGroup(2).type = SignalGroupTypeGreenArrow;
    AddSignalController(*net, 2, false)->AddSignalGroup(1);
    AddSignalController(*net, 3, true, SignalControllerTypeTRENDS)->AddSignalGroup(1);
    groupHead = AddSignalHead(*net, 1, connector, kConnectorHeadM, active, 1);
    blockHead = AddSignalHead(*net, 2, link1, kLink1HeadM);
    blockHead->blockSpeed = kBlockSpeedKmh;
    // The connectors' transfer markers are placed for a run only.
    net->GetSimulation().SetState(SimulationState::Initializing);
    // From here on net is empty and the network is reached through run->network. The group handler
    // belongs to the run's registry, so it can only be fetched after this step.
    run = std::make_unique<GlobalKernelRun>(std::move(net));
    groupHandler = run->registry->GetSignalGroupSimDataHandler();
  }

  // Both lookups are dereferenced unchecked, so ask only for pairs the constructor creates: 1-1,
  // 1-2, 2-1 and 3-1.
  CSignalGroup& group(uint32_t controller, uint32_t number) const {
    return *run->network->GetManager<CSignalController>().Get(controller).GetSignalGroup(number);
  }
  static std::vector<double> positions(CLink* link) {
    return link->GetLane(1)->GetSimDataAs<CLaneSimData>()->signalHeadPositions();
  }

  // These plain pointers own nothing. They point into the network held by run and are valid only
  // as long as it is.
  CLink* link1 = nullptr;
  CLink* connector = nullptr;
  CSignalHead* groupHead = nullptr;
  CSignalHead* blockHead = nullptr;
  std::unique_ptr<GlobalKernelRun> run;
  CSignalGroupSimDataHandlerImpl* groupHandler = nullptr;
};

TEST(SignalGroupSimData, GroupsStartByTheirControllerAndType) {
  SignalRun s(0.0);
  ASSERT_TRUE(s.run->built);
  struct Row {
    const char* why;
    uint32_t controller, group;
    int32_t state, typeCode;
  };
  const Row rows[] = {
      {"normal group of an active controller: red", 1, 1, kernel::kSignalStateRed, 1},
      {"green arrow of an active controller: off", 1, 2, kernel::kSignalStateOff, 3},
      {"inactive controller: off", 2, 1, kernel::kSignalStateOff, 1},
      {"controller of type 10: off", 3, 1, kernel::kSignalStateOff, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto* record = s.group(r.controller, r.group).GetSimDataAs<CSignalGroupSimData>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->currentState, r.state);
    // A new record carries the same state as previous and current one.
    EXPECT_EQ(record->previousState, r.state);
    EXPECT_EQ(record->typeCode, r.typeCode);
  }
}

TEST(SignalGroupSimData, CreatingTheRecordsAgainReplacesTheFirstOnes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  SignalRun s(0.0);
  ASSERT_NE(s.groupHandler, nullptr);
  CSignalGroup& group = s.group(1, 1);
  // Green differs from the red this group starts with, so the checks after the second creation
  // show that both the state and its external mark were dropped.
  s.groupHandler->SetSignalGroupStateExternally(group, kernel::kSignalStateGreen);
  EXPECT_TRUE(s.groupHandler->IsSignalGroupStateSetExternally(group));
  EXPECT_EQ(s.groupHandler->GetSignalGroupState(group), kernel::kSignalStateGreen);

  s.groupHandler->CreateSignalGroupRecords();
  // Two groups on controller 1 and one each on controllers 2 and 3 make 4; records left over from
  // the first pass would make it 8.
  EXPECT_EQ(s.groupHandler->RecordCount(), 4u) << "one record per group, the first pass's released";
  EXPECT_FALSE(s.groupHandler->IsSignalGroupStateSetExternally(group));
  EXPECT_EQ(s.groupHandler->GetSignalGroupState(group), kernel::kSignalStateRed);

  // Clearing detaches the records but leaves the groups in the network, so the reference group can
  // still be used below.
  s.groupHandler->ClearSimData();
  EXPECT_EQ(s.groupHandler->RecordCount(), 0u);
  EXPECT_EQ(group.GetSimData(), nullptr);
  EXPECT_EQ(s.groupHandler->GetSignalGroupState(group), 0) << "no record: no state, no crash";
}

TEST(SignalGroupSimData, PhaseStatisticsRecordTheLastRedPhase) {
  SignalRun s(0.0);
  CSignalGroup& group = s.group(1, 1);
  // Without a finished red phase there is no duration to average, and the mean falls back to the
  // group's minimum red of 7 s.
  group.minRed = 7.0;
  auto& record = *group.GetSimDataAs<CSignalGroupSimData>();
  EXPECT_DOUBLE_EQ(s.groupHandler->GetMeanPhaseDuration(group, kPhaseKindRed), 7.0) << "before a red phase ended";
  // The first update sees red and notes its start at 10 s. The second sees green at 35 s, which
  // closes the red phase: count 1, mean 35 - 10 = 25 s, and green starts at 35 s.
  run::SetSimulationSecond(10.0);
  s.groupHandler->UpdatePhaseStatistics(group);
  EXPECT_DOUBLE_EQ(s.groupHandler->GetPhaseStartTime(group, kPhaseKindRed), 10.0);
  // Changes the record only. The statistics learn of it at the next update, so the time of that
  // update is what ends the red phase.
  SetSignalGroupState(record, kernel::kSignalStateGreen);
  run::SetSimulationSecond(35.0);
  s.groupHandler->UpdatePhaseStatistics(group);
  EXPECT_EQ(s.groupHandler->GetPhaseCount(group, kPhaseKindRed), 1);
  EXPECT_DOUBLE_EQ(s.groupHandler->GetMeanPhaseDuration(group, kPhaseKindRed), 25.0);
  EXPECT_DOUBLE_EQ(s.groupHandler->GetPhaseStartTime(group, kPhaseKindGreen), 35.0);
  EXPECT_DOUBLE_EQ(s.groupHandler->GetPhaseStartTime(group, kPhaseKinds), 0.0) << "a kind out of range";
  run::SetSimulationSecond(0.0);
}

TEST(SignalHeadSimData, HeadsBecomeLaneElements) {
  SignalRun s(0.0);
  struct Row {
    const char* why;
    CSignalHead* head;
    char code;
    int32_t state;
  };
  // In link 1's frame the red head stands at 90 + 30 = 120 m, which is 80 m ahead of the block
  // signal at 40 m; that is why the block signal shows amber.
  const Row rows[] = {
      {"head of a group of an active controller: S, red", s.groupHead, kernel::kCodeSignalHead,
       kernel::kSignalStateRed},
      {"head without group: block signal, free track but amber before the red head ahead", s.blockHead,
       kernel::kCodeBlockSignalHead, kernel::kSignalStateAmber},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto* record = r.head->GetSimDataAs<CSignalHeadSimData>();
    ASSERT_NE(record, nullptr);
    const kernel::TFahrzeug* element = record->GetElement();
    EXPECT_EQ(element->kind, kernel::kKindSignal);
    EXPECT_EQ(element->code, r.code);
    EXPECT_DOUBLE_EQ(element->position, r.head->GetPosition());
    // An element refers to the lane's run-time record, not to the network's lane object.
    EXPECT_EQ(element->lane, r.head->GetLane()->GetSimDataAs<CLaneSimData>());
    EXPECT_EQ(element->simVehicle->signalState, r.state);
    EXPECT_DOUBLE_EQ(element->simVehicle->length, 0.5);
  }
  EXPECT_DOUBLE_EQ(s.blockHead->GetSimDataAs<CSignalHeadSimData>()->GetElement()->simVehicle->desiredSpeed, 10.0)
      << "the block speed, m/s";
}

// The head 30 m into the connector lies at 90 + 30 m in link 1's frame.
TEST(SignalHeadSimData, HeadPositionsAreRegisteredWithinTheZoneAndSorted) {
  struct Row {
    const char* why;
    double zoneReachM;
    std::vector<double> link1, connector;
  };
  // The connector's head lies 30 m past the branch point, so a reach of 30 m or more carries it
  // onto link 1 at 120 m. The link-1 head lies 90 - 40 = 50 m before the connector: 40 m does not
  // get there, 60 m does, and its position there is 40 - 90 = -50 m.
  const Row rows[] = {
      {"reach 40 m: the connector's head reaches back onto link 1; the link-1 head is too far from the connector",
       40.0, {kLink1HeadM, kFromPosM + kConnectorHeadM}, {kConnectorHeadM}},
      {"reach 30 m: just reaches back", 30.0, {kLink1HeadM, kFromPosM + kConnectorHeadM}, {kConnectorHeadM}},
      {"reach 20 m: each head only on its own lane", 20.0, {kLink1HeadM}, {kConnectorHeadM}},
      {"reach 60 m: the link-1 head also counts on the connector, 50 m before its start", 60.0,
       {kLink1HeadM, kFromPosM + kConnectorHeadM}, {kLink1HeadM - kFromPosM, kConnectorHeadM}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The reach goes into the network before the run is built, so each row needs a run of its own.
    SignalRun s(r.zoneReachM);
    // Comparing whole vectors also checks the order and that no head is listed twice, as with -50
    // before 30 in the last row.
    EXPECT_EQ(SignalRun::positions(s.link1), r.link1);
    EXPECT_EQ(SignalRun::positions(s.connector), r.connector);
  }
}

TEST(SignalHeadSimData, FlashingStatesBlink) {
  SignalRun s(0.0);
  CSignalHeadSimDataHandlerImpl* heads = s.run->registry->GetSignalHeadSimDataHandler();
  ASSERT_NE(heads, nullptr);
  struct Row {
    const char* why;
    uint32_t resolution;
    double second;
    int32_t state;
    uint32_t color;
  };
  // With ten steps per second the bound x.45 lies midway between the steps 4.4 and 4.5, so a small
  // rounding error in the second cannot flip the lamp. At 4.1 the lamp is in its dark part, where
  // the alternating state shows green instead.
  const Row rows[] = {
      {"one step per s: lit in odd seconds", 1, 3.0, kernel::kSignalStateFlashingAmber, kColorAmber},
      {"one step per s: dark in even seconds", 1, 4.0, kernel::kSignalStateFlashingAmber, kColorDark},
      {"ten steps per s: lit from x.45", 10, 4.5, kernel::kSignalStateFlashingRed, kColorRed},
      {"ten steps per s: dark before x.45", 10, 4.4, kernel::kSignalStateFlashingRed, kColorDark},
      {"alternating: green while dark", 10, 4.1, kernel::kSignalStateAlternatingRedGreen, kColorGreen},
      {"red-amber shows amber", 10, 4.1, kernel::kSignalStateRedAmber, kColorAmber},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Each row sets both step length and second, so no row depends on the one before it.
    run::UpdateTimeStepLength(r.resolution);
    run::SetSimulationSecond(r.second);
    EXPECT_EQ(heads->GetSignalStateColor(r.state), r.color);
  }
  run::SetSimulationSecond(0.0);
}

}  // namespace
}  // namespace zolvan::simdata
