#include "platform/msgbus/message.h"

#include <exception>

#include "platform/msgbus/text_encoding.h"
#include "platform/msgbus/translator.h"

namespace ZMessaging {

Message::Message(bool translate, const std::wstring& format) : format_(format), translate_(translate) {}

Message::Message(const CNetObjectKey& key, bool translate, const std::wstring& format)
    : format_(format), translate_(translate), key_(key) {}

Message::Message(const std::wstring& format) : format_(format), translate_(true) {}

const std::wstring& Message::Get() const {
  if (evaluated_) return text_;
  const std::wstring format = translate_ ? Translator::GetTranslated(format_) : format_;
  try {
    Evaluate(format);
  } catch (const std::exception& e) {
    // A format that does not fit its values is a programming slip in one
    // message; the user still gets a readable line instead of a lost report.
    text_ = format + L" [message format error: " + WidenNarrowText(e.what()) + L"]";
  } catch (...) {
    text_ = format + L" [message format error]";
  }
  evaluated_ = true;
  return text_;
}

void Message::SetMessage(const std::wstring& text) const { text_ = text; }

void Message::Evaluate(const std::wstring& format) const { SetMessage(format); }

}  // namespace ZMessaging
