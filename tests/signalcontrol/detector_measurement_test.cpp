/*
 * Checks how vehicle crossings on detectors become the detector values that a signal controller
 * reads. A small network with two controllers and five detectors is built for each run; a test
 * places crossings on a detector's cross-section, measures one step and reads the state, which
 * detectors with the same controller and port share. Other tests replace traffic by requests, or
 * follow the values through the triplet buffers to and from the controller program. Crossings have
 * to be fed before the step is measured, and times in the state count from the controller's last
 * switching instant.
 */
#include "signalcontrol/detector_measurement.h"

#include "common/global_run.h"
#include "evaluation/measurement.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/detector_sound.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"
#include "simdata/detector_sim_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

using simdata::DetectorCrossing;
using simdata::TSDMDet;

// Ports 1 to 3 belong to controller 1. Two detectors have port 1, so they report through one
// common state.
constexpr uint32_t kPortShared = 1;    // detectors 1 and 2
constexpr uint32_t kPortPuls = 2;      // detector 3
constexpr uint32_t kPortPresence = 3;  // detector 4
constexpr uint32_t kPortOther = 4;     // detector 5, of controller 2
constexpr uint32_t kCarType = 100;
constexpr uint32_t kHgvType = 200;
constexpr uint32_t kCarClass = 10;     // the cars

// A vehicle whose front and rear cross in the step (-1.0: that end did not).
DetectorCrossing crossing(double front, double rear, double speed = 10.0, double length = 4.0) {
  DetectorCrossing c;
  c.frontTime = front;
  c.rearTime = rear;
  // Comparing exactly is fine here: -1.0 is a marker passed as a literal, not a computed time.
  c.frontCrossed = front != -1.0;
  c.rearCrossed = rear != -1.0;
  c.speed = speed;
  c.length = length;
  return c;
}

// Controller 1 switching once per s with five detectors on one link; a
// simulation of one step per s, so a step runs from t - 1 to t.
std::unique_ptr<CNetwork> detectorNetwork() {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  // One step per second makes a step as long as a switching interval, so a measured step fills the
  // interval exactly.
  net->GetSimulation().simRes = 1;
  testing::AddStraightLink(*net, 1, 0.0);
  for (uint32_t type : {kCarType, kHgvType})
    net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(type));
  auto cars = net->GetVehicleClassManager().New(kCarClass);
  // The class holds only the car type. Type 200 belongs to no class, which lets a test send a
  // vehicle that a class-bound detector must ignore.
  cars->vehTypes = {kCarType};
  net->GetVehicleClassManager().Insert(std::move(cars));
  // The controllers are inserted before the detectors, whose sc reference is looked up by number
  // below.
  for (uint32_t no : {1u, 2u}) {
    auto sc = net->GetManager<CSignalController>().New(no);
    sc->AddSignalGroup(1);
    net->GetManager<CSignalController>().Insert(std::move(sc));
  }
  struct Spec {
    uint32_t no, sc, port;
    int32_t type;
  };
  // Fields are number, controller, port and type. Detector 3 has type 2 and acts as the pulse
  // detector, detector 4 has type 3 and acts as the presence detector; detectors 1 and 2 share a
  // port although their types differ.
  for (const Spec& s : {Spec{1, 1, kPortShared, 0}, Spec{2, 1, kPortShared, 1}, Spec{3, 1, kPortPuls, 2},
                        Spec{4, 1, kPortPresence, 3}, Spec{5, 2, kPortOther, 1}}) {
    auto d = net->GetManager<CDetector>().New(s.no);
    d->link.Set(net->GetLinkManager().GetNoThrow(1));
    d->pos = 10.0 * s.no;
    d->sc.Set(net->GetManager<CSignalController>().GetNoThrow(s.sc));
    d->portNo = s.port;
    d->type = s.type;
    net->GetManager<CDetector>().Insert(std::move(d));
  }
  return net;
}

