/*
 * Runs a task on a new thread while the caller blocks, and lists the running tasks process-wide so
 * that another thread can cancel or name the latest one. RunningScope enters the task before its
 * thread starts and removes it after the join, so a listed pointer refers to a task still in use.
 * One mutex guards that list; each task's own mutex guards its progress.
 */
#include "platform/ui/async_task.h"

#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct RunningTask {
  AsyncTask* task;
  std::wstring title;
};

std::mutex& runningLock() {
  static std::mutex lock;
  return lock;
}

// Innermost last: a task may itself run a task and wait for it.
std::vector<RunningTask>& running() {
  static std::vector<RunningTask> tasks;
  return tasks;
}

// Keeps the task in the running list for as long as it runs.
class RunningScope {
 public:
  RunningScope(AsyncTask& task, const std::wstring& title) : task_(task) {
    const std::lock_guard<std::mutex> guard(runningLock());
    running().push_back({&task, title});
  }
  ~RunningScope() {
    const std::lock_guard<std::mutex> guard(runningLock());
    auto& tasks = running();
    // Searched by address instead of popping the last entry, because tasks started from different
    // threads may end in any order.
    for (auto it = tasks.begin(); it != tasks.end(); ++it)
      if (it->task == &task_) {
        tasks.erase(it);
        break;
      }
  }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  AsyncTask& task_;
};

constexpr int kTaskFailed = 1;

}  // namespace

void AsyncTask::Inform(uint32_t total, uint32_t current) {
  const std::lock_guard<std::mutex> guard(progressLock_);
  total_ = total;
  current_ = current;
}

void AsyncTask::Inform(const std::wstring& text) {
  const std::lock_guard<std::mutex> guard(progressLock_);
  text_ = text;
}

uint32_t AsyncTask::GetTotal() const {
  const std::lock_guard<std::mutex> guard(progressLock_);
  return total_;
}

uint32_t AsyncTask::GetCurrent() const {
  const std::lock_guard<std::mutex> guard(progressLock_);
  return current_;
}

std::wstring AsyncTask::GetText() const {
  const std::lock_guard<std::mutex> guard(progressLock_);
  return text_;
}

int RunAsyncTask(AsyncTask& task, const std::wstring& title) {
  const RunningScope scope(task, title);
  int result = kTaskFailed;
  // An exception must not leave the task thread: it would end the process.
  std::thread worker([&task, &result] {
    try {
      result = task.Run();
    } catch (...) {
      result = kTaskFailed;
    }
  });
  // After the join the worker's write to `result` is visible here and its captured references are
  // no longer used.
  worker.join();
  return result;
}

bool CancelRunningAsyncTask() {
  const std::lock_guard<std::mutex> guard(runningLock());
  if (running().empty()) return false;
  // Called with the list locked, so the task cannot leave the list meanwhile; a Cancel override
  // must not call back into functions that take this lock.
  running().back().task->Cancel();
  return true;
}

std::wstring RunningAsyncTaskTitle() {
  const std::lock_guard<std::mutex> guard(runningLock());
  return running().empty() ? std::wstring() : running().back().title;
}
