/*
 * Passes bus messages and questions to a pair of installed dialog callbacks, or drops the message
 * and picks the default answer when no dialog may appear. An exception report gets the run's
 * position added and goes to disk first, so a missing dialog never costs the record. The callbacks
 * and the pointer to the attached writer are shared by the process, while the suppressed flag
 * belongs to one writer.
 */
#include "app/gui_protocol_writer.h"

#include "services/gui_settings.h"
#include "app/message_writers.h"
#include "app/run_info.h"
#include "services/version_texts.h"
#include "core/message.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/question.h"
#include "platform/zutils/text_conversion.h"

#include <cstdio>
#include <mutex>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

constexpr uint32_t kLowestPriority = 0;
constexpr const char* kExceptionFileSuffix = "_exception.err";

std::mutex& presenterMutex() {
  static std::mutex mutex;
  return mutex;
}

GUIProtocolWriter::Presenter& presenter() {
  static GUIProtocolWriter::Presenter p;
  return p;
}

// Appends the report text without separator; failures are ignored, the report
// goes on to the user all the same.
void appendToExceptionFile(const std::wstring& text) {
  const std::string name = ExceptionFileName();
  if (name.empty()) {
    return;
  }
  if (std::FILE* file = std::fopen(name.c_str(), "a")) {
    std::fputs(ZUtils::WideToUtf8(text).c_str(), file);
    std::fclose(file);
  }
}

// A plain pointer without ownership: the protocol module stores it here and then moves the writer
// itself to the message bus.
std::atomic<GUIProtocolWriter*> attachedWriter{nullptr};

}  // namespace

GUIProtocolWriter* GetGUIProtocolWriter() { return attachedWriter.load(); }
void SetGUIProtocolWriter(GUIProtocolWriter* writer) { attachedWriter.store(writer); }

std::string ExceptionFileName() {
  const std::string prefix = GetInputPrefix();
  return prefix.empty() ? std::string() : prefix + kExceptionFileSuffix;
}

GUIProtocolWriter::GUIProtocolWriter()
    : ProtocolWriter(kGuiWriterId, MessagePriority{kLowestPriority}, MessagePriority::Note, true) {}

void GUIProtocolWriter::SetPresenter(Presenter p) {
  std::lock_guard<std::mutex> lock(presenterMutex());
  presenter() = std::move(p);
}

void GUIProtocolWriter::WriteMessage(const ZMessaging::MessageContext* context, MessagePriority priority,
                                     ZMessaging::MessageTime, const ZMessaging::Message& message) {
  std::wstring text = message.Get();
  if (priority == MessagePriority::Exception) {
    // One copy of the run state supplies the flag, the run counter and the second. Run counter 2
    // at second 35 appends a new line with "Simulation: Run 2 35 sec, ".
    const RunInfo run = GetRunInfo();
    if (run.simulationRunning) {
      const ZMessaging::Message2<unsigned long, int> where(
          false, L"\nSimulation: Run %lu %d sec, ", static_cast<unsigned long>(run.runCounter),
          static_cast<int>(run.simulationSecond));
      text += where.Get();
    }
    appendToExceptionFile(text);
  }
  Presenter p;
  {
    // The callbacks are copied under the lock and called after it is released. The mutex is not
    // recursive, so a dialog that led to another message or to SetPresenter would otherwise block
    // itself.
    std::lock_guard<std::mutex> lock(presenterMutex());
    p = presenter();
  }
  if (!GuiSettings::IsUserInteractionAllowed() || !p.showMessage) {
    suppressed_.store(true);
    return;
  }
  p.showMessage(priority, text);
}

bool GUIProtocolWriter::AskQuestion(const ZMessaging::Question& question, int& answer) {
  Presenter p;
  {
    std::lock_guard<std::mutex> lock(presenterMutex());
    p = presenter();
  }
  // A run started from COM takes the default even where dialogs are allowed. Either way the answer
  // is set and the result is true.
  if (GetRunInfo().runStartedFromCom || !GuiSettings::IsUserInteractionAllowed() || !p.ask) {
    answer = ZMessaging::kDefaultAnswer;
    return true;
  }
  answer = p.ask(question);
  return true;
}

// Reading and clearing are one atomic step, so a drop that another thread notes in between is not
// lost.
bool GUIProtocolWriter::TakeSuppressedFlag() { return suppressed_.exchange(false); }

bool IsWarningsQuestionSuppressed() {
  const RunInfo run = GetRunInfo();
  if (!GuiSettings::IsUserInteractionAllowed() || run.optimizationRunning) {
    return true;
  }
  if (run.numberOfRuns <= 1) {
    return false;
  }
  if (run.runCounter != 0) {
    return true;
  }
  // Run counters start at 0. With 5 runs and a step of 1, the first run ended at second 1 still
  // asks, and at second 2 it does not.
  return run.simulationSecond > run.timeStepLength;
}

}  // namespace zolvan::app
