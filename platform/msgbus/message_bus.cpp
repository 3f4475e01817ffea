/*
 * Every post runs through one delivery loop, which stamps the time, takes the bus lock and calls
 * the attached writers in turn, leaving out those whose range or context rules them out. Questions
 * take a similar path, except that an installed answerer comes before the writers. The one lock
 * guards the writer list, the answerer and the disabled sets inside the contexts; it is recursive,
 * so a writer can call back into the bus on the delivering thread. The free functions at the end
 * wrap plain texts in a temporary message and post it to the process-wide bus.
 */
#include "platform/msgbus/message_bus.h"

#include <algorithm>

#include "platform/msgbus/message.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/text_encoding.h"

namespace ZMessaging {

MessageBus::~MessageBus() {
  // The writers are destroyed after this body, together with the list. With the back pointer
  // cleared, a NoMoreMessages call during their destruction does nothing.
  for (auto& writer : writers_) writer->bus_ = nullptr;
}

MessageBus& MessageBus::Instance() {
  // Never destroyed: objects with static storage in other files (the task
  // scheduler, run-time records) may still post while the process exits,
  // after a function-local bus would already be gone.
  static MessageBus* const bus = new MessageBus;
  return *bus;
}

void MessageBus::AddWriter(std::unique_ptr<ProtocolWriter> writer) {
  if (!writer) return;
  std::lock_guard lock(mutex_);
  writer->bus_ = this;
  writers_.push_back(std::move(writer));
}

std::unique_ptr<ProtocolWriter> MessageBus::RemoveWriter(const ProtocolWriter* writer) {
  std::lock_guard lock(mutex_);
  // Only addresses are compared; the pointer passed in is not dereferenced.
  auto it = std::find_if(writers_.begin(), writers_.end(), [&](const auto& w) { return w.get() == writer; });
  if (it == writers_.end()) return nullptr;
  std::unique_ptr<ProtocolWriter> removed = std::move(*it);
  writers_.erase(it);
  // Once detached, the writer no longer reaches this bus through NoMoreMessages, even if the
  // caller keeps it alive.
  removed->bus_ = nullptr;
  return removed;
}

void MessageBus::Log(MessagePriority priority, const Message& message) { Deliver(nullptr, priority, message); }

void MessageBus::Log(const MessageContext& context, MessagePriority priority, const Message& message) {
  Deliver(&context, priority, message);
}

void MessageBus::Deliver(const MessageContext* context, MessagePriority priority, const Message& message) {
  // Taken before the lock, so the time is that of posting, not of the end of a wait for another
  // thread's delivery. Writers may therefore see times slightly out of order when threads post in
  // parallel.
  const MessageTime time = std::chrono::system_clock::now();
  std::lock_guard lock(mutex_);
  // By index: a writer may attach another writer while it is being called.
  for (size_t i = 0; i < writers_.size(); ++i) {
    // This refers to the writer itself, not to its slot in the list, so it stays valid when an
    // attachment during the call makes the vector reallocate. A writer attached that way is
    // reached later in this same loop.
    ProtocolWriter& writer = *writers_[i];
    if (!writer.Receives(priority)) continue;
    // Checked afresh for each writer: if the first of two writers sharing an id disables itself
    // during this message, the second is already skipped.
    if (context != nullptr && context->disabledWriters_.count(writer.GetId()) != 0) continue;
    writer.WriteMessage(context, priority, time, message);
  }
}

void MessageBus::DisableWriter(uint16_t writerId, const MessageContext& context) {
  std::lock_guard lock(mutex_);
  // Ids form a set, so disabling twice is the same as once, and a single EnableWriter undoes it.
  context.disabledWriters_.insert(writerId);
}

void MessageBus::EnableWriter(uint16_t writerId, const MessageContext& context) {
  std::lock_guard lock(mutex_);
  context.disabledWriters_.erase(writerId);
}

bool MessageBus::IsWriterDisabled(uint16_t writerId, const MessageContext& context) const {
  std::lock_guard lock(mutex_);
  return context.disabledWriters_.count(writerId) != 0;
}

void MessageBus::EnableCaching(bool enable) {
  std::lock_guard lock(mutex_);
  // Reaches the writers attached now; one added later is not told of the setting.
  for (auto& writer : writers_) writer->EnableCaching(enable);
}

int MessageBus::Ask(const Question& question) {
  std::lock_guard lock(mutex_);
  int answer = kDefaultAnswer;
  // An answerer decides alone: no writer is asked, and its index is taken without a range check.
  if (answerer_) {
    answer = answerer_(question);
  } else {
    for (size_t i = 0; i < writers_.size(); ++i) {
      ProtocolWriter& writer = *writers_[i];
      if (question.context != nullptr && question.context->disabledWriters_.count(writer.GetId()) != 0) continue;
      // A fresh variable for each writer, so a value set by one that then returns false does not
      // leak into the result.
      int writerAnswer = kDefaultAnswer;
      if (writer.AskQuestion(question, writerAnswer)) {
        answer = writerAnswer;
        break;
      }
    }
  }
  // Writers that were skipped or disabled for the question's context are told as well. The lock is
  // still held, so posts from other threads wait until the question is answered and reported.
  for (size_t i = 0; i < writers_.size(); ++i) writers_[i]->WriteAnsweredQuestion(question, answer);
  return answer;
}

void MessageBus::SetAnswerer(Answerer answerer) {
  std::lock_guard lock(mutex_);
  answerer_ = std::move(answerer);
}

void post_CriticalException(const std::wstring& what, const char* source, uint32_t line) {
  const std::wstring where = WidenNarrowText(source != nullptr ? source : "?");
  // Untranslated because the text is put together from run-time parts.
  const Message message(false, what + L" (" + where + L", line " + std::to_wstring(line) + L")");
  MessageBus::Instance().Log(MessagePriority::Exception, message);
}

void post_CriticalException(const std::exception& exception, const char* source, uint32_t line) {
  post_CriticalException(WidenNarrowText(exception.what()), source, line);
}

}  // namespace ZMessaging

namespace {

// Looked up in the translator all the same: callers pass the program's own
// texts here as often as finished ones, and a text without an entry comes
// back as it is (percent signs included).
void LogFinishedText(ZMessaging::MessagePriority priority, const std::wstring& text) {
  const ZMessaging::Message message(true, text);
  ZMessaging::MessageBus::Instance().Log(priority, message);
}

}  // namespace

void LogError(const std::wstring& text) { LogFinishedText(ZMessaging::MessagePriority::Error, text); }
void LogWarning(const std::wstring& text) { LogFinishedText(ZMessaging::MessagePriority::Warning, text); }
void LogNote(const std::wstring& text) { LogFinishedText(ZMessaging::MessagePriority::Note, text); }
void LogSystem(const std::wstring& text) { LogFinishedText(ZMessaging::MessagePriority::System, text); }
void LogDebug(const std::wstring& text) { LogFinishedText(ZMessaging::MessagePriority::Debug, text); }
