#pragma once
// CCOMException: how every automation handler operation reports a failure.
// It carries one fixed English text (placeholders already filled in), which
// the automation interface hands to the client as the error of its call.

#include "core/exceptions.h"

#include <string>

namespace zolvan::app {

class CCOMException : public ZUtils::CZExceptions {
 public:
  explicit CCOMException(const char* text);
  explicit CCOMException(const std::wstring& text);
  // The text as UTF-8.
  std::string Text() const;
};

// The text of a COM error of the automation interface by its number (the
// string table the automation layer reports its own errors with); empty for
// an unknown number.
std::wstring GetCOMErrorText(int id);

}  // namespace zolvan::app
