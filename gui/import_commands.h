#pragma once
// The import and export commands of the File and Traffic menus: each asks
// what it must (save changes, its dialog, its file) and then hands over to
// the import or export itself.
//
// The dialogs of the ANM import and of the export to the planning product
// go through their bridges (gui/dialog_bridges.h).

#include "platform/netmodel/anm_import_parameter.h"

#include <string>

namespace zolvan::gui {

// The session's ANM import record (the dialog's last choices).
ANMImportParameter& AnmImportRecord();

void StartAnmImport(bool adaptive);
void StartSynchroImport(bool adaptive);
void StartCadImport();
void ExportNodesEdgesToMervo();
void RunMervoAssignment();
void Export3dsMax();

}  // namespace zolvan::gui
