/*
 * Checks what a signal controller's record sends to an external controller and how it takes in the
 * answer, along two paths. With useFakeLibrary the values go through function pointers into
 * FakeLibrary::sets and come back from its maps; without it they travel as integer triplets in
 * sendBuffer and receiveBuffer. LSAPufferEinpacken packs, LSAPufferAuspacken unpacks; a faulty
 * answer shows as a return of 0, a raised abort flag and one critical message. The derived
 * fixtures add a network, so that couplings and changes to the traffic model can be followed to
 * the objects they touch.
 */
#include "signalcontrol/controller_records.h"

#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "common/global_run.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"
#include "simdata/sc_communication_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

using ZMessaging::MessagePriority;

// What a controller library was told and what it answers; the library's
// entry points are replaced by these.
struct SetCall {
  // index1 is the third argument of the set call. The second and fourth arguments are dropped by
  // fakeSet, so no test can make a statement about them.
  int32_t type, index1, longValue;
  double doubleValue;
  std::string text;
};
// Calls stay in `sets` in the order they came, which the order checks rely on. A key missing from
// `longs` or `doubles` means that the library has no such value, and fakeGet then answers 0.
struct FakeLibrary {
  std::vector<SetCall> sets;
  std::map<std::pair<int32_t, int32_t>, int32_t> longs;    // (type, index1) -> answer
  std::map<std::pair<int32_t, int32_t>, double> doubles;
  // No expected record type is negative, so by default no set call is refused.
  int32_t refusedType = -1;
};
// The entry points are plain functions without a context argument, so they find the running test's
// fake through this pointer. SetUp sets it and TearDown clears it; a call outside that span would
// go through null.
FakeLibrary* gFake = nullptr;

// The call is stored before the answer is chosen, so a refused record still shows up in `sets` as
// the last one sent.
int32_t fakeSet(int32_t type, int32_t, int32_t index1, int32_t, int32_t longValue, double doubleValue,
                const char* text) {
  // A std::string must not be built from a null pointer, so records without a text are kept with
  // an empty one.
  gFake->sets.push_back({type, index1, longValue, doubleValue, text != nullptr ? text : ""});
  return type == gFake->refusedType ? 0 : 1;
}

// Which output pointer is given decides which map is asked: a non-null longValue means the
// integers, otherwise the doubles are searched. A key present only in the other map therefore
// counts as missing.
int32_t fakeGet(int32_t type, int32_t, int32_t index1, int32_t, int32_t* longValue, double* doubleValue, char*) {
  const auto key = std::make_pair(type, index1);
  if (longValue != nullptr) {
    auto it = gFake->longs.find(key);
    // On a missing value the caller's variable stays untouched; just the 0 tells it that nothing
    // came.
    if (it == gFake->longs.end()) return 0;
    *longValue = it->second;
    return 1;
  }
  auto it = gFake->doubles.find(key);
  if (it == gFake->doubles.end() || doubleValue == nullptr) return 0;
  *doubleValue = it->second;
  return 1;
}

// Running a command succeeds whatever its arguments, so the outcome of a test depends on the set
// and get calls alone.
int32_t fakeExecute(int32_t, int32_t) { return 1; }

