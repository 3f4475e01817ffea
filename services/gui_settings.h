#pragma once
// GuiSettings: the user preferences and the process-wide interaction settings
// of the user interface. The preferences (the user's language) are kept in
// the settings file under the product's key; the interaction settings live
// for the process only.
//
// The program runs headless: nobody can answer a message box, so user
// interaction is off unless a caller (a test) switches it on.

#include <string>

namespace GuiSettings {

// Reads the preferences stored for `productKey` (e.g. "ZOLVAN") from the
// user's settings file; missing values keep their defaults.
void Initialize(const std::string& productKey);
// Writes changed preferences back; nothing when none changed.
void WriteBackChanges();

// The user's language code ("ENG" when none is stored).
std::string LanguageCode();
void SetLanguageByCode(const std::string& code);

// What follows the insertion of a network object in the editor:
// 0 its edit dialog (and the object's list when the dialog says so), 1 the
// object's list, 2 nothing, 3 the edit dialog only. Other values read as 2.
// A user preference, 0 when none is stored.
using AfterObjectCreationActions = int;
AfterObjectCreationActions GetAfterObjectCreationAction();
void SetAfterObjectCreationAction(AfterObjectCreationActions action);
// The user's preference to write the layout file beside the network file
// whenever the network is saved (LayoutSaveOnNetworkSave, "1" or "0");
// off by default.
bool IsLayoutSaveOnNetworkSaveActive();
void SetLayoutSaveOnNetworkSaveActive(bool active);

bool IsUserInteractionAllowed();
void SetUserInteractionAllowed(bool allowed);

// Set when the program was started for automation ("embedding",
// "automation").
bool IsComClientActive();
void SetIsComClientActive(bool active);

namespace CDiagnostics {
bool IsDiagnosticsMenuActive();
void SetDiagnosticsMenuActive(bool active);
// Whether the route and net-object events of the selected pedestrians are
// logged (off at start).
bool LogPedestrianDetailedRoute();
void SetLogPedestrianDetailedRoute(bool active);
}  // namespace CDiagnostics

}  // namespace GuiSettings
