#pragma once
// AsyncTaskProgress: the progress of a read or creation that runs as a task,
// passed on to the task (for its progress display), with the task's cancel
// as the progress's.

#include "platform/ui/async_task.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <string>

namespace zolvan::assignment {

class AsyncTaskProgress : public CProgress {
 public:
  explicit AsyncTaskProgress(AsyncTask& task) : task_(task) {}
  void SetText(const std::wstring& text) override {
    CProgress::SetText(text);
    task_.Inform(text);
  }
  void SetProgress(uint32_t position, uint32_t total) override {
    CProgress::SetProgress(position, total);
    task_.Inform(total, position);
  }
  bool IsCancelled() const override { return task_.IsCanceled(); }

 private:
  AsyncTask& task_;
};

}  // namespace zolvan::assignment
