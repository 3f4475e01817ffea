/*
 * Runs controller programs as child processes and holds a strict question-and-answer talk with
 * each over a socket pair. Starting spawns the child, waits for its hello and only then enters the
 * channel in a table keyed by the record's ddeInstance; the later exchanges look the channel up
 * there. Each exchange writes an item and reads the answer with the same item before going on, so
 * the two sides stay in step. The exchange functions send what stands in the record's sendBuffer
 * and leave the desired states in its receiveBuffer. Erasing a table entry destroys its channel,
 * which closes the socket and ends the child.
 */
#include "signalcontrol/controller_program_channel.h"

#include "simdata/abort_flag.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/channel_buffer.h"
#include "signalcontrol/controller_instances.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_states.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

// POSIX has the program declare this itself; the child gets the simulator's environment through
// it.
extern char** environ;

namespace zolvan::signalcontrol {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxInstance = 9999;
// Lowest number for the moved child end; it must lie above kControllerChannelFd so that the later
// dup2 has two different descriptors.
constexpr int kFirstFreeFd = 10;
constexpr std::chrono::milliseconds kReapPoll{10};

// One limit for all conversations, read anew whenever a deadline is made, so a change also applies
// to programs already running.
std::chrono::milliseconds gTimeout = kDefaultControllerProgramTimeout;

// A fresh absolute end time per call. Each write and each read takes its own, so one Poke can last
// up to two limits, 10 s at the default of 5000 ms.
Clock::time_point deadline() { return Clock::now() + gTimeout; }

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }

// The running programs by instance index.
std::map<int32_t, std::unique_ptr<ControllerProgramChannel>>& conversations() {
  // The table owns the channels. Removing or overwriting an entry therefore blocks until the child
  // has ended or been killed.
  static std::map<int32_t, std::unique_ptr<ControllerProgramChannel>> table;
  return table;
}

const char* itemName(ChannelItem item) {
  switch (item) {
    case ChannelItem::Hello: return "hello";
    case ChannelItem::DateiLesen: return "DateiLesen";
    case ChannelItem::Init: return "Init";
    case ChannelItem::Rechnen: return "Rechnen";
    case ChannelItem::Wunschbild: return "Wunschbild";
  }
  return "?";
}

// Null both without simulation data and without a running conversation. A non-null result thus
// implies that SimDataOf is non-null too, which the exchange functions rely on.
ControllerProgramChannel* channelOf(const CSignalController& controller) {
  const CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return nullptr;
  auto it = conversations().find(record->ddeInstance);
  return it != conversations().end() ? it->second.get() : nullptr;
}

void reportBroken(const CSignalController& controller, const std::string& reason) {
  PostRuntimeError(FormatSc(L"Die DDE-Verbindung zum Steuerungsprogramm der LSA %s ist abgebrochen.",
                            std::to_wstring(controller.GetNo())) +
                   L"\n" + wide(reason));
}

// "/nets/a/plan.sup" becomes "plan.sup".
std::string fileNameOnly(const std::string& name) {
  return name.empty() ? std::string() : std::filesystem::path(name).filename().string();
}

}  // namespace

std::chrono::milliseconds GetControllerProgramTimeout() { return gTimeout; }
void SetControllerProgramTimeout(std::chrono::milliseconds timeout) {
  gTimeout = std::max(timeout, std::chrono::milliseconds(1));
}

