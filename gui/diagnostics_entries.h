#pragma once
// The entries of the Diagnostics menu that switch one setting each, in the
// order their check marks are refreshed. The pedestrian-model grids
// (990201 to 990210) and the pedestrian styles (990401 to 990403) are radio
// groups of their own.

#include "app/gui_view_settings.h"

#include <cstdint>

namespace zolvan::gui {

struct DiagnosticsEntry {
  enum class Refresh {
    BeforeRadioGroups,  // refreshed before the grids and styles
    AfterRadioGroups,
    Never,              // its check mark follows only the menu's build
  };
  int32_t id;
  GuiSettings::CDiagnostics::Flag flag;
  bool checkedWhenOff;  // the entry names the opposite of the setting
  Refresh refresh;
};

inline constexpr DiagnosticsEntry kDiagnosticsEntries[] = {
    {990801, GuiSettings::CDiagnostics::Flag::ParkingLotDecisionsAndStopSigns, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990802, GuiSettings::CDiagnostics::Flag::NodeEvaluationObjects, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990001, GuiSettings::CDiagnostics::Flag::QuadTree, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990002, GuiSettings::CDiagnostics::Flag::LevelPartitions, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990003, GuiSettings::CDiagnostics::Flag::RampPartitions, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990004, GuiSettings::CDiagnostics::Flag::PedestrianRouteGraph, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990005, GuiSettings::CDiagnostics::Flag::PedestrianVehicleLookupAreas, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990006, GuiSettings::CDiagnostics::Flag::PedestrianDetailedRouteLog, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990101, GuiSettings::CDiagnostics::Flag::InternalRampObstacles, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990102, GuiSettings::CDiagnostics::Flag::InternalRampOverlaps, false, DiagnosticsEntry::Refresh::BeforeRadioGroups},
    {990410, GuiSettings::CDiagnostics::Flag::PedestrianNoses, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990501, GuiSettings::CDiagnostics::Flag::PTUsageAreasOfSelectedStop, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990502, GuiSettings::CDiagnostics::Flag::QueuingAndEntryAreasOfSelectedStop, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990503, GuiSettings::CDiagnostics::Flag::PTVehicleGeometryOfSelectedStop, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990901, GuiSettings::CDiagnostics::Flag::RenderStoryboards, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990902, GuiSettings::CDiagnostics::Flag::RenderBoundingSpheres, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    // The entry enables the logging of OpenGL errors; the setting mutes it.
    {990903, GuiSettings::CDiagnostics::Flag::OpenGLErrorCheckingMuted, true, DiagnosticsEntry::Refresh::Never},
    {990904, GuiSettings::CDiagnostics::Flag::RenderNetworkBoundingBox, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
    {990905, GuiSettings::CDiagnostics::Flag::CheckStencilBuffer, false, DiagnosticsEntry::Refresh::AfterRadioGroups},
};

// Whether the entry shows a check mark for the settings as they are.
inline bool IsDiagnosticsEntryChecked(const DiagnosticsEntry& entry) {
  return GuiSettings::CDiagnostics::Get(entry.flag) != entry.checkedWhenOff;
}

}  // namespace zolvan::gui
