#include "app/file_tasks.h"

#include "services/gui_settings.h"

#include "app/recent_files.h"
#include "services/runtime_warnings.h"
#include "app/status_line.h"
#include "services/version_texts.h"
#include "core/message.h"
#include "core/message_factory.h"
#include "core/message_log.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/layout_events.h"
#include "platform/netmodel/net_object_cmds.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_control.h"
#include "run/test_run.h"
#include "signalcontrol/macro_replay.h"

#include <sys/stat.h>

#include <cstdio>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace zolvan::app {
namespace {

constexpr const wchar_t* kNetworkExtension = L"inpx";
constexpr const wchar_t* kLegacyNetworkExtension = L"inp";
constexpr const wchar_t* kLayoutExtension = L"layx";
constexpr const wchar_t* kBackupExtension = L"inp0";
constexpr const wchar_t* kDefaultNetworkFile = L"defaults.inpx";
constexpr const wchar_t* kDefaultLayoutFile = L"defaults.layx";
// Legacy files older than this version (major x 100 + minor) cannot be converted.
constexpr int kOldestConvertibleVersion = 540;
constexpr std::size_t kVersionLineBytes = 254;
constexpr wchar_t kSeparator = L'/';
// The status-line field that says what the program is busy with.
constexpr int kStatusFieldActivity = 3;
constexpr int kStatusAlignLeft = 0;
// The folder that holds a network file's evaluation results, beside it:
// "<folder>/<name>.results".
constexpr const wchar_t* kResultsFolderExtension = L".results";
// Answers of the question whether to take the evaluation results along.
constexpr int kAnswerYes = 0;
constexpr int kAnswerNo = 1;
constexpr int kAnswerCancel = 2;

std::wstring& lastFileTaskTitle() {
  static std::wstring title;
  return title;
}

// Runs a read or write task under its title. Without a window there is no
// progress display to show the title in; it is kept so that the program can
// tell what it last did. Returns the task's result: 0 success, 1 failure.
int runFileTask(const wchar_t* title, const std::function<int()>& task) {
  lastFileTaskTitle() = title;
  return task();
}

std::unique_ptr<CLayout>& globalLayout() {
  static std::unique_ptr<CLayout> layout;
  return layout;
}

std::function<void()>& networkReplacementHook() {
  static std::function<void()> hook;
  return hook;
}

std::wstring& defaultNetworkPath() {
  static std::wstring path;
  return path;
}
std::wstring& defaultLayoutPath() {
  static std::wstring path;
  return path;
}

// File names go to the system as the bytes they came from.
std::string narrow(const std::wstring& text) { return ZUtils::WideToFileName(text); }

std::wstring withExtension(const std::wstring& file, const std::wstring& extension) {
  ZUtils::FilePath path(file);
  return path.GetFullPath(true) + path.GetFileName() + L"." + extension;
}

// A file name relative to the working directory made absolute.
std::wstring inWorkingDirectory(const std::wstring& file) {
  if (!file.empty() && file.front() == kSeparator) return file;
  std::wstring folder = ZUtils::GetWorkingDirectory();
  if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
  return folder + file;
}

bool isReadOnly(const std::wstring& file) {
  std::error_code error;
  const auto perms = std::filesystem::status(narrow(file), error).permissions();
  return !error && (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool removeReadOnlyFlag(const std::wstring& file) {
  if (!isReadOnly(file)) return true;
  std::error_code error;
  std::filesystem::permissions(narrow(file), std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                               error);
  return !error;
}

bool copyFile(const std::wstring& source, const std::wstring& target, bool overwrite) {
  std::error_code error;
  const auto options =
      overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::skip_existing;
  return std::filesystem::copy_file(narrow(source), narrow(target), options, error) && !error;
}

// Whether anything (a file, a folder ...) stands at the path, so that the
// reader can say what is wrong with it rather than "not found".
bool anythingAt(const std::wstring& file) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(narrow(file), error));
}

bool writeNetworkFile(const std::wstring& file) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return false;
  return runFileTask(L"Write file", [&] {
           try {
             network->Write(narrow(file));
             return 0;
           } catch (const std::exception& error) {
             LogError(L"File \"%s\" could not be written.", file);
             LogError(ZUtils::Utf8ToWide(error.what()));
             return 1;
           }
         }) == 0;
}

