#pragma once
// The emission dialog (air density, ambient temperature, the layer file and
// the engine map of each layer's 24 slots) opened from Evaluation,
// Emissions, and played with given values for the page's form and the
// automation's EmissionDialog command: the values go into the dialog's
// controls as a user would type them, a layer file is chosen with the
// dialog's file button, each map through the engine-map dialog of its slot,
// and OK closes it. What the dialog takes is what the next run computes
// with.
//
// Values, by name:
//   airDensity   kg/m³, 0.1 to 2
//   temperature  °C, -20 to 40
//   layerFile    a layer file of the emission folder, named without a folder
//   mapL-S       the engine-map file of slot S (1 to 24) of layer L, a file
//                of the emission folder named without a folder; empty or
//                "?" clears the slot
// Files are only ever taken from the emission folder: a name with a folder
// in it is refused, so that no value makes the program read or write a file
// elsewhere.

#include <string>
#include <utility>
#include <vector>

namespace zolvan::gui {

// The object name the page's edit requests give the emission form.
inline constexpr const char* kEmissionFormObject = "EmissionDialog";

struct EmissionDialogOutcome {
  bool kept = false;   // the dialog was closed with OK
  std::string reason;  // why not, when not
};

// Opens the emission dialog with `values` typed in (in the order above,
// whatever order they come in) and presses OK. Nothing is opened when a
// value is refused before (a run is active, an unknown name, a number out
// of range, a file that is not in the emission folder).
EmissionDialogOutcome PlayEmissionDialog(const std::vector<std::pair<std::string, std::string>>& values);

// What the dialog shows, in the names above: "airDensity=1.202
// temperature=20.0 layerFile=two.sch layers=2 map1-3=car_co2.pkw ..." (the
// slots that name a file).
std::string EmissionDialogSummary();

// The menu command: the dialog for the user; refused during a run, whose
// vehicles compute with the layers and maps it changes.
void OpenEmissionDialog();

}  // namespace zolvan::gui
