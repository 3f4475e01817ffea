/*
 * Takes the program from its command line to a set of running modules, and back down again.
 * Initialize parses the words, deals with the options that end the start early, sets the version
 * texts and only then starts the modules. The list order matters, because later modules use what
 * earlier ones set up: log writers, preferences, language, standard actions. Each early end
 * records its outcome, which tells the caller why the result was false.
 */
#include "app/initializer.h"

#include "app/command_line.h"
#include "app/gui_protocol_writer.h"
#include "services/gui_settings.h"
#include "app/layout_callbacks.h"
#include "app/message_writers.h"
#include "app/recent_files.h"
#include "app/service_hooks.h"
#include "services/runtime_warnings.h"
#include "app/splash_screen.h"
#include "services/version_texts.h"
#include "core/message.h"
#include "core/message_log.h"
#include "platform/msgbus/message_bus.h"
#include "platform/ui/action_manager.h"
#include "platform/msgbus/translator.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <iostream>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

// The layout option "-b<file>" is read by the entry point, not by the option
// table, which would take it for an unknown option.
constexpr const wchar_t* kLayoutOptionPrefix = L"-b";
// Must stay equal to the length of the prefix above, since both the size check and the comparison
// use it.
constexpr std::size_t kLayoutOptionPrefixLength = 2;
constexpr const char* kProductKey = "ZOLVAN";
// The language of the program's own texts, the one the translator always knows.
constexpr const char* kBuiltInLanguage = "ENG";

// Something must follow the prefix: "-bmain" is a layout word, while a bare "-b" is not and goes
// on to the option table.
bool isLayoutWord(const std::wstring& word) {
  return word.size() > kLayoutOptionPrefixLength && word.compare(0, kLayoutOptionPrefixLength, kLayoutOptionPrefix) == 0;
}

bool startedForAutomation(const ZUtils::CommandLineArguments& arguments) {
  return arguments.Get(L"embedding").HasFound() || arguments.Get(L"automation").HasFound();
}

class CMemoryInitializer : public IModuleInitializer {
 public:
  // The C library's allocator needs no start-up setting here.
  bool Initialize(const ZUtils::CommandLineArguments&) override { return true; }
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CMemoryInitializer"; }
};

// Attaches the writers to the bus. It keeps only a reference, so the bus must outlive this module.
class CProtocolInitializer : public IModuleInitializer {
 public:
  CProtocolInitializer(ConsoleStreams console, ZMessaging::MessageBus& bus) : console_(console), bus_(bus) {}

  bool Initialize(const ZUtils::CommandLineArguments& arguments) override {
    const std::string logPath = ZUtils::WideToUtf8(ZUtils::GetTempDirectory()) + "/" + MessageLogFileName();
    // No key state can be read headless, so only "-output" widens the window.
    const MessagePriority windowMaximum =
        arguments.Get(L"output").HasFound() ? MessagePriority::Debug : MessagePriority::System;
    // The file gets the range from 0 to Debug whatever the options say; "-output" affects the
    // trace window alone.
    bus_.AddWriter(std::make_unique<FileProtocolWriter>(logPath, MessagePriority{0}, MessagePriority::Debug));
    bus_.AddWriter(std::make_unique<TraceWindowProtocolWriter>(windowMaximum, console_.err));
    bus_.AddWriter(std::make_unique<SplashWindowProtocolWriter>());
    bus_.AddWriter(std::make_unique<SystemProtocolWriter>());
    auto gui = std::make_unique<GUIProtocolWriter>();
    // The pointer is taken before the move below, which leaves the local one empty.
    SetGUIProtocolWriter(gui.get());
    bus_.AddWriter(std::move(gui));
    // The hooks go in after the writers, so a report that comes through them finds the writers
    // attached.
    InstallReportHooks();
    return true;
  }
  bool Deinitialize() override {
    // Only the hooks are taken out; the writers stay on the bus, so modules deinitialised after
    // this one, or later code, can still log.
    RemoveReportHooks();
    return true;
  }
  const char* Name() const override { return "CProtocolInitializer"; }

 private:
  ConsoleStreams console_;
  ZMessaging::MessageBus& bus_;
};

