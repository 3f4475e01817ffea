#pragma once
// The program's message writers. The protocol module attaches them to the
// message bus at start-up, in this order:
//
//   writer                       id     range            does
//   FileProtocolWriter           0x600  0 .. 0x7000      a line in the message log file
//   TraceWindowProtocolWriter    0x100  0 .. 0x6000/7000 the messages window
//   SplashWindowProtocolWriter   0x500  0 .. 0x6000      progress text on the splash screen
//   SystemProtocolWriter         0x200  0 .. 0x5000      the global abort flag
//   GUIProtocolWriter            0x300  0 .. 0x5000      message boxes (gui_protocol_writer.h)
//
// Other code addresses a writer by its id, e.g. run control switches the GUI
// writer off for the messages of a run.

#include "platform/msgbus/protocol_writer.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>

namespace zolvan::app {

inline constexpr uint16_t kTraceWindowWriterId = 0x100;
inline constexpr uint16_t kSystemWriterId = 0x200;
inline constexpr uint16_t kGuiWriterId = 0x300;
inline constexpr uint16_t kSplashWriterId = 0x500;
inline constexpr uint16_t kFileWriterId = 0x600;
// Keeps the errors of an automation session for its answers and exit code.
inline constexpr uint16_t kErrorCaptureWriterId = 0x700;

// Name of a message log in the temporary folder; the process's own is
// MessageLogFileName(), so that programs running side by side (several runs
// at once, a test suite) each keep theirs instead of rewriting one shared file.
inline constexpr const char* kMessageLogFileName = "zolvan_msgs.txt";
// "zolvan_msgs_<process id>.txt".
std::string MessageLogFileName();

// The readable name of a priority ("Warning"), or its number in hex.
std::string PriorityName(ZMessaging::MessagePriority priority);

// The message log: one line per message, "<date> <time> <priority>: <text>",
// UTF-8. The file is created anew when the writer opens it; a log that
// cannot be opened drops its lines silently (logging must never stop the
// program).
class FileProtocolWriter : public ZMessaging::ProtocolWriter {
 public:
  FileProtocolWriter(const std::string& path, ZMessaging::MessagePriority lowest,
                     ZMessaging::MessagePriority highest);
  ~FileProtocolWriter() override;

  void WriteMessage(const ZMessaging::MessageContext* context, ZMessaging::MessagePriority priority,
                    ZMessaging::MessageTime time, const ZMessaging::Message& message) override;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

// The messages window. Headless there is no window: messages at warning level
// and more severe go to `console` (standard error in the program), one line
// each, so a user of the command line sees what went wrong. With the verbose
// output asked for ("-o", a window maximum of debug level), every message up
// to debug level goes there.
class TraceWindowProtocolWriter : public ZMessaging::ProtocolWriter {
 public:
  TraceWindowProtocolWriter(ZMessaging::MessagePriority highest, std::ostream& console);

  void WriteMessage(const ZMessaging::MessageContext* context, ZMessaging::MessagePriority priority,
                    ZMessaging::MessageTime time, const ZMessaging::Message& message) override;

 private:
  std::mutex mutex_;
  std::ostream& console_;
  ZMessaging::MessagePriority shownUpTo_;
};

// Progress texts (system level) on the splash screen.
class SplashWindowProtocolWriter : public ZMessaging::ProtocolWriter {
 public:
  SplashWindowProtocolWriter();
  void WriteMessage(const ZMessaging::MessageContext* context, ZMessaging::MessagePriority priority,
                    ZMessaging::MessageTime time, const ZMessaging::Message& message) override;
};

// Sets the global abort flag for every message from 1 to 0x2000 (exception
// and run-aborting error); never clears it.
class SystemProtocolWriter : public ZMessaging::ProtocolWriter {
 public:
  SystemProtocolWriter();
  void WriteMessage(const ZMessaging::MessageContext* context, ZMessaging::MessagePriority priority,
                    ZMessaging::MessageTime time, const ZMessaging::Message& message) override;
};

}  // namespace zolvan::app
