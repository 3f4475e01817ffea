#pragma once
// The one way the window's event handlers and dialogs report an exception
// they stop: an assertion report of their module and signature, with the
// exception's message when it has one. Call it inside a catch block.

namespace zolvan::gui {

void ReportCaughtException(const char* module, int line, const char* signature);

}  // namespace zolvan::gui