std::wstring lowerCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// A folder without its trailing separators, so "a/b/" and "a/b" compare equal.
std::wstring folderKey(std::wstring folder) {
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  return lowerCase(folder);
}

bool sameFile(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return a == b;
  std::error_code error;
  const auto left = std::filesystem::absolute(narrow(a), error).lexically_normal();
  const auto right = std::filesystem::absolute(narrow(b), error).lexically_normal();
  return left == right;
}

std::wstring resultsFolderOf(const std::wstring& networkFile) {
  if (networkFile.empty()) return {};
  const ZUtils::FilePath path(networkFile);
  return path.GetFullPath(true) + path.GetFileName() + kResultsFolderExtension;
}

bool copyFolder(const std::wstring& source, const std::wstring& target) {
  std::error_code error;
  std::filesystem::create_directories(narrow(target), error);
  if (error) return false;
  std::filesystem::copy(narrow(source), narrow(target),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        error);
  return !error;
}

// Asks whether the evaluation results of the network's runs go along to
// `target`: Yes, No or Cancel.
int askToCopyEvaluationResults(const std::wstring& target, bool newDirectory) {
  // Each sentence is translated on its own, then joined.
  std::wstring question = Translator::GetTranslated(
      newDirectory ? L"Do you want to copy previous evaluation results to the target directory?"
                   : L"Do you want to copy previous evaluation results?");
  if (ZUtils::PathExists(resultsFolderOf(target)))
    question += L"\n" + Translator::GetTranslated(L"Existing results will be overwritten.");
  const ZMessaging::Message0 message(false, question);
  return ZMessaging::PostAsk3(ZMessaging::PostAskDefaultTitle(), ZMessaging::DialogBoxIcon::Question,
                              Translator::GetTranslated(L"Yes"), Translator::GetTranslated(L"No"),
                              Translator::GetTranslated(L"Cancel"), message);
}

// The runs' results stay behind: their records go, as one undoable step.
void removeSimulationRuns(CNetwork& network) {
  std::vector<CCommandProcessor::CmdPtr> commands;
  for (CSimulationRun& run : network.GetManager<CSimulationRun>()) {
    run.evalDbState = 0;
    commands.push_back(std::make_unique<CNetObjectRemoveCmd>(network, run));
  }
  network.GetCommandProcessor().DoIndependentCommandsSilently(std::move(commands), "Remove Simulation Runs.");
}

// Offers to take the evaluation results of the network's runs along to
// `target` when the network is saved under another name. False when the user
// cancelled the save.
bool carryEvaluationResults(const std::wstring& target, const std::wstring& resultsFolder, bool newDirectory) {
  CNetwork* network = GetGlobalNetwork();
  if (!network || network->GetManager<CSimulationRun>().IsEmpty()) return true;
  if (sameFile(ZUtils::FileNameToWide(network->GetLastFileName()), target)) return true;
  switch (askToCopyEvaluationResults(target, newDirectory)) {
    case kAnswerCancel:
      return false;
    case kAnswerNo:
      removeSimulationRuns(*network);
      return true;
    case kAnswerYes:
    default:
      // Runs whose results were never written leave nothing to copy.
      if (!resultsFolder.empty() && ZUtils::PathExists(resultsFolder) &&
          !copyFolder(resultsFolder, resultsFolderOf(target)))
        LogWarning(L"Evaluation files could not be copied.");
      return true;
  }
}

}  // namespace

