/*
 * Runs small functions as tasks through RunAsyncTask and checks the result handed back, the thread
 * used, the title readable meanwhile and a cancel from outside. FunctionTask turns a callable into
 * a task and passes itself in, so a lambda can report progress and poll for the cancel.
 */
#include "platform/ui/async_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace {

class FunctionTask : public AsyncTask {
 public:
  explicit FunctionTask(std::function<int(AsyncTask&)> work) : AsyncTask(3), work_(std::move(work)) {}
  int Run() override { return work_(*this); }

 private:
  std::function<int(AsyncTask&)> work_;
};

TEST(AsyncTask, RunsOnATaskThreadAndGivesItsResult) {
  struct Case {
    const char* name;
    std::function<int(AsyncTask&)> work;
    int result;
  };
  const std::thread::id caller = std::this_thread::get_id();
  const Case cases[] = {
      {"success", [](AsyncTask&) { return 0; }, 0},
      {"failure value passes through", [](AsyncTask&) { return 5; }, 5},
      {"an exception is a failure", [](AsyncTask&) -> int { throw std::runtime_error("broken file"); }, 1},
      {"on a thread of its own", [caller](AsyncTask&) { return std::this_thread::get_id() == caller ? 9 : 0; }, 0},
      {"its title is shown while it runs",
       [](AsyncTask&) { return RunningAsyncTaskTitle() == L"Read path file" ? 0 : 9; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FunctionTask task(c.work);
    EXPECT_EQ(RunAsyncTask(task, L"Read path file"), c.result);
  }
  EXPECT_EQ(RunningAsyncTaskTitle(), L"") << "nothing runs any more";
  EXPECT_FALSE(CancelRunningAsyncTask());
}

// The task waits for the cancel; another thread offers it once the task runs.
TEST(AsyncTask, TheRunningTaskCanBeCancelled) {
  FunctionTask task([](AsyncTask& self) {
    // Total first, then current; set before the wait so that 10 of 100 can still be read after the
    // task has ended.
    self.Inform(100, 10);
    while (!self.IsCanceled()) std::this_thread::yield();
    return 1;
  });
  // A cancel offered while nothing runs returns false and would leave the task spinning forever,
  // so this thread first waits until the title shows the task running.
  std::thread user([] {
    while (RunningAsyncTaskTitle() != L"Wait") std::this_thread::yield();
    EXPECT_TRUE(CancelRunningAsyncTask());
  });
  EXPECT_EQ(RunAsyncTask(task, L"Wait"), 1);
  user.join();
  EXPECT_TRUE(task.IsCanceled());
  EXPECT_EQ(task.GetCurrent(), 10u);
  EXPECT_EQ(task.GetTotal(), 100u);
}

}  // namespace
