#pragma once
// The bridges to the dialogs the user-interface library draws: the ANM
// import's parameters, the export of nodes and edges to the planning
// product, and the choice of a new dependency. Each bridge carries the
// caller's values into the dialog, which edits them in place, and hands
// them back only when the user confirms. (The reduce-routes dialog's bridge
// lives with static routing.)
//
// Headless each dialog is recorded as a request (ZUI::HeadlessUi) and
// played by the player installed for its bridge, which stands for the user:
// it may change the bridge's values and answers as the dialog would.
// Without a player the request's answer decides (confirmed or cancelled).

#include "core/zui_base.h"
#include "core/zstring.h"
#include "platform/netmodel/anm_import_parameter.h"
#include "platform/zutils/file_path.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZUI {

// The ANM import dialog's result codes.
inline constexpr int kAnmImportDialogConfirmed = 0;
inline constexpr int kAnmImportDialogCancelled = 2;

// The ANM import dialog's bridge: the parameter copy the dialog edits, the
// result code it leaves (2: cancelled) and what the dialog may offer.
class ZUIAnmImportDlg : public CZUIBase {
 public:
  ZUIAnmImportDlg(const ANMImportParameter& parameter, bool dynamicAssignmentNetwork, bool anmStaticRouting,
                  bool anmDynamicAssignment, bool hasPanmFile, bool hasPanmRoutesFile)
      : parameter(parameter),
        dynamicAssignmentNetwork(dynamicAssignmentNetwork),
        anmStaticRouting(anmStaticRouting),
        anmDynamicAssignment(anmDynamicAssignment),
        hasPanmFile(hasPanmFile),
        hasPanmRoutesFile(hasPanmRoutesFile) {}

  // The dialog edits one parameter set only: each of these is a misuse,
  // reported.
  void Read(std::uint32_t item) override;
  int Save(std::uint32_t item) override;
  int DeleteItem(std::uint32_t item) override;
  void New() override;
  void Copy(std::uint32_t item) override;

  ANMImportParameter parameter;
  int resultCode = 2;
  bool dynamicAssignmentNetwork;
  bool anmStaticRouting;
  bool anmDynamicAssignment;
  bool hasPanmFile;
  bool hasPanmRoutesFile;
};

// The node and edge export's bridge.
class MervoExportNodesEdgesDlg : public CZUIBase {
 public:
  MervoExportNodesEdgesDlg(ZUtils::ZString information, bool option, ZUtils::FilePath targetFile)
      : information(std::move(information)), option(option), targetFile(std::move(targetFile)) {}
  void Read(std::uint32_t) override {}
  int Save(std::uint32_t) override { return 0; }
  int DeleteItem(std::uint32_t) override { return 0; }
  void New() override {}
  void Copy(std::uint32_t) override {}
  // Runs the dialog; true when accepted.
  bool Execute();

  ZUtils::ZString information;
  bool option;
  ZUtils::FilePath targetFile;
};

// The choice of a new dependency from a list.
class CSelectNewDependency : public CZUIBase {
 public:
  CSelectNewDependency(ZUtils::ZString firstText, ZUtils::ZString secondText, std::vector<std::wstring> choices)
      : firstText(std::move(firstText)), secondText(std::move(secondText)), choices(std::move(choices)) {}
  void Read(std::uint32_t) override {}
  int Save(std::uint32_t) override { return 0; }
  int DeleteItem(std::uint32_t) override { return 0; }
  void New() override {}
  void Copy(std::uint32_t) override {}
  // Shows the dialog under `title`; the chosen index when confirmed, else 0.
  int Show(const std::wstring& title);

  ZUtils::ZString firstText;
  ZUtils::ZString secondText;
  std::vector<std::wstring> choices;
  int chosen = 0;
  std::wstring title;
};

// The players that stand for the user, per bridge; each returns what the
// dialog returns (the ANM dialog leaves its result code in the bridge and
// the player's return value is not read). Installing returns the one before.
using AnmImportDialogPlayer = std::function<void(ZUIAnmImportDlg&)>;
using MervoExportDialogPlayer = std::function<int(MervoExportNodesEdgesDlg&)>;
using SelectDependencyPlayer = std::function<int(CSelectNewDependency&)>;
AnmImportDialogPlayer SetAnmImportDialogPlayer(AnmImportDialogPlayer player);
MervoExportDialogPlayer SetMervoExportDialogPlayer(MervoExportDialogPlayer player);
SelectDependencyPlayer SetSelectDependencyPlayer(SelectDependencyPlayer player);

// Runs the ANM import dialog on a copy of `parameter`; unless the result is
// 2 (cancelled) the copy goes back into `parameter`. A failure inside the
// dialog is reported ("AnmImportDlg aborted!") and counts as cancelled.
int ShowAnmImportDialog(ANMImportParameter* parameter, bool dynamicAssignmentNetwork, bool anmStaticRouting,
                        bool anmDynamicAssignment, bool hasPanmFile, bool hasPanmRoutesFile);

// Runs the node and edge export dialog; when confirmed, the option and the
// target file hold the user's choice and the result is true. A failure
// inside is reported and counts as not confirmed.
bool MervoExportNodesEdgesCall(const ZUtils::ZString& information, bool& option, ZUtils::FilePath& targetFile);

}  // namespace ZUI