CLayout& GetGlobalLayout() {
  if (!globalLayout()) SetGlobalLayout(std::make_unique<CLayout>());
  return *globalLayout();
}

CLayout* GetGlobalLayoutPtr() { return globalLayout().get(); }

std::unique_ptr<CLayout> SetGlobalLayout(std::unique_ptr<CLayout> layout) {
  if (globalLayout()) {
    CLayoutEvents::Broadcast(CLayoutEvent{globalLayout().get(), CLayoutEvent::kDestroyed});
    CRootClassEvents::Forget(globalLayout().get());
  }
  std::unique_ptr<CLayout> previous = std::move(globalLayout());
  globalLayout() = std::move(layout);
  if (CLayout* created = globalLayout().get()) {
    CLayoutEvents::Broadcast(CLayoutEvent{created, CLayoutEvent::kCreated});
    CRootClassEvents::Raise(created, CRootClassEvent::kContentsReplaced);
  }
  return previous;
}

void SetNetworkReplacementHook(std::function<void()> hook) { networkReplacementHook() = std::move(hook); }

bool OpenNetworkFile(const std::wstring& title, const std::wstring& fileName, bool& newProject) {
  (void)title;  // the title of the file dialog, which the headless program has not
  // The open network is replaced only by one that was read completely, so
  // nothing is ever given up without a replacement.
  newProject = false;
  if (fileName.empty()) return false;
  const ZUtils::FilePath file(inWorkingDirectory(fileName));
  if (!anythingAt(file.GetFullFileName())) {
    LogWarning(L"Datei \"%s\" nicht gefunden.", file.GetFullFileName());
    return false;
  }
  if (file.GetExtension() != kLegacyNetworkExtension) {
    if (!ReadInpxFile(file.GetFullFileName(), true)) return false;
    SetInputPrefix(narrow(file.GetFileName()));
    return true;
  }
  if (GetInpFileVersion(file.GetFullFileName()) < kOldestConvertibleVersion) {
    LogError(
        L"This ZOLVAN version cannot convert input files written by ZOLVAN versions older than 5.40. Please open and "
        L"save your input file with ZOLVAN 5.40 before opening it with this ZOLVAN version.");
    return false;
  }
  // The converter of legacy network files is not part of this program.
  LogError(L"File %s could not be read!", file.GetFullFileName());
  return false;
}

bool ReadInpxFile(const std::wstring& file, bool runFlag) {
  auto network = std::make_unique<CNetwork>();
  const int read = runFileTask(L"Read file", [&] {
    try {
      network->Read(narrow(file));
      return 0;
    } catch (const std::exception& error) {
      LogError(L"File %s could not be read!", file);
      LogError(ZUtils::Utf8ToWide(error.what()));
      return 1;
    }
  });
  if (read != 0) return false;
  if (networkReplacementHook()) {
    networkReplacementHook()();
  } else {
    // A test run, a paused one too, holds run-time records of the network
    // that goes now.
    if (signalcontrol::is_test_run_active()) signalcontrol::stop_test_run();
    if (run::IsSimulationRunning()) run::StopSimulation();
  }
  SetGlobalNetwork(std::move(network));
  // The old network's layout does not belong to the new one.
  SetGlobalLayout(nullptr);
  const std::wstring layout = withExtension(file, kLayoutExtension);
  if (ZUtils::FileExists(layout)) ReadLayoutFile(layout, runFlag, false);
  return true;
}

int GetInpFileVersion(const std::wstring& file) {
  std::error_code notRegular;
  if (!std::filesystem::is_regular_file(narrow(file), notRegular)) return -1;
  std::ifstream in(narrow(file));
  if (!in) return -1;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kVersionLineBytes) line.resize(kVersionLineBytes);
    unsigned long major = 0;
    unsigned long minor = 0;
    char build[10] = {};
    if (std::sscanf(line.c_str(), "-- ZOLVAN %lu.%lu-%9s", &major, &minor, build) == 3)
      return static_cast<int>(major * 100 + minor);
  }
  return -1;
}