// A built run of the network, with shortcuts to its detectors, their states and the controllers'
// records. Both controllers start with one switching per second and the last one at 10, so the
// first interval runs from 10 to 11.
struct DetectorRun {
  DetectorRun() : run(detectorNetwork()) {
    for (uint32_t no : {1u, 2u}) {
      CSignalControllerSimData* record = SimDataOf(*run.network->GetManager<CSignalController>().GetNoThrow(no));
      record->switchingFrequency = 1;
      record->lastSwitchingInstant = 10.0;
    }
  }
  CDetector& detector(uint32_t no) const { return *run.network->GetManager<CDetector>().GetNoThrow(no); }
  // Puts `list` as this step's passages on the detector's cross-section, as
  // the measurement pass leaves them; measurement takes them from there.
  void feed(uint32_t no, const std::vector<DetectorCrossing>& list) const {
    evaluation::TMessung* section = detector(no).GetSimDataAs<simdata::CDetectorSimData>()->GetMeasurement();
    // A failed ASSERT only leaves this function, not the calling test, but it does keep the null
    // section from being used.
    ASSERT_NE(section, nullptr) << "detector " << no << " has its cross-section";
    // The list replaces the previous step's passages, so feeding an empty list means a step
    // without traffic. Without a new feed the old passages would remain in place.
    section->passages.clear();
    for (const DetectorCrossing& c : list) {
      evaluation::TPassage p;
      p.entryTime = c.frontTime;
      p.exitTime = c.rearTime;
      p.frontCrossed = c.frontCrossed;
      p.rearCrossed = c.rearCrossed;
      p.speed = c.speed;
      p.vehicleLength = c.length;
      p.vehicleType = run.network->GetVehicleTypeManager().GetNoThrow(c.vehicleType);
      section->passages.push_back(p);
    }
  }
  TSDMDet& state(uint32_t no) const { return detector(no).GetSimDataAs<simdata::CDetectorSimData>()->GetState(); }
  CSignalControllerSimData& controller(uint32_t no) const {
    return *SimDataOf(*run.network->GetManager<CSignalController>().GetNoThrow(no));
  }
  // Measures the step that ends at `t`.
  void measure(double t) const {
    // The measurement takes the end of the step from the global simulation second, so this has to
    // be set first.
    run::SetSimulationSecond(t);
    SDMDetektorMessen(*run.network);
  }

  testing::GlobalKernelRun run;
};

TEST(DetectorMeasurement, DetectorsOfOneControllerAndPortShareOneState) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  // Compares addresses, not values: both detectors must lead to the very same state object, or
  // pulses on one would be missing from the other.
  EXPECT_EQ(&r.state(1), &r.state(2));
  EXPECT_NE(&r.state(1), &r.state(3));
  EXPECT_EQ(r.state(1).GetDetectors().size(), 2u);
  EXPECT_EQ(&r.state(1).GetFirstDetector(), &r.detector(1));
}

