#pragma once
// The headless automation session: the stand-in for the automation server.
// It reads one command per line and hands it to the automation handler
// objects; every command answers one line, "OK" with the result when there is
// one, or "ERROR " and the handler's text. End of input acts as "Exit".
//
// Commands (words separated by blanks; a word with blanks in double quotes):
//   LoadNet PATH [additive]   SaveNet   SaveNetAs PATH
//   LoadLayout PATH           SaveLayout PATH
//   RunContinuous   RunSingleStep   Stop   SimulationSecond
//   AttValue OBJECTTYPE KEY ATTRIBUTE [VALUE]   (read, or set as an undoable change;
//       OBJECTTYPE is a class or element name such as Link or link, KEY the
//       object's number; for Simulation, NetPara and Evaluation any KEY;
//       vehicle N names the vehicle numbered N of the running simulation or replay)
//   VehicleNumbers   (the numbers of the vehicles in the network, ascending)
//   CreateStaticRouting   (static routing from the last assignment results,
//       with the reduce-routes parameters as they stand; "OK false" when
//       nothing was created, the log says why)
//   MenuCommand ID   (the main window's command ID, as a click chooses it;
//       refused while the command is disabled)
//   MenuState ID     ("enabled=... visible=... checked=...")
//   MenuTree [ID]    (the menu, or one menu or pop-up, with ids and texts)
//   Serve [PORT | ADDRESS:PORT]   (the main window in a web browser: the
//       address with its token goes to standard error, and the session
//       ends when the page closes the window with File, Exit)
//   Exit
// and the other handler operations by their names: New, BringToFront,
// ImportANM, ImportSynchro, SetTitle, SetPreviewMode, GetLanguage,
// SetLanguage, GetRevision, GetProgramTitle, GetLastFile, GetWorkingDirectory,
// GetExecutableDirectory, GetShowMessagesWhenStartedFromCom,
// SetShowMessagesWhenStartedFromCom, AddVehicleInZone, AddVehicleInParkingLot,
// AddVehicleAtLinkCoordinate, AddVehicleToPTLine, MoveToLinkCoordinate,
// RemoveVehicle, RemovePedestrian, GetANIRecording, SetANIRecording,
// GetAVIRecording, SetAVIRecording, LoadAnimation, RunContinuousForward,
// RunSingleStepForward, RunContinuousBackward, RunSingleStepBackward,
// StopAnimation.

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zolvan::app {

// The words of one command line: blanks and tabs separate words, double
// quotes keep blanks inside a word (and may make an empty word: ""). Null
// for a line with an unmatched double quote.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& line);

// Runs the session on the global network. Returns 0 when every command
// succeeded and no run was aborted, 1 otherwise.
int RunAutomation(std::istream& in, std::ostream& out);

}  // namespace zolvan::app
