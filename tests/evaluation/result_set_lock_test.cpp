// Two programs on the same network folder: while one writes the network's
// result set, a run of the other is refused before it writes anything, with
// a message that names the folder and the process; the lock goes when the
// process that holds it ends, however it ends.

#include "evaluation/result_set_lock.h"

#include "platform/msgbus/message_priority.h"
#include "tests/common/message_capture.h"
#include "tests/common/sqlite_query.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

std::unique_ptr<CNetwork> loadExample() {
  auto net = std::make_unique<CNetwork>();
  net->Read(kExample.string());
  net->GetSimulation().useAllCores = false;
  net->GetSimulation().numCores = 1;
  net->GetSimulation().useMaxSimSpeed = true;
  net->GetSimulation().simPeriod = 30;
  return net;
}

// Another program holding the lock: a child process that takes it, writes
// its process number as the program does and waits until it is killed.
class OtherProgram {
 public:
  explicit OtherProgram(const fs::path& lockFile) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Gone with the test, whatever ends it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      const std::string pid = std::to_string(::getpid()) + "\n";
      if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) < 0) ::_exit(1);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char go = 0;
    started_ = ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherProgram() { Kill(); }
  bool Started() const { return started_; }
  pid_t Pid() const { return pid_; }
  // Ends as a crash would: nothing of the program runs any more.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

TEST(ResultSetLock, ARunIsRefusedWhileAnotherProgramWritesTheSameResultsAndStartsOnceItHasEnded) {
  EvaluationRun run(loadExample());
  ASSERT_TRUE(run.network->GetEvaluation().databaseActive);
  OtherProgram other(run.folder / "net.lock");
  ASSERT_TRUE(other.Started());
  {
    MessageCapture errors(ZMessaging::MessagePriority::Error);
    EXPECT_FALSE(run.Start());
    const std::wstring expected = L"The results of net in the folder " + run.folder.wstring() +
                                  L" are being written by another run of the program (process " +
                                  std::to_wstring(other.Pid()) + L"): this run is not started";
    EXPECT_TRUE(errors.Has(expected)) << errors.All();
    run.Stop();
  }
  // Nothing of the refused run reached the folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(run.folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "net.inpx" || name == "net.lock") << name;
  }

  // The other program ends as a crash would: its lock goes with it.
  other.Kill();
  ASSERT_TRUE(run.Start());
  // The last step of the period ends the run; one more would start the next.
  const CSimulation& simulation = run.network->GetSimulation();
  const int64_t steps = static_cast<int64_t>(simulation.simPeriod) * simulation.simRes;
  for (int64_t n = 1; n < steps - 1 && run.Step(); ++n) {
  }
  run.Stop();
  EXPECT_TRUE(fs::exists(run.folder / "net_001.merp"));
  const SqlRows rows = QuerySqliteFile(run.folder / "net.db", "SELECT DISTINCT SimRunID FROM PedestrianTravelTimeRawData");
  EXPECT_EQ(rows, (SqlRows{{"1"}}));
  // While this program holds the lock, the file names it.
  ASSERT_TRUE(evaluation::AcquireResultSetLock(*run.network));
  EXPECT_EQ(ReadBytes(run.folder / "net.lock"), std::to_string(::getpid()) + "\n");
  const int fd = ::open((run.folder / "net.lock").c_str(), O_RDWR);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "held";
  evaluation::ReleaseResultSetLock();
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "released";
  ::close(fd);
}

}  // namespace
}  // namespace zolvan::testing
