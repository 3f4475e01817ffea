/*
 * Checks how the initializer starts and stops a list of modules, and how command line words can
 * end the start before a module runs. The harness builds four fake modules that write to one
 * shared call log, and hands them over to the initializer under test. The tests then compare that
 * log, the outcome and the captured console text with table rows. The last test instead builds the
 * standard modules and checks only their names and order.
 */
#include "app/initializer.h"

#include "entry/program_parts.h"

#include "services/gui_settings.h"
#include "services/version_texts.h"
#include "platform/msgbus/message_bus.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolvan::app {
namespace {

// A module that records its calls and fails when told to.
class FakeModule : public IModuleInitializer {
 public:
  FakeModule(std::string name, bool fails, std::vector<std::string>& calls)
      : name_(std::move(name)), fails_(fails), calls_(calls) {}
  bool Initialize(const ZUtils::CommandLineArguments&) override {
    // Logged before the result is returned, so a failing module still shows its "init" entry ahead
    // of the rollback.
    calls_.push_back("init " + name_);
    return !fails_;
  }
  bool Deinitialize() override {
    calls_.push_back("deinit " + name_);
    return true;
  }
  const char* Name() const override { return name_.c_str(); }

 private:
  std::string name_;
  bool fails_;
  // Refers to the harness's log, so the harness must outlive the initializer that takes over the
  // modules.
  std::vector<std::string>& calls_;
};

struct Harness {
  // The index of the module that fails; -1 matches no index from 0 to 3, so all four succeed.
  explicit Harness(int failing = -1) {
    for (int i = 0; i < 4; ++i) {
      modules.push_back(std::make_unique<FakeModule>("m" + std::to_string(i), i == failing, calls));
    }
  }
  // Moves the modules out, so call it once per harness.
  ZolvanInitializer Make() { return ZolvanInitializer(ConsoleStreams{out, err}, std::move(modules)); }
  std::vector<std::string> calls;
  std::list<std::unique_ptr<IModuleInitializer>> modules;
  std::ostringstream out, err;
};

// The failing module is deinitialized too, so Deinitialize must cope with an Initialize that
// returned false. With failing = 2, m3 gets no call at all, and the rollback runs m2, m1, m0.
TEST(ZolvanInitializer, FailingModuleRollsBackItselfAndEveryEarlierOneNearestFirst) {
  struct Row { const char* why; int failing; std::vector<std::string> calls; bool ok; };
  const Row rows[] = {
      {"all succeed", -1, {"init m0", "init m1", "init m2", "init m3"}, true},
      {"first fails: only itself", 0, {"init m0", "deinit m0"}, false},
      {"third fails", 2, {"init m0", "init m1", "init m2", "deinit m2", "deinit m1", "deinit m0"}, false},
      {"last fails",
       3,
       {"init m0", "init m1", "init m2", "init m3", "deinit m3", "deinit m2", "deinit m1", "deinit m0"},
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Harness h(r.failing);
    ZolvanInitializer initializer = h.Make();
    EXPECT_EQ(initializer.Initialize({L"zolvan"}), r.ok);
    EXPECT_EQ(h.calls, r.calls);
    EXPECT_EQ(initializer.GetOutcome(), r.ok ? StartOutcome::Run : StartOutcome::ModuleFailed);
  }
}

TEST(ZolvanInitializer, ExitDeinitializesInReverseOrder) {
  Harness h;
  ZolvanInitializer initializer = h.Make();
  ASSERT_TRUE(initializer.Initialize({L"zolvan", L"net.inpx", L"-bLayout.layx", L"-automation"}))
      << "a layout word is no unknown option";
  // Drops the four "init" entries, leaving only what the explicit deinitialization adds.
  h.calls.clear();
  initializer.DeinitializeModules();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"deinit m3", "deinit m2", "deinit m1", "deinit m0"}));
}

TEST(ZolvanInitializer, OptionsThatEndTheStartInitializeNoModule) {
  // The expected `out` is a prefix of the output and `err` a substring of the error text; an empty
  // string matches any text.
  struct Row { const char* why; std::vector<std::wstring> words; StartOutcome outcome; const char* out; const char* err; };
  const Row rows[] = {
      {"version", {L"zolvan", L"-version"}, StartOutcome::VersionPrinted, "NTQ Zolvan 6.00.13-46181\n", ""},
      {"registration wins over version", {L"zolvan", L"-reg", L"-version"}, StartOutcome::ComRegistrationUnavailable,
       "", "-reg is not available"},
      {"previewer too", {L"zolvan", L"/unregpreviewer"}, StartOutcome::ComRegistrationUnavailable, "",
       "-unregpreviewer is not available"},
      {"unknown option lists the options", {L"zolvan", L"-frobnicate"}, StartOutcome::UnknownOption, "",
       "unknown option \"-frobnicate\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Harness h;
    ZolvanInitializer initializer = h.Make();
    EXPECT_FALSE(initializer.Initialize(r.words));
    EXPECT_EQ(initializer.GetOutcome(), r.outcome);
    // Not even a rollback is logged, since these options are handled before the first module.
    EXPECT_TRUE(h.calls.empty());
    EXPECT_EQ(h.out.str().substr(0, std::string(r.out).size()), r.out);
    EXPECT_NE(h.err.str().find(r.err), std::string::npos) << h.err.str();
  }
}

TEST(ZolvanInitializer, StandardModulesInTheirOrder) {
  std::ostringstream out, err;
  // The user interface's module comes from the layers above, as in the program.
  entry::InstallStartupModules();
  const auto modules = MakeStandardModules(ConsoleStreams{out, err}, ZMessaging::MessageBus::Instance());
  std::vector<std::string> names;
  for (const auto& module : modules) {
    names.push_back(module->Name());
  }
  // Compares the whole list, so a missing, extra or moved module fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"CMemoryInitializer", "CProtocolInitializer",
                                             "CUserPreferencesConnectorInitializer", "CTranslatorInitializer",
                                             "CSplashScreenInitializer", "CCOMInitializer", "CLayoutModelInitializer",
                                             "CNetEditorInitializer", "CAdditionalActionInitializer"}));
}

}  // namespace
}  // namespace zolvan::app
