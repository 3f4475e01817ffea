#pragma once
// The thread count of the task scheduler that runs set up, read from the
// scheduler's own message as it starts, for runs driven through the
// automation: those release the scheduler before the test can ask it.

#include "platform/msgbus/message_priority.h"
#include "platform/msgbus/recording_writer.h"

#include <string>

namespace zolvan::testing {

class SchedulerThreadsSeen {
 public:
  SchedulerThreadsSeen()
      : log_(kWriterId, ZMessaging::MessagePriority::Debug, ZMessaging::MessagePriority::Debug) {}

  // The thread count of the last scheduler set up while this lived; 1 when
  // none was (a run on one thread sets up none).
  int Last() const {
    static const std::wstring kStart = L"[Multithreading] Initializing TBB task scheduler using ";
    int last = 1;
    for (const std::wstring& text : log_->Texts(ZMessaging::MessagePriority::Debug))
      if (text.rfind(kStart, 0) == 0) last = std::stoi(text.substr(kStart.size()));
    return last;
  }

 private:
  static constexpr uint16_t kWriterId = 0xF01;
  ZMessaging::ScopedRecordingWriter log_;
};

}  // namespace zolvan::testing
