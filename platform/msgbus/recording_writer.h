#pragma once
// RecordingWriter: keeps every message it receives (priority, finished text,
// key, context). Tests attach one to see what code under test posted;
// ScopedRecordingWriter attaches one to the process-wide bus for a scope.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/msgbus/message_priority.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/netmodel/net_object_key.h"

namespace ZMessaging {

class MessageBus;

struct RecordedMessage {
  MessagePriority priority;
  std::wstring text;
  CNetObjectKey key;
  const MessageContext* context;  // compare only; the context may be gone
  bool translated;
};

class RecordingWriter : public ProtocolWriter {
 public:
  static constexpr uint16_t kDefaultId = 0xF00;

  explicit RecordingWriter(uint16_t id = kDefaultId, MessagePriority lowest = MessagePriority{0},
                           MessagePriority highest = MessagePriority::Debug);

  void WriteMessage(const MessageContext* context, MessagePriority priority, MessageTime time,
                    const Message& message) override;

  std::vector<RecordedMessage> Messages() const;
  // The texts of the recorded messages at `priority`, in posting order.
  std::vector<std::wstring> Texts(MessagePriority priority) const;
  size_t Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedMessage> messages_;
};

// Attaches a RecordingWriter to a bus (the process-wide one by default) and
// detaches it again at the end of the scope.
class ScopedRecordingWriter {
 public:
  explicit ScopedRecordingWriter(uint16_t id = RecordingWriter::kDefaultId, MessagePriority lowest = MessagePriority{0},
                                 MessagePriority highest = MessagePriority::Debug);
  ScopedRecordingWriter(MessageBus& bus, uint16_t id, MessagePriority lowest, MessagePriority highest);
  ScopedRecordingWriter(const ScopedRecordingWriter&) = delete;
  ScopedRecordingWriter& operator=(const ScopedRecordingWriter&) = delete;
  ~ScopedRecordingWriter();

  RecordingWriter& operator*() const { return *writer_; }
  RecordingWriter* operator->() const { return writer_; }

 private:
  MessageBus& bus_;
  RecordingWriter* writer_;  // owned by the bus while attached
};

}  // namespace ZMessaging
