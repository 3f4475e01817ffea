/*
 * Follows the telegrams of a calling point from their making out of detector crossings, through
 * the controller's send buffer, to their removal, and checks the schedule deviation they carry.
 * The deviation is tested as plain arithmetic and again with the distance taken from stops in a
 * network. The two telegram tests share one small network and work on the state of detector 1: one
 * puts telegrams into its list and reads them back from the packed buffer, the other gives it
 * crossings and lets the list be made from them. Both set the simulation second first, since it
 * decides which telegrams are sent and what time they bear.
 */
#include "signalcontrol/pt_telegrams.h"

#include "common/global_run.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/detector_sound.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"
#include "simdata/detector_sim_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

TEST(PTTelegrams, ScheduleDeviation) {
  struct Row {
    const char* why;
    int32_t atStop;
    double now, departure, coveredM, stopDistanceM, runningTimeS;
    int32_t expected;
  };
  // The deviation grows by the time since departure and shrinks by the covered share of the
  // running time: 5 + 40 - 250/500 * 60 = 15. In the third row 0 + 10 - 0.5 * 41 = -10.5 becomes
  // -10, where rounding down would give -11. A distance of 0 must not be divided by.
  const Row rows[] = {
      {"5 s late at the stop, 40 s out for half of a 60 s run: 15 s late", 5, 140.0, 100.0, 250.0, 500.0, 60.0, 15},
      {"a third of the way in a third of the time keeps the deviation", 0, 120.0, 100.0, 100.0, 300.0, 60.0, 0},
      {"ahead of schedule, truncated toward zero", 0, 110.0, 100.0, 250.0, 500.0, 41.0, -10},
      {"no distance between the stops keeps the stop's deviation", 7, 140.0, 100.0, 250.0, 0.0, 60.0, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ScheduleDeviation(r.atStop, r.now, r.departure, r.coveredM, r.stopDistanceM, r.runningTimeS),
              r.expected);
  }
  simdata::DetectorCrossing unknownStops;
  unknownStops.scheduleDeviationAtStop = 9;
  EXPECT_EQ(compute_schedule_deviation(unknownStops, 140.0), 9) << "without its stops the deviation at the stop";
}

// Stop 1 (100 m, 20 m long) and stop 2 (600 m, 30 m long) on a 1000 m link:
// the way between them is 500 + 30 - 20 m.
TEST(PTTelegrams, ScheduleDeviationAlongTheNetwork) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  CLink* link = testing::AddStraightLink(*net, 1, 0.0, 1000.0);
  for (auto [no, pos, length] : {std::tuple{1u, 100.0, 20.0}, std::tuple{2u, 600.0, 30.0}}) {
    auto stop = net->GetManager<CPTStop>().New(no);
    stop->link.Set(link);
    stop->pos = pos;
    stop->length = length;
    net->GetManager<CPTStop>().Insert(std::move(stop));
  }
  // compute_schedule_deviation gets no network as an argument, so the stops can be found only once
  // this run has made the network the global one.
  testing::GlobalKernelRun run(std::move(net));
  simdata::DetectorCrossing c;
  c.scheduleDeviationAtStop = 2;
  c.departureFromStop = 100.0;
  c.scheduledRunningTime = 100.0;
  c.distanceAtStop = 40.0;
  // Distances count from the vehicle's own start, so only the difference matters: 255 m since the
  // stop, half of the 510 m between the stops.
  c.distanceNow = 40.0 + 255.0;
  c.lastStop = 1;
  c.nextStop = 2;
  EXPECT_EQ(compute_schedule_deviation(c, 151.0), 2 + 51 - 50) << "half of 510 m after 51 s of a 100 s run";
  // With the stops exchanged the next one lies upstream on the only link, so there is no distance
  // to work with.
  c.nextStop = 1;
  c.lastStop = 2;
  EXPECT_EQ(compute_schedule_deviation(c, 151.0), 2) << "no way back: the deviation at the stop";
}

// Controller 1 with a calling point (port 9) and a detector (port 1).
std::unique_ptr<CNetwork> callingPointNetwork() {
  // The controller is inserted before the detectors, because they look it up by number. Detector 1
  // becomes the calling point through its type 4, detector 2 with type 1 is an ordinary one.
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  testing::AddStraightLink(*net, 1, 0.0);
  auto sc = net->GetManager<CSignalController>().New(1);
  sc->AddSignalGroup(1);
  net->GetManager<CSignalController>().Insert(std::move(sc));
  for (auto [no, port, type] : {std::tuple{1u, 9u, 4}, std::tuple{2u, 1u, 1}}) {
    auto d = net->GetManager<CDetector>().New(no);
    d->link.Set(net->GetLinkManager().GetNoThrow(1));
    d->pos = 20.0 * no;
    d->sc.Set(net->GetManager<CSignalController>().GetNoThrow(1));
    d->portNo = port;
    d->type = type;
    net->GetManager<CDetector>().Insert(std::move(d));
  }
  return net;
}

// Only time and line vary; the line serves as the mark by which the tests recognise a telegram.
simdata::TOEVTelegramm telegram(double time, int32_t line) {
  simdata::TOEVTelegramm t;
  t.time = time;
  t.line = line;
  t.course = 3;
  t.scheduleDeviation = -4;
  t.persons = 12;
  return t;
}

