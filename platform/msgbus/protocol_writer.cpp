/*
 * Holds a writer's fixed settings and gives derived writers two helpers for contexts, both of
 * which accept null.
 */
#include "platform/msgbus/protocol_writer.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"

namespace ZMessaging {

ProtocolWriter::ProtocolWriter(uint16_t id, MessagePriority lowest, MessagePriority highest, bool interactive)
    : id_(id), lowest_(lowest), highest_(highest), interactive_(interactive) {}

bool ProtocolWriter::IsOptional(const MessageContext* context) const {
  return context != nullptr && context->IsOptional();
}

void ProtocolWriter::NoMoreMessages(const MessageContext* context) {
  // Without a context there is no disabled set to enter the id in, and a detached writer has no
  // bus to ask.
  if (context == nullptr || bus_ == nullptr) return;
  bus_->DisableWriter(id_, *context);
}

}  // namespace ZMessaging
