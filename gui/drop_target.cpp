/*
 * Sends a dropped file, by its lower-case extension, to the network loader, the layout reader or
 * the ANM import. IsDropAccepted and DropFile each spell out the list of extensions, so a new file
 * type has to be added to both. IsDropAccepted holds the run check for all the types and is meant
 * to be asked before DropFile. Loading a network also moves the process's working directory, and
 * an ANM import may first save the current network.
 */
#include "gui/drop_target.h"

#include "app/file_tasks.h"
#include "core/message.h"
#include "exchange/anm_import.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "gui/project.h"
#include "gui/window_title.h"
#include "platform/msgbus/question.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_control.h"
#include "services/runtime_warnings.h"
#include "services/version_texts.h"

#include <cwctype>

namespace zolvan::gui {
namespace {

// The module name assertion reports carry.
constexpr const char* kModule = "iniole";
// The position reported for an unexpected answer; being a fixed value, it does not shift when this
// file is edited.
constexpr int kUnknownAnswerLine = 298;
// The answers follow the order of the buttons in the PostAsk3 call of ImportAnmFile (Replace,
// Adapt, Cancel), so buttons and constants have to change together.
constexpr int kAnswerReplace = 0;
constexpr int kAnswerAdapt = 1;
constexpr int kAnswerCancel = 2;
constexpr uint32_t kDroppedAnmOptions = 7;  // network data and the always-set bits

// The extension of `path` in lower case, without the dot.
std::wstring extensionOf(const std::wstring& path) {
  // "Plan.INPX" gives "inpx", whether or not GetExtension includes the dot. A name without an
  // extension gives an empty text, which matches no known type.
  std::wstring extension = ZUtils::FilePath(path).GetExtension();
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension;
}

}  // namespace

bool IsDropAccepted(const std::wstring& path) {
  const std::wstring extension = extensionOf(path);
  const bool known = extension == L"inp" || extension == L"inpx" || extension == L"layx" || extension == L"anm";
  return known && !run::GetSimulationRunState();
}

bool DropFile(const std::wstring& path) {
  const std::wstring extension = extensionOf(path);
  if (extension == L"inp" || extension == L"inpx") return LoadNetworkFile(path);
  if (extension == L"anm") return ImportAnmFile(path);
  if (extension == L"layx") return LoadLayoutFile(&path);
  return false;
}

bool LoadNetworkFile(const std::wstring& path) {
  // The run check stands first, so that during a run the user is not asked about saving at all.
  if (run::GetSimulationRunState() || !frag_den_dau(true, false)) return false;
  const ZUtils::FilePath file(path);
  const std::wstring folder = file.GetFullPath(false);
  // Has to be read before the directory changes below, since a failed load returns to it.
  const std::wstring previousFolder = ZUtils::GetWorkingDirectory();
  // A bare file name has no folder, so the working directory stays and the file is looked for
  // there.
  if (!folder.empty()) {
    if (!ZUtils::PathExists(folder)) {
      app::ReportRuntimeError(L"Ungültiger Pfad");
      return false;
    }
    if (!ZUtils::SetWorkingDirectory(folder)) {
      app::ReportRuntimeError(L"Unbekanntes Verzeichnis");
      return false;
    }
  }
  // From here on the name alone is used and resolves against the working directory, so this part
  // has to follow the directory change. A path of folder "nets" and file "a.inpx" is now opened as
  // "a.inpx".
  const std::wstring name = file.GetFileNameWithExtension();
  if (!ZUtils::FileExists(name)) {
    app::SetInputPrefix(ZUtils::WideToFileName(file.GetFileName()));
    update_window_title();
    return false;
  }
  // The prefix is the loaded file's once the load has succeeded; a load that
  // fails leaves the current network under its own name and in its own
  // folder, so that saving it later cannot write over the dropped file.
  if (load_network_file(L"", name)) return true;
  ZUtils::SetWorkingDirectory(previousFolder);
  return false;
}

bool LoadLayoutFile(const std::wstring* path) {
  if (path == nullptr) {
    app::ReportRuntimeError(L"Ungültiger Pfad (NULL)");
    return false;
  }
  return app::ReadLayoutFile(*path, true, false);
}

bool ImportAnmFile(const std::wstring& path) {
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return false;
  // Stays false for a network without an earlier ANM import: there is nothing to adapt, so no
  // question is asked and the import is an initial one.
  bool adapt = false;
  if (network->GetANMDefaults().IsANMImportedNetwork()) {
    const int answer = ZMessaging::PostAsk3(
        L"ANM Import", ZMessaging::DialogBoxIcon::None, L"&Replace", L"&Adapt", L"&Cancel",
        ZMessaging::Message0(true, L"Do you want to replace or adapt the existing network?"));
    // Cancel leaves before the save question, so neither the network nor its changed mark has been
    // touched.
    if (answer == kAnswerCancel) return false;
    if (answer != kAnswerReplace && answer != kAnswerAdapt) {
      ZUtils::PostAssert(kModule, kUnknownAnswerLine, "ImportAnmFile(const wchar_t*)");
      return false;
    }
    adapt = answer == kAnswerAdapt;
  }
  // Yes runs the ordinary save command; No clears the changed mark without saving.
  if (network->IsChanged()) {
    const ZMessaging::Message1<std::wstring> question(
        true, L"%s\nwurde geändert.\n\nMöchten Sie die Änderungen speichern?", GetInputFilenameWithPath());
    if (ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, question))
      Hauptmenue(kCmdSave);
    else
      network->SetUnchanged();
  }
  // The answer decides the mode and the third file argument together: Adapt gives ImportAdditive
  // with the current ANM input file, Replace gives ImportInitial with an empty name. The two
  // choices have to stay in step.
  exchange::AnmImportParameters parameters(adapt ? exchange::ImportAdditive : exchange::ImportInitial,
                                           kDroppedAnmOptions);
  return exchange::SetAnmImportFilenames(path, L"", adapt ? exchange::CurrentAnmInputFile() : std::wstring(),
                                         parameters);
}

}  // namespace zolvan::gui