// Holds controller 4 with a 60 s cycle and a single signal group. The group has number 2 but is
// the first in the record, so tests address it as index 2 in the records and as groups[0] in the
// simulation data.
class ControllerRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The abort flag outlives a test, so it is cleared before and after; otherwise one test's
    // stopped run would be seen by the next.
    run::SetAbortFlag(run::kAbortNone);
    controller.no = 4;
    controller.cycleTime = 60;
    CSignalGroup& g = controller.AddSignalGroup(2);
    g.name = "Main";
    // The fraction is deliberate input for the integer records: 5.5 has to arrive as 5 in record
    // 2011 and unchanged as 5.5 in record 202.
    g.minGreen = 5.5;
    g.minRed = 2;
    g.redAmber = 1;
    g.amber = 3;
    record = std::make_unique<CSignalControllerSimData>(controller);
    // The controller gets a bare pointer; ownership stays with the `record` member, which is why
    // TearDown has to take the pointer away again.
    controller.SetSimData(record.get());
    // At one switching step per second a tick count equals the second, so 12.0 s is sent as 12.
    // Tests that need another scale set their own frequency.
    record->switchingFrequency = 1;
    gFake = &fake;
  }
  void TearDown() override {
    // Members are destroyed in reverse order of declaration, so `record` goes before `controller`.
    // Without this line the controller would hold a dangling pointer while it is destroyed.
    controller.SetSimData(nullptr);
    gFake = nullptr;
    run::SetAbortFlag(run::kAbortNone);
    // The simulation second is shared by the whole process as well, and tests that don't set it
    // count on starting from 0.
    run::SetSimulationSecond(0.0);
  }

  // Makes the record a library controller whose calls reach the fake.
  void useFakeLibrary() {
    // A real shared library is opened so that the record counts as a library controller; its own
    // entry points are not used, since the three pointers below lead to the fakes. A failed ASSERT
    // here leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(record->library.Open(std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_fixed_time_controller.so"));
    record->setValue = fakeSet;
    record->getValue = fakeGet;
    record->executeCommand = fakeExecute;
  }

  // Finds the first matching call, so a test that packs several times has to clear `sets` in
  // between. A negative index1 matches any index. The pointer leads into the vector and is invalid
  // after the next call or clear.
  const SetCall* sent(int32_t type, int32_t index1 = -1) const {
    for (const SetCall& c : fake.sets)
      if (c.type == type && (index1 < 0 || c.index1 == index1)) return &c;
    return nullptr;
  }
  // A type that was never sent yields the size of `sets`, a position behind all calls. An order
  // check with EXPECT_LT could thus pass with the second record missing, so callers first assert
  // that both exist.
  std::size_t position(int32_t type) const {
    for (std::size_t i = 0; i < fake.sets.size(); ++i)
      if (fake.sets[i].type == type) return i;
    return fake.sets.size();
  }

  // The triplets of the program buffer, the end record as (999, 0, 0).
  std::vector<std::array<int32_t, 3>> triplets() {
    // Reading moves through the buffer, so it is done on a copy of the bytes and sendBuffer stays
    // as the packing left it.
    TripletBuffer copy(record->sendBuffer.Bytes());
    std::vector<std::array<int32_t, 3>> all;
    int32_t t = 0, n = 0, v = 0;
    while (LeseTripel(copy, t, n, v) != 0) all.push_back({t, n, v});
    return all;
  }

  // The controller's answer stops the run with one critical message that
  // holds `text`; a peer's bad answer is no broken invariant of ours.
  void expectAnswerStopsTheRun(const wchar_t* text) {
    // Callers run this once per table row on the same record, so the flag raised by the previous
    // row must go first, or the check below would prove nothing.
    run::SetAbortFlag(run::kAbortNone);
    // A recorder of its own for each call keeps messages of earlier rows out, which the check for
    // exactly one message needs.
    ZMessaging::ScopedRecordingWriter log;
    // The counter is compared with its value before the call, so asserts reported earlier in the
    // process do no harm.
    const uint64_t asserts = ZUtils::GetAssertReportCount();
    EXPECT_EQ(LSAPufferAuspacken(controller), 0);
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    EXPECT_EQ(ZUtils::GetAssertReportCount(), asserts) << "an internal assertion";
    const auto texts = log->Texts(MessagePriority::Critical);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(text), std::wstring::npos) << texts[0];
  }

  // Replaces the whole receive buffer with the given triplets, so nothing of an earlier answer is
  // left. With withEnd false the closing record is omitted, which imitates an answer that breaks
  // off.
  void answer(std::vector<std::array<int32_t, 3>> records, bool withEnd = true) {
    TripletBuffer buffer;
    for (const auto& r : records) SchreibeTripel(buffer, r[0], r[1], r[2]);
    if (withEnd) SchreibeTripel(buffer, kEndRecord, 0, 0);
    record->receiveBuffer = TripletBuffer(buffer.Bytes());
  }

  CSignalController controller;
  std::unique_ptr<CSignalControllerSimData> record;
  FakeLibrary fake;
};

// Time goes out in two forms: as whole switching steps in records 9101 and 1002, and as a double
// in seconds in record 2.
TEST_F(ControllerRecordsTest, ClockAndCycleSecondInTicks) {
  struct Row {
    const char* why;
    double t;
    uint32_t frequency;
    int32_t ticks;
  };
  // 0.29 * 100 gives 28.999999999999996 in double arithmetic. Cutting it would send step 28, so
  // the expected 29 demands rounding. Both times lie below the 60 s cycle, so the cycle second has
  // the same count as the clock.
  const Row rows[] = {
      {"12.3 s at 10 steps per s", 12.3, 10, 123},
      {"0.29 s at 100 steps per s, though 0.29 * 100 lies just below 29", 0.29, 100, 29},
  };
  useFakeLibrary();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // sent() returns the first match, so without this the second row would be compared with the
    // first row's values.
    fake.sets.clear();
    run::SetSimulationSecond(r.t);
    record->switchingFrequency = r.frequency;
    LSAPufferEinpacken(controller, false);
    ASSERT_NE(sent(9101), nullptr);
    EXPECT_EQ(sent(9101)->longValue, r.ticks);
    ASSERT_NE(sent(1002), nullptr);
    EXPECT_EQ(sent(1002)->longValue, r.ticks) << "the cycle second equals t in a 60 s cycle from midnight";
    ASSERT_NE(sent(2), nullptr);
    EXPECT_DOUBLE_EQ(sent(2)->doubleValue, r.t);
  }
}

// The clock text is start time plus simulation second, cut to whole seconds and wrapped at 86400;
// the date is year * 10000 + month * 100 + day, or 0 when the start date can't be read.
TEST_F(ControllerRecordsTest, TimeOfDayAndDateOfTheRun) {
  struct Row {
    const char* why;
    double startS;
    const char* startDate;
    double t;
    const char* clock;
    int32_t date;
  };
  // Worked through: 47100 + 9 is 13:05:09; 86390 + 9.5 = 86399.5 is cut to 23:59:59 and not
  // rounded up to midnight; 86390 + 15 = 86405 leaves 5 s after the wrap, 00:00:05. The date
  // 2026-12-13 becomes 20261213.
  const Row rows[] = {
      {"midnight, no date", 0.0, "", 0.0, "00:00:00", 0},
      {"a fraction of a second is cut", 0.0, "2026-12-13", 12.7, "00:00:12", 20261213},
      {"hours, minutes and seconds; a new date", 13 * 3600.0 + 5 * 60.0, "1999-01-02", 9.0, "13:05:09", 19990102},
      {"the last second of the day", 86390.0, "1999-01-02", 9.5, "23:59:59", 19990102},
      {"over midnight", 86390.0, "x", 15.0, "00:00:05", 0},
  };
  useFakeLibrary();
  // Start time and date are read from the global network, so the test installs one of its own and
  // keeps the former to put it back at the end.
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::make_unique<CNetwork>());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    GetGlobalNetwork()->GetSimulation().startTm = r.startS;
    GetGlobalNetwork()->GetSimulation().startDate = r.startDate;
    fake.sets.clear();
    run::SetSimulationSecond(r.t);
    LSAPufferEinpacken(controller, false);
    ASSERT_NE(sent(5), nullptr);
    EXPECT_EQ(sent(5)->text, r.clock);
    ASSERT_NE(sent(6), nullptr);
    EXPECT_EQ(sent(6)->longValue, r.date);
  }
  SetGlobalNetwork(std::move(previous));
}

