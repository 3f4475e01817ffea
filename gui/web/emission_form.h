#pragma once
// The emission dialog as a form of the page: what the dialog shows (air
// density, temperature, the layer file, each layer's 24 engine-map slots)
// and the files of the emission folder to choose from. The form's OK sends
// the fields changed, which the page's edit plays into the dialog
// (gui/emission_dialog_player.h).

#include <string>

namespace zolvan::gui::web {

// Files of the emission folder a form offers at most, of each kind.
inline constexpr std::size_t kEmissionFolderFilesShown = 500;

// {"kind":"emission","title":...,"object":"EmissionDialog","airDensity":"1.202","temperature":"20.0",
//  "layerFile":"two.sch","slots":[24 pollutant names],"layers":[{"number":1,"name":...,"maps":[24 files]}...],
//  "layerFiles":[...],"mapFiles":[...]}
// The layer file is empty while none is named.
std::string EmissionFormJson(const std::string& title, const std::string& airDensity, const std::string& temperature,
                             const std::string& layerFile);

}  // namespace zolvan::gui::web