class CUserPreferencesConnectorInitializer : public IModuleInitializer {
 public:
  bool Initialize(const ZUtils::CommandLineArguments&) override {
    GuiSettings::Initialize(kProductKey);
    return true;
  }
  bool Deinitialize() override {
    // Also runs when a later module fails, so a changed language is saved even if the start is
    // rolled back.
    GuiSettings::WriteBackChanges();
    return true;
  }
  const char* Name() const override { return "CUserPreferencesConnectorInitializer"; }
};

class CTranslatorInitializer : public IModuleInitializer {
 public:
  bool Initialize(const ZUtils::CommandLineArguments&) override {
    const std::string language = GuiSettings::LanguageCode();
    LogSystem(L"Set ZOLVAN localization...");
    LogDebug(L"Translator Language: %s", language);
    // A language the translator does not know (a settings file from
    // elsewhere) gives way to the built-in one.
    if (!Translator::SetLanguage(language)) {
      Translator::SetLanguage(kBuiltInLanguage);
      // Storing the fallback marks the preference as changed, so the built-in language replaces
      // the unknown one in the settings file at shut-down.
      GuiSettings::SetLanguageByCode(kBuiltInLanguage);
    }
    return true;
  }
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CTranslatorInitializer"; }
};

class CSplashScreenInitializer : public IModuleInitializer {
 public:
  bool Initialize(const ZUtils::CommandLineArguments& arguments) override {
    // An automation client starts the program without a user watching, so no splash screen
    // appears. The words are checked directly because the COM module, which sets the client
    // switch, comes later in the list.
    if (!startedForAutomation(arguments)) {
      SplashScreenManager::Instance().ShowSplashScreen(ZUtils::Utf8ToWide(GetVersionLong() + "-" + GetBuildNumber()),
                                                       L"ZOLVAN", ZUtils::GetExecutableDirectory());
    }
    return true;
  }
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CSplashScreenInitializer"; }
};

class CCOMInitializer : public IModuleInitializer {
 public:
  bool Initialize(const ZUtils::CommandLineArguments& arguments) override {
    if (startedForAutomation(arguments)) {
      GuiSettings::SetIsComClientActive(true);
    }
    return true;
  }
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CCOMInitializer"; }
};

class CLayoutModelInitializer : public IModuleInitializer, public CLayoutCallbackHandlerImpl {
 public:
  bool Initialize(const ZUtils::CommandLineArguments&) override {
    // The module itself is the handler, so the registered pointer is valid only while this object
    // lives. Deinitialize must clear it before the module list is destroyed.
    ILayoutCallbackHandler::Set(this);
    return true;
  }
  bool Deinitialize() override {
    ILayoutCallbackHandler::Set(nullptr);
    return true;
  }
  const char* Name() const override { return "CLayoutModelInitializer"; }
};

// The network editor has no window here; its action manager is set up with
// the standard actions of every type the editor shows, which the modules
// after it extend.
class CNetEditorInitializer : public IModuleInitializer {
 public:
  bool Initialize(const ZUtils::CommandLineArguments&) override {
    CActionManager& actions = CActionManager::GetActionManager();
    actions.Reset();
    actions.InitializeStandardActionSets();
    return true;
  }
  bool Deinitialize() override { return true; }
  const char* Name() const override { return "CNetEditorInitializer"; }
};

FurtherModules& furtherModules() {
  static FurtherModules make;
  return make;
}

}  // namespace

// Builds the list without starting anything. Protocol comes before Translator, which logs, and
// UserPreferencesConnector comes before Translator too, which reads the loaded language.
std::list<std::unique_ptr<IModuleInitializer>> MakeStandardModules(ConsoleStreams console,
                                                                   ZMessaging::MessageBus& bus) {
  std::list<std::unique_ptr<IModuleInitializer>> modules;
  modules.push_back(std::make_unique<CMemoryInitializer>());
  modules.push_back(std::make_unique<CProtocolInitializer>(console, bus));
  modules.push_back(std::make_unique<CUserPreferencesConnectorInitializer>());
  modules.push_back(std::make_unique<CTranslatorInitializer>());
  modules.push_back(std::make_unique<CSplashScreenInitializer>());
  modules.push_back(std::make_unique<CCOMInitializer>());
  modules.push_back(std::make_unique<CLayoutModelInitializer>());
  modules.push_back(std::make_unique<CNetEditorInitializer>());
  // An unset function tests as false and adds nothing. Otherwise splice moves the new nodes to the
  // end, and with them the ownership of the modules.
  if (const FurtherModules& further = furtherModules()) modules.splice(modules.end(), further());
  return modules;
}

