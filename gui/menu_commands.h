#pragma once
// Hauptmenue ("main menu"): the one place where a command id of the main
// window becomes an action. The window calls it for every menu entry and
// toolbar button chosen and when the File menu opens; the automation client
// and dropped files call it with their ids. It does no work of its own
// beyond small glue: it opens dialogs and lists, starts file operations,
// imports and exports, runs, test runs and replays, and switches display
// settings, each through the code that owns that work.
//
// Commands that run do not return before the run loop does (paused,
// stopped or finished).

#include <cstdint>

namespace zolvan::gui {

// Runs the command `id`. The global abort flag is 0 afterwards unless the
// action raised it. Returns false for an id without an action, which is
// reported at error level ("Unberücksichtigter Fall im Hauptmenü!").
bool Hauptmenue(int32_t id);

}  // namespace zolvan::gui