// Group times are sent twice, as an integer and as a double, and the integer has to come first.
// Names are sent when the second argument is true, not in an ordinary step.
TEST_F(ControllerRecordsTest, GroupRecordsLongBeforeDoubleAndNamesOnlyAtStart) {
  useFakeLibrary();
  run::SetSimulationSecond(3.0);
  record->groups[0].actualState = kStateGreen;
  // Another value with a fraction, so that record 2021 (4) and record 206 (4.5) can be told apart.
  record->groups[0].timeInState = 4.5;
  LSAPufferEinpacken(controller, false);
  ASSERT_NE(sent(2001, 2), nullptr);
  EXPECT_EQ(sent(2001, 2)->longValue, 4) << "green of a normal group";
  struct Pair {
    const char* why;
    int32_t longType, doubleType;
    int32_t longValue;
    double doubleValue;
  };
  // 5.5 sent as 5 shows that the integer is cut; rounding would give 6. The other times are whole,
  // so both forms agree.
  const Pair pairs[] = {{"minimum green", 2011, 202, 5, 5.5},
                        {"minimum red", 2012, 203, 2, 2.0},
                        {"red-amber", 2013, 205, 1, 1.0},
                        {"amber", 2014, 204, 3, 3.0},
                        {"time in state", 2021, 206, 4, 4.5}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.why);
    ASSERT_NE(sent(p.longType, 2), nullptr);
    ASSERT_NE(sent(p.doubleType, 2), nullptr);
    EXPECT_EQ(sent(p.longType, 2)->longValue, p.longValue);
    EXPECT_DOUBLE_EQ(sent(p.doubleType, 2)->doubleValue, p.doubleValue);
    // Both records were asserted to exist above; otherwise a missing double record would pass as
    // lying behind the integer one.
    EXPECT_LT(position(p.longType), position(p.doubleType));
  }
  EXPECT_EQ(sent(3104), nullptr) << "no names in a step";
  // The first pass has already filled `sets`. Starting afresh makes sure that the name found below
  // comes from the start pass.
  fake.sets.clear();
  LSAPufferEinpacken(controller, true);
  ASSERT_NE(sent(3104, 2), nullptr);
  EXPECT_EQ(sent(3104, 2)->text, "Main");
}

TEST_F(ControllerRecordsTest, CouplingValuesFollowTheGroups) {
  useFakeLibrary();
  // This fixture's controller is in no network, so the extra input is the one source of record
  // 1021 here: input number 7 goes into index1 and 42 into the integer value.
  record->SetExtraInput(7, 42);
  LSAPufferEinpacken(controller, false);
  ASSERT_NE(sent(1021, 7), nullptr);
  EXPECT_EQ(sent(1021, 7)->longValue, 42);
}

TEST_F(ControllerRecordsTest, RefusedReportedRecordStopsTheRun) {
  useFakeLibrary();
  // The fake now answers 0 to the program number record, which has to end the packing at that
  // point and stop the run.
  fake.refusedType = 1011;
  ZMessaging::ScopedRecordingWriter log;
  LSAPufferEinpacken(controller, false);
  EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
  const auto texts = log->Texts(MessagePriority::Critical);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"type code 1011"), std::wstring::npos) << texts[0];
  // Since fakeSet also stores refused calls, a later type missing from `sets` proves that packing
  // didn't go on after 1011.
  EXPECT_EQ(sent(1031), nullptr) << "packing stops at the refusal";
}

// Without useFakeLibrary the record takes the program path: packing fills sendBuffer. A triplet
// has room for integers only, so the double records 2 and 202 must be left out while their integer
// partner 2011 stays.
TEST_F(ControllerRecordsTest, ProgramGetsIntegerTripletsOnly) {
  run::SetSimulationSecond(12.0);
  LSAPufferEinpacken(controller, false);
  const auto all = triplets();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), (std::array<int32_t, 3>{9101, 0, 12}));
  EXPECT_EQ(all.back(), (std::array<int32_t, 3>{kEndRecord, 0, 0}));
  // Looks at the type alone, the first number of a triplet; index and value don't matter for these
  // checks.
  auto has = [&](int32_t type) {
    return std::any_of(all.begin(), all.end(), [type](const auto& t) { return t[0] == type; });
  };
  EXPECT_TRUE(has(6)) << "the date record";
  EXPECT_TRUE(has(2011));
  EXPECT_FALSE(has(2)) << "no double records";
  EXPECT_FALSE(has(202));
  // The buffer holds 32-bit integers, so a remainder would mean that a value was written
  // incompletely.
  EXPECT_EQ(TripletBuffer(record->sendBuffer.Bytes()).Bytes().size() % 4, 0u);
}

