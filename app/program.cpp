#include "app/program.h"
#include "app/library_watchdog.h"

#include "app/command_line.h"
#include "app/dynamic_data_bundle.h"
#include "app/file_tasks.h"
#include "app/gui_protocol_writer.h"
#include "services/gui_settings.h"
#include "app/initializer.h"
#include "services/runtime_warnings.h"
#include "app/splash_screen.h"
#include "app/status_line.h"
#include "services/version_texts.h"
#include "c2x/c2x.h"
#include "core/exceptions.h"
#include "core/message.h"
#include "core/message_log.h"
#include "emission/emission.h"
#include "evaluation/evaluation.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/os/library_watchdog.h"
#include "platform/zutils/command_line_arguments.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_init.h"
#include "run/run_control.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace zolvan::app {
namespace {

constexpr const wchar_t* kLayoutOptionPrefix = L"-b";
constexpr std::size_t kLayoutOptionPrefixLength = 2;
constexpr int kLineExecutableFolderMissing = 1;

// "-" starts an option. "/" starts one only when an option of that name
// exists: here "/" also starts every absolute file name.
bool isOptionWord(const std::wstring& word) {
  if (word.empty() || (word.front() != L'-' && word.front() != L'/')) {
    return false;
  }
  if (word.front() == L'-') {
    return true;
  }
  static const ZUtils::CommandLineArguments options = [] {
    ZUtils::CommandLineArguments table;
    RegisterCommandLineOptions(table);
    return table;
  }();
  const ZUtils::CommandLineArgument& option = options.Get(word.substr(1));
  return !option.GetLongName().empty() || !option.GetShortName().empty();
}

// The start-up files as the window-creation handler loads them: a fresh
// global network read from the network file (with the layout beside it),
// then the layout named by "-b". False, with the error logged, when a file
// cannot be read.
bool loadStartupFiles() {
  ZUtils::FilePath& networkFile = GetStartupNetworkFile();
  ZUtils::FilePath& layoutFile = GetStartupLayoutFile();
  SetGlobalNetwork(std::make_unique<CNetwork>());
  if (!networkFile.IsEmpty()) {
    if (!ReadInpxFile(networkFile.GetFullFileName(), false)) {
      return false;
    }
    SetInputPrefix(ZUtils::WideToFileName(networkFile.GetFileName()));
    SetRuntimeWarningsFileName(networkFile.GetFileName());
    networkFile.Reset();
  }
  if (!layoutFile.IsEmpty()) {
    const bool read = ReadLayoutFile(layoutFile.GetFullFileName(), true, false);
    layoutFile.Reset();
    if (!read) {
      return false;
    }
  }
  return true;
}

void makeAbsolute(ZUtils::FilePath& file) {
  if (file.IsEmpty()) return;
  std::error_code error;
  // Through the file-name conversion: the path's own wide conversion follows
  // the locale and fails on any letter outside ASCII.
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(ZUtils::WideToFileName(file.GetFullFileName())), error);
  if (!error) file.SetFullFileName(ZUtils::FileNameToWide(absolute.lexically_normal().native()));
}

// The checks of the start-up files before anything is loaded. False when
// the headless start cannot go on: a named file is missing or its folder
// cannot be entered.
bool checkStartupFiles() {
  ZUtils::FilePath& networkFile = GetStartupNetworkFile();
  ZUtils::FilePath& layoutFile = GetStartupLayoutFile();
  if (networkFile.IsEmpty()) {
    return true;
  }
  LogSystem(L"Loading input file...");
  // Names given relative to where the program was started must still find
  // their files after the working folder moves to the network's folder.
  makeAbsolute(networkFile);
  makeAbsolute(layoutFile);
  const std::wstring folder = networkFile.GetFullPath(false);
  if (!folder.empty() && !ZUtils::SetWorkingDirectory(folder)) {
    ReportRuntimeError(L"Unbekanntes Verzeichnis");
    return false;
  }
  bool ok = true;
  // A folder in its place is not "not found": the read says what it is.
  if (networkFile.FileExists() || ZUtils::PathExists(networkFile.GetFullFileName())) {
    SetInputPrefix(ZUtils::WideToFileName(networkFile.GetFileName()));
    LogDebug(L"Network file: %s", networkFile.GetFullFileName());
  } else {
    LogDebug(L"Network file %s not found", networkFile.GetFullFileName());
    const ZMessaging::Message1<std::wstring> text(true, L"Netz-Datei \"%s\" nicht gefunden",
                                                  networkFile.GetFullFileName());
    ReportRuntimeError(text.Get());
    networkFile.Reset();
    ok = false;
  }
  if (!layoutFile.IsEmpty()) {
    if (!ok) {
      layoutFile.Reset();
    } else if (layoutFile.FileExists()) {
      LogDebug(L"Layout file: %s", layoutFile.GetFullFileName());
    } else {
      LogDebug(L"Layout file %s not found", layoutFile.GetFullFileName());
      const ZMessaging::Message1<std::wstring> text(true, L"Layout-Datei \"%s\" nicht gefunden",
                                                    layoutFile.GetFullFileName());
      ReportRuntimeError(text.Get());
      layoutFile.Reset();
      ok = false;
    }
  }
  return ok;
}