// Has an effect only on lists made afterwards. Instance makes its list once, on first use, so a
// later call no longer reaches it.
void SetFurtherModules(FurtherModules make) { furtherModules() = std::move(make); }

// The options are registered here so that the table is complete before Initialize parses against
// it.
ZolvanInitializer::ZolvanInitializer(ConsoleStreams console, std::list<std::unique_ptr<IModuleInitializer>> modules)
    : console_(console), modules_(std::move(modules)) {
  RegisterCommandLineOptions(arguments_);
}

ZolvanInitializer& ZolvanInitializer::Instance() {
  static ZolvanInitializer instance(ConsoleStreams{std::cout, std::cerr},
                                    MakeStandardModules(ConsoleStreams{std::cout, std::cerr},
                                                        ZMessaging::MessageBus::Instance()));
  return instance;
}

bool ZolvanInitializer::Initialize(const std::vector<std::wstring>& words) {
  std::vector<std::wstring> optionWords;
  std::wstring commandLine;
  for (const std::wstring& word : words) {
    // The full text, layout words included, is kept for the error log. From "zolvan", "-bmain" and
    // "-version" the log text is "zolvan -bmain -version", while the parser sees only "zolvan" and
    // "-version".
    commandLine += (commandLine.empty() ? L"" : L" ") + word;
    if (!isLayoutWord(word)) {
      optionWords.push_back(word);
    }
  }
  if (!arguments_.Parse(optionWords)) {
    LogSystem(L"Evaluation of command line failed: %s.", commandLine);
    // Written to the console directly, because the module that attaches the log writers has not
    // run yet.
    console_.err << "zolvan: " << ZUtils::WideToUtf8(arguments_.GetErrorText()) << "\n"
                 << FormatOptionList(arguments_);
    outcome_ = StartOutcome::UnknownOption;
    return false;
  }
  // Checked before the version option, so a registration option wins when both are given. No
  // module has started at this point, so there is nothing to undo.
  if (const std::wstring option = FindComRegistrationOption(arguments_); !option.empty()) {
    ReportComRegistrationResult(option);
    console_.err << ZUtils::WideToUtf8(ComRegistrationUnavailableText(option)) << "\n";
    outcome_ = StartOutcome::ComRegistrationUnavailable;
    return false;
  }
  // Must come before the modules: the preferences key contains the version number, and the splash
  // screen shows the version text.
  UpdateVersionTexts();
  SetProgramNames();
  GetRecentFilesList().Load();
  if (arguments_.Get(L"version").HasFound()) {
    console_.out << VersionOutput();
    console_.out.flush();
    outcome_ = StartOutcome::VersionPrinted;
    return false;
  }
  // Switched on before the modules start, so they already run with the diagnostics menu active.
  if (arguments_.Get(L"o").HasFound()) {
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  }
  if (!InitializeModules(arguments_)) {
    outcome_ = StartOutcome::ModuleFailed;
    return false;
  }
  outcome_ = StartOutcome::Run;
  return true;
}

// With modules A, B and C where B fails, the undo begins at B, goes on to A and never touches C. A
// module's Deinitialize must therefore cope with its own Initialize having failed or stopped
// halfway. After a false result the caller has nothing left to roll back.
bool ZolvanInitializer::InitializeModules(const ZUtils::CommandLineArguments& arguments) {
  for (auto module = modules_.begin(); module != modules_.end(); ++module) {
    if ((*module)->Initialize(arguments)) {
      continue;
    }
    // Roll back the failed module first, then every earlier one, nearest first.
    for (auto undo = std::make_reverse_iterator(std::next(module)); undo != modules_.rend(); ++undo) {
      (*undo)->Deinitialize();
    }
    return false;
  }
  return true;
}

// Keeps no record of what was started: each module in the list is deinitialised, so call it after
// a successful Initialize and not after a rolled-back one.
void ZolvanInitializer::DeinitializeModules() {
  for (auto module = modules_.rbegin(); module != modules_.rend(); ++module) {
    (*module)->Deinitialize();
  }
}

}  // namespace zolvan::app
