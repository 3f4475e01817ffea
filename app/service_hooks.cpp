/*
 * Connects the report hooks of the utility library and the kernel to the program's message and
 * warnings writers. Kernel callbacks carry plain arguments, which are converted here to the report
 * structure and wide text that the writers take. Both assertion sources end in the same formatter,
 * so their reports look alike.
 */
#include "app/service_hooks.h"

#include "app/gui_protocol_writer.h"
#include "simdata/records/report.h"
#include "simdata/movement_services.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "services/runtime_warnings.h"

#include <string>

namespace zolvan::app {
namespace {

void reportAssertion(const ZUtils::AssertReport& report) {
  ReportAssertion("Assertion in " + report.file + ", line " + std::to_string(report.line),
                  ZUtils::FormatAssertReport(report));
}

void kernelOutOfMemory() { ReportOutOfMemory(); }

void kernelRuntimeWarning(const std::string& text) { WriteRuntimeWarning(ZUtils::Utf8ToWide(text)); }

// Null pointers are replaced before they reach a std::string, which must not be built from null: a
// missing source becomes "?", a missing signature stays empty and a missing message leaves the
// report's default.
void kernelAssertion(const char* source, int line, const char* signature, const char* message) {
  ZUtils::AssertReport report;
  report.file = source != nullptr ? source : "?";
  report.line = line;
  report.signature = signature != nullptr ? signature : "";
  if (message != nullptr) {
    report.message = ZUtils::Utf8ToWide(message);
  }
  reportAssertion(report);
}

}  // namespace

void InstallReportHooks() {
  ZUtils::SetAssertReportHook(reportAssertion);
  kernel::KernelReportHandler handler;
  handler.outOfMemory = kernelOutOfMemory;
  handler.assertion = kernelAssertion;
  kernel::setKernelReportHandler(handler);
  RouteKernelWarningsToFile(true);
  SetWarningsQuestionSuppressedQuery(IsWarningsQuestionSuppressed);
}

void RemoveReportHooks() {
  ZUtils::SetAssertReportHook({});
  kernel::setKernelReportHandler(kernel::KernelReportHandler{});
  RouteKernelWarningsToFile(false);
}

// Setting an empty hook set hands back the current one, which is then changed in one field and put
// back. Between the two calls no movement service is installed, so no step should run meanwhile.
void RouteKernelWarningsToFile(bool route) {
  // The other movement services belong to their own modules; only the
  // warnings writer is ours to set or clear.
  kernel::MovementServiceHooks hooks = kernel::setMovementServiceHooks({});
  hooks.writeRuntimeWarningText = route ? kernelRuntimeWarning : nullptr;
  kernel::setMovementServiceHooks(hooks);
}

}  // namespace zolvan::app
