#pragma once
// ProtocolWriter: a receiver of posted messages, attached to the message bus.
// The bus hands a writer every message whose priority lies within the
// writer's range [lowest, highest], except messages of a context for which the
// writer was disabled. Writers log to a file, show a window line, set a flag,
// open a message box: that is theirs to decide.

#include <chrono>
#include <cstdint>

#include "platform/msgbus/message_priority.h"

namespace ZMessaging {

class Message;
class MessageBus;
class MessageContext;
struct Question;

using MessageTime = std::chrono::system_clock::time_point;

class ProtocolWriter {
 public:
  // `interactive`: the writer talks to the user (message boxes, questions).
  ProtocolWriter(uint16_t id, MessagePriority lowest, MessagePriority highest, bool interactive);
  ProtocolWriter(const ProtocolWriter&) = delete;
  ProtocolWriter& operator=(const ProtocolWriter&) = delete;
  virtual ~ProtocolWriter() = default;

  uint16_t GetId() const { return id_; }
  MessagePriority GetLowestPriority() const { return lowest_; }
  MessagePriority GetHighestPriority() const { return highest_; }
  bool IsInteractive() const { return interactive_; }
  bool Receives(MessagePriority priority) const { return lowest_ <= priority && priority <= highest_; }

  // One posted message. `context` is null for messages posted without one.
  // The message is valid during the call only; a writer that needs the text
  // later keeps a copy of `message.Get()`.
  virtual void WriteMessage(const MessageContext* context, MessagePriority priority, MessageTime time,
                            const Message& message) = 0;

  // A question to answer: true with `answer` set (a button index) when this
  // writer answered it, false to leave it to the next writer.
  virtual bool AskQuestion(const Question& question, int& answer) { return false; }
  // Told of every answered question, e.g. to log question and answer.
  virtual void WriteAnsweredQuestion(const Question& question, int answer) {}
  virtual void EnableCaching(bool enable) {}

 protected:
  // Whether the messages of `context` may be dropped on the user's wish.
  bool IsOptional(const MessageContext* context) const;
  // Asks the bus to send this writer no more messages of `context`. Must be
  // called on the thread that is delivering a message to this writer (or with
  // the bus otherwise free), as it takes the bus's lock.
  void NoMoreMessages(const MessageContext* context);

 private:
  friend class MessageBus;

  uint16_t id_;
  MessagePriority lowest_;
  MessagePriority highest_;
  bool interactive_;
  MessageBus* bus_ = nullptr;  // set while attached
};

}  // namespace ZMessaging
