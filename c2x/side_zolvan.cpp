#include "c2x/side_zolvan.h"

#include "c2x/c2x.h"
#include "c2x/commands.h"
#include "c2x/connection_owner.h"
#include "core/message_log.h"
#include "core/signal_events.h"
#include "demand/demand.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/controller_instances.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

namespace zolvan::c2x {
namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr const char* kSocketNotInitialized = "Error: Socket not initialized.";
// A connection attempt to the loopback address is answered at once; this
// only bounds an attempt that hangs.
constexpr std::chrono::milliseconds kConnectAttemptLimit{1000};

std::chrono::milliseconds gWaitLimit = kDefaultWaitLimit;

Clock::time_point deadline() { return Clock::now() + gWaitLimit; }

// The run's connections to the static signals and its simulator side.
struct Slots {
  ZUtils::StaticSignal<Init>::ConnectionHandle init;
  ZUtils::StaticSignal<Exit>::ConnectionHandle exit;
  ZUtils::StaticSignal<BeforeAktualisiereStruktur>::ConnectionHandle step;
  std::weak_ptr<SideZOLVAN> side;
};

Slots& slots() {
  static Slots s;
  return s;
}

// The failure of a reply or a read, as the exchange reports it.
[[noreturn]] void rethrowAs(const char* where, const char* kind, const std::exception& e) {
  const std::string text = std::string(where) + ": " + kind + ": " + e.what();
  std::cerr << text << '\n';
  throw std::runtime_error(text);
}

void onExit(ZUtils::NullNotifyParam&) {
  Slots& s = slots();
  // The step slot holds the only owner: the simulator side goes with it.
  s.step.disconnect();
  s.exit.disconnect();
}

void onInit(ZUtils::NullNotifyParam&) {
  if (!demand::AnyVehicleCompositionHasC2XEquipment()) return;
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  Slots& s = slots();
  try {
    ZUtils::StaticSignal<Exit>::attach(onExit, s.exit);
    auto side = std::make_shared<SideZOLVAN>(*network);
    s.side = side;
    ZUtils::StaticSignal<BeforeAktualisiereStruktur>::attach(
        [side](ZUtils::NullNotifyParam& param) { side->onBeforeAktualisiereStruktur(param); }, s.step);
  } catch (const std::exception& e) {
    LogCritical(L"Cannot initialize C2X module. %s", ZUtils::Utf8ToWide(e.what()));
    run::SetAbortFlag(run::kAbortRun);
  }
}

}  // namespace

void SetC2XWaitLimit(std::chrono::milliseconds limit) { gWaitLimit = std::max(limit, std::chrono::milliseconds(1)); }
std::chrono::milliseconds GetC2XWaitLimit() { return gWaitLimit; }

void RegisterC2X() {
  Slots& s = slots();
  if (s.init.isConnected()) return;
  ZUtils::StaticSignal<Init>::attach(onInit, s.init);
}

SideZOLVAN* CurrentSideZOLVAN() { return slots().side.lock().get(); }

void Send2Peer(Communicator* communicator, const std::vector<unsigned char>& body) {
  if (!communicator || !communicator->IsConnected()) throw std::runtime_error(kSocketNotInitialized);
  try {
    communicator->WriteFrame(body, deadline());
  } catch (const std::system_error& e) {
    rethrowAs("Send2Peer", "boost::system::system_error", e);
  }
}

Command ReceiveFromPeer(Communicator* communicator) {
  if (!communicator || !communicator->IsConnected()) throw std::runtime_error(kSocketNotInitialized);
  try {
    return DecodeCommand(communicator->ReadFrame(deadline()));
  } catch (const std::system_error& e) {
    rethrowAs("ReceiveFromPeer", "boost::system::system_error", e);
  } catch (const ArchiveError& e) {
    rethrowAs("ReceiveFromPeer", "boost::archive::archive_exception", e);
  }
}

void ConnectWithRetries(const std::function<bool()>& attempt, int attempts, std::chrono::milliseconds wait,
                        const std::function<void(std::chrono::milliseconds)>& sleep,
                        const std::function<bool()>& gaveUp) {
  for (int i = 0; i < attempts; ++i) {
    if (attempt()) return;
    if (gaveUp && gaveUp()) break;
    sleep(wait);
  }
  throw std::runtime_error("Cannot connect to C2X application.");
}

bool C2XContinueFlag(const CNetwork& network) {
  return static_cast<double>(network.GetSimulation().simPeriod) > run::SimulationSecond() &&
         run::AbortFlag() != run::kAbortRun;
}

// ---- SideZOLVAN

