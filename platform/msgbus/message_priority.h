#pragma once
// Severity of a posted message. A lower value is more severe; writers receive
// the messages whose priority lies within their own [lowest, highest] range.

#include <cstdint>

namespace ZMessaging {

enum class MessagePriority : uint32_t {
  Exception = 0x1000,  // report of a caught exception; ends a running simulation
  Critical = 0x2000,   // error that must end a running simulation
  Error = 0x3000,      // error that leaves a run going
  Warning = 0x4000,
  Note = 0x5000,
  System = 0x6000,  // progress, load and run times, tracing
  Debug = 0x7000,
};

}  // namespace ZMessaging
