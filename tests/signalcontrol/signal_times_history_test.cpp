// The signal-times history: the ring of 5000 controller steps, its rows for
// signal groups, detector ports and the network's PT calling points, and
// when a step is recorded.

#include "signalcontrol/signal_times_history.h"

#include "common/global_run.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "simdata/detector_sim_data.h"

#include <gtest/gtest.h>

#include <memory>

namespace zolvan::signalcontrol {
namespace {

class SignalTimesHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t no : {1u, 2u}) net_.GetManager<CSignalController>().Insert(net_.GetManager<CSignalController>().New(no));
    // Controller 2 gets no groups, so that a controller without group rows can be checked as well.
    sc(1).AddSignalGroup(1);
    sc(1).AddSignalGroup(2);
    addDetector(1, 1, 3, 0);
    addDetector(2, 1, 1, 0);
    addDetector(3, 1, 3, 0);  // a second detector on port 3 shares its row
    addDetector(4, 2, 7, simdata::DetectorTypePTCallingPoint);
    run::SetSimulationSecond(0.0);
  }
  void TearDown() override { testing::ResetRunState(); }

  // The result is dereferenced unchecked, so the number must be one that SetUp inserted: 1 or 2.
  CSignalController& sc(uint32_t no) { return *net_.GetManager<CSignalController>().GetNoThrow(no); }
  void addDetector(uint32_t no, uint32_t controller, uint32_t port, int32_t type) {
    auto d = net_.GetManager<CDetector>().New(no);
    d->sc.key = controller;
    d->portNo = port;
    d->type = type;
    net_.GetManager<CDetector>().Insert(std::move(d));
  }

  CNetwork net_;
};

TEST_F(SignalTimesHistory, RowsFollowGroupsPortsAndEveryCallingPoint) {
  tagSZPDaten first(sc(1), net_);
  ASSERT_EQ(first.groups.size(), 2u);
  EXPECT_EQ(first.groups[0].first->GetNo(), 1u) << "in the controller's order";
  EXPECT_EQ((*first.groups[0].second)[0], 5) << "a group starts Off";
  EXPECT_EQ(first.detectors.size(), 2u) << "ports 1 and 3, one row each";
  EXPECT_EQ((*first.detectors.at(3))[4999], kDetNothing);
  EXPECT_TRUE(first.ptCallingPoints.contains(7)) << "the calling point of controller 2 is shown by controller 1 too";
  tagSZPDaten second(sc(2), net_);
  EXPECT_TRUE(second.groups.empty());
  // Detector 4 does belong to controller 2, on port 7; its type alone keeps it out of these rows.
  EXPECT_TRUE(second.detectors.empty()) << "a calling point is no detector row";
  EXPECT_TRUE(second.ptCallingPoints.contains(7));
}

TEST_F(SignalTimesHistory, TheRingKeeps5000StepsAndCountsTo4999) {
  tagSZPDaten data(sc(2), net_);
  for (int i = 1; i <= 5000; ++i) {
    run::SetSimulationSecond(i);
    RecordSignalTimesStep(data);
  }
  // The 5000th record fills position 4999 and the write index wraps to 0, so the newest record
  // stands one position before the write index. The count stops at 4999, one less than the ring
  // holds.
  EXPECT_EQ(data.writeIndex, 0);
  EXPECT_EQ(data.recordedCount, 4999);
  run::SetSimulationSecond(5001);
  RecordSignalTimesStep(data);
  EXPECT_EQ(data.writeIndex, 1) << "the 5001st record overwrote ring position 0";
  EXPECT_EQ(data.recordedCount, 4999);
  EXPECT_EQ(data.lastRecordTime, 5001.0f);
  // The second argument counts steps back from the newest record. With the write index at 1, the
  // newest is at 0, and one step further back wraps to 4999.
  EXPECT_EQ(SignalTimesRingIndex(data, 0), 0);
  EXPECT_EQ(SignalTimesRingIndex(data, 1), 4999);
  ResetSignalTimesHistory(data);
  EXPECT_EQ(data.writeIndex, 0);
  EXPECT_EQ(data.recordedCount, 0);
  // Position 4999 had been filled above, so -1 shows that the reset clears the ring and not just
  // its counters.
  EXPECT_EQ(data.cycleSeconds[4999], -1.0f);
}

TEST_F(SignalTimesHistory, ATimeAlreadyRecordedIsSkippedUnlessFloatCannotHoldIt) {
  tagSZPDaten data(sc(1), net_);
  struct Case {
    double t;
    int16_t writeIndexAfter;
  };
  // The last time is kept as a float and compared for equality. 10.0 and 0.5 are exact in a float,
  // so their repeats are skipped; 10.1 becomes about 10.1000004, differs from the double 10.1 and
  // is recorded again. Going back from 10.1 to 0.5 is recorded too, because an earlier time is
  // merely a different one.
  for (const Case& c : {Case{10.0, 1}, Case{10.0, 1}, Case{10.1, 2}, Case{10.1, 3}, Case{0.5, 4}, Case{0.5, 4}}) {
    run::SetSimulationSecond(c.t);
    RecordSignalTimesStep(data);
    EXPECT_EQ(data.writeIndex, c.writeIndexAfter) << "at " << c.t;
  }
  EXPECT_EQ((*data.detectors.at(1))[0], kDetFree) << "no detector record outside a run counts as free";
  EXPECT_EQ((*data.ptCallingPoints.at(7))[0], kDetFree);
}

}  // namespace
}  // namespace zolvan::signalcontrol