TEST(PTTelegrams, SentInTheirIntervalAndDroppedAfterASecond) {
  testing::GlobalKernelRun run(callingPointNetwork());
  ASSERT_TRUE(run.built);
  CDetector& point = *run.network->GetManager<CDetector>().GetNoThrow(1);
  simdata::TSDMDet& state = point.GetSimDataAs<simdata::CDetectorSimData>()->GetState();
  ASSERT_EQ(simdata::DetectorStateKey(point), std::make_pair(0u, 9u)) << "calling points go under controller 0";
  state.AddPTTelegram(telegram(8.5, 11));
  state.AddPTTelegram(telegram(9.5, 12));
  state.AddPTTelegram(telegram(10.0, 13));

  CSignalController& sc = *run.network->GetManager<CSignalController>().GetNoThrow(1);
  // At one step per second the interval ending at 10.0 begins at 9.0, so the telegram of 8.5 stays
  // out while those of 9.5 and 10.0 are sent.
  SimDataOf(sc)->switchingFrequency = 1;
  run::SetSimulationSecond(10.0);
  LSAPufferEinpacken(sc, false);
  TripletBuffer sent(SimDataOf(sc)->sendBuffer.Bytes());
  std::vector<std::vector<int32_t>> telegrams;  // the records 3081 to 3089 of each telegram
  int32_t type = 0, number = 0, value = 0;
  while (LeseTripel(sent, type, number, value) != 0 && type != kEndRecord) {
    // Record 3081 opens a telegram and must be seen before the others, since back() needs an
    // element to add to.
    if (type == 3081) telegrams.emplace_back();
    if (type >= 3081 && type <= 3089) telegrams.back().push_back(value);
  }
  EXPECT_EQ(telegrams,
            (std::vector<std::vector<int32_t>>{{9, 13, 3, 0, 0, 0, 0, -4, 12}, {9, 12, 3, 0, 0, 0, 0, -4, 12}}))
      << "the telegrams of the current controller interval (after 9.0), newest first";

  // At 10.0 the telegram of 8.5 is 1.5 s old and goes, the one of 9.5 is 0.5 s old and stays. At
  // 12.0 the remaining two are 2.5 s and 2 s old, and the list is emptied.
  DeleteOldPTTelegrams(*DetectorStatesOf(*run.network), 10.0);
  std::vector<int32_t> lines;
  for (const simdata::TOEVTelegramm& t : state.telegrams) lines.push_back(t.line);
  EXPECT_EQ(lines, (std::vector<int32_t>{13, 12})) << "the one older than a second is dropped";
  DeleteOldPTTelegrams(*DetectorStatesOf(*run.network), 12.0);
  EXPECT_TRUE(state.telegrams.empty());
}

TEST(PTTelegrams, GeneratedForBusesAndTramsOfLinesThatSendThem) {
  std::unique_ptr<CNetwork> net = callingPointNetwork();
  for (auto [no, sends] : {std::pair{5u, true}, std::pair{6u, false}}) {
    auto line = net->GetManager<CPTLine>().New(no);
    line->sendTele = sends;
    line->teleLine = 50;
    line->teleRoute = 2;
    line->telePrio = 1;
    line->teleTrainLen = 3;
    line->teleRVH = 7;
    net->GetManager<CPTLine>().Insert(std::move(line));
  }
  testing::GlobalKernelRun run(std::move(net));
  ASSERT_TRUE(run.built);
  CDetector& point = *run.network->GetManager<CDetector>().GetNoThrow(1);
  auto* record = point.GetSimDataAs<simdata::CDetectorSimData>();
  simdata::TSDMDet& state = record->GetState();
  auto crossing = [](uint32_t category, uint32_t line, uint32_t course) {
    simdata::DetectorCrossing c;
    c.frontCrossed = true;
    c.vehicleCategory = category;
    c.ptLine = line;
    c.course = course;
    c.scheduleDeviationAtStop = 4;
    c.persons = 12.7;
    return c;
  };
  record->crossings = {crossing(4, 5, 1), crossing(1, 5, 2), crossing(3, 6, 3), crossing(3, 9, 4),
                       crossing(3, 5, 5)};
  point.soundFile = "bell.wav";
  std::vector<double> rung;  // the simulation seconds the calling point was heard at
  const DetectorSoundPlayer before =
      SetDetectorSoundPlayer([&](const DetectorSound& sound) { if (sound.detector == 1) rung.push_back(sound.second); });
  run::SetSimulationSecond(20.0);
  erzeuge_oev_telegramme(state);
  // The previous player is put back because the one above writes to `rung`, a local of this test.
  SetDetectorSoundPlayer(before);
  EXPECT_EQ(rung, (std::vector<double>{20.0, 20.0})) << "one sound per telegram, none for vehicles without one";

  std::vector<std::vector<int32_t>> telegrams;
  for (const simdata::TOEVTelegramm& t : state.telegrams) {
    EXPECT_EQ(t.time, 20.0);
    telegrams.push_back({t.line, t.course, t.route, t.priority, t.trainLength, t.rvh, t.scheduleDeviation, t.persons});
  }
  EXPECT_EQ(telegrams, (std::vector<std::vector<int32_t>>{{50, 5, 2, 1, 3, 7, 4, 12}, {50, 1, 2, 1, 3, 7, 4, 12}}))
      << "the tram and the bus of line 5, newest first; no telegram for a car, a silent line or an unknown line";
  // Two fronts and two rears for five crossings: the counters follow the telegrams, each counting
  // once at both ends, and not the vehicles that passed.
  EXPECT_EQ(state.frontEndCount, 2);
  EXPECT_EQ(state.rearEndCount, 2);
}

}  // namespace
}  // namespace zolvan::signalcontrol
