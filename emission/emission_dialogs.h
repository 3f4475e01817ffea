#pragma once
// The emission dialog and the engine-map dialog, on the legacy window
// toolkit (headless: a modal driver plays the user, see
// platform/ui/legacy_ui_bridge.h).
//
// Emission dialog (resource 200): air density (control 4), ambient
// temperature (7), the layer file (13, chosen with 9) and the list of every
// layer's 24 map slots (11; 12 edits the selected slot). OK (1) checks the
// values, takes the layer file and writes it back when a map name was
// changed; Cancel (2) does the same once a map name was changed.
//
// Engine-map dialog (resource 201): the layers (4), the 24 slots (6) and the
// file of the chosen slot (8, chosen with 7); OK (1) takes it, Cancel (2)
// leaves the slot as it was.

#include "platform/ui/legacy_ui_bridge.h"

#include <cstdint>
#include <string>

namespace zolvan::emission {

inline constexpr int32_t kEmissionDialogResource = 200;
inline constexpr int32_t kEngineMapDialogResource = 201;

// Controls of the emission dialog.
inline constexpr int32_t kControlOk = 1;
inline constexpr int32_t kControlCancel = 2;
inline constexpr int32_t kControlAirDensity = 4;
inline constexpr int32_t kControlTemperatureLabel = 6;
inline constexpr int32_t kControlTemperature = 7;
inline constexpr int32_t kControlTemperatureUnit = 8;
inline constexpr int32_t kControlChooseLayerFile = 9;
inline constexpr int32_t kControlMapListLabel = 10;
inline constexpr int32_t kControlMapList = 11;
inline constexpr int32_t kControlEditMap = 12;
inline constexpr int32_t kControlLayerFile = 13;
// Controls of the engine-map dialog.
inline constexpr int32_t kControlLayerList = 4;
inline constexpr int32_t kControlSlotList = 6;
inline constexpr int32_t kControlChooseMapFile = 7;
inline constexpr int32_t kControlMapFile = 8;

inline constexpr double kDefaultAmbientTemperature = 20.0;  // degrees Celsius
inline constexpr double kLowestAmbientTemperature = -20.0;
inline constexpr double kHighestAmbientTemperature = 40.0;
// Shown in control 13 while no layer file is named.
inline constexpr const char* kNoLayerFileShown = "?.sch";

// The ambient temperature of the emission dialog, degrees Celsius.
double AmbientTemperature();
void SetAmbientTemperature(double celsius);

class CEmissionUI : public LEGACYUIBRIDGE::CLegacyUiBridge {
 public:
  using CLegacyUiBridge::CLegacyUiBridge;
};

class CKennfeldUI : public LEGACYUIBRIDGE::CLegacyUiBridge {
 public:
  using CLegacyUiBridge::CLegacyUiBridge;
};

// Shows the emission dialog; returns when it is closed.
void EmissionDlg();
// Shows the engine-map dialog for the current layer and slot; true when the
// user accepted a file name (stored by the caller).
bool kennfeld_dlg();

long dlg_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);
long dlg_kennfeld_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);

// The list texts: "<n>, <name>" of a layer; the entry of layer `layer`
// (1-based) and slot `slot` (1 to 24) in the emission dialog's map list.
std::string LayerListEntry(int32_t layer);
std::string MapListEntry(int32_t layer, int32_t slot);

// Every vehicle type whose emission layer names no loaded layer is set to
// layer 0 in one undoable step; false when no type was changed.
bool ResetInvalidEmissionLayers();

}  // namespace zolvan::emission
