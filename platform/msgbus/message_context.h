#pragma once
// MessageContext: the messages of one operation (a simulation run, an import).
// Its owner can switch single writers off for just these messages through
// `MessageBus::DisableWriter`, e.g. so that a run's warnings reach the log but
// open no message box. A context is an identity: it cannot be copied.

#include <cstdint>
#include <set>

namespace ZMessaging {

class MessageBus;

class MessageContext {
 public:
  // `optional`: the messages of this context may be dropped by a writer that
  // the user asked to show no more of them.
  explicit MessageContext(bool optional = false) : optional_(optional) {}
  MessageContext(const MessageContext&) = delete;
  MessageContext& operator=(const MessageContext&) = delete;

  bool IsOptional() const { return optional_; }

 private:
  friend class MessageBus;  // the disabled set is read and changed under the bus's lock

  bool optional_;
  mutable std::set<uint16_t> disabledWriters_;
};

}  // namespace ZMessaging
