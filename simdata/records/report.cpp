/*
 * Passes failure reports to a process-wide pair of callbacks, which write to standard error until
 * others are installed.
 */
#include "simdata/records/report.h"

#include <cstdio>

namespace zolvan::kernel {
namespace {

void defaultOutOfMemory() { std::fputs("zolvan: out of memory in the simulation kernel\n", stderr); }

void defaultAssertion(const char* source, int line, const char* signature, const char* message) {
  std::fprintf(stderr, "zolvan: internal assertion in %s line %d (%s)%s%s\n", source, line, signature,
               message ? ": " : "", message ? message : "");
}

KernelReportHandler& currentHandler() {
  static KernelReportHandler handler{&defaultOutOfMemory, &defaultAssertion};
  return handler;
}

}  // namespace

KernelReportHandler setKernelReportHandler(const KernelReportHandler& handler) {
  // Copied before the overwrite, so the caller gets the old callbacks. The swap takes no lock, so
  // it must not run while another thread reports.
  KernelReportHandler previous = currentHandler();
  // A null member becomes the default, so the report functions can call both without a check.
  currentHandler().outOfMemory = handler.outOfMemory ? handler.outOfMemory : &defaultOutOfMemory;
  currentHandler().assertion = handler.assertion ? handler.assertion : &defaultAssertion;
  return previous;
}

int reportOutOfMemory() {
  currentHandler().outOfMemory();
  return 0;
}

void kernelAssert(const char* source, int line, const char* signature, const char* message) {
  currentHandler().assertion(source, line, signature, message);
}

}  // namespace zolvan::kernel
