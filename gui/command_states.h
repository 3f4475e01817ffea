#pragma once
// The enabled, visible and checked state of the main window's commands. A
// command id stands for its menu entry, its aliases and its toolbar button
// at once. The state routines below each look after one group of ids; they
// run when the network becomes editable or locked (a run is set up or ends),
// when the run state changes, when a network is loaded or created and when
// the Help menu opens. Between those moments states stay as they were set:
// nothing polls.
//
// The editing flag of the routines is true while the network may be edited
// (no run is being set up or in progress). Every id a rule touches is made
// visible. All of it does nothing while there is no main window.

#include <cstdint>
#include <string>

class CNetworkBase;

namespace zolvan::gui {

// enabled = enable and visible; visible = visible.
void set_tool_enabled_visible(int32_t id, bool enable, bool visible);
void set_menu_check(int32_t id, bool checked);

void update_file_commands(bool editing);
void update_import_commands(bool editing);
void update_export_commands(bool editing);
void update_network_geometry_commands(bool editing);
void update_traffic_commands(bool editing);
void update_signal_control_commands(bool editing);
void update_evaluation_commands(bool editing);
void update_scripts_menu(bool editing);
// The file, geometry, traffic, signal-control, evaluation and scripts rules.
void set_network_editing_enabled(bool editing);

// The run commands of the simulation, the test run and the animation for
// `network` (none: no run is going on).
void update_run_commands(const CNetworkBase* network);
// The check marks of the status bar, quick mode, simple display and (with
// the diagnostics menu) the diagnostics settings, from where they are kept.
void refresh_check_marks();
// Acts only for the Help menu: the examples entries follow whether their
// folders exist.
void update_examples_commands(int32_t menuId);

// Whether the global network came from an ANM import: the adaptive imports
// need one.
bool IsAnmImportedNetwork();

// The examples folders offered in the Help menu: "examples" and "training"
// in the program's folder.
std::wstring GetExamplesDemoDirectory();
std::wstring GetExamplesTrainingDirectory();

}  // namespace zolvan::gui
