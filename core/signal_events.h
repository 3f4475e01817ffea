#pragma once
// The event tags of the program's process-wide signals
// (ZUtils::StaticSignal<Tag>, parameter ZUtils::NullNotifyParam). Each tag
// is an empty type whose only role is to tell the signals apart.

// End of a run's initialisation.
struct Init {};
// Start of a run's tear-down (each run, not the program's end).
struct Exit {};
// The kernel's network data are freed, before the network object goes.
struct FreeMemory {};
// Every time step, just before the structure update.
struct BeforeAktualisiereStruktur {};  // "before update structure"
// Every time step, just before and just after the interaction pass.
struct BeforeCalculateAllLinks {};
struct AfterCalculateAllLinks {};
// Undo, redo and editor-mode changes of the application.
struct ApplicationUndoEvent {};
struct ApplicationRedoEvent {};
struct ApplicationEditorModeChangedEvent {};
