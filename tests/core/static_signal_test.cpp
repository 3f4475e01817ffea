/*
 * Checks a signal that is used through static functions: attach ties a slot to a connection
 * handle, notify runs the slots in order, and disconnecting or destroying the handle takes the
 * slot out. Many tests do this from inside a running slot. Attach and detach requests then wait
 * for the end of the pass, and a nested notify is queued and runs after they are carried out.
 * Slots write into a log that shows the order, while a hook collects assertion numbers, so misuse
 * can be told from normal use.
 */
#include "core/static_signal.h"
#include "core/signal_events.h"

#include "platform/zutils/post_assert.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ZUtils::NullNotifyParam;
using ZUtils::StaticSignal;

// Signal state is process-wide, so every test uses a tag of its own.
template <int N>
struct Tag {};

// Collects the assertion reports made while it lives.
class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ZUtils::SetAssertReportHook([this](const ZUtils::AssertReport& r) {
      EXPECT_EQ(r.file, "signal_slot");
      assertLines_.push_back(r.line);
    });
  }
  // The installed hook captures this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { ZUtils::SetAssertReportHook(previous_); }

  std::vector<int> assertLines_;
  std::vector<std::string> log_;
  ZUtils::AssertReportHook previous_;
};

// A slot that writes its name into the log.
template <typename Signal>
typename Signal::Slot logging(std::vector<std::string>& log, std::string name) {
  // The generic parameter lets one helper serve signals with any parameter type. The name is
  // copied, but the log is held by reference and must outlive the slot.
  return [&log, name](auto&) { log.push_back(name); };
}

TEST_F(SignalTest, NotifyWithoutSlotsDoesNothing) {
  using S = StaticSignal<Tag<1>>;
  S::notify();
  EXPECT_FALSE(S::isNotifying());
  EXPECT_EQ(S::slotCount(), 0u);
}

TEST_F(SignalTest, SlotsRunInAttachOrderAndShareTheParameter) {
  using S = StaticSignal<Tag<2>, std::string>;
  // Destroying a handle detaches its slot, so handles that are locals of the test leave nothing
  // attached when it ends.
  S::ConnectionHandle first, second;
  S::attach([](std::string& p) { p += "a"; }, first);
  S::attach([](std::string& p) { p += "b"; }, second);
  // The slots get a reference to this variable and change it in turn: > becomes >a and then >ab.
  std::string param = ">";
  S::notify(param);
  EXPECT_EQ(param, ">ab");
  EXPECT_TRUE(assertLines_.empty());
}

TEST_F(SignalTest, NestedNotifyIsQueuedAndReachesSlotsAttachedMeanwhile) {
  using S = StaticSignal<Tag<3>, int>;
  S::ConnectionHandle outer, late;
  bool lateAttached = false;
  S::attach(
      [&](int& p) {
        log_.push_back("outer " + std::to_string(p));
        if (p == 1) {
          // This local is gone when the queued pass starts, so the queue has to hold its own copy.
          // The late slot is attached at the end of the first pass and thus sees 2 but not 1.
          int again = 2;
          S::notify(again);  // returns at once
          log_.push_back("inner returned");
          if (!lateAttached) {
            lateAttached = true;
            S::attach([&](int& q) { log_.push_back("late " + std::to_string(q)); }, late);
          }
        }
      },
      outer);
  int first = 1;
  S::notify(first);
  EXPECT_EQ(log_, (std::vector<std::string>{"outer 1", "inner returned", "outer 2", "late 2"}));
  EXPECT_FALSE(S::isNotifying());
}

TEST_F(SignalTest, SelfDetachingSlotIsCalledExactlyOnce) {
  using S = StaticSignal<Tag<4>>;
  S::ConnectionHandle self, other;
  S::attach(
      [&](NullNotifyParam&) {
        log_.push_back("self");
        // The slot is still running here. Taking it out at once would destroy the function object
        // in the middle of its call, so the request waits.
        self.disconnect();
      },
      self);
  S::attach(logging<S>(log_, "other"), other);
  S::notify();
  EXPECT_EQ(S::slotCount(), 1u) << "the detach takes effect at the end of the pass";
  EXPECT_FALSE(self.isConnected());
  S::notify();
  EXPECT_EQ(log_, (std::vector<std::string>{"self", "other", "other"}));
  EXPECT_TRUE(assertLines_.empty());
}

TEST_F(SignalTest, PendingAttachIsDroppedWhenItsHandleDiesFirst) {
  using S = StaticSignal<Tag<5>>;
  S::ConnectionHandle trigger;
  S::attach(
      [&](NullNotifyParam&) {
        // Dies when the slot returns, which is before the end of the pass, when the pending attach
        // would be carried out.
        S::ConnectionHandle shortLived;
        S::attach(logging<S>(log_, "never"), shortLived);
      },
      trigger);
  // Each pass makes a new request that is dropped again, so the trigger stays the single slot
  // after both.
  S::notify();
  S::notify();
  EXPECT_EQ(S::slotCount(), 1u);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(assertLines_.empty());
}

