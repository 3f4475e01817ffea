#pragma once
// netzwin: the main window's start-up and its event handler.
//
// The start-up makes the global network and layout (CreateNetworkAndLayout)
// and then the main window (CreateMainWindow); the toolkit then delivers
// the creation event and the late initialisation to main_eh, which builds
// the menus, starts a new project, loads the files named on the command line
// and so on. Everything the window does by itself, as opposed to what a menu
// command does, happens in main_eh: closing, keys, typed characters, menu
// commands, a menu about to open, timers, destruction.

#include "platform/ui/legacy_ui_bridge.h"

#include <cstdint>
#include <functional>

class CNetwork;
class CSimulation;

namespace zolvan::gui {

// Makes the global network (with the list windows' listeners) and the
// global layout, and registers the reset-label actions for the network.
void CreateNetworkAndLayout();
// Makes the main window, its command-state engine and the network editor.
void CreateMainWindow();
// The whole start-up as the program's run function does it: network and
// layout, main window, creation event, late initialisation. False when a
// main window exists already.
bool StartMainWindow();

// The main window's event handler: 1 when the event was consumed (for a
// close request: when the window stays), else 0.
long main_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);

// The run keys of one kind of run: Space single-steps, Enter runs, Escape
// stops, while `started` holds for the network's simulation. True when a
// command was chosen.
bool DispatchRunKey(CNetwork* network, LEGACYUIBRIDGE::s_vobj* window, const LEGACYUIBRIDGE::s_event& event,
                    int32_t singleStepId, int32_t continuousId, int32_t stopId,
                    const std::function<bool(const CSimulation&)>& started);

void* GetWindowObjectHandle(LEGACYUIBRIDGE::s_vobj* window);
// Destroys a toolkit window; nothing for null.
void DestroyWindowObject(LEGACYUIBRIDGE::s_vobj* window);

// The outcome of the COM server's start-up (0 plain start, 1 registered,
// 2 unregistered, 10 and above an error). This program has no COM server:
// the automation session on standard input takes its place, and the start
// answers 0. A test installs another answer; empty restores the default.
using ComServerStarter = std::function<int(bool forceRegistration)>;
ComServerStarter SetComServerStarter(ComServerStarter starter);

}  // namespace zolvan::gui
