#include "gui/import_commands.h"

#include "app/version_texts.h"
#include "core/message_log.h"
#include "gui/command_states.h"
#include "gui/project.h"
#include "platform/msgbus/translator.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/file_path.h"

namespace zolvan::gui {
namespace {

constexpr int kSaveFileDialogFlags = 7;

void refuseAdaptiveImport() {
  LogWithPriority<ZMessaging::MessagePriority::Error>(L"Adaptive import not possible with this network.");
}

}  // namespace

void StartAnmImport(bool adaptive) {
  if (!ask_save_changes()) return;
  if (adaptive && !IsAnmImportedNetwork()) {
    refuseAdaptiveImport();
    return;
  }
  if (!ZUI::ShowDialog(L"CAnmImportDlg")) return;
  // Pending: the ANM import (import and export)
  LogError(L"The ANM import is not available in this program.");
}

void StartSynchroImport(bool adaptive) {
  if (!ask_save_changes()) return;
  if (adaptive && !IsAnmImportedNetwork()) {
    refuseAdaptiveImport();
    return;
  }
  if (!ZUI::ShowDialog(L"CSynchroImportDlgUI")) return;
  LogError(L"The Synchro import is not available in this program.");
}

void StartCadImport() {
  if (!ZUI::ShowDialog(L"CCADImportDLG")) return;
  // Pending: the CAD import of pedestrian areas (import and export)
  LogError(L"The CAD import is not available in this program.");
}

void ExportNodesEdgesToMervo() {
  if (!ZUI::ShowDialog(L"CMervoExportNodesEdgesDlg")) return;
  // Pending: the export of nodes and edges (import and export)
  LogError(L"The export to the planning product is not available in this program.");
}

void RunMervoAssignment() {
  if (app::GetInputPrefix().empty()) {
    LogWithPriority<ZMessaging::MessagePriority::Error>(
        L"Der Name der Inputdatei ist undefiniert. Bitte zuerst Datei/Sichern!");
    return;
  }
  // Pending: the assignment through the planning product (import and export)
  LogError(L"The assignment through the planning product is not available in this program.");
}

void Export3dsMax() {
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(L"Datei speichern unter"), ZUtils::GetWorkingDirectory(),
                      Translator::GetTranslated(L"Textdatei (*.txt)|*.txt"), kSaveFileDialogFlags);
  if (!file) return;
  // Pending: the text export for 3D modelling (import and export)
  LogError(L"The export for 3D modelling is not available in this program.");
}

}  // namespace zolvan::gui
