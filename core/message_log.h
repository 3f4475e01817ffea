#pragma once
// Logging helpers: build a typed message on the stack, post it to the message
// bus at a fixed priority and drop it again. Every helper sets the translate
// flag. The name says the level and the shape:
//
//   LogWarning(format, values...)                              plain
//   LogWarningInContext(context, format, values...)            in a message context
//   LogWarningForObject(key, format, values...)                about a network object
//   LogWarningForObjectInContext(context, key, format, values...)
//
// for the levels Exception, Critical, Error, Warning, Note, System and Debug.
// A helper does not look at the level: a debug message is always built and
// posted, and the writers decide where it goes. LogError, LogWarning, LogNote,
// LogSystem and LogDebug with a text alone go to the bus's finished-text
// functions (the text is shown as given); the templates here need a value.

#include <string>
#include <utility>

#include "core/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/message_priority.h"
#include "platform/netmodel/net_object_key.h"

namespace ZMessaging::detail {

inline void PostToBus(const MessageContext* context, MessagePriority priority, const Message& message) {
  MessageBus& bus = MessageBus::Instance();
  if (context != nullptr) {
    bus.Log(*context, priority, message);
  } else {
    bus.Log(priority, message);
  }
}

// Without values the message is the base Message itself: no formatting.
template <class... Args>
void LogPlain(const MessageContext* context, MessagePriority priority, const std::wstring& format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    const Message message(true, format);
    PostToBus(context, priority, message);
  } else {
    const MessageFor_t<Args...> message(true, format, std::move(args)...);
    PostToBus(context, priority, message);
  }
}

template <class... Args>
void LogKeyed(const MessageContext* context, const CNetObjectKey& key, MessagePriority priority,
              const std::wstring& format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    const Message message(key, true, format);
    PostToBus(context, priority, message);
  } else {
    const MessageFor_t<Args...> message(key, true, format, std::move(args)...);
    PostToBus(context, priority, message);
  }
}

}  // namespace ZMessaging::detail

// At a priority given as template argument: LogWithPriority<MessagePriority::System>(format, values...).
template <ZMessaging::MessagePriority P, class... Args>
void LogWithPriority(const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, P, format, std::move(args)...);
}

// About a network object, in a message context, at a priority given as template argument.
template <ZMessaging::MessagePriority P, class... Args>
void LogWithPriorityInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                              const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, P, format, std::move(args)...);
}

// ---- Exception (0x1000): exception report; ends a running simulation

template <class... Args>
void LogException(const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Exception, format, std::move(args)...);
}

template <class... Args>
void LogExceptionInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Exception, format, std::move(args)...);
}

template <class... Args>
void LogExceptionForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Exception, format, std::move(args)...);
}

template <class... Args>
void LogExceptionForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                    const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Exception, format, std::move(args)...);
}

// ---- Critical (0x2000): error that ends a running simulation

template <class... Args>
void LogCritical(const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Critical, format, std::move(args)...);
}

template <class... Args>
void LogCriticalInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Critical, format, std::move(args)...);
}

template <class... Args>
void LogCriticalForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Critical, format, std::move(args)...);
}

template <class... Args>
void LogCriticalForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                   const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Critical, format, std::move(args)...);
}

// ---- Error (0x3000): error; a run goes on

template <class A1, class... Args>
void LogError(const std::wstring& format, A1 a1, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Error, format, std::move(a1), std::move(args)...);
}

template <class... Args>
void LogErrorInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Error, format, std::move(args)...);
}

template <class... Args>
void LogErrorForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Error, format, std::move(args)...);
}

template <class... Args>
void LogErrorForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Error, format, std::move(args)...);
}

// ---- Warning (0x4000)

template <class A1, class... Args>
void LogWarning(const std::wstring& format, A1 a1, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Warning, format, std::move(a1), std::move(args)...);
}

template <class... Args>
void LogWarningInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Warning, format, std::move(args)...);
}

template <class... Args>
void LogWarningForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Warning, format, std::move(args)...);
}

template <class... Args>
void LogWarningForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                  const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Warning, format, std::move(args)...);
}

// ---- Note (0x5000)

template <class A1, class... Args>
void LogNote(const std::wstring& format, A1 a1, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Note, format, std::move(a1), std::move(args)...);
}

template <class... Args>
void LogNoteInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Note, format, std::move(args)...);
}

template <class... Args>
void LogNoteForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Note, format, std::move(args)...);
}

template <class... Args>
void LogNoteForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                               const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Note, format, std::move(args)...);
}

// ---- System (0x6000): progress, times, tracing

template <class A1, class... Args>
void LogSystem(const std::wstring& format, A1 a1, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::System, format, std::move(a1), std::move(args)...);
}

template <class... Args>
void LogSystemInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::System, format, std::move(args)...);
}

template <class... Args>
void LogSystemForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::System, format, std::move(args)...);
}

template <class... Args>
void LogSystemForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                 const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::System, format, std::move(args)...);
}

// ---- Debug (0x7000)

template <class A1, class... Args>
void LogDebug(const std::wstring& format, A1 a1, Args... args) {
  ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Debug, format, std::move(a1), std::move(args)...);
}

template <class... Args>
void LogDebugInContext(ZMessaging::MessageContext& context, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogPlain(&context, ZMessaging::MessagePriority::Debug, format, std::move(args)...);
}

template <class... Args>
void LogDebugForObject(const CNetObjectKey& key, const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(nullptr, key, ZMessaging::MessagePriority::Debug, format, std::move(args)...);
}

template <class... Args>
void LogDebugForObjectInContext(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                const std::wstring& format, Args... args) {
  ZMessaging::detail::LogKeyed(&context, key, ZMessaging::MessagePriority::Debug, format, std::move(args)...);
}