// The run function: headless there is no window and no message loop; the
// automation session takes their place.
int runApplication(const ZUtils::CommandLineArguments& arguments, const std::vector<std::wstring>& words,
                   std::istream& in, std::ostream& out, std::ostream& err, const AutomationRunner& runAutomation,
                   const WebFrontEnd& webFrontEnd) {
  LogSystem(L"Read settings...");
  LogDebug(L"*** Global settings ***");
  // The 3D-model folder belongs to the 3D render engine, which the headless
  // program does not have.
  {
    const std::wstring emissionFolder = ZUtils::FileNameToWide(emission::GetEmissionDirectory().string());
    if (!ZUtils::PathExists(emissionFolder)) LogWarning(Translator::GetTranslated(L"Emissions-Kennfelder konnten nicht gefunden werden."));
    LogDebug(L"Emission directory: %s", emissionFolder);
  }
  const std::optional<std::wstring> serveWord = FindServeWord(words);
  std::optional<std::string> endpoint;
  if (serveWord) {
    if (!webFrontEnd.check || !webFrontEnd.run) {
      err << "zolvan: -serve is not available in this build.\n";
      return kExitUsage;
    }
    std::string error;
    if (!webFrontEnd.check(ZUtils::WideToUtf8(*serveWord), error)) {
      err << "zolvan: -serve: " << error << "\n";
      return kExitUsage;
    }
    endpoint = ZUtils::WideToUtf8(*serveWord);
  } else if (!arguments.Get(L"automation").HasFound() && !arguments.Get(L"embedding").HasFound()) {
    err << UsageText();
    return kExitUsage;
  }
  if (!checkStartupFiles() || !loadStartupFiles()) {
    return kExitFailure;
  }
  LogDebug(L"Initialize random number generator...");
  SetupDefaultFiles();
  LogSystem(L"Initialization completed.");
  LogDebug(L"*** Show Window ***");
  if (endpoint) return webFrontEnd.run(*endpoint, out, err);
  if (!runAutomation) {
    err << "zolvan: the automation command loop is not available in this build.\n";
    return kExitFailure;
  }
  return runAutomation(in, out);
}

// What run control needs of the shell: the status line, the dropped-messages
// flag of the GUI writer and whether the user may be asked.
void installRunControlHooks() {
  run::RunControlHooks hooks;
  hooks.statusLineUpdate = [] { statusln_update(); };
  hooks.statusLineClear = [](int field) { statusln_clear(field); };
  hooks.takeSuppressedFlag = [] {
    GUIProtocolWriter* writer = GetGUIProtocolWriter();
    return writer != nullptr && writer->TakeSuppressedFlag();
  };
  hooks.userInteractionAllowed = [] { return GuiSettings::IsUserInteractionAllowed(); };
  run::SetRunControlHooks(std::move(hooks));
  run::AnimationHooks animation;
  animation.statusLineUpdate = [] { statusln_update(); };
  animation.statusLineClear = [](int field) { statusln_clear(field); };
  animation.statusLineMessage = [](const std::wstring& text, int field) { statusln_show_message(text, field); };
  run::SetAnimationHooks(std::move(animation));
}

}  // namespace

ZUtils::FilePath& GetStartupNetworkFile() {
  static ZUtils::FilePath path;
  return path;
}

ZUtils::FilePath& GetStartupLayoutFile() {
  static ZUtils::FilePath path;
  return path;
}

