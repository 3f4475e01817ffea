#pragma once
// The import and export commands of the File and Traffic menus: each asks
// what it must (save changes, its dialog, its file) and then hands over to
// the import or export itself.

namespace zolvan::gui {

void StartAnmImport(bool adaptive);
void StartSynchroImport(bool adaptive);
void StartCadImport();
void ExportNodesEdgesToMervo();
void RunMervoAssignment();
void Export3dsMax();

}  // namespace zolvan::gui