SideZOLVAN::SideZOLVAN(CNetwork& network) : network_(network) {
  initialised_ = true;
  bridge_ = std::make_unique<Zolvan2ZCom>(registries_);
  const std::filesystem::path folder = signalcontrol::NetworkFolder(network);
  const C2XSettings settings = ReadC2XSettings(folder);
  application_ = std::make_unique<ApplicationStartup>(folder, settings);
  const std::string where = std::string(kLoopbackAddress) + ":" + std::to_string(settings.port);
  communicator_ = std::make_unique<Communicator>(kLoopbackAddress, settings.port);
  connect(where);
  FillStaticRegistries(registries_, network_);
  const Command first = firstCommandOfTheApplication(where);
  try {
    CommandContext context{registries_, network_,
                           [this](const std::vector<unsigned char>& body) { Send2Peer(communicator_.get(), body); }};
    ExecuteCommand(first, context);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Cannot initialize ZOLVAN data: ") + e.what());
  }
}

void SideZOLVAN::connect(const std::string& where) {
  try {
    ConnectWithRetries(
        [this] {
          try {
            communicator_->Connect(kConnectAttemptLimit);
            return true;
          } catch (const std::system_error&) {
            return false;
          }
        },
        kConnectAttempts, kConnectRetryWait, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
        // An application that has ended will not listen any more.
        [this] { return application_->HasEnded(); });
  } catch (const std::runtime_error& e) {
    if (!application_->HasEnded()) throw std::runtime_error(std::string(e.what()) + " Nothing listens on " + where + ".");
    throw std::runtime_error(std::string(e.what()) + " The C2X application (process " +
                             std::to_string(application_->Pid()) + ") ended (" + application_->EndText() +
                             ") without listening on " + where + ".");
  }
}

Command SideZOLVAN::firstCommandOfTheApplication(const std::string& where) {
  // Whoever listens on the port may have taken the connection: the
  // application that failed to listen there (the port taken) and ended, or
  // one that lives on but was never meant to be asked. Nothing goes to a
  // program the run did not start.
  const std::string notOurs = "Another program listens on " + where +
                              ", not the C2X application started for this run (process " +
                              std::to_string(application_->Pid()) + "): ";
  const std::string freePort = ". Name a free port in c2x.ini (port = N).";
  auto refuseWhenEnded = [&] {
    if (application_->HasEnded())
      throw std::runtime_error(notOurs + "the application has ended (" + application_->EndText() + ")" + freePort);
  };
  // A connection waiting in another program's queue may wait long: the
  // application's end is noticed while it does.
  const Clock::time_point limit = deadline();
  while (!communicator_->WaitForData(std::min(limit, Clock::now() + kConnectRetryWait)) && Clock::now() < limit)
    refuseWhenEnded();
  Command first;
  try {
    first = ReceiveFromPeer(communicator_.get());
  } catch (const std::exception& e) {
    refuseWhenEnded();
    throw std::runtime_error(std::string("Cannot initialize ZOLVAN data: ") + e.what());
  }
  // An application that has not ended has not been reaped either: its
  // process number is its own while its open files are looked at.
  refuseWhenEnded();
  const std::string why = WhyConnectionIsNotHeldBy(communicator_->NativeHandle(), application_->Pid());
  if (!why.empty()) throw std::runtime_error(notOurs + why + freePort);
  return first;
}

SideZOLVAN::~SideZOLVAN() {
  // The application learns from the closed connection that the run is over.
  if (communicator_) {
    try {
      communicator_->Close();
    } catch (const std::system_error& e) {
      std::cerr << "C2X: " << e.what() << '\n';
    }
  }
  communicator_.reset();
  application_.reset();
  bridge_.reset();
}

void SideZOLVAN::onBeforeAktualisiereStruktur(ZUtils::NullNotifyParam&) {
  ResetStepRegistries(registries_);
  CollectStepData(registries_, network_);
  bridge_->StepCollected();
  SideZOLVANTimeStepTask task(registries_, network_, communicator_.get());
  // The headless program keeps no window alive while the exchange runs:
  // the task runs on the simulation's thread.
  task.Run();
  if (task.HasError()) {
    LogError(L"An error occurred in the C2X application: %s", ZUtils::Utf8ToWide(task.ErrorText()));
    // The run ends after this step, its results written as at any end.
    run::SetAbortFlag(run::kAbortRun);
  }
}

// ---- SideZOLVANTimeStepTask

SideZOLVANTimeStepTask::SideZOLVANTimeStepTask(Registries& registries, CNetwork& network, Communicator* communicator)
    : AsyncTask(1), registries_(registries), network_(network), communicator_(communicator) {}

int SideZOLVANTimeStepTask::Run() {
  try {
    CommandContext context{registries_, network_,
                           [this](const std::vector<unsigned char>& body) { Send2Peer(communicator_, body); }};
    Command command = ReceiveFromPeer(communicator_);
    while (!std::holds_alternative<OperationsFinishedCommand>(command)) {
      ExecuteCommand(command, context);
      command = ReceiveFromPeer(communicator_);
    }
    Send2Peer(communicator_, EncodeReply(C2XContinueFlag(network_)));
  } catch (const std::exception& e) {
    error_ = true;
    errorText_ = e.what();
  }
  return 0;
}

}  // namespace zolvan::c2x
