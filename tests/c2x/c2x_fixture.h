#pragma once
// Runs of small C2X networks for the C2X tests: a network file copied into
// a folder of its own (with a c2x.ini when one is given), read as the global
// network and started through the run's own start, and a scripted C2X
// application that a test plays on a thread of its own.

#include "app/com_simulation_handler.h"
#include "interfaces/c2x/commands.h"
#include "interfaces/c2x/frame.h"
#include "interfaces/c2x/frame_socket.h"
#include "c2x/registries.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"
#include "tests/common/matrix_files.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zolvan::c2x::testing {

namespace fs = std::filesystem;

inline const fs::path kRoadFile = fs::path(ZOLVAN_TEST_DATA_DIR) / "c2x" / "c2x_road.inpx";
inline const fs::path kCorridorC2XFile = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "corridor" / "corridor_c2x.inpx";
inline const fs::path kPeerProgram = fs::path(ZOLVAN_BINARY_DIR) / "modules" / "zolvan_c2x_peer";
// The application the tests start to play one themselves (see RelayIni).
inline const fs::path kRelayProgram = fs::path(ZOLVAN_BINARY_DIR) / "tests" / "zolvan_c2x_test_relay";

// Vehicle types of the C2X networks.
inline constexpr uint32_t kCarType = 100;
inline constexpr uint32_t kHgvType = 200;
inline constexpr uint32_t kC2XCarType = 300;
inline constexpr uint32_t kRoadsideUnitType = 640;
inline constexpr uint32_t kBothType = 650;  // a C2X vehicle and a roadside unit

// A network file of its own folder as the global network of a run.
class NetworkRun {
 public:
  // Copies `file` into a fresh folder (with c2x.ini holding `ini` when it
  // is not empty) and reads it; `prepare` may change the network first.
  explicit NetworkRun(const fs::path& file, const std::string& ini = {},
                      const std::function<void(CNetwork&)>& prepare = {}) {
    zolvan::testing::ResetRunState();
    fs::copy_file(file, folder.Path() / file.filename());
    if (!ini.empty()) folder.Write("c2x.ini", ini);
    auto net = std::make_unique<CNetwork>();
    net->Read((folder.Path() / file.filename()).string());
    if (prepare) prepare(*net);
    previous_ = SetGlobalNetwork(std::move(net));
    network = GetGlobalNetwork();
  }
  ~NetworkRun() {
    run::CleanUpSimulationData();
    run::FreeNetworkData();
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }
  NetworkRun(const NetworkRun&) = delete;
  NetworkRun& operator=(const NetworkRun&) = delete;

  bool Start() {
    ZMessaging::MessageContext context;
    return run::StartSimulationRun(context);
  }
  void Steps(int n) {
    for (int i = 0; i < n && run::AbortFlag() == run::kAbortNone; ++i) kernel::SimulationTimeStep();
  }
  // A vehicle of `type` at `x` on `lane` of `link`, driving by its behaviour
  // at `speed` (m/s), or standing still under the client's control.
  kernel::TFahrzeug* Add(uint32_t type, uint32_t link, uint32_t lane, double x, double speed, bool drives = true) {
    CVehicleType* t = network->GetVehicleTypeManager().GetNoThrow(type);
    CLink* l = network->GetLinkManager().GetNoThrow(link);
    if (!t || !l || !l->GetLane(lane)) return nullptr;
    return drives ? app::AddVehicleWithInteraction(*t, speed, *l, *l->GetLane(lane), x)
                  : app::AddVehicleWithoutInteraction(*t, speed, *l->GetLane(lane), x);
  }

  zolvan::testing::TempFolder folder;
  CNetwork* network = nullptr;

 private:
  std::unique_ptr<CNetwork> previous_;
};

// A C2X application played by the test: listens on a free loopback port,
// takes one connection and runs `script` on it on a thread of its own.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::function<void(FrameSocket&)> script) : listener_(0) {
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        std::unique_ptr<FrameSocket> socket = listener_.Accept(Clock::now() + std::chrono::seconds(20));
        script(*socket);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
  }
  ~ScriptedPeer() { thread_.join(); }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::uint16_t Port() const { return listener_.Port(); }
  std::string failure;

 private:
  FrameListener listener_;
  std::thread thread_;
};

// One command sent and its reply read, as an application does it.
inline std::vector<unsigned char> Ask(FrameSocket& socket, const Command& command) {
  const auto limit = Clock::now() + std::chrono::seconds(20);
  socket.WriteFrame(EncodeCommand(command), limit);
  return socket.ReadFrame(limit);
}

// A free loopback port for a program that listens on its own.
inline std::uint16_t FreePort() { return FrameListener(0).Port(); }

// A c2x.ini whose application relays the run's connection, on a free port
// of its own, to the application a test plays on `peerPort` (ScriptedPeer):
// the simulator talks to the program it started, as in every run.
inline std::string RelayIni(std::uint16_t peerPort) {
  return "cmdline = \"" + kRelayProgram.string() + "\" " + std::to_string(peerPort) +
         "\nport = " + std::to_string(FreePort()) + "\n";
}

}  // namespace zolvan::c2x::testing