TEST_F(SignalTest, DetachThenReattachInOnePassRunsInRequestOrder) {
  using S = StaticSignal<Tag<6>>;
  S::ConnectionHandle handle, driver;
  S::attach(
      [&](NullNotifyParam&) {
        // The old slot comes later in the order and still runs in this pass, since its detach is
        // only pending. Carried out the other way round, the attach would meet a connected handle
        // and be reported.
        handle.disconnect();
        S::attach(logging<S>(log_, "new"), handle);
      },
      driver);
  S::attach(logging<S>(log_, "old"), handle);
  S::notify();
  EXPECT_TRUE(assertLines_.empty()) << "the detach runs before the attach";
  EXPECT_TRUE(handle.isConnected());
  EXPECT_EQ(S::slotCount(), 2u);
  // Without this the driver would swap the slot again during the next pass.
  driver.disconnect();
  S::notify();
  EXPECT_EQ(log_, (std::vector<std::string>{"old", "new"}));
}

TEST_F(SignalTest, DestroyedHandleDetachesAtOnceOrAtTheEndOfThePass) {
  using S = StaticSignal<Tag<7>>;
  // Held by pointer so that the test can choose the moment at which the handle is destroyed.
  auto outside = std::make_unique<S::ConnectionHandle>();
  S::attach(logging<S>(log_, "outside"), *outside);
  outside.reset();
  EXPECT_EQ(S::slotCount(), 0u) << "outside a notification the slot goes at once";

  S::ConnectionHandle killer;
  auto victim = std::make_unique<S::ConnectionHandle>();
  // Attached first, so the victim's handle is already gone when the turn of its slot comes.
  S::attach([&](NullNotifyParam&) { victim.reset(); }, killer);
  S::attach(logging<S>(log_, "victim"), *victim);
  S::notify();
  EXPECT_EQ(log_, (std::vector<std::string>{"victim"})) << "still called in the pass in which it was destroyed";
  EXPECT_EQ(S::slotCount(), 1u);
  S::notify();
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SignalTest, QueuedNotificationsSeeTheSlotsLeftByThePassBefore) {
  using S = StaticSignal<Tag<8>, int>;
  S::ConnectionHandle driver, second;
  S::attach(
      [&](int& p) {
        log_.push_back("driver " + std::to_string(p));
        if (p == 0) {
          int one = 1;
          int two = 2;
          // Both values wait while pass 0 runs, and the attach below takes effect at its end. Pass
          // 1 therefore reaches the second slot, whose detach is carried out before pass 2, and
          // that pass finds the driver alone.
          S::notify(one);
          S::notify(two);
          S::attach([&](int& q) { log_.push_back("second " + std::to_string(q)); }, second);
        }
        if (p == 1) {
          second.disconnect();
        }
      },
      driver);
  int zero = 0;
  S::notify(zero);
  EXPECT_EQ(log_, (std::vector<std::string>{"driver 0", "driver 1", "second 1", "driver 2"}));
}