bool MakeBackupFile(const std::wstring& source, const std::wstring& backup) {
  if (ZUtils::FileExists(backup) && isReadOnly(backup)) {
    if (!ZMessaging::PostAsk2(ZMessaging::Buttons::YesNo, ZMessaging::DialogBoxIcon::Question,
                              L"Backup-Datei %s ist schreibgeschützt!\nTrotzdem überschreiben?", backup))
      return false;
    if (!removeReadOnlyFlag(backup)) return false;
  }
  if (copyFile(source, backup, true)) return true;
  if (isReadOnly(backup))
    LogError(L"Fehler beim Erstellen der Backup-Datei %s!\nSchreibgeschützt?", backup);
  else
    LogError(L"Fehler beim Erstellen der Backup-Datei %s!", backup);
  return false;
}

bool SaveNetworkFileAs(const std::wstring& name, bool runFlag) {
  // Without a name the user would choose one in a dialog.
  if (name.empty()) return false;
  const std::wstring previousDirectory = ZUtils::GetWorkingDirectory();
  const CNetwork* network = GetGlobalNetwork();
  const std::wstring resultsFolder =
      network ? resultsFolderOf(ZUtils::FileNameToWide(network->GetLastFileName())) : std::wstring();
  ZUtils::FilePath target(inWorkingDirectory(name));
  target.SetFullFileName(target.GetFullPath(true) + target.GetFileName() + L"." + kNetworkExtension);
  const std::wstring full = target.GetFullFileName();
  // A name with a folder chooses the folder as the file dialog would: it
  // becomes the working directory, and the one before comes back whenever
  // the save does not happen.
  const bool newDirectory = folderKey(target.GetFullPath(false)) != folderKey(previousDirectory);
  ZUtils::SetWorkingDirectory(target.GetFullPath(false));
  auto fail = [&] {
    ZUtils::SetWorkingDirectory(previousDirectory);
    return false;
  };
  if (target.FileExists()) {
    if (!removeReadOnlyFlag(full)) return fail();
    if (!MakeBackupFile(full, withExtension(full, kBackupExtension))) return fail();
  }
  if (!carryEvaluationResults(full, resultsFolder, newDirectory)) return fail();
  if (newDirectory)
    LogNote(
        L"If additional files are required for this network (e.g. for signal control, dynamic assignment) they need "
        L"to be copied manually into the new directory.");
  statusln_text(ZMessaging::Message0(true, L"Daten werden gesichert..."), kStatusAlignLeft, kStatusFieldActivity);
  if (!writeNetworkFile(full)) return fail();
  GetRecentFilesList().AddFront(full);
  // The user's preference keeps the layout beside every saved network.
  if (GuiSettings::IsLayoutSaveOnNetworkSaveActive()) WriteLayoutFile(withExtension(full, kLayoutExtension), true, runFlag);
  SetInputPrefix(narrow(target.GetFileName()));
  return true;
}

bool ReadLayoutFile(const std::wstring& file, bool runFlag, bool libraryFlag) {
  (void)runFlag;
  (void)libraryFlag;
  auto layout = std::make_unique<CLayout>();
  const int read = runFileTask(L"Read layout file", [&] {
    try {
      ::ReadLayoutFile(narrow(file), *layout);
      return 0;
    } catch (const std::exception& error) {
      LogError(ZUtils::Utf8ToWide(error.what()));
      return 1;
    }
  });
  if (read != 0) return false;
  SetGlobalLayout(std::move(layout));
  return true;
}

