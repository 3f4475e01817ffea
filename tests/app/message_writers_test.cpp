/*
 * Checks which protocol writers react to a message of a given priority, by putting real writers on
 * a local message bus and looking at what each leaves behind: log file, console text, splash text,
 * abort flag, suppressed flag. The bus owns its writers, so a test posts to the bus and reads the
 * effect from outside. The abort flag, splash text, input prefix, presenter and user-interaction
 * setting are shared by the whole process. Tests therefore set them before use or put them back,
 * or one case would decide the result of the next.
 */
#include "app/message_writers.h"

#include "app/gui_protocol_writer.h"
#include "services/gui_settings.h"
#include "app/splash_screen.h"
#include "services/version_texts.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

// Clears the process-wide abort flag at both ends of a scope. A case that aborts would otherwise
// make a later case that expects no abort fail, even when an assertion leaves the scope early.
class AbortFlagReset {
 public:
  AbortFlagReset() { run::SetAbortFlag(run::kAbortNone); }
  ~AbortFlagReset() { run::SetAbortFlag(run::kAbortNone); }
};

void post(ZMessaging::MessageBus& bus, MessagePriority priority, const std::wstring& text) {
  bus.Log(priority, ZMessaging::Message(false, text));
}

TEST(MessageWriters, SystemWriterSetsTheAbortFlagUpToRunAbortingErrors) {
  struct Row { const char* why; uint32_t priority; bool aborts; };
  // A smaller number is a more severe message. The flag is expected for priorities above 0 up to
  // and including 0x2000, so 0x2000 sets it and 0x2001 does not. The raw numbers reach values
  // between the named levels, which is where an off-by-one in the range check would show.
  const Row rows[] = {
      {"0 is no priority", 0, false},
      {"anything above 0", 1, true},
      {"exception report", 0x1000, true},
      {"run-aborting error", 0x2000, true},
      {"just past run-aborting", 0x2001, false},
      {"error", 0x3000, false},
      {"warning", 0x4000, false},
      {"note", 0x5000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    AbortFlagReset reset;
    ZMessaging::MessageBus bus;
    bus.AddWriter(std::make_unique<SystemProtocolWriter>());
    post(bus, MessagePriority{r.priority}, L"text");
    EXPECT_EQ(run::IsAbortRequested(), r.aborts);
  }
  AbortFlagReset reset;
  ZMessaging::MessageBus bus;
  bus.AddWriter(std::make_unique<SystemProtocolWriter>());
  post(bus, MessagePriority::Critical, L"stop");
  post(bus, MessagePriority::Note, L"later note");
  EXPECT_TRUE(run::IsAbortRequested()) << "the writer never clears the flag";
}

// The writers as the protocol module attaches them; which of them a message
// of each level reaches.
TEST(MessageWriters, EachLevelReachesItsWriters) {
  struct Row {
    const char* why;
    MessagePriority priority;
    // Selects the console writer's limit: Debug when true, System when false. With the System
    // limit the rows expect notes and system messages to stay off the console, while warnings and
    // worse appear.
    bool verbose;  // "-output"
    bool inLog, onConsole, onSplash, aborts, atGui;
  };
  const Row rows[] = {
      {"debug: log only", MessagePriority::Debug, false, true, false, false, false, false},
      {"debug with -output: on the console too", MessagePriority::Debug, true, true, true, false, false, false},
      {"system with -output: on the console too", MessagePriority::System, true, true, true, true, false, false},
      {"system: log and splash, no box, no abort", MessagePriority::System, false, true, false, true, false, false},
      {"note: log and GUI writer", MessagePriority::Note, false, true, false, false, false, true},
      {"warning: console too", MessagePriority::Warning, false, true, true, false, false, true},
      {"error: console, no abort", MessagePriority::Error, false, true, true, false, false, true},
      {"run-aborting error aborts", MessagePriority::Critical, false, true, true, false, true, true},
      {"exception aborts", MessagePriority::Exception, false, true, true, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    AbortFlagReset reset;
    // Declared before the working-folder guard and the bus, hence destroyed after them: the folder
    // must still exist while the log writer and the guard are torn down.
    testing::TempFolder folder;
    // The exception row reaches the GUI writer, which appends to an
    // exception file in the working folder: keep that inside the fixture.
    testing::ScopedWorkingFolder cwd(folder.Path());
    SetInputPrefix("");
    // Must outlive the bus, whose trace writer is handed this stream.
    std::ostringstream console;
    // The splash manager is a singleton that keeps its text. Without this overwrite, "the text"
    // from a system row would still stand there in the following note row and count as a splash
    // message.
    SplashScreenManager::Instance().UpdateProgressInformation(L"");
    ZMessaging::MessageBus bus;
    bus.AddWriter(std::make_unique<FileProtocolWriter>(folder / kMessageLogFileName, MessagePriority{0},
                                                       MessagePriority::Debug));
    bus.AddWriter(std::make_unique<TraceWindowProtocolWriter>(r.verbose ? MessagePriority::Debug
                                                                        : MessagePriority::System,
                                                              console));
    bus.AddWriter(std::make_unique<SplashWindowProtocolWriter>());
    bus.AddWriter(std::make_unique<SystemProtocolWriter>());
    auto gui = std::make_unique<GUIProtocolWriter>();
    // Taken before the move, because the unique_ptr is empty afterwards. The bus owns the writer
    // from then on, so the pointer may be used only while the bus lives.
    GUIProtocolWriter* guiWriter = gui.get();
    bus.AddWriter(std::move(gui));

    post(bus, r.priority, L"the text");
    EXPECT_EQ(testing::ReadFile(folder / kMessageLogFileName).find(PriorityName(r.priority) + ": the text") !=
                  std::string::npos,
              r.inLog);
    // Compares the whole console output. A row with onConsole needs exactly this one line, so a
    // duplicate or an extra message fails it too.
    EXPECT_EQ(console.str() == PriorityName(r.priority) + ": the text\n", r.onConsole) << console.str();
    EXPECT_EQ(SplashScreenManager::Instance().GetProgressInformation() == L"the text", r.onSplash);
    EXPECT_EQ(run::IsAbortRequested(), r.aborts);
    EXPECT_EQ(guiWriter->TakeSuppressedFlag(), r.atGui) << "headless the GUI writer drops what it gets";
    EXPECT_FALSE(guiWriter->TakeSuppressedFlag()) << "taking the flag clears it";
  }
}

// The file name is the input prefix plus "_exception.err", relative to the working folder, hence
// the scoped folder. Reports are appended with nothing between them, so "first" and "second" read
// back as "firstsecond", and the critical message adds nothing.
TEST(GuiProtocolWriter, ExceptionReportsAreAppendedToTheExceptionFile) {
  AbortFlagReset reset;
  testing::TempFolder folder;
  testing::ScopedWorkingFolder cwd(folder.Path());
  ZMessaging::MessageBus bus;
  bus.AddWriter(std::make_unique<GUIProtocolWriter>());

  SetInputPrefix("");
  post(bus, MessagePriority::Exception, L"no input file");
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "without an input file no file is written";

  SetInputPrefix("corridor");
  post(bus, MessagePriority::Exception, L"first");
  post(bus, MessagePriority::Exception, L"second");
  post(bus, MessagePriority::Critical, L"not an exception");
  EXPECT_EQ(testing::ReadFile(folder / "corridor_exception.err"), "firstsecond");
  // The prefix is process-wide and would otherwise name files for later tests.
  SetInputPrefix("");
}

TEST(GuiProtocolWriter, QuestionsTakeTheirDefaultAnswerHeadless) {
  ZMessaging::MessageBus bus;
  bus.AddWriter(std::make_unique<GUIProtocolWriter>());
  ZMessaging::Question question;
  question.buttons = {L"&OK", L"&Show..."};
  // The question holds only a pointer to this message, so it must stay alive through both calls of
  // Ask.
  const ZMessaging::Message text(false, L"show it?");
  question.message = &text;
  EXPECT_EQ(bus.Ask(question), ZMessaging::kDefaultAnswer);

  // With a user to ask, the dialog's choice is the answer.
  GuiSettings::SetUserInteractionAllowed(true);
  GUIProtocolWriter::SetPresenter({{}, [](const ZMessaging::Question&) { return 1; }});
  EXPECT_EQ(bus.Ask(question), 1);
  // Presenter and permission are static state: put both back, so that later tests run headless
  // again.
  GUIProtocolWriter::SetPresenter({});
  GuiSettings::SetUserInteractionAllowed(false);
}

}  // namespace
}  // namespace zolvan::app
