#include "services/interrupt_signals.h"

#include <array>
#include <atomic>
#include <csignal>

#include <signal.h>

namespace zolvan::run {
namespace {

constexpr std::array<int, 3> kInterruptSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, hence a lock-free atomic.
std::atomic<int> gPendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onInterruptSignal(int signalNumber) {
  int none = 0;
  if (!gPendingSignal.compare_exchange_strong(none, signalNumber)) {
    // The first one was not answered yet: the default action ends the process.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
  }
}

std::array<struct sigaction, kInterruptSignals.size()>& previousActions() {
  static std::array<struct sigaction, kInterruptSignals.size()> actions{};
  return actions;
}

}  // namespace

InterruptSignalScope::InterruptSignalScope() {
  gPendingSignal.store(0);
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read of the next command returns.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kInterruptSignals.size(); ++i)
    sigaction(kInterruptSignals[i], &action, &previousActions()[i]);
}

InterruptSignalScope::~InterruptSignalScope() {
  for (std::size_t i = 0; i < kInterruptSignals.size(); ++i)
    sigaction(kInterruptSignals[i], &previousActions()[i], nullptr);
  gPendingSignal.store(0);
}

int PendingInterruptSignal() { return gPendingSignal.load(); }

void NoteInterruptSignal(int signalNumber) { onInterruptSignal(signalNumber); }

void ClearInterruptSignal() { gPendingSignal.store(0); }

const char* InterruptSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "an interrupt signal";
  }
}

}  // namespace zolvan::run
