/*
 * Renders an exception's message and its optional parts as one text, and sets the fixed messages
 * of two derived exceptions.
 */
#include "core/exceptions.h"

#include <string>

namespace ZUtils {

CZExceptions::CZExceptions(const ZString& message, std::uint32_t code, const char* file, std::uint32_t line)
    : message_(message), code_(code), line_(line), file_(file, ZString::kAnsiCodePage) {}

CZExceptions::CZExceptions(const ZString& message) : message_(message) {}

ZString CZExceptions::GetFullMessage() const {
  ZString full(message_);
  if (code_ != 0) {
    full.append(L"\r\nCode: " + std::to_wstring(code_));
  }
  if (!file_.empty()) {
    full.append(L"\r\nFile: " + file_.ToWString());
  }
  if (line_ != 0) {
    full.append(L"\r\nLine: " + std::to_wstring(line_));
  }
  return full;
}

// The texts are shown as they stand; they are not translated.
CZFileNameException::CZFileNameException() : CZExceptions(ZString(L"Ung\u00fcltiger Dateiname")) {}

CZDllException::CZDllException() : CZExceptions(ZString(L"Loading dll failed")) {}

}  // namespace ZUtils