TEST_F(SignalTest, MisuseIsReportedAndTheOperationGoesOn) {
  using S = StaticSignal<Tag<9>>;
  S::ConnectionHandle twice;
  S::attach(logging<S>(log_, "first"), twice);
  S::attach(logging<S>(log_, "second"), twice);
  // Attaching with a connected handle makes two reports. Outside a pass they are 167 and 302; the
  // request made during a pass below gives 322 and 302.
  EXPECT_EQ(assertLines_, (std::vector<int>{167, 302}));
  EXPECT_EQ(S::slotCount(), 2u) << "the slot is appended a second time";

  assertLines_.clear();
  S::ConnectionHandle driver;
  bool done = false;
  S::attach(
      [&](NullNotifyParam&) {
        // The flag keeps later passes from attaching the third slot once more.
        if (!done) {
          done = true;
          S::attach(logging<S>(log_, "third"), twice);
        }
      },
      driver);
  S::notify();
  EXPECT_EQ(assertLines_, (std::vector<int>{322, 302}));
  // The four are first, second, third and the driver; the reports did not stop any of the
  // attaches.
  EXPECT_EQ(S::slotCount(), 4u);

  S::ConnectionHandle never;
  never.disconnect();  // not attached: nothing happens, nothing is reported
  EXPECT_EQ(assertLines_.size(), 2u);

  // The handle refers to its newest entry; the earlier ones stay attached.
  twice.disconnect();
  driver.disconnect();
  log_.clear();
  S::notify();
  EXPECT_EQ(log_, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SignalTest, ThrowingSlotLeavesTheSignalUsable) {
  using S = StaticSignal<Tag<10>, int>;
  S::ConnectionHandle leaving, thrower, after;
  S::attach(
      [&](int& p) {
        log_.push_back("leaving " + std::to_string(p));
        leaving.disconnect();
        // This value must not show up in the log: the queue is emptied when the next slot throws.
        int queued = 99;
        S::notify(queued);
      },
      leaving);
  S::attach(
      [&](int& p) {
        if (p == 1) {
          throw std::runtime_error("slot failed");
        }
        log_.push_back("thrower " + std::to_string(p));
      },
      thrower);
  S::attach([&](int& p) { log_.push_back("after " + std::to_string(p)); }, after);

  int one = 1;
  // The exception reaches the caller, but the end of the pass is still worked through first.
  // Otherwise the signal would stay in its notifying state and later calls would merely be queued.
  EXPECT_THROW(S::notify(one), std::runtime_error);
  EXPECT_FALSE(S::isNotifying());
  EXPECT_FALSE(leaving.isConnected()) << "the detach requested in the failed pass is carried out";
  EXPECT_EQ(S::slotCount(), 2u);

  int two = 2;
  S::notify(two);
  EXPECT_EQ(log_, (std::vector<std::string>{"leaving 1", "thrower 2", "after 2"}))
      << "the notification queued behind the failure is dropped";
}

TEST_F(SignalTest, EmptySlotThrowsWhenDue) {
  using S = StaticSignal<Tag<11>>;
  S::ConnectionHandle empty;
  // An empty slot is accepted here, and the error appears only when it is called.
  S::attach(S::Slot(), empty);
  EXPECT_THROW(S::notify(), std::bad_function_call);
  EXPECT_FALSE(S::isNotifying());
  // With the empty slot gone the same call runs through, so the failure left no lasting state.
  empty.disconnect();
  S::notify();
}

// The lazily created object released on a signal, as run-level code keeps
// its per-run state.
struct Lazy {
  static inline int created = 0;
  static inline int deleted = 0;
  Lazy() { ++created; }
  ~Lazy() { ++deleted; }
};
Lazy* lazyInstance = nullptr;
// The static handle is made on first use and outlives the runs, so the same handle is attached
// anew for each object.
StaticSignal<Tag<12>>::ConnectionHandle& lazyHandle() {
  static StaticSignal<Tag<12>>::ConnectionHandle handle;
  return handle;
}
// Creates the object and attaches its release together, so there is one slot per object however
// often this is called.
Lazy& getLazy() {
  if (lazyInstance == nullptr) {
    lazyInstance = new Lazy;
    StaticSignal<Tag<12>>::attach(
        [](NullNotifyParam&) {
          delete lazyInstance;
          lazyInstance = nullptr;
          // The handle has to be free again before the next getLazy() attaches it, since attaching
          // a connected handle is reported as misuse. The slot itself goes at the end of the pass.
          lazyHandle().disconnect();
        },
        lazyHandle());
  }
  return *lazyInstance;
}

TEST_F(SignalTest, LazyObjectIsReleasedAndRecreatedEveryRun) {
  using S = StaticSignal<Tag<12>>;
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    getLazy();
    // The second call must find the existing object, so the number created equals the run.
    getLazy();
    EXPECT_EQ(Lazy::created, run);
    S::notify();
    EXPECT_EQ(Lazy::deleted, run);
    EXPECT_EQ(lazyInstance, nullptr);
    EXPECT_EQ(S::slotCount(), 0u);
  }
  EXPECT_TRUE(assertLines_.empty());
}

TEST_F(SignalTest, PointerParameterIsQueuedAsACopyOfThePointer) {
  struct Vehicle {
    int number;
  };
  using S = StaticSignal<Tag<13>, Vehicle*>;
  Vehicle a{1};
  Vehicle b{2};
  S::ConnectionHandle handle;
  S::attach(
      [&](Vehicle*& v) {
        log_.push_back(std::to_string(v->number));
        if (v == &a) {
          Vehicle* next = &b;
          // The pointer is copied and the vehicle is not, so the vehicle has to live until the
          // queued pass has run.
          S::notify(next);
          next = nullptr;  // the queued copy keeps pointing at b
        }
      },
      handle);
  Vehicle* first = &a;
  S::notify(first);
  EXPECT_EQ(log_, (std::vector<std::string>{"1", "2"}));
}

TEST_F(SignalTest, ProgramEventTagsAreDistinctSignals) {
  StaticSignal<Exit>::ConnectionHandle exitHandle;
  StaticSignal<FreeMemory>::ConnectionHandle freeHandle;
  // Both signals have the same parameter type, so the tag alone separates their slots.
  StaticSignal<Exit>::attach(logging<StaticSignal<Exit>>(log_, "exit"), exitHandle);
  StaticSignal<FreeMemory>::attach(logging<StaticSignal<FreeMemory>>(log_, "free"), freeHandle);
  StaticSignal<Exit>::notify();
  EXPECT_EQ(log_, (std::vector<std::string>{"exit"}));
}

}  // namespace
