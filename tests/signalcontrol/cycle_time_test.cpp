/*
 * Checks how a point in simulation time maps to a signal controller's cycle second and cycle
 * number, and what the controller's run-time record holds when fresh and after writes. The cycle
 * tests build a controller and record pair, then compare the free functions' results with worked
 * values. The later tests write to the record or its intergreen matrix and read the values back.
 */
#include "signalcontrol/cycle_time.h"

#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/signal_controller_sim_data.h"

#include <gtest/gtest.h>

namespace zolvan::signalcontrol {
namespace {

// A controller with its run-time record, detached again at the end.
struct RecordedController {
  // Cycle time and offset are set before the record is made from the controller, and the record is
  // attached last.
  explicit RecordedController(double cycleS, double offsetS = 0.0) {
    controller.cycleTime = cycleS;
    controller.offset = offsetS;
    record = std::make_unique<CSignalControllerSimData>(controller);
    controller.SetSimData(record.get());
  }
  // Members are destroyed in reverse order, the record before the controller, so the pointer is
  // cleared first and the controller never holds a dead record.
  ~RecordedController() { controller.SetSimData(nullptr); }
  CSignalController controller;
  std::unique_ptr<CSignalControllerSimData> record;
};

TEST(CycleSecond, RunsThroughZeroExclusiveToTheCycleTime) {
  struct Row {
    const char* why;
    double cycleS, offsetS, startS, t, expected;
  };
  // With offset 10, second 5 lies at 5 - 10 = -5, which wraps to 55. 28800 s is exactly 320 cycles
  // of 90 s, so the result is the cycle's end, 90, and not 0.
  const Row rows[] = {
      {"the instant a cycle begins counts as its end", 60, 0, 0, 60, 60},
      {"a remainder below 0.001 s is still the end", 60, 0, 0, 60.0005, 60},
      {"one second into the next cycle", 60, 0, 0, 61, 1},
      {"the offset shifts back over the day's start", 60, 10, 0, 5, 55},
      {"counted from the start of the day: 08:00 in a 90 s cycle", 90, 0, 28800, 0, 90},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    RecordedController c(r.cycleS, r.offsetS);
    EXPECT_NEAR(GetSCCycleSecond(c.controller, r.t, r.startS), r.expected, 1e-9);
  }
}

TEST(CycleSecond, VariableCycleAndNoCycle) {
  RecordedController variable(60);
  variable.controller.variableCycle = true;
  variable.record->cycleSecond = 17.5;
  EXPECT_DOUBLE_EQ(GetSCCycleSecond(variable.controller, 3, 0), 17.5) << "the program's value";
  RecordedController none(0);
  EXPECT_DOUBLE_EQ(GetSCCycleSecond(none.controller, 3, 0), 0.0);
  CSignalController withoutRecord;
  EXPECT_DOUBLE_EQ(GetSCCycleSecond(withoutRecord, 3, 0), 0.0);
}

TEST(CycleNumber, CountsWholeCyclesFromTheStart) {
  struct Row {
    const char* why;
    double t;
    int32_t expected;
  };
  // Second 60 still belongs to cycle 1, in step with the cycle second, which reads 60 there and
  // not 0.
  const Row rows[] = {
      {"within the first cycle", 30, 1},
      {"its last instant", 60, 1},
      {"the second cycle", 61, 2},
  };
  RecordedController c(60);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(GetSCCycleNumber(c.controller, r.t, 0), r.expected);
  }
  // A 60 s cycle would give number 4 at 200 s; with cycle time 0 the number stays 1.
  RecordedController none(0);
  EXPECT_EQ(GetSCCycleNumber(none.controller, 200, 0), 1) << "no fixed cycle";
}

TEST(ScRecordValue, NewestRecordWins) {
  RecordedController c(60);
  // New records go to the front, so the search has to return the first match, 20.
  c.record->records.push_front(ScRecord{5000, 1, 10});
  c.record->records.push_front(ScRecord{5000, 1, 20});
  EXPECT_EQ(GetSCRecordValue(c.controller, 5000, 1), 20);
  EXPECT_EQ(GetSCRecordValue(c.controller, 5000, 2), kNoScRecordValue);
}

TEST(ControllerRecord, FreshRecordHasItsStartValues) {
  RecordedController c(60);
  const CSignalControllerSimData& r = *c.record;
  EXPECT_EQ(r.cycleSecond, 0.0);
  EXPECT_EQ(r.switchingFrequency, 0u);
  EXPECT_FALSE(r.IsLibraryController());
  EXPECT_TRUE(r.records.empty());
  EXPECT_TRUE(r.checksEnabled);
  EXPECT_EQ(r.intergreen.At(0, 0), kNoIntergreen);
  EXPECT_EQ(r.intergreen.At(99, 99), kNoIntergreen);
  EXPECT_DOUBLE_EQ(r.GetCycleTime(), 60.0);
}

TEST(ControllerRecord, IntergreenCellsReadTheSameWhateverIsStored) {
  IntergreenMatrix m(3);
  m.Set(1, 2, 4.0);
  m.Set(7, 1, 6.0);  // a position beyond the groups the record was made for
  m.Set(120, 1, 9.0);  // beyond the cells that are read: dropped
  struct Cell {
    const char* why;
    std::size_t row, column;
    double seconds;
  };
  // Reads cover rows and columns 0 to 99: an unwritten cell there gives kNoIntergreen, even beyond
  // the three groups, while any position outside gives 0.0.
  const Cell cells[] = {
      {"written inside the groups", 1, 2, 4.0},
      {"written beyond them", 7, 1, 6.0},
      {"never written, inside", 2, 1, kNoIntergreen},
      {"never written, beyond", 50, 99, kNoIntergreen},
      {"past the cells that are read", 100, 3, 0.0},
      {"the last column", 3, 300, 0.0},
      {"dropped write", 120, 1, 0.0},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(m.At(c.row, c.column), c.seconds);
  }
}

TEST(ControllerRecord, ExtraInputKeepsOneEntryWithTheLastValue) {
  RecordedController c(60);
  c.record->SetExtraInput(3, 1);
  c.record->SetExtraInput(3, 7);
  EXPECT_EQ(c.record->GetExtraInputs().size(), 1u);
  EXPECT_EQ(c.record->GetExtraInput(3), 7);
  c.record->ClearExtraInputs();
  EXPECT_FALSE(c.record->HasExtraInput(3));
}

}  // namespace
}  // namespace zolvan::signalcontrol
