#include "simdata/records/task_specific_data.h"

#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/scalable_memory.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zolvan::kernel {
namespace {

class TaskSpecificDataTest : public ::testing::Test {
 protected:
  void SetUp() override { DrainSpareNodeQueue(); }
  void TearDown() override {
    DrainSpareNodeQueue();
    releaseThreadLocalSlot();
  }
};

int countLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST_F(TaskSpecificDataTest, PrefillGivesOneChainOfThousandNodesPerProcessor) {
  PrefillSpareNodeQueue(4);
  const std::string report = ReserveListeFahrzeuge_Report();
  EXPECT_EQ(countLines(report), 4);
  const std::string line = "ReserveListeFahrzeuge:    1000       16000    16.0\n";
  EXPECT_EQ(report, line + line + line + line);
  PrefillSpareNodeQueue(2);  // drained first, not added to
  EXPECT_EQ(SpareNodeQueueSize(), 2u);
}

TEST_F(TaskSpecificDataTest, TaskDataBorrowsOneChainAndGivesItBackChanged) {
  PrefillSpareNodeQueue(2);
  TFahrzeug element;
  {
    TaskSpecificData task;
    EXPECT_EQ(SpareNodeQueueSize(), 1u);
    ASSERT_NE(task.spareChain(), nullptr);
    TListeFahrzeuge* list = nullptr;
    VehicleList_Push(list, &element, task.spareChain());
    VehicleList_Push(list, &element, task.spareChain());
    EXPECT_EQ(VehicleList_Count(task.spareChain()), 998u);
    // Giving one node back to the task's chain directly.
    TListeFahrzeuge* node = list;
    list = list->next;
    node->next = task.spareChain();
    task.spareChain() = node;
    task.ResizeLaneVector(4);
    task.laneVector()[2].active = true;
    task.ResizeLaneVector(3);
    EXPECT_FALSE(task.laneVector()[2].active);
    task.set().insert(&element);
    task.ClearSet();
    EXPECT_TRUE(task.set().empty());
    VehicleList_Release(list);  // the other node goes back through a guard as a chain of its own
  }
  // The task's chain is back in the queue; no node was lost.
  EXPECT_EQ(SpareNodeQueueSize(), 2u);
  unsigned total = 0;
  while (SpareNodeQueueSize() > 0) {
    VehicleListReserveGuard guard;
    total += VehicleList_Count(guard.chain());
    TListeFahrzeuge* chain = guard.chain();
    guard.chain() = nullptr;
    scalableFreeChain(chain);
  }
  EXPECT_EQ(total, 2000u);
}

TEST_F(TaskSpecificDataTest, TaskDataWithEmptyQueueStillWorks) {
  {
    TaskSpecificData task;
    EXPECT_EQ(task.spareChain(), nullptr);
    TFahrzeug element;
    TListeFahrzeuge* list = nullptr;
    ASSERT_NE(VehicleList_Push(list, &element, task.spareChain()), nullptr);
    VehicleList_Release(list);
    EXPECT_EQ(SpareNodeQueueSize(), 1u);
    VehicleListReserveGuard guard;  // takes that chain
  }
  EXPECT_EQ(SpareNodeQueueSize(), 1u);  // only the guard's chain; the task had none to give back
}

TEST_F(TaskSpecificDataTest, OneThreadUsesTheStaticRecord) {
  allocateThreadLocalSlot(1);
  TBBTLS* first = &TBBTLS::getTBBTLS();
  TBBTLS* fromOtherThread = nullptr;
  std::thread([&] { fromOtherThread = &TBBTLS::getTBBTLS(); }).join();
  EXPECT_EQ(first, fromOtherThread);
}

TEST_F(TaskSpecificDataTest, ObserverGivesEveryThreadItsOwnRecord) {
  constexpr int kThreads = 4;
  constexpr int kRegions = 20;
  ASSERT_TRUE(allocateThreadLocalSlot(kThreads));
  int assertions = 0;
  static int* counter;
  counter = &assertions;
  KernelReportHandler previous =
      setKernelReportHandler({nullptr, [](const char*, int, const char*, const char*) { ++*counter; }});
  std::map<std::thread::id, std::set<TBBTLS*>> recordsOfThread;
  std::set<TBBTLS*> records;
  std::mutex recordsLock;
  {
    tbb::task_arena arena(kThreads);
    TBBTaskObserver observer(arena);
    // Workers leave the arena between the regions and come back; each keeps
    // the record it got first.
    for (int region = 0; region < kRegions; ++region) {
      arena.execute([&] {
        tbb::parallel_for(0, 400, [&](int) {
          TBBTLS& record = TBBTLS::getTBBTLS();
          Vordermann* node = record.neighbourNodes.Take();
          node->distanceOffset = 1.0;
          record.neighbourNodes.Give(node);
          std::lock_guard lock(recordsLock);
          recordsOfThread[std::this_thread::get_id()].insert(&record);
          records.insert(&record);
        });
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A worker that joins the arena after the loop's work is handed out
    // gets its record but uses none.
    EXPECT_GE(observer.recordCount(), records.size());
    EXPECT_LE(observer.recordCount(), static_cast<std::size_t>(kThreads));
  }
  EXPECT_EQ(records.size(), recordsOfThread.size()) << "no two threads share a record";
  for (const auto& [thread, own] : recordsOfThread) EXPECT_EQ(own.size(), 1u) << "a thread kept one record";
  setKernelReportHandler(previous);
  EXPECT_EQ(assertions, 0);
}

}  // namespace
}  // namespace zolvan::kernel
