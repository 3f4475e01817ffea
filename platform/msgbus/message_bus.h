#pragma once
// MessageBus: the one process-wide bus every message is posted to. It hands
// each message to the attached writers whose priority range contains the
// message's priority, in the order they were attached, and puts questions to
// the installed answerer or the writers.
//
// Posting is thread-safe: parallel code may log. Delivery is serialised by one
// lock, so writers see one message at a time; a writer may post or disable
// itself from inside a delivery on the same thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/msgbus/message_priority.h"

namespace ZMessaging {

class Message;
class MessageContext;
class ProtocolWriter;
struct Question;

class MessageBus {
 public:
  // Answers a question with a button index (0 is the first button).
  using Answerer = std::function<int(const Question&)>;

  MessageBus() = default;
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;
  ~MessageBus();

  static MessageBus& Instance();

  // The bus owns its writers. RemoveWriter hands the writer back (null when it
  // is not attached here).
  void AddWriter(std::unique_ptr<ProtocolWriter> writer);
  std::unique_ptr<ProtocolWriter> RemoveWriter(const ProtocolWriter* writer);

  // Delivers `message` to the writers that receive `priority`; the message is
  // not needed after the call returns. Its text is made only if some writer
  // asks for it.
  void Log(MessagePriority priority, const Message& message);
  void Log(const MessageContext& context, MessagePriority priority, const Message& message);

  // Writers are addressed by id; every writer with that id is affected.
  void DisableWriter(uint16_t writerId, const MessageContext& context);
  void EnableWriter(uint16_t writerId, const MessageContext& context);
  bool IsWriterDisabled(uint16_t writerId, const MessageContext& context) const;

  void EnableCaching(bool enable);

  // Puts `question` to the answerer, else to the writers in order, else takes
  // the first button; then tells every writer the answer.
  int Ask(const Question& question);
  // Installs (or, with an empty function, removes) the answerer that takes
  // precedence over the writers: scripted runs and tests answer this way.
  void SetAnswerer(Answerer answerer);

 private:
  void Deliver(const MessageContext* context, MessagePriority priority, const Message& message);

  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<ProtocolWriter>> writers_;
  Answerer answerer_;
};

// Reports a caught critical exception at the exception level, naming where it
// was caught: "<what> (<source>, line <line>)", untranslated. A null source is
// shown as "?".
void post_CriticalException(const std::wstring& what, const char* source, uint32_t line);
void post_CriticalException(const std::exception& exception, const char* source, uint32_t line);

}  // namespace ZMessaging

// Finished texts at a fixed level. The text is taken as it stands (it is
// already formatted by the caller); a program text the translator's table
// holds comes in the user's language.
void LogError(const std::wstring& text);
void LogWarning(const std::wstring& text);
void LogNote(const std::wstring& text);
void LogSystem(const std::wstring& text);
void LogDebug(const std::wstring& text);