void ReadStartupFiles(const std::vector<std::wstring>& words) {
  if (words.size() < 2) {
    return;
  }
  std::size_t scanFrom = 1;
  if (words[1].empty() || isOptionWord(words[1])) {
    GetStartupNetworkFile().Reset();
  } else {
    GetStartupNetworkFile().SetFullFileName(words[1]);
    LogDebug(L"%s", GetStartupNetworkFile().GetFullFileName());
    scanFrom = 2;
  }
  for (std::size_t i = scanFrom; i < words.size(); ++i) {
    const std::wstring& word = words[i];
    LogDebug(L"%s", word);
    if (word.size() <= kLayoutOptionPrefixLength || word.compare(0, kLayoutOptionPrefixLength, kLayoutOptionPrefix) != 0) {
      continue;
    }
    // The file name keeps its case: file systems here tell case apart.
    ZUtils::FilePath& layout = GetStartupLayoutFile();
    layout.SetFullFileName(word.substr(kLayoutOptionPrefixLength));
    if (layout.GetFullPath(false).empty()) {
      layout.SetFullPath(GetStartupNetworkFile().GetFullPath(true));
    }
  }
}

int RunProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
               const AutomationRunner& runAutomation, const WebFrontEnd& webFrontEnd) {
  RegisterDynamicDataListener();
  LogDebug(L"*** initialising OLE ***");
  LogSystem(L"Initializing COM server components...");
  SetRuntimeWarningsFileName(L"");
  LogSystem(L"Initialization of core components completed...");
  std::vector<std::wstring> words;
  for (const std::string& arg : args) {
    // "-b FILE", with a space, names the layout as "-bFILE" does.
    if (!words.empty() && words.back() == kLayoutOptionPrefix) {
      words.back() += ZUtils::FileNameToWide(arg);
      continue;
    }
    words.push_back(ZUtils::FileNameToWide(arg));
  }
  ZolvanInitializer& initializer = ZolvanInitializer::Instance();
  if (!initializer.Initialize(words)) {
    SplashScreenManager::Instance().HideSplashScreen();
    switch (initializer.GetOutcome()) {
      case StartOutcome::VersionPrinted: return kExitSuccess;
      case StartOutcome::UnknownOption: return kExitUsage;
      default: return kExitFailure;
    }
  }
  installRunControlHooks();
  c2x::RegisterC2X();
  evaluation::SetProgramVersionTexts({ZUtils::Utf8ToWide(GetProgramName()), ZUtils::Utf8ToWide(GetVersionLong()),
                                      ZUtils::Utf8ToWide(GetBuildNumber()), ZUtils::Utf8ToWide(GetRevisionNumber())});
  const std::wstring executableFolder = ZUtils::GetExecutableDirectory();
  if (!ZUtils::PathExists(executableFolder)) {
    ZUtils::PostAssert("zolvan", kLineExecutableFolderMissing, "int RunProgram()");
  }
  LogDebug(L"%s", executableFolder);
  SetInputPrefix("");
  LogSystem(L"Reading command line arguments...");
  LogDebug(L"*** Command line ***");
  ReadStartupFiles(words);
  LogSystem(L"Initializing ZOLVAN...");
  LogDebug(L"*** initializing System ***");
  LogWithPriority<ZMessaging::MessagePriority::Debug>(L"Temp Directory: %s", ZUtils::GetTempDirectory());
  LogSystem(L"Start ZOLVAN...");
  // A library call that never returns ends the program with a message
  // rather than leaving it hanging.
  const std::unique_ptr<ZOs::LibraryCallWatchdog> watchdog = StartLibraryCallWatchdog();
  int exitCode = kExitSuccess;
  try {
    exitCode = runApplication(initializer.GetArguments(), words, in, out, err, runAutomation, webFrontEnd);
  } catch (const ZUtils::CZExceptions& error) {
    // The message box of a desktop start: the message under the program's name.
    err << GetProgramName() << ": " << error.GetMessage().ToNarrow() << "\n";
    exitCode = kExitFailure;
  } catch (const std::exception& error) {
    err << GetProgramName() << ": " << error.what() << "\n";
    exitCode = kExitFailure;
  }
  SplashScreenManager::Instance().HideSplashScreen();
  initializer.DeinitializeModules();
  CloseRuntimeWarningsFile();
  // The reserves hold every kernel record released during the runs; they go
  // with the network data, before the network itself.
  run::FreeNetworkData();
  return exitCode;
}

}  // namespace zolvan::app
