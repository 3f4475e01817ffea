/*
 * Copies each delivered message into a list that can be read while posting goes on. The writer has
 * its own lock because readers do not hold the bus's lock. The scoped helper hands a new writer to
 * a bus, keeps a plain pointer for access and takes the writer off again at the end.
 */
#include "platform/msgbus/recording_writer.h"

#include <memory>

#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"

namespace ZMessaging {

RecordingWriter::RecordingWriter(uint16_t id, MessagePriority lowest, MessagePriority highest)
    : ProtocolWriter(id, lowest, highest, false) {}

void RecordingWriter::WriteMessage(const MessageContext* context, MessagePriority priority, MessageTime,
                                   const Message& message) {
  // The text is copied, as the message is valid only during this call; Get also forces a lazy text
  // to be made now, before the list is locked.
  RecordedMessage record{priority, message.Get(), message.GetKey(), context, message.IsTranslated()};
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(record));
}

std::vector<RecordedMessage> RecordingWriter::Messages() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can walk it while further messages are recorded.
  return messages_;
}

std::vector<std::wstring> RecordingWriter::Texts(MessagePriority priority) const {
  std::lock_guard lock(mutex_);
  std::vector<std::wstring> texts;
  for (const RecordedMessage& m : messages_)
    if (m.priority == priority) texts.push_back(m.text);
  return texts;
}

size_t RecordingWriter::Count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

void RecordingWriter::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

ScopedRecordingWriter::ScopedRecordingWriter(uint16_t id, MessagePriority lowest, MessagePriority highest)
    : ScopedRecordingWriter(MessageBus::Instance(), id, lowest, highest) {}

ScopedRecordingWriter::ScopedRecordingWriter(MessageBus& bus, uint16_t id, MessagePriority lowest,
                                             MessagePriority highest)
    : bus_(bus) {
  auto writer = std::make_unique<RecordingWriter>(id, lowest, highest);
  // The pointer must be taken before the move, which leaves the local empty.
  writer_ = writer.get();
  bus_.AddWriter(std::move(writer));
}

// The returned owner is dropped here, which destroys the writer and its records. The bus must
// still exist at this point.
ScopedRecordingWriter::~ScopedRecordingWriter() { bus_.RemoveWriter(writer_); }

}  // namespace ZMessaging
