#include "gui/command_errors.h"

#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/protocol_writer.h"
#include "platform/zutils/text_conversion.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zolvan::gui {
namespace {

using ZMessaging::MessagePriority;

constexpr uint16_t kCommandErrorWriterId = 0x710;

struct Frame {
  std::string firstError;
  std::string runEnding;
};

// The open scopes, innermost last, and the writer that feeds them while
// any is open. The bus may deliver from a worker thread while the
// user-interface thread opens or closes a scope: one lock guards both.
struct Scopes {
  std::mutex mutex;
  std::vector<Frame> frames;
  ZMessaging::ProtocolWriter* writer = nullptr;
};

Scopes& scopes() {
  static Scopes instance;
  return instance;
}

class CommandErrorWriter : public ZMessaging::ProtocolWriter {
 public:
  CommandErrorWriter()
      : ProtocolWriter(kCommandErrorWriterId, MessagePriority::Exception, MessagePriority::Error, false) {}

  void WriteMessage(const ZMessaging::MessageContext*, MessagePriority priority, ZMessaging::MessageTime,
                    const ZMessaging::Message& message) override {
    Scopes& s = scopes();
    std::lock_guard lock(s.mutex);
    if (s.frames.empty()) return;
    Frame& frame = s.frames.back();
    if (frame.firstError.empty()) frame.firstError = ZUtils::WideToUtf8(message.Get());
    if (frame.runEnding.empty() && priority <= MessagePriority::Critical)
      frame.runEnding = ZUtils::WideToUtf8(message.Get());
  }
};

}  // namespace

CommandErrorScope::CommandErrorScope() {
  Scopes& s = scopes();
  bool attach = false;
  {
    std::lock_guard lock(s.mutex);
    depth_ = s.frames.size();
    s.frames.emplace_back();
    attach = s.writer == nullptr;
  }
  if (attach) {
    auto writer = std::make_unique<CommandErrorWriter>();
    ZMessaging::ProtocolWriter* raw = writer.get();
    ZMessaging::MessageBus::Instance().AddWriter(std::move(writer));
    std::lock_guard lock(s.mutex);
    s.writer = raw;
  }
}

CommandErrorScope::~CommandErrorScope() {
  Scopes& s = scopes();
  ZMessaging::ProtocolWriter* detach = nullptr;
  {
    std::lock_guard lock(s.mutex);
    s.frames.resize(depth_);
    if (s.frames.empty()) detach = std::exchange(s.writer, nullptr);
  }
  // Removed outside the lock: the bus may be delivering to it on another
  // thread and takes its own lock first.
  if (detach) ZMessaging::MessageBus::Instance().RemoveWriter(detach);
}

std::string CommandErrorScope::Reason() const {
  Scopes& s = scopes();
  std::lock_guard lock(s.mutex);
  if (depth_ >= s.frames.size()) return {};
  const Frame& frame = s.frames[depth_];
  return frame.runEnding.empty() ? frame.firstError : frame.runEnding;
}

void ReportCommandNotDone(const std::string& reason) {
  Scopes& s = scopes();
  std::lock_guard lock(s.mutex);
  if (s.frames.empty()) return;
  Frame& frame = s.frames.back();
  if (frame.firstError.empty()) frame.firstError = reason;
}

}  // namespace zolvan::gui
