#include "platform/os/crash_report.h"

#include "platform/os/library_call.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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
// The exit code of a library's exit(0) in a run: the run did not end well.
constexpr int kLibraryExitFailure = 1;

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

// "\nLibrary = <path> (<function>)" of the call in progress on this thread;
// false (and the line says so) when there is none.
bool addLibraryCall(Text& text) {
  const LibraryCallSlot* slot = ThisThreadLibraryCall();
  const char* library = slot ? slot->library.load(std::memory_order_acquire) : nullptr;
  if (!library) {
    text.add("\nLibrary = none (in the program)");
    return false;
  }
  text.add("\nLibrary = ");
  text.add(library);
  if (const char* function = slot->function.load(std::memory_order_relaxed)) {
    text.add(" (");
    text.add(function);
    text.add(")");
  }
  return true;
}

void addSimulationSecond(Text& text) {
  if (double (*clock)() = gClock.load(std::memory_order_acquire)) {
    text.add("\nSimulation second = ");
    text.addSeconds(clock());
  }
}

// To standard error and the exception file.
void writeReport(const char* report, std::size_t length) {
  writeAll(STDERR_FILENO, report, length);
  const int index = gFileNameIndex.load(std::memory_order_acquire);
  if (index >= 0 && gFileNames[index][0] != '\0') {
    const int fd = ::open(gFileNames[index], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
      writeAll(fd, report, length);
      ::close(fd);
    }
  }
}

bool inLibraryCall() {
  const LibraryCallSlot* slot = ThisThreadLibraryCall();
  return slot && slot->library.load(std::memory_order_acquire);
}

// Run by exit() before the destructors of the objects made before it was
// registered.
void onExit(int status, void* /*unused*/) {
  if (!inLibraryCall()) return;
  const std::size_t length = FormatLibraryExitReport(status, gReport, sizeof gReport);
  writeReport(gReport, length);
  ::_exit(status != 0 ? status : kLibraryExitFailure);
}

// The handler of the fatal signals.
void StructuredExceptionReporter(int signal, siginfo_t* info, void* /*context*/) {
  const std::size_t length = FormatCrashReport(signal, info ? info->si_addr : nullptr, gReport, sizeof gReport);
  writeReport(gReport, length);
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
  addLibraryCall(text);
  addSimulationSecond(text);
  text.add("\n");
  return text.length;
}

std::size_t FormatLibraryExitReport(int status, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  Text text{buffer, size};
  text.add("A library ended the program with exit(); the run's result files are left unfinished (*.tmp).");
  text.add("\nExit status = ");
  text.addInt(status);
  addLibraryCall(text);
  addSimulationSecond(text);
  text.add("\n");
  return text.length;
}

void GuardAgainstExitFromLibraries() { ::on_exit(onExit, nullptr); }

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
