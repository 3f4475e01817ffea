#include "entry/com_application_handler.h"

#include "app/com_exception.h"
#include "app/file_tasks.h"
#include "services/gui_settings.h"
#include "app/recent_files.h"
#include "services/runtime_warnings.h"
#include "services/version_texts.h"
#include "core/message.h"
#include "core/message_log.h"
#include "gui/main_window.h"
#include "gui/menu_commands.h"
#include "exchange/anm_import.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/read_additionally_para.h"
#include "platform/ui/main_window_ui.h"
#include "platform/opcore/read_additionally.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_control.h"

namespace zolvan::app {
namespace {

constexpr const char* kNetworkNameEmpty = "The network filename is empty.";
constexpr const char* kDirectoryMissing = "The directory does not exist.";

// Makes the folder of `path` the working directory; a name without folder
// stays in the current one.
void enterFolderOf(const ZUtils::FilePath& path) {
  const std::wstring folder = path.GetFullPath(false);
  if (!folder.empty() && !ZUtils::SetWorkingDirectory(folder)) throw CCOMException(kDirectoryMissing);
}

// Puts the working directory back unless dismissed: a call that fails must
// leave the open network's place as it was, or a following SaveNet would
// write the network into the folder of the file that failed.
class WorkingDirectoryGuard {
 public:
  WorkingDirectoryGuard() : folder_(ZUtils::GetWorkingDirectory()) {}
  ~WorkingDirectoryGuard() {
    if (!dismissed_ && !folder_.empty()) ZUtils::SetWorkingDirectory(folder_);
  }
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;
  void Dismiss() { dismissed_ = true; }

