/*
 * Keeps a second process from writing the same result set, by holding an flock on a file named
 * after the network. The one lock of the process lives in a static HeldLock, which
 * AcquireResultSetLock fills and ReleaseResultSetLock empties. Only a lock held elsewhere refuses
 * the run; when no lock can be made at all, the run goes ahead without one.
 */
#include "evaluation/result_set_lock.h"

#include "services/result_names.h"

#include "core/message_log.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/meta_filename.h"
#include "platform/zutils/text_conversion.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zolvan::evaluation {
namespace {

constexpr const wchar_t* kLockExtension = L".lock";
constexpr std::size_t kPidTextMax = 32;  // characters read from a lock file

// A descriptor of -1 means that nothing is held. The lock lasts as long as the descriptor stays
// open.
struct HeldLock {
  int descriptor = -1;
  std::wstring path;
};

HeldLock& held() {
  static HeldLock lock;
  return lock;
}

// "<output folder, else the network file's folder>/<name>.lock"; empty
// without a network file name.
std::wstring lockFileName(const CNetwork& network) {
  const ZUtils::FilePath input(ZUtils::FileNameToWide(ResultNetworkFileName(network)));
  if (input.GetFileName().empty()) return {};
  std::wstring folder =
      ZUtils::CMetaFilename(ZUtils::FileNameToWide(network.GetEvaluation().GetOutputDirectory())).GetFullFilename();
  if (folder.empty()) folder = input.GetFullPath(false);
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  return folder + input.GetFileName() + kLockExtension;
}

// The process number the holder wrote into the file; empty when none.
std::wstring holderOf(int descriptor) {
  char text[kPidTextMax] = {};
  const ssize_t n = ::pread(descriptor, text, sizeof text - 1, 0);
  // An empty file and a failed read both give no number, and the message then says "unknown".
  if (n <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return ZUtils::Utf8ToWide(pid);
}

}  // namespace

bool AcquireResultSetLock(const CNetwork& network) {
  const std::wstring path = lockFileName(network);
  HeldLock& lock = held();
  if (lock.descriptor >= 0 && lock.path == path) return true;
  // Reached with another path than the one held, so the old lock is given up before a new one is
  // tried.
  ReleaseResultSetLock();
  if (path.empty()) return true;
  const std::string file = ZUtils::WideToFileName(path);
  // Opened without truncation, so a refused process can still read the holder's number. O_CLOEXEC
  // keeps started programs from inheriting the descriptor and with it the lock.
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // No lock file, no lock: the result files report what keeps them from
  // the folder.
  if (descriptor < 0) return true;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, before another call can change errno.
    const int error = errno;
    if (error != EWOULDBLOCK) {
      ::close(descriptor);
      return true;
    }
    const std::wstring holder = holderOf(descriptor);
    ::close(descriptor);
    const ZUtils::FilePath lockPath(path);
    LogError(L"The results of %s in the folder %s are being written by another run of the program (process %s): "
             L"this run is not started, so that the two do not mix their result files and database rows. Let the "
             L"other run end, or give this one another output folder (evaluation attribute outputDir).",
             lockPath.GetFileName(), lockPath.GetFullPath(false), holder.empty() ? std::wstring(L"unknown") : holder);
    return false;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Written only once the lock is held. Without the truncation, "99" written over "12345" would
  // leave the digits 45 on a second line.
  if (::ftruncate(descriptor, 0) == 0) (void)::pwrite(descriptor, pid.data(), pid.size(), 0);
  lock.descriptor = descriptor;
  lock.path = path;
  return true;
}

void ReleaseResultSetLock() {
  HeldLock& lock = held();
  if (lock.descriptor < 0) return;
  ::flock(lock.descriptor, LOCK_UN);
  ::close(lock.descriptor);
  lock = HeldLock{};
}

}  // namespace zolvan::evaluation
