/*
 * Carries messages from the bus to a log file, a console stream, the splash screen and the run's
 * abort flag. Each constructor passes an id and a priority range to the base class, and
 * WriteMessage may narrow that range further. A lower number is more severe, so an upper limit
 * drops the less severe messages. The file and console writers hold a mutex while writing, which
 * keeps their lines whole.
 */
#include "app/message_writers.h"

#include "app/splash_screen.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message.h"
#include "platform/zutils/text_conversion.h"

#include <unistd.h>

#include <ctime>
#include <string>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

constexpr uint32_t kLowestPriority = 0;
constexpr uint32_t kSplashLowestShown = 0x5FFF;  // progress texts are system-level messages

std::string timeStamp(ZMessaging::MessageTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // localtime_r fills the local struct instead of a buffer shared by the process, so two threads
  // can format at once.
  localtime_r(&seconds, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace

std::string MessageLogFileName() { return "zolvan_msgs_" + std::to_string(::getpid()) + ".txt"; }

std::string PriorityName(MessagePriority priority) {
  switch (priority) {
    case MessagePriority::Exception: return "Exception";
    case MessagePriority::Critical: return "Critical";
    case MessagePriority::Error: return "Error";
    case MessagePriority::Warning: return "Warning";
    case MessagePriority::Note: return "Note";
    case MessagePriority::System: return "System";
    case MessagePriority::Debug: return "Debug";
  }
  // Reached for values between the named levels: 0x5FFF comes out as "0x5FFF".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(priority));
  return buffer;
}

FileProtocolWriter::FileProtocolWriter(const std::string& path, MessagePriority lowest, MessagePriority highest)
    : ProtocolWriter(kFileWriterId, lowest, highest, false), file_(std::fopen(path.c_str(), "w")) {}

FileProtocolWriter::~FileProtocolWriter() {
  // fclose must not get a null pointer, which is what a failed open leaves here.
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

void FileProtocolWriter::WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority,
                                      ZMessaging::MessageTime time, const ZMessaging::Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) {
    return;
  }
  const std::string line =
      timeStamp(time) + " " + PriorityName(priority) + ": " + ZUtils::WideToUtf8(message.Get()) + "\n";
  std::fputs(line.c_str(), file_);
  // Flushed per line, so what was logged stays in the file if the program ends abruptly.
  std::fflush(file_);
}

// A maximum below debug level shows messages only up to Warning: with System as the maximum, a
// note lies in the writer's range but WriteMessage drops it.
TraceWindowProtocolWriter::TraceWindowProtocolWriter(MessagePriority highest, std::ostream& console)
    : ProtocolWriter(kTraceWindowWriterId, MessagePriority{kLowestPriority}, highest, false),
      console_(console),
      shownUpTo_(highest >= MessagePriority::Debug ? highest : MessagePriority::Warning) {}

void TraceWindowProtocolWriter::WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority,
                                             ZMessaging::MessageTime, const ZMessaging::Message& message) {
  if (priority > shownUpTo_) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  console_ << PriorityName(priority) << ": " << ZUtils::WideToUtf8(message.Get()) << '\n';
  console_.flush();
}

SplashWindowProtocolWriter::SplashWindowProtocolWriter()
    : ProtocolWriter(kSplashWriterId, MessagePriority{kLowestPriority}, MessagePriority::System, false) {}

void SplashWindowProtocolWriter::WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority,
                                              ZMessaging::MessageTime, const ZMessaging::Message& message) {
  // With the constructor's System ceiling this leaves 0x6000 as the one level shown; 0x5FFF fails
  // the test.
  if (static_cast<uint32_t>(priority) > kSplashLowestShown) {
    SplashScreenManager::Instance().UpdateProgressInformation(message.Get());
  }
}

SystemProtocolWriter::SystemProtocolWriter()
    : ProtocolWriter(kSystemWriterId, MessagePriority{kLowestPriority}, MessagePriority::Note, false) {}

void SystemProtocolWriter::WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority,
                                        ZMessaging::MessageTime, const ZMessaging::Message&) {
  const uint32_t level = static_cast<uint32_t>(priority);
  // Priority 0 lies in the writer's range but must not abort a run; Error, Warning and Note lie
  // above Critical and pass by too.
  if (level != 0 && level <= static_cast<uint32_t>(MessagePriority::Critical)) {
    run::SetAbortFlag(run::kAbortRun);
  }
}

}  // namespace zolvan::app
