#include "platform/os/crash_report.h"

#include "platform/os/library_call.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZOs {
namespace {

constexpr std::size_t kFileNameMax = 4096;
constexpr std::size_t kReportMax = 8192;
// The handler's own stack, big enough for the formatting below.
constexpr std::size_t kHandlerStackBytes = 64 * 1024;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFileMode = 0644;
constexpr int kSecondDecimals = 2;
constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
// Simulation seconds beyond this are printed as "large" rather than
// overflowing the integer conversion.
constexpr double kLargestPrintedSecond = 1e15;

// Two buffers for the file name: the one being written is never the one a
// handler may be reading.
char gFileNames[2][kFileNameMax];
std::atomic<int> gFileNameIndex{-1};
std::atomic<double (*)()> gClock{nullptr};
char gReport[kReportMax];
char gAltStack[kHandlerStackBytes];

// Appends text to a fixed buffer, never past its end.
struct Text {
  char* data;
  std::size_t size;
  std::size_t length = 0;
  void add(const char* s) {
    while (s && *s && length + 1 < size) data[length++] = *s++;
    data[length] = '\0';
  }
  void addUnsigned(uint64_t value, int base) {
    char digits[32];
    int n = 0;
    do {
      const int digit = static_cast<int>(value % static_cast<uint64_t>(base));
      digits[n++] = static_cast<char>(digit < kDecimalBase ? '0' + digit : 'a' + digit - kDecimalBase);
      value /= static_cast<uint64_t>(base);
    } while (value != 0 && n < static_cast<int>(sizeof digits));
    char reversed[33];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    add(reversed);
  }
  void addInt(int64_t value) {
    if (value < 0) {
      add("-");
      addUnsigned(static_cast<uint64_t>(-(value + 1)) + 1, kDecimalBase);
    } else {
      addUnsigned(static_cast<uint64_t>(value), kDecimalBase);
    }
  }
  void addSeconds(double seconds) {
    if (!(std::fabs(seconds) < kLargestPrintedSecond)) {
      add("large");
      return;
    }
    if (seconds < 0) {
      add("-");
      seconds = -seconds;
    }
    int64_t scale = 1;
    for (int i = 0; i < kSecondDecimals; ++i) scale *= kDecimalBase;
    const auto scaled = static_cast<int64_t>(seconds * static_cast<double>(scale) + 0.5);
    addInt(scaled / scale);
    add(".");
    const int64_t fraction = scaled % scale;
    for (int64_t digit = scale / kDecimalBase; digit > 0; digit /= kDecimalBase)
      addUnsigned(static_cast<uint64_t>(fraction / digit % kDecimalBase), kDecimalBase);
  }
};

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written <= 0) return;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The handler of the fatal signals.
void StructuredExceptionReporter(int signal, siginfo_t* info, void* /*context*/) {
  const std::size_t length = FormatCrashReport(signal, info ? info->si_addr : nullptr, gReport, sizeof gReport);
  writeAll(STDERR_FILENO, gReport, length);
  const int index = gFileNameIndex.load(std::memory_order_acquire);
  if (index >= 0 && gFileNames[index][0] != '\0') {
    const int fd = ::open(gFileNames[index], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
      writeAll(fd, gReport, length);
      ::close(fd);
    }
  }
  // Ends the process by the same signal, as it would have ended without
  // the report: the exit status names it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace

std::size_t FormatCrashReport(int signal, const void* address, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  Text text{buffer, size};
  text.add("ExceptionCode = ");
  text.addInt(signal);
  text.add("\nExceptionFlags = 0\nExceptionAddress = 0x");
  text.addUnsigned(reinterpret_cast<uintptr_t>(address), kHexBase);
  text.add("\nSignal = ");
  text.add(signalName(signal));
  const LibraryCallSlot* slot = ThisThreadLibraryCall();
  const char* library = slot ? slot->library.load(std::memory_order_acquire) : nullptr;
  if (library) {
    text.add("\nLibrary = ");
    text.add(library);
    const char* function = slot->function.load(std::memory_order_relaxed);
    if (function) {
      text.add(" (");
      text.add(function);
      text.add(")");
    }
  } else {
    text.add("\nLibrary = none (in the program)");
  }
  if (double (*clock)() = gClock.load(std::memory_order_acquire)) {
    text.add("\nSimulation second = ");
    text.addSeconds(clock());
  }
  text.add("\n");
  return text.length;
}

void SetCrashReportFile(const std::string& fileName) {
  const int next = gFileNameIndex.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  const std::size_t length = std::min(fileName.size(), kFileNameMax - 1);
  std::memcpy(gFileNames[next], fileName.data(), length);
  gFileNames[next][length] = '\0';
  gFileNameIndex.store(next, std::memory_order_release);
}

void SetCrashReportClock(double (*simulationSecond)()) { gClock.store(simulationSecond, std::memory_order_release); }

void InstallCrashReporter() {
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = StructuredExceptionReporter;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace ZOs
