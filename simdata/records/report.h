#pragma once
// The kernel's two failure reports: an allocation that failed, and a broken
// internal invariant. Both report and return; the caller carries on with its
// own failure value (a null result) or with the values at hand.
//
// The reports go through one replaceable handler so that the run control can
// route them to the message bus and the assertion report, and tests can count
// them. The default handler writes one line to standard error.

namespace zolvan::kernel {

struct KernelReportHandler {
  // An allocation of a kernel record or list node failed.
  void (*outOfMemory)() = nullptr;
  // An internal invariant does not hold. `source` is the module name without
  // extension ("struktur", "liste", ...), `signature` the reporting function's
  // signature; `message` may be null.
  void (*assertion)(const char* source, int line, const char* signature, const char* message) = nullptr;
};

// Installs `handler` (a member left null keeps the default) and returns the
// previous one so callers can restore it.
KernelReportHandler setKernelReportHandler(const KernelReportHandler& handler);

// Reports a failed allocation. Returns 0, the value the callers pass on.
int reportOutOfMemory();

// Reports a broken invariant; the computation goes on.
void kernelAssert(const char* source, int line, const char* signature, const char* message = nullptr);

}  // namespace zolvan::kernel
