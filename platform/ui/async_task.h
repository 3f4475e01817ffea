#pragma once
// AsyncTask and RunAsyncTask: a long operation (reading a big file) runs on a
// task thread of its own while the caller waits for its end. The task tells
// its progress through Inform and asks IsCanceled where it can stop; the
// progress display offers the cancel (CancelRunningAsyncTask, as its Cancel
// button would). The caller owns the task: it lives on the caller's stack,
// and RunAsyncTask returns only after Run has ended, so nothing the task
// refers to can go away while it runs.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class AsyncTask {
 public:
  // `kind` says what the task does to the network (its value is kept, the
  // runner treats every kind alike).
  explicit AsyncTask(uint32_t kind) : kind_(kind) {}
  virtual ~AsyncTask() = default;
  AsyncTask(const AsyncTask&) = delete;
  AsyncTask& operator=(const AsyncTask&) = delete;

  // The work; 0 for success, another value for failure.
  virtual int Run() = 0;
  // Asks the task to stop at its next IsCanceled; any thread may call it.
  virtual void Cancel() { canceled_.store(true, std::memory_order_release); }
  bool IsCanceled() const { return canceled_.load(std::memory_order_acquire); }

  // Progress: `current` of `total` steps, or the step's text.
  void Inform(uint32_t total, uint32_t current);
  void Inform(const std::wstring& text);
  uint32_t GetTotal() const;
  uint32_t GetCurrent() const;
  std::wstring GetText() const;

  uint32_t GetKind() const { return kind_; }

 private:
  const uint32_t kind_;
  std::atomic<bool> canceled_{false};
  mutable std::mutex progressLock_;
  uint32_t total_ = 0;
  uint32_t current_ = 0;
  std::wstring text_;
};

// Runs `task` on a task thread under `title` and waits for its end. The
// result is Run's; an exception out of Run is a failure (1), never a crash.
int RunAsyncTask(AsyncTask& task, const std::wstring& title);

// Cancels the task that RunAsyncTask runs now; false when none runs.
bool CancelRunningAsyncTask();
// The title of the task running now; empty when none runs.
std::wstring RunningAsyncTaskTitle();
