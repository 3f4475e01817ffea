#pragma once
// Start-up and shut-down of the program's modules: one ordered list of small
// module objects, each with an initialise and a deinitialise step.
// ZolvanInitializer parses the command line, sets the version texts, and
// initialises the modules in list order; a module that fails is rolled back
// together with every module before it, nearest first. At exit all modules
// are deinitialised in reverse order.

#include "platform/zutils/command_line_arguments.h"

#include <functional>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ZMessaging {
class MessageBus;
}

namespace zolvan::app {

class IModuleInitializer {
 public:
  virtual ~IModuleInitializer() = default;
  virtual bool Initialize(const ZUtils::CommandLineArguments& arguments) = 0;
  // The result is ignored by every caller.
  virtual bool Deinitialize() = 0;
  // The module's class name, for logs and tests ("CProtocolInitializer").
  virtual const char* Name() const = 0;
};

// Why the start ended, or that it goes on.
enum class StartOutcome {
  Run,                         // modules up: go on to the run function
  VersionPrinted,              // "-version": the version line was printed
  UnknownOption,               // the options were printed with their descriptions
  ComRegistrationUnavailable,  // a registration option: reported as unavailable
  ModuleFailed,                // a module failed; all were rolled back
};

// Where the program's own console output goes: `out` for the version line,
// `err` for the option list of a bad command line and for the messages at
// warning level and above.
struct ConsoleStreams {
  std::ostream& out;
  std::ostream& err;
};

// The modules in their fixed order: Memory, Protocol, UserPreferencesConnector,
// Translator, SplashScreen, COM, LayoutModel, NetEditor, then the further
// modules (below).
std::list<std::unique_ptr<IModuleInitializer>> MakeStandardModules(ConsoleStreams console,
                                                                   ZMessaging::MessageBus& bus);

// The start-up modules of the layers above app/ (the user interface's
// AdditionalAction), which the program's entry hands in before the
// initializer is first used (entry/program_parts.h); MakeStandardModules
// puts them last. Empty: none.
using FurtherModules = std::function<std::list<std::unique_ptr<IModuleInitializer>>()>;
void SetFurtherModules(FurtherModules make);

class ZolvanInitializer {
 public:
  ZolvanInitializer(ConsoleStreams console, std::list<std::unique_ptr<IModuleInitializer>> modules);
  ZolvanInitializer(const ZolvanInitializer&) = delete;
  ZolvanInitializer& operator=(const ZolvanInitializer&) = delete;

  // The process-wide initializer with the standard modules on the process's
  // standard streams and message bus, created on first use.
  static ZolvanInitializer& Instance();

  // Parses `words` (the program first), and when nothing ends the start,
  // initialises the modules. True when the program shall go on to the run
  // function; GetOutcome says why not.
  bool Initialize(const std::vector<std::wstring>& words);
  bool InitializeModules(const ZUtils::CommandLineArguments& arguments);
  void DeinitializeModules();

  StartOutcome GetOutcome() const { return outcome_; }
  const ZUtils::CommandLineArguments& GetArguments() const { return arguments_; }

 private:
  ConsoleStreams console_;
  std::list<std::unique_ptr<IModuleInitializer>> modules_;
  ZUtils::CommandLineArguments arguments_;
  StartOutcome outcome_ = StartOutcome::Run;
};

}  // namespace zolvan::app
