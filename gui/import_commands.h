#pragma once
// The import and export commands of the File and Traffic menus: each asks
// what it must (save changes, its dialog, its file) and then hands over to
// the import or export itself.
//
// The dialogs of the ANM import and of the export to the planning product
// are shown over the objects below (UiRequest::object points to them): the
// user edits them and confirms or cancels; only a confirmed object is
// copied back to the command.

#include "platform/netmodel/anm_import_parameter.h"

#include <string>

namespace zolvan::gui {

// The ANM import dialog's object: a copy of the session's record that the
// user edits, and what the dialog is told about the network.
struct ZUIAnmImportDlg {
  ANMImportParameter parameter;
  bool dynamicAssignmentNetwork = false;
  bool anmStaticRoutingPresent = false;
  bool anmDynamicAssignmentPresent = false;
  bool hasPanm = false;        // adaptive: the network names a copy of its ANM network file
  bool hasPanmRoutes = false;  // adaptive: ... and of its ANM routes file
};
inline constexpr int kAnmImportDialogConfirmed = 0;
inline constexpr int kAnmImportDialogCancelled = 2;

// The export dialog's object: the export interval as text, whether routes
// (rather than the demand) are exported, and the target file.
struct MervoExportNodesEdgesDlg {
  std::wstring text;
  bool routes = false;
  std::wstring target;
};

// Shows the ANM import dialog over a copy of `parameter`; a confirmed copy
// replaces it. kAnmImportDialogConfirmed or kAnmImportDialogCancelled.
int ShowAnmImportDialog(ANMImportParameter& parameter, bool dynamicAssignmentNetwork, bool anmStaticRoutingPresent,
                        bool anmDynamicAssignmentPresent, bool hasPanm, bool hasPanmRoutes);
// Shows the export dialog; when confirmed, `routes` and `target` hold the
// user's choice and the result is true.
bool MervoExportNodesEdgesCall(const std::wstring& text, bool& routes, std::wstring& target);

// The session's ANM import record (the dialog's last choices).
ANMImportParameter& AnmImportRecord();

void StartAnmImport(bool adaptive);
void StartSynchroImport(bool adaptive);
void StartCadImport();
void ExportNodesEdgesToMervo();
void RunMervoAssignment();
void Export3dsMax();

}  // namespace zolvan::gui