std::unique_ptr<ControllerProgramChannel> ControllerProgramChannel::Start(const std::vector<std::string>& arguments,
                                                                         const std::filesystem::path& workingFolder,
                                                                         std::string& error) {
  // posix_spawn does not search PATH, so the first argument has to be a path to the executable.
  if (arguments.empty() || arguments[0].empty()) {
    error = "no program named";
    return nullptr;
  }
  int ends[2];
  // Close-on-exec: no other child of this process inherits either end.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // ends[0] stays with the simulator, ends[1] goes to the child.
  int childEnd = ends[1];
  if (childEnd == kControllerChannelFd) {
    // dup2 onto itself would keep the close-on-exec flag.
    childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kFirstFreeFd);
    ::close(ends[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 lacks the close-on-exec flag, so descriptor 3 is the end of the pair
  // that survives into the program.
  posix_spawn_file_actions_adddup2(&actions, childEnd, kControllerChannelFd);
  // The folder changes in the child before the program is loaded, so a relative program path is
  // resolved against workingFolder.
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  std::vector<char*> argv;
  // The pointers refer to the caller's strings, which outlive the spawn call; the null entry after
  // them ends the vector.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent must give up its copy of the child's end, or it would never see end of stream when
  // the program exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(childEnd);
  // posix_spawn returns the error number itself instead of setting errno.
  if (result != 0) {
    ::close(ends[0]);
    error = std::strerror(result);
    return nullptr;
  }
  return std::unique_ptr<ControllerProgramChannel>(new ControllerProgramChannel(pid, ends[0]));
}

// Closing first lets the program see end of stream and leave by itself. waitpid gives 0 while it
// still runs, so the loop looks every 10 ms until the limit, then kills. The last waitpid blocks
// to collect the killed child, which would otherwise stay as a zombie. Programs are ended one
// after another: three that hang cost 15 s at the default limit.
ControllerProgramChannel::~ControllerProgramChannel() {
  ::close(fd_);
  const Clock::time_point end = deadline();
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      return;
    }
    std::this_thread::sleep_for(kReapPoll);
  }
}

// Reads one message and accepts it only under the item that is due; an answer out of turn counts
// as failure even when well formed.
bool ControllerProgramChannel::expect(ChannelItem item, std::vector<unsigned char>& payload, std::string& error) {
  ChannelItem got{};
  if (!ReadChannelMessage(fd_, deadline(), got, payload, error)) return false;
  if (got != item) {
    error = std::string("the controller program answered \"") + itemName(got) + "\" where \"" + itemName(item) +
            "\" was due";
    return false;
  }
  return true;
}

bool ControllerProgramChannel::Connect(std::string& error) {
  std::vector<unsigned char> payload;
  return expect(ChannelItem::Hello, payload, error);
}

// The acknowledgement's payload is dropped, but it must be read, or the next request would take it
// for its own answer.
bool ControllerProgramChannel::Poke(ChannelItem item, const TripletBuffer& buffer, std::string& error) {
  if (!WriteChannelBytes(fd_, EncodeChannelMessage(item, buffer.Bytes()), deadline(), error)) return false;
  std::vector<unsigned char> payload;
  return expect(item, payload, error);
}

bool ControllerProgramChannel::RequestDesiredStates(TripletBuffer& answer, std::string& error) {
  if (!WriteChannelBytes(fd_, EncodeChannelMessage(ChannelItem::Wunschbild, {}), deadline(), error)) return false;
  std::vector<unsigned char> payload;
  if (!expect(ChannelItem::Wunschbild, payload, error)) return false;
  // Replaced only on success; after a failure `answer` keeps its earlier content.
  answer = TripletBuffer(std::move(payload));
  return true;
}

std::vector<std::string> ControllerProgramArguments(const std::string& program, int32_t instance, uint32_t scNo,
                                                    const std::string& supply1, const std::string& supply2,
                                                    const std::string& supply3) {
  // Supply file 1 is passed even when empty, so the fifth argument is there in every case.
  std::vector<std::string> arguments{program, std::to_string(instance), std::to_string(scNo), "C",
                                     fileNameOnly(supply1)};
  if (!supply2.empty()) arguments.push_back(fileNameOnly(supply2));
  if (!supply3.empty()) arguments.push_back(fileNameOnly(supply3));
  return arguments;
}

// Clearing destroys leftover channels, so it also ends their programs and may wait for them.
void InitControllerDDE() { conversations().clear(); }