// Pulses of the step from 10 to 11, the controller's last switching instant
// at 10 and its interval ending at 11.
TEST(DetectorMeasurement, PulsesOfAStep) {
  struct Row {
    const char* why;
    uint32_t detector;  // whose state is read
    std::map<uint32_t, std::vector<DetectorCrossing>> crossings;
    bool wasOccupied;  // the state was occupied when the step began
    bool occupied;
    int32_t fronts, rears;
    // -1.0 means that no front or rear was recorded in the slot.
    double firstFront, firstRear;  // slot 0, relative to the switching instant
    // gapTime runs from the last rear end to the step's end, gapInStep is the gap between two
    // vehicles within the step. occupancyTime is the occupied part of this step, while
    // occupancyDuration is the length of an occupation still going on and 0 once it has ended.
    double gapTime, gapInStep, occupancyTime, occupancyDuration;
    int32_t impulseMemory;
  };
  // Two vehicles at 10.1-10.3 and 10.6-10.8: the gap in the step is 10.6 - 10.3 = 0.3, the gap
  // time 11 - 10.8 = 0.2, the occupancy 0.2 + 0.2 = 0.4. Overlapping occupations are merged, not
  // added: 10.2-10.5 and 10.4-10.7 last 0.5 together, with one front at 0.2 and one rear at 0.7.
  const Row rows[] = {
      {"a vehicle on the detector at the step's start leaves within it",
       1, {{1, {crossing(-1.0, 10.4)}}}, true, false, 0, 1, -1.0, 0.4, 0.6, 0.0, 0.4, 0.0, 0},
      {"two vehicles with a gap give two pulses",
       1, {{1, {crossing(10.1, 10.3), crossing(10.6, 10.8)}}}, false, false, 2, 2, 0.1, 0.3, 0.2, 0.3, 0.4, 0.0, 1},
      {"a vehicle arriving before the previous one left extends its pulse",
       1, {{1, {crossing(10.1, 10.5), crossing(10.4, 10.9)}}}, false, false, 1, 1, 0.1, 0.9, 0.1, 0.0, 0.8, 0.0, 1},
      {"a vehicle on the detector for the whole step adds one step",
       1, {{1, {crossing(-1.0, -1.0)}}}, true, true, 0, 0, -1.0, -1.0, 0.0, 0.0, 1.0, 3.0, 0},
      {"two detectors of one port: occupations 10.2-10.5 and 10.4-10.7 are one pulse",
       2, {{1, {crossing(10.2, 10.5)}}, {2, {crossing(10.4, 10.7)}}}, false, false, 1, 1, 0.2, 0.7, 0.3, 0.0, 0.5, 0.0, 1},
      {"a vehicle stopping on a pulse detector counts but never occupies it",
       3, {{3, {crossing(10.5, -1.0)}}}, false, false, 1, 0, 0.5, -1.0, 0.0, 0.0, 0.5, 0.5, 1},
      {"a presence detector reports only that it is occupied",
       4, {{4, {crossing(10.5, -1.0)}}}, false, true, 0, 0, 0.5, -1.0, 0.0, 0.0, 0.5, 0.5, 0},
      {"no vehicle: the gap time grows by the step", 1, {}, false, false, 0, 0, -1.0, -1.0, 1.0, 0.0, 0.0, 0.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DetectorRun r;
    ASSERT_TRUE(r.run.built);
    TSDMDet& s = r.state(row.detector);
    // Puts the state where an earlier step would have left it. An occupied detector starts with
    // 2.0 s behind it, so a vehicle standing through the step reaches 2.0 + 1.0 = 3.0.
    s.occupied = row.wasOccupied;
    s.occupancyDuration = row.wasOccupied ? 2.0 : 0.0;
    for (const auto& [no, list] : row.crossings) r.feed(no, list);
    r.measure(11.0);
    EXPECT_EQ(s.occupied, row.occupied);
    EXPECT_EQ(s.frontEndCount, row.fronts);
    EXPECT_EQ(s.rearEndCount, row.rears);
    EXPECT_NEAR(s.frontEndTimes[0], row.firstFront, 1e-9);
    EXPECT_NEAR(s.rearEndTimes[0], row.firstRear, 1e-9);
    EXPECT_NEAR(s.gapTime, row.gapTime, 1e-9);
    EXPECT_NEAR(s.gapInStep, row.gapInStep, 1e-9);
    // lastGap is compared with a number only in rows with a gap inside the step; the others
    // compare it with itself.
    EXPECT_NEAR(s.lastGap, row.gapInStep == 0.0 ? s.lastGap : row.gapInStep, 1e-9);
    EXPECT_NEAR(s.occupancyTime, row.occupancyTime, 1e-9);
    EXPECT_NEAR(s.occupancyDuration, row.occupancyDuration, 1e-9);
    EXPECT_EQ(s.impulseMemory, row.impulseMemory);
  }
}

TEST(DetectorMeasurement, LatestVehicleAndInactiveController) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  // Speed and length differ between the two vehicles, so the state shows which one it was taken
  // from: the second, whose crossings at 10.6 and 10.8 are later.
  r.feed(1, {crossing(10.1, 10.3, 8.0, 4.0), crossing(10.6, 10.8, 12.0, 9.0)});
  r.feed(5, {crossing(10.1, 10.3)});
  // Detector 5 does get a crossing. Its state must stay untouched all the same, because its
  // controller is switched off before the step.
  r.run.network->GetManager<CSignalController>().GetNoThrow(2)->active = false;
  r.measure(11.0);
  EXPECT_DOUBLE_EQ(r.state(1).speed, 12.0) << "the vehicle with the latest crossing";
  EXPECT_DOUBLE_EQ(r.state(1).length, 9.0);
  EXPECT_EQ(r.state(5).frontEndCount, 0) << "an inactive controller's detectors keep their values";
  EXPECT_FALSE(r.state(5).occupiedInInterval);
}

