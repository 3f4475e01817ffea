#pragma once
// The conversation with controller programs: a signal controller whose
// program is an executable runs it as a child process that the simulator
// starts itself, with an argument vector (no shell, no quoting), and talks
// to it over a socket pair whose other end only that child inherits, as
// descriptor kControllerChannelFd. The simulator pokes the send buffer with
// an item (supply files, initialisation, one step) and requests the desired
// states; every wait has a time limit, and a program that closes its
// channel, sends what is not a message of ours or does not answer in time
// ends the run with an error.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CSignalController;

namespace zolvan::signalcontrol {

class TripletBuffer;
enum class ChannelItem : uint32_t;

// The descriptor on which a controller program finds its channel.
inline constexpr int kControllerChannelFd = 3;
// How long the simulator waits for a controller program at each exchange.
inline constexpr std::chrono::milliseconds kDefaultControllerProgramTimeout{5000};

std::chrono::milliseconds GetControllerProgramTimeout();
// Sets the wait limit; values below 1 ms are taken as 1 ms.
void SetControllerProgramTimeout(std::chrono::milliseconds timeout);

// One running controller program and its end of the channel.
class ControllerProgramChannel {
 public:
  // Starts `arguments[0]` with `arguments` in `workingFolder` (this
  // process's folder when empty). Null with `error` set when it cannot start.
  static std::unique_ptr<ControllerProgramChannel> Start(const std::vector<std::string>& arguments,
                                                         const std::filesystem::path& workingFolder,
                                                         std::string& error);
  // Closes the channel, gives the program the wait limit to end and then
  // ends it.
  ~ControllerProgramChannel();
  ControllerProgramChannel(const ControllerProgramChannel&) = delete;
  ControllerProgramChannel& operator=(const ControllerProgramChannel&) = delete;

  // Waits for the program's hello.
  bool Connect(std::string& error);
  // Sends `buffer` under `item` and waits for the program's acknowledgement.
  bool Poke(ChannelItem item, const TripletBuffer& buffer, std::string& error);
  // Asks for the desired states; their triplets become `answer`.
  bool RequestDesiredStates(TripletBuffer& answer, std::string& error);

  pid_t Pid() const { return pid_; }

 private:
  ControllerProgramChannel(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  bool expect(ChannelItem item, std::vector<unsigned char>& payload, std::string& error);

  pid_t pid_;
  int fd_;
};

// The argument vector of a controller program: its full name, the instance
// index, the controller number, "C", then supply files 1, 2 and 3 (each by
// its file name without folder, 2 and 3 only when named).
std::vector<std::string> ControllerProgramArguments(const std::string& program, int32_t instance, uint32_t scNo,
                                                    const std::string& supply1, const std::string& supply2,
                                                    const std::string& supply3);

// Forgets every conversation of an earlier run.
void InitControllerDDE();
// Starts the controller's program and connects to it; false after the
// run-stopping message.
bool StartControllerProgram(CSignalController& controller);
// The transactions of a program controller; false after the run-stopping
// message.
bool PassSupplyFilesToProgram(CSignalController& controller);
bool ExchangeInitialDataWithProgram(CSignalController& controller);
bool ExchangeStepDataWithProgram(CSignalController& controller);
// Ends the conversations 0 to `conversations` - 1 and their programs.
void EndControllerPrograms(int32_t conversations);

}  // namespace zolvan::signalcontrol
