#pragma once
// GUIProtocolWriter: the writer that talks to the user. It shows messages up
// to note level in message boxes, exception reports in the exception dialog,
// and answers questions. Exception reports are also appended to the file
// "<input prefix>_exception.err" in the working folder while an input file is
// loaded.
//
// Headless nobody can be asked: without user interaction a message is
// dropped (the writer remembers that, so run control can tell the user
// afterwards) and a question takes its default answer, the first button. The
// exception file is written all the same: it is the record of the report.

#include "platform/msgbus/protocol_writer.h"

#include <atomic>
#include <functional>
#include <string>

namespace zolvan::app {

class GUIProtocolWriter : public ZMessaging::ProtocolWriter {
 public:
  // How a message box or a question dialog is shown when user interaction is
  // allowed. A presenter returns the chosen button; messages ignore it.
  struct Presenter {
    std::function<void(ZMessaging::MessagePriority, const std::wstring& text)> showMessage;
    std::function<int(const ZMessaging::Question&)> ask;
  };

  GUIProtocolWriter();

  void WriteMessage(const ZMessaging::MessageContext* context, ZMessaging::MessagePriority priority,
                    ZMessaging::MessageTime time, const ZMessaging::Message& message) override;
  bool AskQuestion(const ZMessaging::Question& question, int& answer) override;

  // Whether a message was dropped for lack of user interaction since the last
  // call; clears the flag.
  bool TakeSuppressedFlag();

  // Installs the dialogs; without one, messages are dropped as headless.
  static void SetPresenter(Presenter presenter);

 private:
  std::atomic<bool> suppressed_{false};
};

// The GUI writer that the protocol module attached; null before start-up.
GUIProtocolWriter* GetGUIProtocolWriter();
void SetGUIProtocolWriter(GUIProtocolWriter* writer);

// The file exception reports are appended to: "<prefix>_exception.err"; empty
// when no input file is loaded (empty prefix).
std::string ExceptionFileName();

// Whether the question about the runtime-warnings file is skipped at the end
// of a run: always without user interaction or during an optimisation; never
// for a single run; else for every run after the first and once the first
// run went past its first step.
bool IsWarningsQuestionSuppressed();

}  // namespace zolvan::app