 private:
  std::wstring folder_;
  bool dismissed_ = false;
};

std::wstring inputFileWithPath() {
  const CNetwork* network = GetGlobalNetwork();
  return network ? ZUtils::FileNameToWide(network->GetLastFileName()) : std::wstring();
}

}  // namespace

void CCOMZolvanHandlerImpl::New() {
  gui::Hauptmenue(kMenuCommandNew);
  if (run::AbortFlag() != run::kAbortNone)
    throw CCOMException(ZMessaging::Message1<int>(true, L"An error has occurred dispatching the ZOLVAN event %d.",
                                                  kMenuCommandNew)
                            .Get());
}

void CCOMZolvanHandlerImpl::LoadNet(const std::wstring& path, bool additive) {
  if (path.empty()) throw CCOMException(kNetworkNameEmpty);
  const ZUtils::FilePath file(path);
  WorkingDirectoryGuard keepFolder;
  enterFolderOf(file);
  // A folder or an unreadable file exists: the read says what is wrong with it.
  if (!file.FileExists() && !ZUtils::PathExists(file.GetFullFileName())) throw CCOMException("The file does not exist.");
  bool read = false;
  if (additive) {
    CNetwork* network = GetGlobalNetwork();
    // Objects added under a run would be objects the run has no data for.
    if (run::IsSimulationRunning())
      throw CCOMException("A network cannot be read additionally during a simulation run.");
    // No options dialog: the client takes the options as they stand.
    std::wstring reason;
    read = network && ReadAdditionally(*network, file.GetFileNameWithExtension(), GetReadAdditionallyParaNetwork(),
                                       [](CReadAdditionallyPara&) { return true; }, &reason);
    // The client hears why: the numbers that collide, or what the reader refused.
    if (!read || run::AbortFlag() == run::kAbortRun)
      throw CCOMException(L"The file could not be loaded." + (reason.empty() ? std::wstring() : L" " + reason));
    // The merged network keeps its own file and folder: a SaveNet must not
    // write it over the file just read.
    return;
  }
  bool newProject = false;
  read = OpenNetworkFile(L"", file.GetFileNameWithExtension(), newProject);
  if (read) {
    GetRecentFilesList().AddFront(inputFileWithPath());
    SetRuntimeWarningsFileName(file.GetFileName());
  }
  if (!read || run::AbortFlag() == run::kAbortRun) throw CCOMException("The file could not be loaded.");
  keepFolder.Dismiss();
}

void CCOMZolvanHandlerImpl::SaveNet() {
  const std::wstring prefix = ZUtils::FileNameToWide(GetInputPrefix());
  // A failed save is an error of this call: the client must not take the
  // network for saved.
  if (!SaveNetworkFileAs(prefix, true)) throw CCOMException("The file could not be saved.");
  GetRecentFilesList().AddFront(inputFileWithPath());
}

void CCOMZolvanHandlerImpl::SaveNetAs(const std::wstring& path) {
  if (path.empty()) throw CCOMException(kNetworkNameEmpty);
  const ZUtils::FilePath file(path);
  WorkingDirectoryGuard keepFolder;
  enterFolderOf(file);
  // The network would otherwise go to "<folder>.inpx" beside it.
  if (ZUtils::PathExists(path)) {
    LogError(L"\"%s\" is a folder, not a network file.", path);
    throw CCOMException("The file could not be saved.");
  }
  const std::string previousPrefix = GetInputPrefix();
  SetInputPrefix(ZUtils::WideToFileName(file.GetFileName()));
  if (!SaveNetworkFileAs(file.GetFileName(), true)) {
    SetInputPrefix(previousPrefix);
    throw CCOMException("The file could not be saved.");
  }
  keepFolder.Dismiss();
}

void CCOMZolvanHandlerImpl::LoadLayout(const std::wstring& path) {
  if (path.empty()) throw CCOMException("The layout filename is empty.");
  if (!ZUtils::FileExists(path)) throw CCOMException("The layout file does not exist.");
  if (!ReadLayoutFile(path, true, false)) throw CCOMException("The layout file could not be loaded.");
}

void CCOMZolvanHandlerImpl::SaveLayout(const std::wstring& path) {
  if (path.empty()) throw CCOMException("The layout filename is empty.");
  const std::wstring folder = ZUtils::FilePath(path).GetFullPath(false);
  if (!ZUtils::PathExists(folder.empty() ? ZUtils::GetWorkingDirectory() : folder))
    throw CCOMException("The layout path does not exist.");
  if (!WriteLayoutFile(path, true, true)) throw CCOMException("The layout file could not be saved.");
}

void CCOMZolvanHandlerImpl::ImportANM(const std::wstring& networkFile, const std::wstring& routesFile,
                                      const std::wstring& inputFile, int importType, int options, int interval) {
  LogSystem(L"Started ANM import via COM.");
  if (!networkFile.empty() && !ZUtils::FileExists(networkFile)) throw CCOMException("The network file does not exist.");
  if (!routesFile.empty() && !ZUtils::FileExists(routesFile)) throw CCOMException("The routes file does not exist.");
  if (importType < exchange::ImportInitial || importType > exchange::ImportDifference)
    throw CCOMException("The import type must be 0, 1 or 2.");
  if (run::IsSimulationRunning()) throw CCOMException("The ANM import is not possible during a simulation run.");
  // Without options the caller gets what its file names ask for, unattended.
  const auto mask = options != 0 ? static_cast<uint32_t>(options)
                                 : exchange::GetAnmImportOptions(!networkFile.empty(), !routesFile.empty(), false,
                                                                 false, false, true);
  exchange::AnmImportParameters parameters(importType, mask);
  parameters.evaluationInterval = interval;
  if (!exchange::SetAnmImportFilenames(networkFile, routesFile, inputFile, parameters))
    throw CCOMException("The ANM import failed.");
}

void CCOMZolvanHandlerImpl::ImportSynchro(const std::wstring& synchroFile, const std::wstring& workingDirectory, bool) {
  LogSystem(L"Started Synchro import via COM.");
  if (!ZUtils::FileExists(synchroFile)) throw CCOMException("The synchro import file does not exist.");
  const std::wstring folder = workingDirectory.empty() ? ZUtils::GetWorkingDirectory() : workingDirectory;
  if (!ZUtils::PathExists(folder)) throw CCOMException("The synchro import working directory does not exist.");
  // Nothing was imported: the caller must not read this as done.
  throw CCOMException("The Synchro import is not available in this program.");
}

std::wstring CCOMZolvanHandlerImpl::GetLanguage() const { return ZUtils::Utf8ToWide(GuiSettings::LanguageCode()); }
void CCOMZolvanHandlerImpl::SetLanguage(const std::wstring& code) {
  const std::string narrowCode = ZUtils::WideToUtf8(code);
  // Texts made from now on come in the new language; the choice is kept for
  // the next start.
  if (!Translator::SetLanguage(narrowCode)) {
    throw CCOMException(L"Unknown language \"" + code + L"\": the program speaks ENG (English) and DEU (German).");
  }
  GuiSettings::SetLanguageByCode(narrowCode);
}
std::wstring CCOMZolvanHandlerImpl::GetRevision() const { return ZUtils::Utf8ToWide(GetRevisionNumber()); }
void CCOMZolvanHandlerImpl::SetTitle(const std::wstring& title) {
  title_ = title;
  if (CHauptfensterUI* window = CMainWindow::MainWindowUI()) window->SetTitle(title);
}

std::wstring CCOMZolvanHandlerImpl::GetProgramTitle() const { return ZUtils::Utf8ToWide(app::GetProgramTitle()); }
std::wstring CCOMZolvanHandlerImpl::GetLastFile() const {
  const std::wstring last = inputFileWithPath();
  return last.empty() ? std::wstring() : ZUtils::FilePath(last).GetFileNameWithExtension();
}
std::wstring CCOMZolvanHandlerImpl::GetWorkingDirectory() const { return ZUtils::GetWorkingDirectory(); }
std::wstring CCOMZolvanHandlerImpl::GetExecutableDirectory() const { return ZUtils::GetExecutableDirectory(); }

}  // namespace zolvan::app