TEST_F(ControllerRecordsTest, LibraryAnswerIsApplied) {
  useFakeLibrary();
  run::SetSimulationSecond(30.0);
  // Keys are (type, index). 301 gives the number of further records; record n is spread over 302,
  // 303 and 304 with index n as type, index and value. Here both are of type 5000 for index 1,
  // with values 77 and 78.
  fake.longs = {{{1000, 0}, 2}, {{1002, 0}, 10}, {{1011, 0}, 3}, {{201, 2}, 1}, {{2002, 2}, 4},
                {{301, 0}, 2},  {{302, 1}, 5000}, {{303, 1}, 1}, {{304, 1}, 77}, {{302, 2}, 5000},
                {{303, 2}, 1},  {{304, 2}, 78}};
  fake.doubles = {{{102, 0}, 90.0}, {{207, 2}, 12.0}};
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(record->switchingFrequency, 2u);
  // The answer counts in steps of the frequency sent with it: record 1000 says 2 per second, so 10
  // steps are 5 s. With the fixture's old frequency of 1 the result would be 10 s.
  EXPECT_DOUBLE_EQ(record->cycleSecond, 5.0) << "10 steps at 2 steps per s";
  EXPECT_DOUBLE_EQ(record->GetCycleTime(), 90.0);
  EXPECT_EQ(record->GetProgramNumber(), 3);
  EXPECT_TRUE(record->groups[0].transition);
  EXPECT_EQ(record->groups[0].desiredState, kStateGreen);
  // The four values belong to records 206 to 209, so 207 lands at 207 - 206 = 1.
  EXPECT_DOUBLE_EQ(record->groups[0].programValues[1], 12.0) << "207 is the second of the four values";
  EXPECT_EQ(record->records.front().value, 78) << "the later record is the newest";

  // The remaining answers stay as they were; the desired state alone changes to 99, which for a
  // library means no new wish. A program's 99 is treated differently, as ProgramTripletsAreApplied
  // shows.
  fake.longs[{2002, 2}] = 99;
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(record->groups[0].desiredState, kStateGreen) << "99 keeps the desired state";
}

TEST_F(ControllerRecordsTest, LibraryAnswerFaultsStopTheRun) {
  struct Row {
    const char* why;
    std::pair<int32_t, int32_t> key;
    int32_t value;  // 0 with `missing`
    bool missing;
    const wchar_t* name;
  };
  // A row spoils one entry of an otherwise good answer, by removing it or by giving it another
  // value. For the intergreen row, 302 changes the type of further record 1 from 5000 to 2102; its
  // index, 1 from 303, is read as the group, and no 2101 came before it.
  const Row rows[] = {
      {"no switching frequency", {1000, 0}, 0, true, L"SCHALTFREQUENZ"},
      {"a switching frequency of 0 would divide by zero", {1000, 0}, 0, false, L"SCHALTFREQUENZ"},
      {"no cycle second", {1002, 0}, 0, true, L"UMLAUFSEKUNDE"},
      {"a record count no library sends", {301, 0}, 2000000000, false, L"SC_DLL_DATA_NO_OF_RECORD_DATA"},
      {"a further record that does not come", {302, 1}, 0, true, L"SC_DLL_DATA_RECORD_DATA_TYPE"},
      {"a state code no controller means", {2002, 2}, 12, false,
       L"The signal controller library  asked for state code 12 for signal group 2 of signal controller 4"},
      {"a negative state code", {2002, 2}, -1, false, L"asked for state code -1"},
      {"an intergreen before its row (further record 1 is 2102 for group 1)", {302, 1}, 2102, false,
       L"intergreen (record 2102) for signal group 1 of signal controller 4 without naming its row first"},
  };
  useFakeLibrary();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The complete good answer is restored for each row, so the fault under test is the only one
    // and the single message must be about it.
    fake.longs = {{{1000, 0}, 1}, {{1002, 0}, 10}, {{1011, 0}, 1}, {{201, 2}, 1}, {{2002, 2}, 4}, {{301, 0}, 1},
                  {{302, 1}, 5000}, {{303, 1}, 1}, {{304, 1}, 1}};
    if (r.missing) fake.longs.erase(r.key);
    else fake.longs[r.key] = r.value;
    expectAnswerStopsTheRun(r.name);
  }
}

// Values a library reports that no controller means: the run stops with a
// message that names the value, and the record keeps what it had.
TEST_F(ControllerRecordsTest, LibraryValuesOutOfRangeStopTheRun) {
  // NaN compares false with every number, so a plain range check can let it through; infinity and
  // 1e300 test the upper side, the latter being finite yet far too long for a cycle.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* why;
    std::pair<int32_t, int32_t> key;
    double value;
    const wchar_t* named;
  };
  // How a NaN with its sign set is printed depends on the C library, so the last row looks for the
  // record and group without the value.
  const Row rows[] = {
      {"a cycle time that is no number", {102, 0}, nan, L"cycle time nan s"},
      {"a negative cycle time", {102, 0}, -60.0, L"cycle time -60 s"},
      {"a cycle time of centuries", {102, 0}, 1e300, L"cycle time 1e+300 s"},
      {"a group value that is not finite", {207, 2}, inf, L"value inf (record 207) for signal group 2"},
      {"a group value that is no number", {208, 2}, -nan, L"(record 208) for signal group 2"},
  };
  useFakeLibrary();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    run::SetAbortFlag(run::kAbortNone);
    fake.longs = {{{1000, 0}, 1}, {{1002, 0}, 10}, {{1011, 0}, 1}, {{201, 2}, 1}, {{2002, 2}, 4}, {{301, 0}, 0}};
    // Only the bad value is offered. The other double records are missing, which is no fault, as
    // the last check of this test also confirms with a lone 102.
    fake.doubles = {{r.key, r.value}};
    ZMessaging::ScopedRecordingWriter log;
    EXPECT_EQ(LSAPufferAuspacken(controller), 0);
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    // The rows share one record without a reset between them, so the old 60 s must survive each
    // refusal.
    EXPECT_DOUBLE_EQ(record->GetCycleTime(), 60.0);
    EXPECT_TRUE(std::isfinite(record->groups[0].programValues[1]));
    const auto texts = log->Texts(MessagePriority::Critical);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(r.named), std::wstring::npos) << ZUtils::WideToUtf8(texts[0]);
  }
  run::SetAbortFlag(run::kAbortNone);
  // Zero is a valid answer with a meaning of its own: the controller sets no cycle time and the
  // network's 60 s stay in force.
  fake.doubles = {{{102, 0}, 0.0}};
  EXPECT_EQ(LSAPufferAuspacken(controller), 1) << "0 leaves the network's cycle time";
  EXPECT_DOUBLE_EQ(record->GetCycleTime(), 60.0);
}

