/*
 * Collects the messages the bus delivers in a bounded queue and renders them as JSON for the page.
 * The constructor registers a writer that hands each message to Add, which numbers it and stamps
 * it with the source set at that moment. One mutex guards the queue, the count and the source, as
 * messages may arrive on another thread than the one that reads them.
 */
#include "gui/web/page_messages.h"

#include "app/message_writers.h"
#include "gui/web/json_text.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/zutils/text_conversion.h"

#include <memory>
#include <utility>

namespace zolvan::gui::web {
namespace {

using ZMessaging::MessagePriority;

// The messages window's range: everything a user is told, no progress or
// tracing. It takes the messages window's id, so that a run that keeps its
// messages from that window keeps them from the pane as well.
class PaneWriter : public ZMessaging::ProtocolWriter {
 public:
  explicit PaneWriter(PageMessages& pane)
      : ProtocolWriter(app::kTraceWindowWriterId, MessagePriority::Exception, MessagePriority::Note, false),
        pane_(pane) {}

  void WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority, ZMessaging::MessageTime,
                    const ZMessaging::Message& message) override {
    pane_.Add(static_cast<uint32_t>(priority), ZUtils::WideToUtf8(message.Get()));
  }

 private:
  // A plain reference, so the pane has to outlive the writer's registration; its destructor
  // removes the writer for that reason.
  PageMessages& pane_;
};

// Lower numbers are more severe, so the limits are tested upwards: everything up to Error is an
// error, what lies above it up to Warning a warning, and the rest a note.
const char* levelName(uint32_t priority) {
  if (priority <= static_cast<uint32_t>(MessagePriority::Error)) return "error";
  if (priority <= static_cast<uint32_t>(MessagePriority::Warning)) return "warning";
  return "note";
}

}  // namespace

PageMessages::PageMessages() {
  auto writer = std::make_unique<PaneWriter>(*this);
  // Taken before the move below gives the writer to the bus; the destructor needs this pointer to
  // name the writer it removes.
  writer_ = writer.get();
  ZMessaging::MessageBus::Instance().AddWriter(std::move(writer));
}

PageMessages::~PageMessages() { ZMessaging::MessageBus::Instance().RemoveWriter(writer_); }

void PageMessages::SetSource(std::string source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

uint64_t PageMessages::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void PageMessages::Add(uint32_t priority, std::string text) {
  std::lock_guard lock(mutex_);
  // Numbers start at 1 and are not reused when the oldest entry is dropped: after 501 messages the
  // queue holds 2 to 501.
  entries_.push_back({++count_, priority, std::move(text), source_});
  if (entries_.size() > kPageMessagesKept) entries_.pop_front();
}

std::string PageMessages::Json() const {
  // Held until the text is complete, so the count always matches the number of the last message
  // listed.
  std::lock_guard lock(mutex_);
  std::string json = "{\"count\":" + std::to_string(count_) + ",\"messages\":[";
  bool first = true;
  for (const Entry& entry : entries_) {
    if (!first) json += ',';
    first = false;
    json += "{\"n\":" + std::to_string(entry.number) + ",\"level\":\"" + levelName(entry.priority) +
            "\",\"text\":" + JsonString(entry.text) + ",\"source\":" + JsonString(entry.source) + "}";
  }
  return json + "]}";
}

}  // namespace zolvan::gui::web