// A detector with a sound file is heard once per step in which a front end
// reaches it, however many vehicles that step brings; a vehicle only leaving
// it, a detector without a sound file and a step without traffic are silent.
// Each detector of a shared port is heard with its own file.
TEST(DetectorMeasurement, ADetectorWithASoundFileIsHeardOncePerStepWithAFrontEnd) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  r.detector(1).soundFile = "beep.wav";
  r.detector(2).soundFile = "sounds/gong.wav";
  std::vector<std::tuple<std::string, uint32_t, double>> heard;
  // The player writes to the local list by reference, so it must be removed before the test ends.
  // Setting a player returns the one installed before it.
  const DetectorSoundPlayer before = SetDetectorSoundPlayer(
      [&](const DetectorSound& sound) { heard.emplace_back(sound.file, sound.detector, sound.second); });
  EXPECT_FALSE(before) << "no player unless one is installed";

  r.feed(1, {crossing(10.2, 10.5)});
  r.feed(2, {crossing(-1.0, 10.3)});  // only leaves
  r.feed(3, {crossing(10.4, 10.6)});  // no sound file
  r.measure(11.0);
  // Two fronts on detector 1 in one step may give one sound only, while detector 2 sounds in the
  // same step with its own file.
  r.feed(1, {crossing(11.1, 11.2), crossing(11.5, 11.6)});
  r.feed(2, {crossing(11.4, -1.0)});
  r.feed(3, {});
  r.measure(12.0);
  r.feed(1, {});
  r.feed(2, {crossing(-1.0, -1.0)});  // stands on it
  r.measure(13.0);
  // From here on no player is installed: the front at 13.2 must pass without a sound and without
  // failing.
  SetDetectorSoundPlayer(nullptr);
  r.feed(1, {crossing(13.2, 13.5)});
  r.measure(14.0);

  using Heard = std::tuple<std::string, uint32_t, double>;
  // The time given is the end of the step, 11.0 for the front at 10.2. Within the step to 12
  // detector 1 is heard before detector 2. Nothing comes from the step to 13, in which a vehicle
  // merely stands on detector 2.
  EXPECT_EQ(heard, (std::vector<Heard>{{"beep.wav", 1, 11.0}, {"beep.wav", 1, 12.0}, {"sounds/gong.wav", 2, 12.0}}));
  EXPECT_EQ(get_detector_sound_file(r.detector(2)), "sounds/gong.wav");
  EXPECT_EQ(get_detector_sound_file(r.detector(3)), "");
}

// A controller may read the flag long after the pulse: once a rear end was
// measured it stays set through steps without one.
TEST(DetectorMeasurement, ARearEndOnceSeenStaysSeen) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  // A first step without traffic shows that the flag is not set merely by measuring.
  r.measure(11.0);
  EXPECT_EQ(r.state(1).rearEndSeen, 0);
  r.feed(1, {crossing(11.1, 11.3)});
  r.measure(12.0);
  EXPECT_EQ(r.state(1).rearEndSeen, 1);
  r.feed(1, {});
  r.measure(13.0);
  EXPECT_EQ(r.state(1).rearEndSeen, 1);
}

// A detector of some vehicle classes sees only their vehicles, even when
// another type comes first.
TEST(DetectorMeasurement, OnlyTheDetectorsVehicleClassesCount) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  // Both detectors of the shared port get the restriction, since their state is one and the same.
  for (uint32_t no : {1u, 2u}) {
    r.detector(no).allVehTypes = false;
    r.detector(no).vehClasses = {kCarClass};
  }
  DetectorCrossing hgv = crossing(10.1, 10.3);
  hgv.vehicleType = kHgvType;
  DetectorCrossing car;
  r.feed(1, {hgv});
  r.measure(11.0);
  EXPECT_EQ(r.state(1).frontEndCount, 0);
  EXPECT_FALSE(r.state(1).occupiedInInterval);
  // Moved on by hand, as nothing switches the controller in this test. Times in the next step then
  // count from 11, which makes the car's front 11.6 - 11 = 0.6.
  r.controller(1).lastSwitchingInstant = 11.0;
  hgv = crossing(11.1, 11.3);
  hgv.vehicleType = kHgvType;
  car = crossing(11.6, 11.8);
  car.vehicleType = kCarType;
  // The ignored vehicle comes first, so a measurement that stopped at the first passage, or judged
  // all of them by it, would miss the car.
  r.feed(1, {hgv, car});
  r.measure(12.0);
  EXPECT_EQ(r.state(1).frontEndCount, 1);
  EXPECT_NEAR(r.state(1).frontEndTimes[0], 0.6, 1e-9) << "the car's front, from the switching instant at 11";
}

