#pragma once
// The messages of signal control: run-stopping errors post at 0x2000 and set
// the abort flag themselves, so a run stops also where no message writer
// does it; warnings go to the runtime-warnings file.

#include "core/message.h"

#include <string>
#include <utility>

namespace zolvan::signalcontrol {

// Posts `text` (already translated and formatted) at 0x2000 and sets the
// abort flag.
void PostRunStopping(const std::wstring& text);
// "Runtime error:" and `text`, at 0x2000; sets the abort flag.
void PostRuntimeError(const std::wstring& text);
// "Allgemeiner Fehler!" with sender and reason; sets the abort flag.
void PostGeneralError(const std::string& sender, const std::wstring& reason);
// An assertion report of this module.
void PostScAssert(int line, const char* signature);
// One line in the runtime-warnings file.
void WriteScWarning(const std::wstring& text);

// The translated format filled with `args`.
template <class... Args>
std::wstring FormatSc(const std::wstring& format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    return ZMessaging::Message(true, format).Get();
  } else {
    return ZMessaging::MessageFor_t<Args...>(true, format, std::move(args)...).Get();
  }
}

}  // namespace zolvan::signalcontrol
