#pragma once
// What the program hands down to the services below it at start-up: the
// utility library's and the kernel's report hooks into the warnings file, the
// answer whether the warnings file's offer may be asked during the run in
// progress. The services own the seams (services/runtime_warnings.h); this
// is the part that knows the program above them.

namespace zolvan::app {

// Routes the assertion reports of the utility library and the kernel's
// failure reports to the message bus and the warnings file, the kernel's
// runtime warnings to the warnings file, and gives the warnings file the
// question policy of the run in progress. Called once at start-up;
// RemoveReportHooks restores the defaults.
void InstallReportHooks();
void RemoveReportHooks();
// Only the kernel's runtime warnings (movement, transfer, car following, the
// interaction pass): `route` true sends them to the warnings file, false
// back to the kernel's default (standard error).
void RouteKernelWarningsToFile(bool route);

}  // namespace zolvan::app