TEST(DetectorMeasurement, ATimePastTheIntervalIsReportedAndShiftedBack) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  // The interval of 1 s then covers 9 to 10 only. The front at 10.5 lies 1.5 s after the switching
  // instant, past the interval, and is moved back by one interval to 0.5; the rear goes from 1.7
  // to 0.7.
  r.controller(1).lastSwitchingInstant = 9.0;  // one switching instant was missed
  r.feed(1, {crossing(10.5, 10.7)});
  ZMessaging::ScopedRecordingWriter log;
  r.measure(11.0);
  EXPECT_NEAR(r.state(1).frontEndTimes[0], 0.5, 1e-9);
  EXPECT_NEAR(r.state(1).rearEndTimes[0], 0.7, 1e-9);
  // One message for the front time and one for the rear time.
  EXPECT_EQ(log->Texts(ZMessaging::MessagePriority::Error).size(), 2u);
}

TEST(DetectorMeasurement, RequestsDriveADetectorWithoutTraffic) {
  struct Row {
    const char* why;
    simdata::TplAnfTyp request;
    bool wasOccupied;
    bool occupied;
    int32_t fronts, rears;
    double firstFront, lastRear;
    simdata::TplAnfTyp after;
  };
  // No crossings are fed, so everything in the state comes from the request. A single pulse and a
  // release are used up by the step, standing remains in force, and occupy now turns into a
  // release, which by the last row ends the occupation at the start of the step that handles it.
  const Row rows[] = {
      {"a single pulse: front at the step's start, rear at its end", simdata::kTplAnfSinglePulse, false, false, 1, 1,
       0.0, 1.0, simdata::kTplAnfNone},
      {"standing: occupied from the step's start", simdata::kTplAnfStanding, false, true, 1, 0, 0.0, -1.0,
       simdata::kTplAnfStanding},
      {"occupy now on an occupied detector: it left and came back", simdata::kTplAnfOccupyNow, true, true, 1, 2, 0.0,
       1.0, simdata::kTplAnfRelease},
      {"release: the occupation ends at the step's start", simdata::kTplAnfRelease, true, false, 0, 1, -1.0, 0.0,
       simdata::kTplAnfNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DetectorRun r;
    ASSERT_TRUE(r.run.built);
    TSDMDet& s = r.state(1);
    s.occupied = row.wasOccupied;
    s.SetTplAnfForDetectors(row.request);
    run::SetSimulationSecond(11.0);
    // Called for this one state directly, without the pass over the whole network.
    SetDetectorState(s);
    EXPECT_EQ(s.occupied, row.occupied);
    EXPECT_EQ(s.frontEndCount, row.fronts);
    EXPECT_EQ(s.rearEndCount, row.rears);
    EXPECT_DOUBLE_EQ(s.frontEndTimes[0], row.firstFront);
    // Reads the last rear end in use: slot 1 for the two rears of occupy now, and slot 0 when
    // there is one or none, where none leaves -1.0.
    EXPECT_DOUBLE_EQ(s.rearEndTimes[row.rears > 0 ? row.rears - 1 : 0], row.lastRear);
    EXPECT_EQ(s.GetTplAnf(), row.after);
    EXPECT_DOUBLE_EQ(s.speed, 15.0) << "the interval ends: a requested vehicle";
    EXPECT_DOUBLE_EQ(s.length, 4.5);
  }
}

// The triplets a controller program receives, as (type, number) -> values.
std::multimap<std::pair<int32_t, int32_t>, int32_t> sentTriplets(CSignalControllerSimData& record) {
  // A multimap, because one type and number can be sent several times, once per front end for
  // instance. Entries with equal keys keep the order in which they were inserted, so the sending
  // order can be checked as well.
  std::multimap<std::pair<int32_t, int32_t>, int32_t> sent;
  TripletBuffer buffer(record.sendBuffer.Bytes());
  int32_t type = 0, number = 0, value = 0;
  while (LeseTripel(buffer, type, number, value) != 0 && type != kEndRecord) sent.insert({{type, number}, value});
  return sent;
}

std::vector<int32_t> valuesOf(const std::multimap<std::pair<int32_t, int32_t>, int32_t>& sent, int32_t type,
                              int32_t number) {
  std::vector<int32_t> values;
  auto [from, to] = sent.equal_range({type, number});
  for (auto it = from; it != to; ++it) values.push_back(it->second);
  return values;
}

TEST(DetectorMeasurement, TheControllerReadsItsDetectorsInHundredthsOfTheInterval) {
  DetectorRun r;
  ASSERT_TRUE(r.run.built);
  CSignalControllerSimData& record = r.controller(1);
  // Ten switchings per second make the interval 0.1 s, the length against which the front end
  // times below are scaled.
  record.switchingFrequency = 10;
  TSDMDet& s = r.state(1);
  s.occupied = true;
  s.impulseMemory = 1;
  // The state is filled in by hand and not measured, so the test covers only the packing of the
  // values.
  s.frontEndCount = 3;
  s.frontEndTimes[0] = 0.0995;
  s.frontEndTimes[1] = 0.05;
  s.frontEndTimes[2] = 0.2;
  s.gapTime = 1.234;
  s.speed = 13.5;
  s.length = 4.5;
  r.feed(5, {crossing(10.1, 10.3)});
  run::SetSimulationSecond(12.3);
  LSAPufferEinpacken(*r.run.network->GetManager<CSignalController>().GetNoThrow(1), false);
  const auto sent = sentTriplets(record);
  // The simulation second goes out in tenths: 12.3 becomes 123.
  EXPECT_EQ(valuesOf(sent, 9101, 0), std::vector<int32_t>{123});
  // One record for the port, not one for each of its two detectors.
  EXPECT_EQ(valuesOf(sent, 3001, kPortShared), std::vector<int32_t>{1});
  // 0.0995 of 0.1 s is 99.5 hundredths and gives 99, 0.05 gives 50, and 0.2 would be 200 and is
  // held at 99.
  EXPECT_EQ(valuesOf(sent, 3014, kPortShared), (std::vector<int32_t>{99, 50, 99}))
      << "one per front end, 99 at most";
  EXPECT_TRUE(valuesOf(sent, 3015, kPortShared).empty()) << "no rear end, no record";
  // The gap time goes out in hundredths, 1.234 as 123. Below, the speed is in hundredths, 13.5 as
  // 1350, and the length in thousandths, 4.5 as 4500.
  EXPECT_EQ(valuesOf(sent, 3021, kPortShared), std::vector<int32_t>{123});
  EXPECT_EQ(valuesOf(sent, 3050, kPortShared), std::vector<int32_t>{1350});
  EXPECT_EQ(valuesOf(sent, 3051, kPortShared), std::vector<int32_t>{4500});
  // A port is reported even when nothing was set on its detector.
  EXPECT_EQ(valuesOf(sent, 3001, kPortPuls).size(), 1u);
  EXPECT_TRUE(valuesOf(sent, 3001, kPortOther).empty()) << "another controller's detector";
}

TEST(DetectorMeasurement, AProgramClearsTheImpulseMemory) {
  struct Row {
    const char* why;
    int32_t port, value;
    int32_t memory;
    bool stops;
  };
  // Port 77 belongs to no detector of the network. Both refused rows expect the memory to stay at
  // 1 and the run to be aborted.
  const Row rows[] = {
      {"value 0 clears it", kPortShared, 0, 0, false},
      {"another value is refused", kPortShared, 1, 1, true},
      {"an unknown detector is refused", 77, 0, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DetectorRun r;
    ASSERT_TRUE(r.run.built);
    r.state(1).impulseMemory = 1;
    TripletBuffer answer;
    SchreibeTripel(answer, 3011, row.port, row.value);
    // The end record closes the answer, as in the buffers that the controller sends.
    SchreibeTripel(answer, kEndRecord, 0, 0);
    r.controller(1).receiveBuffer = TripletBuffer(answer.Bytes());
    // Records the messages written while the answer is unpacked, refusals included; the test
    // itself looks only at the memory and the abort flag.
    ZMessaging::ScopedRecordingWriter log;
    LSAPufferAuspacken(*r.run.network->GetManager<CSignalController>().GetNoThrow(1));
    EXPECT_EQ(r.state(1).impulseMemory, row.memory);
    EXPECT_EQ(run::AbortFlag() == run::kAbortRun, row.stops);
  }
}

}  // namespace
}  // namespace zolvan::signalcontrol
