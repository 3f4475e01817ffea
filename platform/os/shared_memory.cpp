/*
 * Wraps POSIX shared memory and named semaphores, so that processes can share a block of bytes and
 * wake one another by name. A memory object is opened or created first and mapped second, since
 * Map works on the descriptor left in fd_. When opening, creating or mapping fails, lastError_
 * holds an errno value. Opening again first closes what was held, and Close may be called
 * repeatedly.
 */
#include "platform/os/shared_memory.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace ZOs {
namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr std::size_t kMaxNameLength = 200;
constexpr long kNanosecondsPerSecond = 1000000000L;

// The leading slash makes the name refer to the same object in every process; the name check lets
// no further slash through.
std::string posixName(const std::string& name) { return "/" + name; }

}  // namespace

bool IsValidSharedObjectName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Open(const std::string& name) {
  Close();
  if (!IsValidSharedObjectName(name)) {
    lastError_ = EINVAL;
    return false;
  }
  fd_ = shm_open(posixName(name).c_str(), O_RDWR, 0);
  if (fd_ < 0) {
    lastError_ = errno;
    return false;
  }
  name_ = name;
  return true;
}

bool SharedMemory::Create(const std::string& name, std::size_t size) {
  Close();
  if (!IsValidSharedObjectName(name)) {
    lastError_ = EINVAL;
    return false;
  }
  // O_EXCL turns an existing object of this name into an error, so created_ marks only objects
  // made here, and Close unlinks no others.
  fd_ = shm_open(posixName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, kOwnerOnly);
  if (fd_ < 0) {
    lastError_ = errno;
    return false;
  }
  name_ = name;
  created_ = true;
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    // Read before Close, whose own system calls may change errno.
    lastError_ = errno;
    Close();
    return false;
  }
  return true;
}

bool SharedMemory::Map(std::size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    lastError_ = errno;
    return false;
  }
  // Mapping beyond the object's end would fault on first touch.
  if (static_cast<std::size_t>(info.st_size) < size) {
    lastError_ = EINVAL;
    return false;
  }
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) {
    lastError_ = errno;
    return false;
  }
  data_ = static_cast<unsigned char*>(data);
  size_ = size;
  return true;
}

void SharedMemory::Close() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // This removes just the name; processes that already have the object mapped keep their memory.
  if (created_) shm_unlink(posixName(name_).c_str());
  created_ = false;
  name_.clear();
}

NamedEvent::~NamedEvent() { Close(); }

bool NamedEvent::CreateOrOpen(const std::string& name) {
  Close();
  if (!IsValidSharedObjectName(name)) {
    lastError_ = EINVAL;
    return false;
  }
  // An existing semaphore is opened with its count as it stands; the mode and the count of 0 apply
  // only to a new one.
  sem_t* semaphore = sem_open(posixName(name).c_str(), O_CREAT, kOwnerOnly, 0U);
  if (semaphore == SEM_FAILED) {
    lastError_ = errno;
    return false;
  }
  semaphore_ = semaphore;
  name_ = name;
  return true;
}

// Each post adds one to the count, so a signal sent before anyone waits is kept and lets one later
// Wait through.
bool NamedEvent::Signal() {
  if (!semaphore_) return false;
  if (sem_post(static_cast<sem_t*>(semaphore_)) == 0) return true;
  lastError_ = errno;
  return false;
}

bool NamedEvent::Wait(double timeoutSeconds) {
  if (!semaphore_) return false;
  timespec until{};
  // sem_timedwait expects an absolute time on this clock, not a duration.
  clock_gettime(CLOCK_REALTIME, &until);
  // Rounding down keeps the nanosecond part from going negative: -0.5 s becomes -1 s plus
  // 500000000 ns.
  const double whole = std::floor(timeoutSeconds);
  until.tv_sec += static_cast<time_t>(whole);
  until.tv_nsec += static_cast<long>((timeoutSeconds - whole) * kNanosecondsPerSecond);
  // The nanoseconds must stay below one second: 900000000 plus 0.25 s gives 1150000000, carried
  // over as 1 s and 150000000 ns.
  if (until.tv_nsec >= kNanosecondsPerSecond) {
    until.tv_sec += 1;
    until.tv_nsec -= kNanosecondsPerSecond;
  }
  while (sem_timedwait(static_cast<sem_t*>(semaphore_), &until) != 0) {
    // A signal handler can interrupt the wait; as the deadline is absolute, waiting again does not
    // lengthen it.
    if (errno == EINTR) continue;
    lastError_ = errno;
    return false;
  }
  return true;
}

void NamedEvent::Reset() {
  if (!semaphore_) return;
  // Takes off one count at a time without blocking, until none is left.
  while (sem_trywait(static_cast<sem_t*>(semaphore_)) == 0) {
  }
}

void NamedEvent::Close(bool remove) {
  if (semaphore_) sem_close(static_cast<sem_t*>(semaphore_));
  semaphore_ = nullptr;
  if (remove && !name_.empty()) sem_unlink(posixName(name_).c_str());
  name_.clear();
}

}  // namespace ZOs
