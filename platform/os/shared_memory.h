#pragma once
// Named shared memory and named events between two processes of one user on
// one machine: POSIX shared memory (shm_open, mmap) and POSIX named
// semaphores stand in for file mappings and auto-resetting events. Objects
// this side creates get the permissions 0600, so no other user can open
// them. Names are plain ("ZOLVAN530_DSI_sharedMemory"); the leading slash
// POSIX wants is added here.

#include <cstddef>
#include <string>

namespace ZOs {

// Whether `name` is usable as a shared-object name here: 1 to 200
// characters, letters, digits and '_' only.
bool IsValidSharedObjectName(const std::string& name);

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the existing object `name` for reading and writing; false (errno
  // kept in LastError) when it does not exist or cannot be opened.
  bool Open(const std::string& name);
  // Creates the object `name` (0600), failing when it exists already, and
  // sizes it to `size` bytes filled with zeros.
  bool Create(const std::string& name, std::size_t size);
  // Maps `size` bytes of the opened object; false when the object is
  // smaller or the mapping fails.
  bool Map(std::size_t size);
  // Unmaps and closes; a created object is also removed by name.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  int LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string name_;
  bool created_ = false;
  int lastError_ = 0;
};

class NamedEvent {
 public:
  NamedEvent() = default;
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event `name` not signalled (0600), or opens it when it
  // exists. False (errno in LastError) when neither works.
  bool CreateOrOpen(const std::string& name);
  // Wakes one waiter (or the next wait).
  bool Signal();
  // Waits until signalled, at most `timeoutSeconds`; true when signalled
  // (the signal is used up: auto-reset), false on time-out or error.
  bool Wait(double timeoutSeconds);
  // Forgets pending signals.
  void Reset();
  // Closes; with `remove` the name goes too.
  void Close(bool remove = false);

  bool IsOpen() const { return semaphore_ != nullptr; }
  int LastError() const { return lastError_; }

 private:
  void* semaphore_ = nullptr;  // sem_t*
  std::string name_;
  int lastError_ = 0;
};

}  // namespace ZOs
