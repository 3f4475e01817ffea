#pragma once
// Message: the base of every text the program reports, logs or asks. It holds
// a format, whether that format is to be translated, optionally the key of the
// network object the text is about, and the finished text once it was made.
//
// The text is made lazily: the first time a writer or a reader asks for it
// (`Get`, the conversion to std::wstring), the base picks the format (its
// translation when the translate flag is set) and hands it to the virtual
// `Evaluate`, which stores the result with `SetMessage`. Derived messages that
// carry values override `Evaluate` to put them into the format; the base's own
// `Evaluate` takes the format as the text, without looking at percent signs.

#include <string>

#include "platform/netmodel/net_object_key.h"

namespace ZMessaging {

class Message {
 public:
  Message(bool translate, const std::wstring& format);
  Message(const CNetObjectKey& key, bool translate, const std::wstring& format);
  // Format only: the text is a user text and is translated.
  explicit Message(const std::wstring& format);
  Message(const Message& other) = default;
  Message& operator=(const Message& other) = default;
  virtual ~Message() = default;

  // The finished text, made on first request and kept (the values of a message
  // never change after it is built). Never throws for a format that does not
  // fit the values: the text then names the format and the formatting error.
  const std::wstring& Get() const;
  operator std::wstring() const { return Get(); }

  // The key of the object the message is about; an invalid key when none.
  const CNetObjectKey& GetKey() const { return key_; }
  const std::wstring& GetFormat() const { return format_; }
  bool IsTranslated() const { return translate_; }
  // True once the text was made; lets tests and writers see the laziness.
  bool IsEvaluated() const { return evaluated_; }

 protected:
  void SetMessage(const std::wstring& text) const;
  // Makes the text from `format` (already translated when it had to be).
  // May throw when the format does not fit the values; `Get` handles that.
  virtual void Evaluate(const std::wstring& format) const;

 private:
  std::wstring format_;
  bool translate_ = true;
  CNetObjectKey key_;
  mutable std::wstring text_;
  mutable bool evaluated_ = false;
};

}  // namespace ZMessaging
