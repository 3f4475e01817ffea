#pragma once
// Factories that build a typed message from a format and values, and the two
// question helpers that ask the user with a one-value message.
//
// MakeMessage(L"Link %lu: %s", number, name) gives a Message2<unsigned long,
// std::wstring> with the translate flag set; MakeUntranslatedMessage does the
// same for technical and data texts (numbers, file names, identifiers) whose
// format must not be translated. Nothing is formatted until the caller reads
// the text (`Get`, conversion to std::wstring) or posts the message.

#include <string>
#include <utility>

#include "core/message.h"
#include "platform/msgbus/question.h"

namespace ZMessaging {

template <class... Args>
MessageFor_t<Args...> MakeMessage(const std::wstring& format, Args... args) {
  return MessageFor_t<Args...>(true, format, std::move(args)...);
}

template <class... Args>
MessageFor_t<Args...> MakeUntranslatedMessage(const std::wstring& format, Args... args) {
  return MessageFor_t<Args...>(false, format, std::move(args)...);
}

// Yes/no style question with one text value; true when the user agreed.
inline bool PostAsk2(Buttons::Values buttons, DialogBoxIcon::Values icon, std::wstring format, std::wstring argument) {
  const Message1<std::wstring> message(format, std::move(argument));
  return PostAsk2(buttons, icon, message);
}

inline bool PostAsk2(Buttons::Values buttons, std::wstring format, const wchar_t* argument) {
  const Message1<const wchar_t*> message(format, argument);
  return PostAsk2(buttons, message);
}

}  // namespace ZMessaging
