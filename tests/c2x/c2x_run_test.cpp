/*
 * Runs whole simulations with a C2X application at the other end of the connection and checks how
 * a run starts, exchanges its steps and ends. Some tests start the shipped peer program; others
 * let a ScriptedPeer play the application through the relay program that RelayIni names, so that
 * the frames can be chosen freely, broken ones included. A NetworkRun holds the global network for
 * one run and cleans up in its destructor, so the state after a run is checked once its block or
 * helper has been left. Errors of the exchange are read back from the captured messages.
 */
#include "c2x/c2x.h"
#include "c2x/side_zolvan.h"
#include "core/signal_events.h"
#include "core/static_signal.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/active_lanes_vehicle_iterator.h"
#include "simdata/lane_sim_data.h"
#include "tests/c2x/c2x_fixture.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::c2x {
namespace {

using namespace testing;
using Bytes = std::vector<unsigned char>;

constexpr double kKmhPerMs = 3.6;
constexpr double kUnitX = 1000.0;  // m, the roadside unit of the example stands here
constexpr double kUnitY = 8.0;
constexpr std::uint32_t kRed = 0xFF0000;

class C2XRun : public ::testing::Test {
 protected:
  void SetUp() override { RegisterC2X(); }
  // errorOfRunAgainst() changes the wait limit for the whole process. Putting the default back
  // keeps a short limit, such as 200 ms, from reaching the next test.
  void TearDown() override { SetC2XWaitLimit(kDefaultWaitLimit); }
  static std::size_t StepSlots() { return ZUtils::StaticSignal<BeforeAktualisiereStruktur>::slotCount(); }
  // Shortens the example's period to `seconds` and runs it on `threads`.
  static std::function<void(CNetwork&)> Period(int32_t seconds, uint32_t threads = 1) {
    // Both values are captured by copy, since the returned function is called after Period() has
    // returned.
    return [seconds, threads](CNetwork& net) {
      net.GetSimulation().simPeriod = seconds;
      net.GetSimulation().useMaxSimSpeed = true;
      net.GetSimulation().useAllCores = false;
      net.GetSimulation().numCores = threads;
    };
  }
};

TEST_F(C2XRun, WithoutEquipmentNothingIsStartedOrAttached) {
  // Taken before the run, so the check compares two counts and does not depend on slots that were
  // connected earlier.
  const std::size_t before = StepSlots();
  zolvan::testing::MessageCapture messages;
  NetworkRun run(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "corridor" / "corridor.inpx", "", Period(2));
  ASSERT_TRUE(run.Start());
  run.Steps(5);
  EXPECT_EQ(StepSlots(), before);
  EXPECT_EQ(CurrentSideZOLVAN(), nullptr);
  EXPECT_FALSE(messages.Has(L"c2x.ini")) << messages.All();
}

TEST_F(C2XRun, WithoutC2XIniTheRunDoesNotStart) {
  zolvan::testing::MessageCapture messages;
  NetworkRun run(kCorridorC2XFile, "", Period(2));
  EXPECT_FALSE(run.Start());
  EXPECT_TRUE(messages.Has(L"Config file c2x.ini not found in inp directory.")) << messages.All();
  EXPECT_TRUE(messages.Has(L"C2X: Cannot start C2X-application process.")) << messages.All();
  EXPECT_TRUE(messages.Has(L"Cannot initialize C2X module.")) << messages.All();
  EXPECT_EQ(CurrentSideZOLVAN(), nullptr);
}

// What one step of a run shows of its vehicles: number, position, speed,
// desired speed, colour.
using VehicleRow = std::tuple<std::int32_t, double, double, double, std::int32_t>;
// Tuples compare by the vehicle number first, so after sorting the rows no longer depend on the
// order in which the iterator meets the vehicles, and two runs can be compared row by row.
std::vector<VehicleRow> vehiclesNow() {
  std::vector<VehicleRow> rows;
  for (simdata::CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next()) {
    const kernel::TFahrzeug& e = *it.Current();
    // The lanes can also hold elements that are no vehicles; the fields read below need a
    // `simVehicle`.
    if (!e.isVehicle() || !e.simVehicle) continue;
    rows.emplace_back(e.number, e.position, e.simVehicle->speed, e.simVehicle->desiredSpeed,
                      e.simVehicle->colours[0]);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The example with the shipped peer, the roadside unit placed after the
// first step; `each` looks at every step.
void runExampleWithPeer(int32_t seconds, uint32_t threads, const std::function<void(NetworkRun&)>& each) {
  // The example's own c2x.ini, which names the shipped peer bare, on a port
  // of the test's own; the peer learns it from the simulator.
  std::ifstream shipped(kCorridorC2XFile.parent_path() / "c2x.ini");
  // The port line is appended directly, so the shipped file has to end with a line break.
  const std::string ini = std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()) +
                          "port = " + std::to_string(FreePort()) + "\n";
  NetworkRun run(kCorridorC2XFile, ini, [&](CNetwork& net) {
    net.GetSimulation().simPeriod = seconds;
    net.GetSimulation().useMaxSimSpeed = true;
    net.GetSimulation().useAllCores = false;
    net.GetSimulation().numCores = threads;
  });
  ASSERT_TRUE(run.Start());
  ASSERT_NE(CurrentSideZOLVAN(), nullptr);
  EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(threads)) << "threads of the run";
  // The unit is added after this first step, and `each` is called from the second step on.
  run.Steps(1);
  ASSERT_TRUE(run.Add(kRoadsideUnitType, 3, 1, 5.0, 0.0, false));
  // The simulation second is a floating-point number and may miss the period's end by a rounding
  // error; the tolerance keeps that from causing a step too many.
  while (run::SimulationSecond() < seconds - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    run.Steps(1);
    each(run);
  }
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
}

TEST_F(C2XRun, ShippedPeerSlowsAndColoursC2XVehiclesNearTheRoadsideUnit) {
  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Error);
  std::set<std::int32_t> advised;
  int nearSteps = 0;
  double slowest = 1e9;
  pid_t peer = -1;
  runExampleWithPeer(100, 1, [&](NetworkRun&) {
    // The process number is taken during the run, because it is needed after the run, when the
    // simulator side is gone.
    if (peer < 0 && CurrentSideZOLVAN()) peer = CurrentSideZOLVAN()->ApplicationPid();
    for (simdata::CActiveLanesVehicleIterator it(kernel::activeLanesHead(), true); it.IsValid(); it.Next()) {
      const kernel::TFahrzeug& e = *it.Current();
      // Standing vehicles are skipped, among them the roadside unit itself, which is placed with
      // speed 0.
      if (!e.isVehicle() || !e.simVehicle || e.simVehicle->speed <= 0.0) continue;
      const kernel::TSimFahrzeug& r = *e.simVehicle;
      const bool c2x = r.vehicleType->GetNo() == kC2XCarType;
      // On link 1 (along x from 0) the position is the world x; the front is
      // at most a step's travel (3 m) past where the peer saw it.
      const bool onLink1 = e.lane->GetLane()->GetLink()->GetNo() == 1;
      // Distance to the unit from the position along the link and the fixed offset of 8 m. At 906
      // m it is hypot(94, 8) = 94.3 and the vehicle is checked below; at 905 m it is 95.3 and it
      // is not. Vehicles on other links get a distance that never counts as near.
      const double d = onLink1 ? std::hypot(e.position - kUnitX, kUnitY) : 1e9;
      if (!c2x) {
        EXPECT_NE(static_cast<std::uint32_t>(r.colours[0]), kRed) << "an unequipped car is left alone";
        continue;
      }
      if (d < 95.0) {
        ++nearSteps;
        advised.insert(e.number);
        EXPECT_EQ(static_cast<std::uint32_t>(r.colours[0]), kRed) << e.number << " at " << e.position;
        EXPECT_NEAR(r.desiredSpeed * kKmhPerMs, 30.0, 1e-9) << e.number << " at " << e.position;
        slowest = std::min(slowest, r.speed * kKmhPerMs);
      }
    }
  });
  // Without these counts the test would also pass if no equipped vehicle ever came near the unit,
  // since the checks in the loop would not run.
  EXPECT_GE(advised.size(), 3u);
  EXPECT_GT(nearSteps, 100);
  EXPECT_LT(slowest, 40.0) << "advised vehicles do slow down";
  EXPECT_FALSE(messages.Has(L"C2X application")) << messages.All();
  // The run is over: the peer ended and was reaped.
  ASSERT_GT(peer, 0);
  // Signal 0 sends nothing and only asks whether the process exists. A process that has ended but
  // was not reaped still exists, so ESRCH shows both. errno is read right after, before another
  // call can change it.
  EXPECT_EQ(::kill(peer, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(C2XRun, OneAndEightThreadsGiveTheSameRun) {
  std::vector<std::vector<VehicleRow>> byThreads[2];
  const uint32_t threads[2] = {1, 8};
  for (int i = 0; i < 2; ++i)
    runExampleWithPeer(50, threads[i], [&](NetworkRun&) { byThreads[i].push_back(vehiclesNow()); });
  // Equal sizes come first, as the loop indexes both runs by the same step.
  ASSERT_EQ(byThreads[0].size(), byThreads[1].size());
  // The rows are compared exactly, doubles included, so a difference in the last bit counts. The
  // loop stops at the first step that differs, which is the one to look at.
  for (std::size_t step = 0; step < byThreads[0].size(); ++step)
    ASSERT_EQ(byThreads[0][step], byThreads[1][step]) << "step " << step;
}

// The example run against an application played by the test: `misbehave`
// plays the first step after the static data.
std::string errorOfRunAgainst(const std::function<void(FrameSocket&)>& misbehave,
                              std::chrono::milliseconds waitLimit = kDefaultWaitLimit) {
  // Runs on the peer's thread. An exception, for example from a reply that cannot be decoded, ends
  // the script and is kept in `peer.failure`. When the script returns, its socket is destroyed and
  // the connection drops.
  ScriptedPeer peer([&misbehave](FrameSocket& socket) {
    DecodeZOLVANData(Ask(socket, InitFromZolvanCommand{}));
    misbehave(socket);
  });
  SetC2XWaitLimit(waitLimit);
  zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Error);
  {
    NetworkRun run(kCorridorC2XFile, RelayIni(peer.Port()), [](CNetwork& net) { net.GetSimulation().simPeriod = 5; });
    EXPECT_TRUE(run.Start());
    // Steps() stops by itself once the abort flag is set, so fewer than 3 steps may run.
    run.Steps(3);
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun) << "the run stops";
  }
  EXPECT_EQ(CurrentSideZOLVAN(), nullptr) << "the run's end took the simulator side down";
  EXPECT_TRUE(peer.failure.empty()) << peer.failure;
  const std::string all = messages.All();
  const std::string prefix = "An error occurred in the C2X application: ";
  const std::size_t at = all.find(prefix);
  // Callers get the cause alone, without the prefix. If no such error was reported, the text
  // begins with "no error: " and cannot match an expected cause, so the caller's check fails and
  // shows the messages.
  return at == std::string::npos ? "no error: " + all : all.substr(at + prefix.size());
}

TEST_F(C2XRun, APeerThatBreaksTheExchangeEndsTheRunCleanly) {
  // Evaluated when a script writes and not when the rows are set up, so each write has its full 5
  // s.
  const auto soon = [] { return Clock::now() + std::chrono::seconds(5); };
  struct Row {
    const char* why;
    std::function<void(FrameSocket&)> misbehave;
    const char* error;
  };
  // In the first row the eight characters are a frame length in hexadecimal: 40000001 is
  // 1073741825, one byte more than 1 GiB and the number in the expected error.
  const Row rows[] = {
      {"an oversized frame", [&](FrameSocket& s) { s.WriteBytes({'4', '0', '0', '0', '0', '0', '0', '1'}, soon()); },
       "ReceiveFromPeer: boost::system::system_error: read: frame of 1073741825 bytes is longer"},
      {"a truncated frame",
       [&](FrameSocket& s) {
         Bytes frame = EncodeFrame(EncodeCommand(InitTimestepFromZolvanCommand{}));
         // The length in front still announces the whole body, so the reader waits for 3 more
         // bytes until the script ends and the connection drops.
         frame.resize(frame.size() - 3);
         s.WriteBytes(frame, soon());
       },
       "ReceiveFromPeer: boost::system::system_error: read: Connection reset by peer"},
      {"an unknown frame",
       [&](FrameSocket& s) {
         Bytes body = EncodeCommand(InitTimestepFromZolvanCommand{});
         body[6] = 'X';  // the class name's first letter
         s.WriteFrame(body, soon());
       },
       "ReceiveFromPeer: boost::archive::archive_exception: unregistered class"},
      {"a disconnect in the middle of a step",
       [&](FrameSocket& s) { DecodeZOLVANTimestepData(Ask(s, InitTimestepFromZolvanCommand{})); },
       "ReceiveFromPeer: boost::system::system_error: read: Connection reset by peer"},
      {"a command that fails", [&](FrameSocket& s) { s.WriteFrame(EncodeCommand(SetSpeedCommand{424242, 1.0}), soon()); },
       "SetSpeed: Vehicle with ID 424242 not present."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string error = errorOfRunAgainst(r.misbehave);
    // rfind() from position 0 only tests whether the text begins with the expected cause; what
    // follows it is left open.
    EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
  }
  const std::string stalled = errorOfRunAgainst(
      [](FrameSocket& s) {
        // The peer keeps the connection open and sends nothing more, so the run's limit of 200 ms
        // passes long before these 10 s. The read fails once the run hangs up; that error is
        // expected and must not end up in `failure`.
        try {
          s.ReadFrame(Clock::now() + std::chrono::seconds(10));
        } catch (const std::system_error&) {
        }
      },
      std::chrono::milliseconds(200));
  EXPECT_EQ(stalled.rfind("ReceiveFromPeer: boost::system::system_error: read: Connection timed out", 0), 0u)
      << stalled;
}

TEST_F(C2XRun, AProgramThatIsNotTheStartedApplicationGetsNothing) {
  struct Row {
    const char* why;
    std::string program;
  };
  const Row rows[] = {
      // The shipped peer is told the taken port, cannot listen and ends.
      {"the started application found the port taken and ended", "\"" + kPeerProgram.string() + "\""},
      {"the started application lives on but does not listen", "/bin/sleep 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Another program on the port (another run's application, say), which
    // would take the session as an application does.
    bool answered = false;
    // Only a complete reply with the network's data sets `answered`. If the run hangs up without
    // replying, Ask() throws and the flag stays false.
    ScriptedPeer other([&answered](FrameSocket& socket) {
      DecodeZOLVANData(Ask(socket, InitFromZolvanCommand{}));
      answered = true;
    });
    zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Error);
    {
      // The port belongs to `other`, while cmdline starts a different program, so whoever accepts
      // on that port is not the started application.
      NetworkRun run(kCorridorC2XFile, "cmdline = " + row.program + "\nport = " + std::to_string(other.Port()) + "\n",
                     Period(2));
      EXPECT_FALSE(run.Start());
      EXPECT_EQ(CurrentSideZOLVAN(), nullptr);
    }
    EXPECT_TRUE(messages.Has(L"Cannot initialize C2X module. Another program listens on 127.0.0.1:" +
                             std::to_wstring(other.Port()) + L", not the C2X application started for this run"))
        << messages.All();
    EXPECT_FALSE(answered) << "the other program got the network's data";
  }
}

TEST_F(C2XRun, ASecondRunOnAnotherPortLeavesTheFirstRunsApplicationAlone) {
  FrameListener first(0);  // the first run's application, still listening
  NetworkRun run(kCorridorC2XFile, "cmdline = zolvan_c2x_peer\nport = " + std::to_string(FreePort()) + "\n",
                 Period(2));
  ASSERT_TRUE(run.Start());
  run.Steps(5);
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  // The deadline is reached at once, so Accept() can only take a connection that is already
  // waiting and throws when there is none.
  EXPECT_THROW(first.Accept(Clock::now()), std::system_error) << "nobody connected to the first run's application";
}

TEST_F(C2XRun, ContinueFlagIsFalseOnlyInTheLastStep) {
  // Declared outside the block because the peer's thread fills it. `peer` is declared before
  // `run`, so the run is destroyed first and the thread is joined after it; the flags are read
  // only then.
  std::vector<bool> flags;
  {
    ScriptedPeer peer([&flags](FrameSocket& socket) {
      // The first command after connecting is carried out whatever it is.
      DecodeZOLVANTimestepData(Ask(socket, InitTimestepFromZolvanCommand{}));
      bool goOn = true;
      // One command per step, and its reply tells whether another step follows. The first false
      // ends the script.
      while (goOn) {
        goOn = DecodeBoolReply(Ask(socket, OperationsFinishedCommand{}));
        flags.push_back(goOn);
      }
    });
    NetworkRun run(kCorridorC2XFile, RelayIni(peer.Port()), [](CNetwork& net) { net.GetSimulation().simPeriod = 2; });
    ASSERT_TRUE(run.Start());
    // The period of 2 s is 20 steps of 0.1 s, so these calls reach exactly the run's last step: 19
    // replies are true and one is false.
    run.Steps(20);
    EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  }
  ASSERT_EQ(flags.size(), 20u);
  EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 19);
  EXPECT_FALSE(flags.back());
}

}  // namespace
}  // namespace zolvan::c2x