TEST_F(ControllerRecordsTest, ProgramTripletsAreApplied) {
  // 8 steps at 2 per second make 4 s. Record 2101 picks the row of group 2 and the 2102 after it
  // the column, so both fall on position (1, 1), as positions in the matrix count from 1 and group
  // 2 is the controller's first.
  answer({{1000, 0, 2},
          {1002, 0, 8},
          {2002, 2, 99},
          {2101, 2, 0},
          {2102, 2, -127},
          {5000, 4, 11}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_DOUBLE_EQ(record->cycleSecond, 4.0);
  EXPECT_EQ(record->groups[0].desiredState, kStateUndefined) << "a program's 99 is undefined for a normal group";
  EXPECT_TRUE(record->groups[0].transition);
  EXPECT_EQ(record->intergreen.At(1, 1), kNoIntergreen) << "-127 is no intergreen";
  // No frequency and no cycle second this time: a program may leave them out, whereas a library
  // that doesn't give them stops the run.
  answer({{2101, 2, 0}, {2102, 2, 0}, {2003, 2, 2}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(record->intergreen.At(1, 1), 0.0) << "an intergreen of zero seconds is kept";
  EXPECT_EQ(record->groups[0].desiredState, kStateRed);
  EXPECT_FALSE(record->groups[0].transition) << "2003 asks for no transitions";
  ASSERT_FALSE(record->records.empty());
  // The second answer holds no 5000, so this record from the first one must have outlived the
  // second unpacking.
  EXPECT_EQ(record->records.front().type, 5000) << "unknown records are kept for others";
}

TEST_F(ControllerRecordsTest, ProgramAnswerFaultsStopTheRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::vector<std::array<int32_t, 3>> records;
    bool withEnd;
    const wchar_t* message;
  };
  // Both a cut-off and an entirely empty answer end in the same message, since the reader runs out
  // of bytes before it meets the end record. In the other rows the end record is there, so the
  // message has to come from the named triplet.
  const Row rows[] = {
      {"no end record", {{1000, 0, 1}}, false, L"Unerwartetes Pufferende!"},
      {"an empty answer", {}, false, L"Unerwartetes Pufferende!"},
      {"a group the controller does not have", {{2002, 9, 4}}, true, L"Unbekannte Signalgruppen-Nummer: 9"},
      {"an intergreen row of an unknown group", {{2101, 9, 0}}, true, L"Unbekannte Signalgruppen-Nummer: 9"},
      {"a switching frequency of 0", {{1000, 0, 0}}, true, L"SCHALTFREQUENZ"},
      {"a state code no controller means", {{2002, 2, 11}}, true,
       L"The signal controller program  asked for state code 11 for signal group 2 of signal controller 4"},
      {"a state code without transitions that no controller means", {{2003, 2, 100}}, true,
       L"asked for state code 100"},
      {"an intergreen before its row", {{2102, 2, 3}}, true,
       L"program  sent an intergreen (record 2102) for signal group 2 of signal controller 4 without naming its row"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    answer(r.records, r.withEnd);
    expectAnswerStopsTheRun(r.message);
  }
}

// Couplings of the fixture's controller (number 4) with controller 9: one
// feeds 9's output 3 into 4's input 7, one 4's output 3 into 9's input 2.
class ControllerCouplingTest : public ControllerRecordsTest {
 protected:
  // The base fixture comes first, because the couplings need the finished controller. Controller 4
  // remains a member of the fixture and isn't inserted into the network, whereas 9 is owned by it.
  void SetUp() override {
    ControllerRecordsTest::SetUp();
    controller.SetNetwork(&net);
    auto other = net.GetManager<CSignalController>().New(9);
    // Insert takes over the unique_ptr, so the bare pointer is fetched before the move.
    CSignalController* nine = other.get();
    net.GetManager<CSignalController>().Insert(std::move(other));
    into = addCoupling(1, nine, 3, &controller, 7);
    outOf = addCoupling(2, &controller, 3, nine, 2);
  }
  void TearDown() override {
    // `values` is declared after `net` and so destroyed before it. The couplings in the network
    // have to let go of their simulation data first.
    for (CSCCommunication& c : net.GetManager<CSCCommunication>()) c.SetSimData(nullptr);
    ControllerRecordsTest::TearDown();
  }
  // Returns the coupling's simulation data, which `values` owns. The vector holds unique_ptrs, so
  // the returned pointers stay valid when it grows with the next coupling.
  simdata::CSCCommunicationSimData* addCoupling(uint32_t no, CSignalController* from, uint32_t output,
                                                CSignalController* to, uint32_t input) {
    auto c = net.GetManager<CSCCommunication>().New(no);
    c->fromSc.Set(from);
    c->fromOutput = output;
    c->toSc.Set(to);
    c->toInput = input;
    values.push_back(std::make_unique<simdata::CSCCommunicationSimData>());
    c->SetSimData(values.back().get());
    net.GetManager<CSCCommunication>().Insert(std::move(c));
    return values.back().get();
  }

  CNetwork net;
  std::vector<std::unique_ptr<simdata::CSCCommunicationSimData>> values;
  simdata::CSCCommunicationSimData* into = nullptr;
  simdata::CSCCommunicationSimData* outOf = nullptr;
};

TEST_F(ControllerCouplingTest, TheReceivingControllerIsSentTheCurrentValueBeforeItsExtraInputs) {
  useFakeLibrary();
  // Two different numbers show which one is sent: 42 is the value in force, 43 has just been
  // received and doesn't count until it has been moved forward.
  into->SetCurrentValue(42);
  into->SetReceivedValue(43);  // not yet moved forward
  outOf->SetCurrentValue(5);
  record->SetExtraInput(8, 1);
  LSAPufferEinpacken(controller, false);
  ASSERT_NE(sent(1021, 7), nullptr);
  EXPECT_EQ(sent(1021, 7)->longValue, 42);
  // Index 2 is the input of controller 9 on the outgoing coupling; it would turn up here if
  // couplings were sent without regard to their receiver.
  EXPECT_EQ(sent(1021, 2), nullptr) << "the controller's own output goes to the other controller";
  // Starting from 0 does no harm: should input 8 never be sent, `extra` stays 0 and no position is
  // less than that, so the check fails.
  std::size_t coupling = 0, extra = 0;
  for (std::size_t i = 0; i < fake.sets.size(); ++i) {
    if (fake.sets[i].type == 1021 && fake.sets[i].index1 == 7) coupling = i;
    if (fake.sets[i].type == 1021 && fake.sets[i].index1 == 8) extra = i;
  }
  EXPECT_LT(coupling, extra);
}

TEST_F(ControllerCouplingTest, TheSendingControllersOutputIsReceived) {
  useFakeLibrary();
  // The key (1021, 3) names output 3 of the controller being asked, not an input as in the packing
  // direction.
  fake.longs = {{{1000, 0}, 1}, {{1002, 0}, 10}, {{1011, 0}, 1}, {{201, 2}, 1}, {{2002, 2}, 4},
                {{1021, 3}, 17}, {{301, 0}, 0}};
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(outOf->GetReceivedValue(), 17);
  EXPECT_EQ(outOf->GetCurrentValue(), 0) << "current only after the controller pass";
  // This coupling also has output number 3, but that of controller 9. The fake would answer 17 for
  // it too, so a 0 proves that the sender was checked.
  EXPECT_EQ(into->GetReceivedValue(), 0) << "the other controller's output is not asked of this one";

  // A coupled output is a required answer for a library; without it the run stops.
  fake.longs.erase({1021, 3});
  expectAnswerStopsTheRun(L"LSAKOPPLUNG");
}

TEST_F(ControllerCouplingTest, AProgramReportsItsOutputsAsTriplets) {
  // Output 4 has no coupling. Its triplet is accepted without an error, has no effect on the
  // others and isn't kept among the records.
  answer({{1021, 3, 17}, {1021, 4, 5}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(outOf->GetReceivedValue(), 17);
  EXPECT_TRUE(record->records.empty()) << "a coupling value is no record kept for others";
}

// The records by which a controller changes the traffic model, in a network
// of the fixture's controller: desired-speed decision 1 and stop sign 1 with
// an entry for class 10, static routing decision 1 with routes 1 and 2.
class ControllerInterventionTest : public ControllerRecordsTest {
 protected:
  // Builds the objects in the order they refer to each other: link, class and distributions, then
  // the decisions and the stop sign that point to them. The network owns them; bare pointers are
  // kept for the checks.
  void SetUp() override {
    ControllerRecordsTest::SetUp();
    controller.SetNetwork(&net);
    CLink* link = testing::AddStraightLink(net, 1, 0.0);
    auto cls = net.GetVehicleClassManager().New(10);
    CVehicleClass* cars = cls.get();
    net.GetVehicleClassManager().Insert(std::move(cls));
    // Distribution 50 is what the objects start with and 30 is what the records ask for. Any other
    // number, such as 31, is unknown on purpose.
    for (uint32_t no : {30u, 50u}) {
      auto d = net.GetDesSpeedDistributionManager().New(no);
      d->SetDataPoints({{no - 2.0, 0.0}, {no + 2.0, 1.0}});
      net.GetDesSpeedDistributionManager().Insert(std::move(d));
      auto t = net.GetManager<CTimeDistribution>().New(no);
      t->SetDataPoints({{1.0, 0.0}, {2.0, 1.0}});
      net.GetManager<CTimeDistribution>().Insert(std::move(t));
    }
    auto decision = net.GetManager<CDesSpeedDecision>().New(1);
    decision->link.Set(link);
    decision->pos = 50.0;
    decision->AddVehClassDesSpeed(cars, net.GetDesSpeedDistributionManager().GetNoThrow(50));
    speedDecision = decision.get();
    net.GetManager<CDesSpeedDecision>().Insert(std::move(decision));
    auto sign = net.GetManager<CStopSign>().New(1);
    sign->link.Set(link);
    sign->pos = 60.0;
    auto entry = std::make_unique<CVehClassDwellTime>();
    entry->SetOwner(sign.get());
    entry->vehClass.Set(cars);
    entry->timeDistr.Set(net.GetManager<CTimeDistribution>().GetNoThrow(50));
    sign->vehClassDwellTimes.push_back(std::move(entry));
    stopSign = sign.get();
    net.GetManager<CStopSign>().Insert(std::move(sign));
    auto routes = net.GetManager<CVehicleRoutingDecisionStatic>().New(1);
    routes->link.Set(link);
    // Routes are numbered in the order they are added, so routes[0] is route 1 and routes[1] is
    // route 2.
    routes->AddRoute(link, 90.0, 1.0);
    routes->AddRoute(link, 95.0, 1.0);
    routing = routes.get();
    net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(routes));
    // Setting up the network may leave undo steps behind. Clearing them lets the tests count just
    // those made by the controller's records.
    net.GetCommandProcessor().ClearUndoRedo();
    // Second 30 lies past the interval limit of 20 s used further down, so the second interval is
    // the current one.
    run::SetSimulationSecond(30.0);
  }

  CNetwork net;
  CDesSpeedDecision* speedDecision = nullptr;
  CStopSign* stopSign = nullptr;
  CVehicleRoutingDecisionStatic* routing = nullptr;
};

TEST_F(ControllerInterventionTest, RecordsChangeDistributionsAndRelativeFlows) {
  // Records come in pairs: the first names the object, the second says what changes there. (7011,
  // 1) and (7012, 10, 30) give class 10 distribution 30 at speed decision 1; (7001, 1) and (7002,
  // 2, 6) give route 2 of routing decision 1 a relative flow of 6.
  answer({{7011, 1, 0}, {7012, 10, 30}, {7101, 1, 0}, {7102, 10, 30}, {7001, 1, 0}, {7002, 2, 6}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_EQ(speedDecision->vehClassDesSpeeds[0]->desSpeedDistr.key, 30u);
  EXPECT_EQ(stopSign->vehClassDwellTimes[0]->timeDistr.key, 30u);
  EXPECT_DOUBLE_EQ(routing->routes[1]->relFlow, 6.0) << "without intervals the route's own flow";
  EXPECT_DOUBLE_EQ(routing->routes[0]->relFlow, 1.0);
  EXPECT_TRUE(record->records.empty()) << "none of them is kept for others";
  // Three values changed but two steps are counted: the relative flow is set without one. Undoing
  // both brings distribution 50 back.
  ASSERT_EQ(net.GetCommandProcessor().GetUndoCount(), 2u) << "the two distributions change as undo steps";
  net.GetCommandProcessor().Undo(2);
  EXPECT_EQ(speedDecision->vehClassDesSpeeds[0]->desSpeedDistr.key, 50u);
  EXPECT_EQ(stopSign->vehClassDwellTimes[0]->timeDistr.key, 50u);
}

TEST_F(ControllerInterventionTest, WithIntervalsTheFlowOfTheCurrentIntervalChanges) {
  auto set = net.GetTimeIntervalSetManager().New(TimeIntervalSetNoVehicleRouteStatic);
  set->AddInterval(0.0);
  set->AddInterval(20.0);
  net.GetTimeIntervalSetManager().Insert(std::move(set));
  answer({{7001, 1, 0}, {7002, 1, 4}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  // Interval numbers count from 1: 1 runs from 0 to 20 s, 2 from 20 s on. The flow of the interval
  // that isn't current must keep its 1.0.
  EXPECT_DOUBLE_EQ(routing->routes[0]->GetRelativeFlow(2), 4.0) << "second 30 lies in the interval from 20 s";
  EXPECT_DOUBLE_EQ(routing->routes[0]->GetRelativeFlow(1), 1.0);
}

// A controller's route numbers may name a partial or a partial PT route;
// numbers found under two kinds change nothing and the run goes on.
TEST_F(ControllerInterventionTest, PartialAndPartialPTRoutesTakeRelativeFlowsUnlessAmbiguous) {
  CLink* link = net.GetLinkManager().GetNoThrow(1);
  auto partial = net.GetManager<CVehicleRoutingDecisionPartial>().New(2);
  partial->link.Set(link);
  partial->AddRoute(link, 90.0, 1.0);
  partial->AddRoute(link, 90.0, 1.0);
  CVehicleRoutingDecisionPartial* partialDecision = partial.get();
  net.GetManager<CVehicleRoutingDecisionPartial>().Insert(std::move(partial));
  auto pt = net.GetManager<CVehicleRoutingDecisionPartialPT>().New(3);
  pt->link.Set(link);
  pt->AddRoute(link, 90.0, 1.0);
  CVehicleRoutingDecisionPartialPT* ptDecision = pt.get();
  net.GetManager<CVehicleRoutingDecisionPartialPT>().Insert(std::move(pt));
  // Intervals are given to the partial PT kind alone, so one answer covers both cases: the partial
  // route's own flow and the PT route's flow of interval 2.
  auto set = net.GetTimeIntervalSetManager().New(TimeIntervalSetNoVehicleRoutePartialPT);
  set->AddInterval(0.0);
  set->AddInterval(20.0);
  net.GetTimeIntervalSetManager().Insert(std::move(set));

  // The second 7001 replaces the decision named by the first, so (7002, 2, 5) goes to decision 2
  // and (7002, 1, 7) to decision 3.
  answer({{7001, 2, 0}, {7002, 2, 5}, {7001, 3, 0}, {7002, 1, 7}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_DOUBLE_EQ(partialDecision->routes[1]->relFlow, 5.0) << "without intervals of its kind the route's own flow";
  EXPECT_DOUBLE_EQ(partialDecision->routes[0]->relFlow, 1.0);
  EXPECT_DOUBLE_EQ(ptDecision->routes[0]->GetRelativeFlow(2), 7.0) << "second 30 lies in the interval from 20 s";
  EXPECT_DOUBLE_EQ(ptDecision->routes[0]->GetRelativeFlow(1), 1.0);

  // Static decision 1 and a partial decision 1 both have a route 1.
  auto twin = net.GetManager<CVehicleRoutingDecisionPartial>().New(1);
  twin->link.Set(link);
  twin->AddRoute(link, 90.0, 1.0);
  CVehicleRoutingDecisionPartial* twinDecision = twin.get();
  net.GetManager<CVehicleRoutingDecisionPartial>().Insert(std::move(twin));
  ZMessaging::ScopedRecordingWriter log;
  // Decision 1, route 1 now fits two routes. Neither may take the 9, and the message is of
  // priority Error, not Critical, since the run continues.
  answer({{7001, 1, 0}, {7002, 1, 9}});
  EXPECT_EQ(LSAPufferAuspacken(controller), 1);
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone) << "an ambiguous route lets the run go on";
  EXPECT_DOUBLE_EQ(routing->routes[0]->relFlow, 1.0);
  EXPECT_DOUBLE_EQ(twinDecision->routes[0]->relFlow, 1.0);
  bool reported = false;
  for (const std::wstring& text : log->Texts(ZMessaging::MessagePriority::Error))
    reported = reported || text.find(L"cannot set relative flow for route 1 of routing decision 1. There are more "
                                     L"than one route (with different types) with this IDs.") != std::wstring::npos;
  EXPECT_TRUE(reported);
}

TEST_F(ControllerInterventionTest, UnknownObjectsStopTheRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::vector<std::array<int32_t, 3>> records;
    const wchar_t* message;
  };
  // Two kinds of gap are covered: a second record without its first, where the object number is
  // still 0, and numbers that name nothing in the network. In the latter the other numbers are
  // valid, so the message can be about one object only.
  const Row rows[] = {
      {"no decision named before the class", {{7012, 10, 30}}, L"Unbekannte vWunsch-Entscheidung: 0"},
      {"an unknown desired-speed decision", {{7011, 4, 0}, {7012, 10, 30}}, L"Unbekannte vWunsch-Entscheidung: 4"},
      {"an unknown vehicle class", {{7011, 1, 0}, {7012, 11, 30}}, L"Unbekannte Fahrzeugklasse-Nummer: 11"},
      {"an unknown desired-speed distribution", {{7011, 1, 0}, {7012, 10, 31}},
       L"Unbekannte Wunschgeschwindigkeitsverteilung: 31"},
      {"an unknown stop sign", {{7101, 2, 0}, {7102, 10, 30}}, L"Unbekanntes Stoppschild: 2"},
      {"an unknown time distribution", {{7101, 1, 0}, {7102, 10, 31}}, L"Unbekannte Zeitenverteilung: 31"},
      {"an unknown route", {{7001, 1, 0}, {7002, 3, 1}}, L"Unbekannte Routenentscheidung / Route: 1 / 3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    answer(r.records);
    expectAnswerStopsTheRun(r.message);
  }
  // Several rows name speed decision 1 correctly and fail at the class or the distribution; the
  // assignment must not have been touched by then.
  EXPECT_EQ(speedDecision->vehClassDesSpeeds[0]->desSpeedDistr.key, 50u);
}

TEST(ControllerRecordsIntergreen, GroupAtPosition100IsRefused) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  run::SetAbortFlag(run::kAbortNone);
  CSignalController controller;
  controller.no = 8;
  // Numbers run from 1 to 100 in the order of adding, so a group's number is also its position
  // here, and group 100 is the first beyond the matrix limit of 99.
  for (uint32_t g = 1; g <= 100; ++g) controller.AddSignalGroup(g);
  CSignalControllerSimData record(controller);
  controller.SetSimData(&record);
  TripletBuffer buffer;
  // Row 1 is within the limit, so the refusal has to come from column 100 in the next triplet.
  SchreibeTripel(buffer, 2101, 1, 0);
  SchreibeTripel(buffer, 2102, 100, 3);
  SchreibeTripel(buffer, kEndRecord, 0, 0);
  record.receiveBuffer = TripletBuffer(buffer.Bytes());
  ZMessaging::ScopedRecordingWriter log;
  EXPECT_EQ(LSAPufferAuspacken(controller), 0);
  const auto texts = log->Texts(MessagePriority::Critical);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"LSA 8: Zwischenzeitmatrix zu groß (mehr als 99 Signalgruppen)!"), std::wstring::npos)
      << texts[0];
  // The record is declared after the controller and destroyed first, so the pointer to it is taken
  // back before the test ends.
  controller.SetSimData(nullptr);
  run::SetAbortFlag(run::kAbortNone);
}

}  // namespace
}  // namespace zolvan::signalcontrol
