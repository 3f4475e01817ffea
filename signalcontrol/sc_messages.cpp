/*
 * Passes the messages of signal control on to the message bus, the error report, the assertion
 * report and the warnings file. PostRunStopping and PostGeneralError request the abort after
 * posting, and PostRuntimeError does so through PostRunStopping.
 */
#include "signalcontrol/sc_messages.h"

#include "services/runtime_warnings.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::signalcontrol {
namespace {
constexpr const char* kModule = "lsasteue";
}  // namespace

void PostRunStopping(const std::wstring& text) {
  // The false goes with text that is already translated; FormatSc passes true for a format still
  // to be looked up.
  ZMessaging::MessageBus::Instance().Log(ZMessaging::MessagePriority::Critical, ZMessaging::Message(false, text));
  run::SetAbortFlag(run::kAbortRun);
}

void PostRuntimeError(const std::wstring& text) {
  PostRunStopping(Translator::GetTranslated(L"Runtime error:") + L"\n" + text);
}

void PostGeneralError(const std::string& sender, const std::wstring& reason) {
  app::ReportGeneralError(sender, ZUtils::WideToUtf8(reason));
  run::SetAbortFlag(run::kAbortRun);
}

void PostScAssert(int line, const char* signature) { ZUtils::PostAssert(kModule, line, signature); }

void WriteScWarning(const std::wstring& text) { app::WriteRuntimeWarning(text); }

}  // namespace zolvan::signalcontrol
