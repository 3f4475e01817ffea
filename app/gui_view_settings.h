#pragma once
// The display and diagnostics settings of the user interface that live for
// the process: whether the layout is written beside the network when the
// network is given up, 3D and anti-aliasing, the number of cores offered,
// and the switches of the diagnostics menu (which draw internal structures
// of the pedestrian model and the 3D view, or log them). All start off.

#include <cstdint>

namespace GuiSettings {

// Write the layout file beside the network whenever the network is given up
// (new network, another one opened, the program closed).
bool IsLayoutSaveOnNetworkDiscardActive();
void SetLayoutSaveOnNetworkDiscardActive(bool active);

bool IsAntiAliasingActive();
void SetAntiAliasingActive(bool active);

// 3D switched off by the user: the 3D commands are hidden.
bool Is3DCurrentlyDisabled();
void Set3DCurrentlyDisabled(bool disabled);

// The most cores the simulation parameters may ask for.
uint32_t GetMaxNumberOfCores();
void SetMaxNumberOfCores(uint32_t cores);

namespace CDiagnostics {

enum class Flag {
  ParkingLotDecisionsAndStopSigns,  // draw the internal link objects of parking lots and stop signs
  NodeEvaluationObjects,
  QuadTree,
  LevelPartitions,
  RampPartitions,
  PedestrianRouteGraph,
  PedestrianVehicleLookupAreas,
  PedestrianDetailedRouteLog,  // log the detailed route of selected pedestrians
  InternalRampObstacles,
  InternalRampOverlaps,
  PedestrianNoses,
  PTUsageAreasOfSelectedStop,
  QueuingAndEntryAreasOfSelectedStop,
  PTVehicleGeometryOfSelectedStop,
  RenderStoryboards,
  RenderBoundingSpheres,
  OpenGLErrorCheckingMuted,
  RenderNetworkBoundingBox,
  CheckStencilBuffer,
  Count,
};

bool Get(Flag flag);
void Set(Flag flag, bool on);

// The pedestrian model's grid drawn (0 none to 9) and the pedestrians'
// drawing style (0 to 2).
int32_t ShowPedestrianModelGridType();
void SetShowPedestrianModelGridType(int32_t type);
int32_t ShowPedestrianDebugStyle();
void SetShowPedestrianDebugStyle(int32_t style);

}  // namespace CDiagnostics

// Every setting of this header back to its start value (tests).
void ResetViewSettings();

}  // namespace GuiSettings
