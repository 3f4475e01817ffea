/*
 * Registers a writer on the message bus that appends the text of each message it is handed to a
 * list, which a test then searches or prints. The capture owns the list and the writer only refers
 * to it, so the writer has to come off the bus before the list goes.
 */
#pragma once
// Keeps the text of every message posted on the bus while it lives.

#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/protocol_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace zolvan::testing {

class MessageCapture {
 public:
  // Messages below `lowest` are not kept.
  explicit MessageCapture(ZMessaging::MessagePriority lowest = ZMessaging::MessagePriority::Debug) {
    auto writer = std::make_unique<Writer>(texts_, lowest);
    // Taken before the move below empties `writer`; the destructor needs it to unregister.
    writer_ = writer.get();
    ZMessaging::MessageBus::Instance().AddWriter(std::move(writer));
  }
  ~MessageCapture() { ZMessaging::MessageBus::Instance().RemoveWriter(writer_); }
  // A copy would unregister the same writer a second time, and its own list would never fill.
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  bool Has(const std::wstring& part) const { return Count(part) > 0; }
  // Counts texts, not occurrences: a text holding `part` twice adds 1, and an empty `part` matches
  // every text.
  int Count(const std::wstring& part) const {
    int n = 0;
    for (const std::wstring& text : texts_) n += text.find(part) != std::wstring::npos ? 1 : 0;
    return n;
  }
  bool Empty() const { return texts_.empty(); }
  // Every text, separated by " | ", characters outside ASCII as '?', for
  // failure output.
  std::string All() const {
    // The separator also follows the last text: "Grün" alone gives "Gr?n | ".
    std::string all;
    for (const std::wstring& text : texts_) {
      for (wchar_t c : text) all.push_back(c < 128 ? static_cast<char>(c) : '?');
      all += " | ";
    }
    return all;
  }

 private:
  class Writer : public ZMessaging::ProtocolWriter {
   public:
    // `lowest` goes to the base class; WriteMessage itself does not look at the priority.
    Writer(std::vector<std::wstring>& texts, ZMessaging::MessagePriority lowest)
        : ProtocolWriter(0x7777, ZMessaging::MessagePriority::Exception, lowest, false), texts_(texts) {}
    void WriteMessage(const ZMessaging::MessageContext*, ZMessaging::MessagePriority, ZMessaging::MessageTime,
                      const ZMessaging::Message& message) override {
      texts_.push_back(message.Get());
    }

   private:
    std::vector<std::wstring>& texts_;
  };

  std::vector<std::wstring> texts_;
  ZMessaging::ProtocolWriter* writer_ = nullptr;
};

}  // namespace zolvan::testing