bool WriteLayoutFile(const std::wstring& name, bool allowDefault, bool runFlag) {
  (void)runFlag;
  std::wstring targetName = name;
  if (targetName.empty()) {
    const CNetwork* network = GetGlobalNetwork();
    if (!network || network->GetLastFileName().empty()) return false;
    targetName = withExtension(ZUtils::FileNameToWide(network->GetLastFileName()), kLayoutExtension);
  }
  const ZUtils::FilePath target(targetName);
  if (target.GetFullPath(false).empty() || target.GetFileName().empty()) return false;
  if (!allowDefault && !defaultLayoutPath().empty() && target.GetFullFileName() == defaultLayoutPath()) return false;
  return runFileTask(L"Write layout file", [&] {
           try {
             ::WriteLayoutFile(GetGlobalLayout(), narrow(target.GetFullFileName()));
             return 0;
           } catch (const std::exception& error) {
             LogError(L"File \"%s\" could not be written.", target.GetFullFileName());
             LogError(ZUtils::Utf8ToWide(error.what()));
             return 1;
           }
         }) == 0;
}

std::wstring GetUserAppDataRoamingZolvanDirectory() { return ZUtils::FileNameToWide(ZOs::GetUserConfigDirectory()); }

bool CreateDirectoryPath(const std::wstring& directory) {
  std::wstring d = directory;
  while (d.size() > 1 && d.back() == kSeparator) d.pop_back();
  if (d.empty()) return false;
  if (ZUtils::PathExists(d)) return true;
  const std::size_t cut = d.rfind(kSeparator);
  // The parent first; a path with no separator left (or only the root) has
  // no parent to make, so the recursion ends here.
  if (cut != std::wstring::npos && cut > 0 && !CreateDirectoryPath(d.substr(0, cut))) return false;
  return ::mkdir(narrow(d).c_str(), S_IRWXU | S_IRWXG | S_IRWXO) == 0 || ZUtils::PathExists(d);
}

bool SetupDefaultFiles() {
  const std::wstring programFolder = ZUtils::GetExecutableDirectory() + kSeparator;
  defaultNetworkPath() = programFolder + kDefaultNetworkFile;
  defaultLayoutPath() = programFolder + kDefaultLayoutFile;
  const std::wstring user = GetUserAppDataRoamingZolvanDirectory();
  if (user.empty() || !CreateDirectoryPath(user)) {
    LogDebug(L"Default file was not copied to '%s' since directory could not be created.", user);
    return false;
  }
  const std::wstring network = user + kSeparator + kDefaultNetworkFile;
  if (!ZUtils::FileExists(network)) {
    const std::wstring source = programFolder + kDefaultNetworkFile;
    if (!ZUtils::FileExists(source)) {
      LogDebug(L"Default network file '%s' does not exist in ZOLVAN executable directory.", source);
      return false;
    }
    if (!copyFile(source, network, false)) {
      LogDebug(L"Copying default network file from '%s' to '%s' failed.", source, network);
      return false;
    }
  }
  const std::wstring layout = user + kSeparator + kDefaultLayoutFile;
  if (!ZUtils::FileExists(layout)) {
    const std::wstring source = programFolder + kDefaultLayoutFile;
    if (!ZUtils::FileExists(source)) {
      LogDebug(L"Default layout file '%s' does not exist in Zolvan executable directory.", source);
      return false;
    }
    if (!copyFile(source, layout, false)) {
      LogDebug(L"Copying default layout file from '%s' to '%s' failed.", source, layout);
      return false;
    }
  }
  defaultNetworkPath() = network;
  defaultLayoutPath() = layout;
  return true;
}

std::wstring LastFileTaskTitle() { return lastFileTaskTitle(); }

std::wstring GetDefaultNetworkFileName() { return defaultNetworkPath(); }
std::wstring GetDefaultLayoutFileName() { return defaultLayoutPath(); }

std::wstring GetUserDefaultLayoutFileName() {
  const std::wstring user = GetUserAppDataRoamingZolvanDirectory();
  if (user.empty() || !CreateDirectoryPath(user)) return {};
  defaultLayoutPath() = user + kSeparator + kDefaultLayoutFile;
  return defaultLayoutPath();
}

}  // namespace zolvan::app
