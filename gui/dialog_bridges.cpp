/*
 * Runs three dialogs on bridge objects and lets an installed player answer in place of the user.
 * Each run first issues the request and then prefers the player's answer to the request's own.
 * ShowAnmImportDialog and MervoExportNodesEdgesCall wrap this for callers: they copy the values
 * in, copy them back on acceptance and turn an exception from the dialog or its player into a
 * cancelled result, while CSelectNewDependency::Show lets exceptions pass. The players are
 * process-wide state, replaced through the Set functions.
 */
#include "gui/dialog_bridges.h"

#include "core/exceptions.h"
#include "core/message_log.h"
#include "gui/caught_exception.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/post_assert.h"

#include <exception>
#include <memory>
#include <utility>

namespace ZUI {
namespace {

// What the export and dependency players return to accept. The ANM dialog has its own codes, where
// 0 confirms and 2 cancels, so the two sets must not be mixed.
constexpr int kDialogConfirmed = 1;

// Built on first use, so a player can be installed even during static initialisation. The setter
// exchanges the value through the returned reference.
AnmImportDialogPlayer& anmPlayer() {
  static AnmImportDialogPlayer p;
  return p;
}
MervoExportDialogPlayer& mervoPlayer() {
  static MervoExportDialogPlayer p;
  return p;
}
SelectDependencyPlayer& dependencyPlayer() {
  static SelectDependencyPlayer p;
  return p;
}

// The dialog as recorded; true when the request was confirmed.
bool requestDialog(const wchar_t* dialogClass) { return ShowDialog(dialogClass); }

// __LINE__ is taken here, so all misuse reports carry the same line and only the signature tells
// them apart.
void reportMisuse(const char* signature) { ZUtils::PostAssert("AnmImportDlg", __LINE__, signature); }

void anmDialog(ZUIAnmImportDlg& dialog) {
  const bool confirmed = requestDialog(L"ZUIAnmImportDlg");
  // Works on a copy of the player, so a player may replace or remove itself while it runs without
  // destroying the function being executed.
  if (AnmImportDialogPlayer play = anmPlayer()) {
    play(dialog);
    return;
  }
  // Without confirmation the code keeps its initial 2, cancelled. A player has to set resultCode
  // itself, because this line is not reached after it has run.
  if (confirmed) dialog.resultCode = kAnmImportDialogConfirmed;
}

void reportAnmAbort(const std::wstring& reason) {
  LogWithPriority<ZMessaging::MessagePriority::Error>(L"AnmImportDlg aborted!\n%s", reason);
}

}  // namespace

void ZUIAnmImportDlg::Read(std::uint32_t) { reportMisuse("void ZUIAnmImportDlg::Read(unsigned long)"); }
int ZUIAnmImportDlg::Save(std::uint32_t) {
  reportMisuse("int ZUIAnmImportDlg::Save(unsigned long)");
  return 0;
}
int ZUIAnmImportDlg::DeleteItem(std::uint32_t) {
  reportMisuse("int ZUIAnmImportDlg::DeleteItem(unsigned long)");
  return 0;
}
void ZUIAnmImportDlg::New() { reportMisuse("void ZUIAnmImportDlg::New(void)"); }
void ZUIAnmImportDlg::Copy(std::uint32_t) { reportMisuse("void ZUIAnmImportDlg::Copy(unsigned long)"); }

bool MervoExportNodesEdgesDlg::Execute() {
  const bool confirmed = requestDialog(L"MervoExportNodesEdgesDlg");
  // The player overrules the request's answer, and any return value other than 1 counts as
  // declined.
  if (MervoExportDialogPlayer play = mervoPlayer()) return play(*this) == kDialogConfirmed;
  return confirmed;
}

int CSelectNewDependency::Show(const std::wstring& shownTitle) {
  // Set before the request and the player, so the player already sees the title in the bridge.
  title = shownTitle;
  const bool confirmed = requestDialog(L"CSelectNewDependency");
  if (SelectDependencyPlayer play = dependencyPlayer()) return play(*this) == kDialogConfirmed ? chosen : 0;
  return confirmed ? chosen : 0;
}

// Handing back the previous player lets a caller restore it later. Installing an empty function
// brings back the request's own answer.
AnmImportDialogPlayer SetAnmImportDialogPlayer(AnmImportDialogPlayer p) { return std::exchange(anmPlayer(), std::move(p)); }
MervoExportDialogPlayer SetMervoExportDialogPlayer(MervoExportDialogPlayer p) {
  return std::exchange(mervoPlayer(), std::move(p));
}
SelectDependencyPlayer SetSelectDependencyPlayer(SelectDependencyPlayer p) {
  return std::exchange(dependencyPlayer(), std::move(p));
}

int ShowAnmImportDialog(ANMImportParameter* parameter, bool dynamicAssignmentNetwork, bool anmStaticRouting,
                        bool anmDynamicAssignment, bool hasPanmFile, bool hasPanmRoutesFile) {
  // A null parameter counts as cancelled before any request is issued.
  if (!parameter) return kAnmImportDialogCancelled;
  try {
    auto dialog = std::make_unique<ZUIAnmImportDlg>(*parameter, dynamicAssignmentNetwork, anmStaticRouting,
                                                    anmDynamicAssignment, hasPanmFile, hasPanmRoutesFile);
    anmDialog(*dialog);
    // Tests for "not cancelled" and not for "confirmed": a code of 1 left by a player would also
    // copy the parameters back and be returned as it is.
    if (dialog->resultCode != kAnmImportDialogCancelled) *parameter = dialog->parameter;
    return dialog->resultCode;
  } catch (const ZUtils::CZExceptions& error) {
    reportAnmAbort(std::wstring(error.GetMessage()));
  } catch (const std::exception& error) {
    reportAnmAbort(ZUtils::ZString(std::string(error.what())));
  } catch (...) {
    reportAnmAbort(L"Unknown exception!");
  }
  return kAnmImportDialogCancelled;
}

bool MervoExportNodesEdgesCall(const ZUtils::ZString& information, bool& option, ZUtils::FilePath& targetFile) {
  constexpr const char* kSignature = "bool ZUI::MervoExportNodesEdgesCall(const ZString &, bool &, FilePath &)";
  try {
    auto dialog = std::make_unique<MervoExportNodesEdgesDlg>(information, option, targetFile);
    if (!dialog->Execute()) return false;
    // Both outputs are written only after acceptance, so a declined dialog or an exception inside
    // Execute leaves the caller's values as they were.
    option = dialog->option;
    targetFile = dialog->targetFile;
    return true;
  } catch (...) {
    zolvan::gui::ReportCaughtException("MervoExportNodesEdgesDlg", __LINE__, kSignature);
  }
  return false;
}

}  // namespace ZUI
