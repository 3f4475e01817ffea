#pragma once
// SideZOLVAN: the simulator's side of the C2X coupling for one run. Made at
// the run's start (Init) when some vehicle type carries C2X equipment, it
// creates the bridge module, starts the C2X application of c2x.ini, connects
// to it on the loopback port c2x.ini names (50 attempts, 100 ms apart, given
// up once the application has ended), fills the static registries, reads
// the application's first command, makes sure the connection's other end is
// held by the application it started (connection_owner.h) and carries the
// command out (it asks for the static data). Then,
// once per time step (onBeforeAktualisiereStruktur), it collects the step
// and runs the exchange: commands are read and carried out until
// "OperationsFinishedCommand", which is answered by the continue flag
// (false in the run's last step or when the run is aborting). A failed
// exchange posts "An error occurred in the C2X application: ..." and stops
// the run. Destruction at the run's end (Exit) closes the connection, ends
// the application and destroys the bridge module.
//
// Every wait on the application has a time limit (SetC2XWaitLimit).

#include "c2x/application_startup.h"
#include "interfaces/c2x/commands.h"
#include "interfaces/c2x/frame_socket.h"
#include "c2x/registries.h"
#include "c2x/vicinity.h"
#include "core/static_signal.h"
#include "platform/ui/async_task.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::c2x {

inline constexpr int kConnectAttempts = 50;
inline constexpr std::chrono::milliseconds kConnectRetryWait{100};
inline constexpr std::chrono::milliseconds kDefaultWaitLimit{30000};

// The longest wait for the application at each read and write (default
// 30 s); values below 1 ms count as 1 ms.
void SetC2XWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds GetC2XWaitLimit();

// Sends one reply body; "Error: Socket not initialized." without a connection.
// A socket error becomes "Send2Peer: boost::system::system_error: <text>".
void Send2Peer(Communicator* communicator, const std::vector<unsigned char>& body);
// The next command; "Error: Socket not initialized." without a connection.
// Errors become "ReceiveFromPeer: boost::system::system_error: <text>" (the
// socket) and "ReceiveFromPeer: boost::archive::archive_exception: <text>"
// (a body that is no command of ours). Each is also written to stderr.
Command ReceiveFromPeer(Communicator* communicator);

// Up to `attempts` calls of `attempt`, `wait` between failed ones (through
// `sleep`), until one succeeds; stops early when `gaveUp` says so. Throws
// "Cannot connect to C2X application." when none succeeded.
void ConnectWithRetries(const std::function<bool()>& attempt, int attempts, std::chrono::milliseconds wait,
                        const std::function<void(std::chrono::milliseconds)>& sleep,
                        const std::function<bool()>& gaveUp = {});

class SideZOLVAN {
 public:
  // Sets the run's coupling up for `network` (the global network of the
  // run); throws std::runtime_error saying what failed when a step fails,
  // after undoing what was made.
  explicit SideZOLVAN(CNetwork& network);
  ~SideZOLVAN();
  SideZOLVAN(const SideZOLVAN&) = delete;
  SideZOLVAN& operator=(const SideZOLVAN&) = delete;

  // The exchange of one time step.
  void onBeforeAktualisiereStruktur(ZUtils::NullNotifyParam& param);

  const Registries& GetRegistries() const { return registries_; }
  const Zolvan2ZCom& GetBridge() const { return *bridge_; }
  pid_t ApplicationPid() const { return application_ ? application_->Pid() : -1; }

 private:
  // Connects to the application's port `where`; says why not when it cannot.
  void connect(const std::string& where);
  // The application's first command, once the program that sent it is known
  // to be the application started for the run.
  Command firstCommandOfTheApplication(const std::string& where);

  CNetwork& network_;
  Registries registries_;
  bool initialised_ = false;
  std::unique_ptr<Zolvan2ZCom> bridge_;
  std::unique_ptr<ApplicationStartup> application_;
  std::unique_ptr<Communicator> communicator_;
};

// The exchange of one step as an asynchronous task; its outcome is in the
// error flag and text (Run returns 0 in every case).
class SideZOLVANTimeStepTask : public AsyncTask {
 public:
  SideZOLVANTimeStepTask(Registries& registries, CNetwork& network, Communicator* communicator);
  int Run() override;

  bool HasError() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  Registries& registries_;
  CNetwork& network_;
  Communicator* communicator_;
  std::string errorText_;
  bool error_ = false;
};

// The continue flag of the step now: the simulation period (whole seconds)
// lies beyond the clock and the run is not aborting.
bool C2XContinueFlag(const CNetwork& network);

// The simulator side of the running run, or null (for tests and the bridge).
SideZOLVAN* CurrentSideZOLVAN();

}  // namespace zolvan::c2x
