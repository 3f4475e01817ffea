#include "gui/import_commands.h"

#include "app/dynamic_data_bundle.h"
#include "core/message_log.h"
#include "exchange/anm_import.h"
#include "exchange/assignment_start_solution.h"
#include "exchange/cad_import_dlg.h"
#include "exchange/max3d_export.h"
#include "exchange/mervo_export.h"
#include "gui/command_states.h"
#include "gui/dialog_bridges.h"
#include "gui/project.h"
#include "gui/synchro_import_dlg.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <string>

namespace zolvan::gui {
namespace {

constexpr int kSaveFileDialogFlags = 7;
constexpr int kCadFileDialogKind = 13;

void refuseAdaptiveImport() {
  LogWithPriority<ZMessaging::MessagePriority::Error>(L"Adaptive import not possible with this network.");
}

// A dialog's file name as a full name; the working folder only completes a
// name the user typed without one.
std::wstring fullName(const std::wstring& file) {
  return file.empty() ? file : ZUtils::FilePath(file).GetFullFileName();
}

bool isDynamicAssignmentNetwork(const CNetwork& network) {
  for (const CNode& node : network.GetManager<CNode>())
    if (node.useForDynAssign) return true;
  return false;
}

bool hasStaticRouting(const CNetwork& network) {
  return !network.GetManager<CVehicleRoutingDecisionStatic>().IsEmpty();
}

assignment::CDynamicAssignmentDynamicDataHandlerImpl* assignmentData(CNetwork& network) {
  app::CZolvanDynamicDataHandlerImpl* bundle = app::GetZolvanDynamicDataHandler(&network);
  return bundle ? bundle->GetDynamicAssignmentDynamicDataHandler() : nullptr;
}

}  // namespace

ANMImportParameter& AnmImportRecord() {
  static ANMImportParameter record;
  return record;
}

void StartAnmImport(bool adaptive) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  const CANMDefaults& defaults = network->GetANMDefaults();
  const bool anmNetwork = defaults.IsANMImportedNetwork();
  if (adaptive && !anmNetwork) {
    // The import itself refuses so too: one message for menu and automation.
    LogError(L"Adaptive ANM Import not possible, no ANM data available.");
    return;
  }
  if (!ask_save_changes()) return;

  ANMImportParameter& record = AnmImportRecord();
  record.adaptive = adaptive;
  record.anmImportedNetwork = anmNetwork;
  record.evaluationInterval = static_cast<double>(network->GetDynamicAssignment().evalInt);
  record.inputFile.clear();
  record.panmFile.clear();
  record.panmRoutesFile.clear();
  bool staticRouting = false;
  bool dynamicAssignment = false;
  const std::wstring current = exchange::CurrentAnmInputFile();
  const std::wstring panmName = ZUtils::Utf8ToWide(network->GetANMDefaults().panmFile);
  const std::wstring panmRoutesName = ZUtils::Utf8ToWide(network->GetANMDefaults().panmRoutesFile);
  if (anmNetwork) {
    staticRouting = hasStaticRouting(*network);
    dynamicAssignment = isDynamicAssignmentNetwork(*network);
    record.forDynamicAssignment = dynamicAssignment;
    record.inputFile = current;
    const std::wstring folder = ZUtils::FilePath(current).GetFullPath(true);
    record.panmFile = folder + panmName;
    if (!panmRoutesName.empty()) record.panmRoutesFile = folder + panmRoutesName;
  }
  const bool hasPanm = adaptive && !panmName.empty();
  const bool hasPanmRoutes = adaptive && !panmRoutesName.empty();
  if (ZUI::ShowAnmImportDialog(&record, isDynamicAssignmentNetwork(*network), staticRouting, dynamicAssignment, hasPanm,
                               hasPanmRoutes) != ZUI::kAnmImportDialogConfirmed)
    return;

  const int32_t type = !record.adaptive           ? exchange::ImportInitial
                       : record.differenceImport ? exchange::ImportDifference
                                                 : exchange::ImportAdditive;
  exchange::AnmImportParameters parameters(
      type, exchange::GetAnmImportOptions(record.importNetworkData, record.importRoutes, record.forceRoutingImport,
                                          record.forDynamicAssignment, record.completeBrokenRoutes,
                                          record.unattended));
  parameters.evaluationInterval = record.evaluationInterval;
  exchange::SetAnmPanmOriginalFilenames(parameters);
  parameters.inputFiles = {fullName(record.inputFile), current};
  parameters.anmFiles = {fullName(record.anmNetworkFile), fullName(record.anmRoutesFile)};
  parameters.panmFiles = {fullName(record.panmFile), fullName(record.panmRoutesFile)};
  // Pending: background maps switched off after the import (network editors)
  exchange::RunAnmImport(parameters);
}

void StartSynchroImport(bool adaptive) {
  if (!ask_save_changes()) return;
  if (adaptive && !IsAnmImportedNetwork()) {
    refuseAdaptiveImport();
    return;
  }
  // The file and folder of the last confirmed dialog are offered again.
  static std::wstring lastFile;
  static std::wstring lastFolder;
  std::wstring file = lastFile;
  std::wstring folder = lastFolder;
  if (!RunSynchroImportDialog(adaptive, file, folder)) return;
  lastFile = file;
  lastFolder = folder;
  LogError(L"The Synchro import is not available in this program.");
}

void StartCadImport() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  ZUI::CCADImportDLG dialog(*network);
  dialog.Execute(
      [] {
        return ZUI::ChooseFile(Translator::GetTranslated(std::wstring(L"Import CAD File")),
                               ZUtils::GetWorkingDirectory(),
                               Translator::GetTranslated(std::wstring(L"DXF drawing (*.dxf)|*.dxf")),
                               kCadFileDialogKind)
            .value_or(std::wstring());
      },
      [](ZUI::CCADImportDLG& parameters) {
        // The dialog fills the import settings; confirming imports them.
        if (ZUI::ShowDialog(L"CCADImportDLG", &parameters)) parameters.Save(0);
      });
}

void ExportNodesEdgesToMervo() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  const auto dialog = [](const std::wstring& text, bool& routes, std::wstring& target) {
    ZUtils::FilePath file(target);
    if (!ZUI::MervoExportNodesEdgesCall(text, routes, file)) return false;
    target = file.GetFullFileName();
    return true;
  };
  exchange::ExportToMervo(*network, dialog, assignmentData(*network));
}

void RunMervoAssignment() {
  if (CNetwork* network = GetGlobalNetwork()) exchange::CalculateMervoAssignmentForDTA(*network);
}

void Export3dsMax() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(L"Datei speichern unter"), ZUtils::GetWorkingDirectory(),
                      Translator::GetTranslated(L"Textdatei (*.txt)|*.txt"), kSaveFileDialogFlags);
  if (!file) return;
  // The writer reports a file it cannot open or finish.
  exchange::C3dsMaxExportWriter writer(fullName(*file));
  if (!writer.IsOpen()) return;
  writer.WriteNetwork(*network);
  writer.Close();
}

}  // namespace zolvan::gui