bool StartControllerProgram(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return false;
  const std::wstring program = wide(record->programPath);
  // The index is the table key and an argument of the program; 0 to 9999 is accepted.
  if (record->ddeInstance < 0 || record->ddeInstance > kMaxInstance) {
    PostScAssert(__LINE__, "StarteInstanzLSA(CSignalController&)");
    run::SetAbortFlag(run::kAbortRun);
    return false;
  }
  const CNetwork* network = GetGlobalNetwork();
  // The supply files go by their names alone: the program runs in the
  // network's folder, where they are found.
  const std::filesystem::path folder = network != nullptr ? NetworkFolder(*network) : std::filesystem::path();
  std::string error;
  auto channel = ControllerProgramChannel::Start(
      ControllerProgramArguments(record->programPath, record->ddeInstance, controller.GetNo(),
                                 controller.GetSupplyFile1(), controller.GetSupplyFile2(), controller.GetSupplyFile3()),
      folder, error);
  if (channel == nullptr) {
    PostRunStopping(FormatSc(L"Das Programm \"%S\" lässt sich nicht starten, auf Grund des folgenden Fehlers: %s.",
                             program, wide(error)));
    return false;
  }
  // On failure the local channel goes out of scope, which ends the child that did start. A silent
  // program can thus take two limits, one for the hello and one for ending.
  if (!channel->Connect(error)) {
    PostRuntimeError(FormatSc(L"Die DDE-Verbindung zum Steuerungsprogramm der LSA %s ließ sich nicht aufbauen.",
                              std::to_wstring(controller.GetNo())) +
                     L"\n" + wide(error));
    return false;
  }
  // Entered only after the hello, so the exchange functions find no half-open channel. An older
  // program under the same index is ended by the assignment.
  conversations()[record->ddeInstance] = std::move(channel);
  return true;
}

bool PassSupplyFilesToProgram(CSignalController& controller) {
  ControllerProgramChannel* channel = channelOf(controller);
  // Text for the case without a channel; a failing Poke is expected to replace it with its own
  // reason.
  std::string error = "no conversation with the program";
  if (channel == nullptr || !channel->Poke(ChannelItem::DateiLesen, SimDataOf(controller)->sendBuffer, error)) {
    reportBroken(controller, error);
    return false;
  }
  return true;
}

bool ExchangeInitialDataWithProgram(CSignalController& controller) {
  ControllerProgramChannel* channel = channelOf(controller);
  std::string error = "no conversation with the program";
  CSignalControllerSimData* record = SimDataOf(controller);
  if (channel == nullptr || !channel->Poke(ChannelItem::Init, record->sendBuffer, error)) {
    reportBroken(controller, error);
    return false;
  }
  // For this type no desired states are requested here, so receiveBuffer stays as it was; the step
  // exchange does request them.
  if (controller.GetType() == SignalControllerTypeQuill) return true;
  if (!channel->RequestDesiredStates(record->receiveBuffer, error)) {
    reportBroken(controller, error);
    return false;
  }
  return true;
}

// Pokes the step data, then fetches the desired states. With two writes and two reads, each under
// its own deadline, a slow program can hold one step for up to four limits.
bool ExchangeStepDataWithProgram(CSignalController& controller) {
  ControllerProgramChannel* channel = channelOf(controller);
  std::string error = "no conversation with the program";
  CSignalControllerSimData* record = SimDataOf(controller);
  // One request: on a stream a failed answer is a broken peer, and asking
  // again would only wait longer.
  if (channel == nullptr || !channel->Poke(ChannelItem::Rechnen, record->sendBuffer, error) ||
      !channel->RequestDesiredStates(record->receiveBuffer, error)) {
    reportBroken(controller, error);
    return false;
  }
  return true;
}

void EndControllerPrograms(int32_t conversationCount) {
  auto& table = conversations();
  for (auto it = table.begin(); it != table.end();) {
    // erase returns the following entry, so the iterator stays valid. With a count of 2 and
    // entries 0, 1 and 3, the loop ends 0 and 1, and the final clear ends 3.
    if (it->first < conversationCount) it = table.erase(it);
    else ++it;
  }
  // A program of an instance the count no longer covers (a start that
  // stopped half-way) is ended all the same.
  table.clear();
}

}  // namespace zolvan::signalcontrol
