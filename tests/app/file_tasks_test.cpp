/*
 * Runs the tasks that save, back up and read network and layout files against real files in a
 * temporary folder. Each test works on process-wide state: the global network and layout, the
 * working directory and the message bus. A scope object sets up its own network and folder and
 * puts things back at the end. Questions a task asks go over the bus to a scripted answerer, which
 * must be set before the task runs and which records what was asked. The tests then compare the
 * return value, the files on disk, the recorded questions and the logged messages.
 */
#include "app/file_tasks.h"

#include "app/status_line.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation_run.h"
#include "tests/app/test_support.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using ZMessaging::MessagePriority;

// An answer is the position of the button in the question's list, which the save test expects to
// be Yes, No, Cancel.
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr int kCancel = 2;
// Marks table rows only and is never handed to the bus as an answer.
constexpr int kNobodyAsked = -1;

// A global network of its own in a temporary working folder; restores both,
// and the bus's answerer, at the end.
class FileTaskScope {
 public:
  // Members are initialised in declaration order, so the temporary folder exists and the old
  // working directory is noted before the body changes into the new one.
  FileTaskScope()
      : previousFolder_(fs::current_path()), previousNetwork_(SetGlobalNetwork(std::make_unique<CNetwork>())) {
    fs::current_path(folder.Path());
  }
  ~FileTaskScope() {
    // The answerer holds a pointer to this scope, so it must be gone before the scope is.
    ZMessaging::MessageBus::Instance().SetAnswerer({});
    SetGlobalNetwork(std::move(previousNetwork_));
    SetGlobalLayout(nullptr);
    // Leaves the temporary folder before the folder member is destroyed, which happens after this
    // body.
    fs::current_path(previousFolder_);
  }
  CNetwork& Network() { return *GetGlobalNetwork(); }

  // Answers every question with `answer` and keeps its text.
  void Answer(int answer) {
    ZMessaging::MessageBus::Instance().SetAnswerer([this, answer](const ZMessaging::Question& question) {
      // Texts add up over all questions, so a second, unexpected one shows in the comparison; the
      // buttons are those of the last question only.
      asked.push_back(question.message->Get());
      buttons = question.buttons;
      return answer;
    });
  }

  TempFolder folder;
  std::vector<std::wstring> asked;
  std::vector<std::wstring> buttons;

 private:
  fs::path previousFolder_;
  std::unique_ptr<CNetwork> previousNetwork_;
};

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary and closes at the end of this statement, so the text is in the file
  // when the function returns.
  std::ofstream(file) << text;
}

void addRuns(CNetwork& network, int count) {
  auto& runs = network.GetManager<CSimulationRun>();
  for (int i = 1; i <= count; ++i) {
    std::unique_ptr<CSimulationRun> run = runs.New(static_cast<uint32_t>(i));
    // A value other than 0, so that the 0 expected after an undo shows a real change. It is set
    // before the run is moved into the manager.
    run->evalDbState = 2;
    ASSERT_TRUE(runs.Insert(std::move(run)));
  }
}

TEST(SaveNetworkFileAs, OffersToTakeTheEvaluationResultsAlongToAnotherName) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::wstring kAskSameFolder = L"Do you want to copy previous evaluation results?";
  const std::wstring kAskNewFolder = L"Do you want to copy previous evaluation results to the target directory?";
  const std::wstring kOverwrite = L"\nExisting results will be overwritten.";
  const std::wstring kNote =
      L"If additional files are required for this network (e.g. for signal control, dynamic assignment) they need to "
      L"be copied manually into the new directory.";
  struct Row {
    const char* why;
    int runs;
    std::wstring target;  // relative to the folder of the network's "base.inpx"
    int answer;           // kNobodyAsked: no question expected
    std::wstring question;
    bool targetResultsExist;  // "<target>.results" is there before the save
    bool targetResultsIsFile; // ... as a file, so nothing can be copied into it
    bool saved;
    int runsAfter;
    bool resultsAtTarget;  // the run's result file is in "<target>.results" afterwards
    bool note;
    bool copyWarning;
  };
  const std::vector<Row> rows = {
      {"without runs there is nothing to ask", 0, L"other", kNobodyAsked, L"", false, false, true, 0, false, false,
       false},
      {"saving over its own file keeps runs and results in place", 2, L"base", kNobodyAsked, L"", false, false, true, 2,
       true, false, false},
      {"Yes copies the results beside the new name", 2, L"other", kYes, kAskSameFolder, false, false, true, 2, true,
       false, false},
      {"existing results at the target are announced as overwritten", 2, L"other", kYes, kAskSameFolder + kOverwrite,
       true, false, true, 2, true, false, false},
      {"No in a new folder removes the runs and notes the manual copies", 2, L"sub/other", kNo, kAskNewFolder, false,
       false, true, 0, false, true, false},
      {"Cancel saves nothing and keeps the runs", 2, L"sub/other", kCancel, kAskNewFolder, false, false, false, 2,
       false, false, false},
      {"results that cannot be copied are reported and the save goes on", 2, L"other", kYes, kAskSameFolder, false,
       true, true, 2, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    FileTaskScope scope;
    const fs::path base = scope.folder.Path();
    fs::create_directories(base / "sub");
    // Gives the network its own file, base.inpx, while it has no runs yet, so no question comes up
    // before the answerer is set.
    ASSERT_TRUE(SaveNetworkFileAs(L"base", true));
    addRuns(scope.Network(), row.runs);
    // Written in every row, also the one without runs, where the file must not turn up beside the
    // new name.
    writeText(base / "base.results" / "base_001.fhz", "results");
    // The target sub/other becomes sub/other.inpx, with its results in sub/other.results.
    const fs::path targetFile = base / (fs::path(row.target).string() + ".inpx");
    const fs::path targetResults = base / (fs::path(row.target).string() + ".results");
    if (row.targetResultsIsFile) writeText(targetResults, "in the way");
    if (row.targetResultsExist) fs::create_directories(targetResults);
    // Clears what the first save may have left, so the status text checked below comes from the
    // save under test.
    statusln_clear(3);
    // Where no question is expected the answerer still stands ready with Cancel: a stray question
    // would be recorded and would also make the save fail.
    scope.Answer(row.answer == kNobodyAsked ? kCancel : row.answer);
    // Starts recording after the preparations, so the log holds only messages of the save under
    // test.
    ZMessaging::ScopedRecordingWriter log;

    EXPECT_EQ(SaveNetworkFileAs(row.target, true), row.saved);

    if (row.answer == kNobodyAsked) {
      EXPECT_TRUE(scope.asked.empty());
    } else {
      EXPECT_EQ(scope.asked, (std::vector<std::wstring>{row.question}));
      EXPECT_EQ(scope.buttons, (std::vector<std::wstring>{L"Yes", L"No", L"Cancel"}));
    }
    EXPECT_EQ(fs::exists(targetFile), row.saved);
    EXPECT_EQ(static_cast<int>(scope.Network().GetManager<CSimulationRun>().Size()), row.runsAfter);
    // For the target base this is the very folder the result file was written to, so it is
    // expected there without any copying.
    EXPECT_EQ(fs::exists(targetResults / "base_001.fhz"), row.resultsAtTarget);
    // The working directory follows a saved file and stays where it was otherwise.
    EXPECT_EQ(fs::current_path(), row.saved ? targetFile.parent_path() : base);
    EXPECT_EQ(log->Texts(MessagePriority::Note), row.note ? std::vector<std::wstring>{kNote}
                                                          : std::vector<std::wstring>{});
    EXPECT_EQ(log->Texts(MessagePriority::Warning),
              row.copyWarning ? std::vector<std::wstring>{L"Evaluation files could not be copied."}
                              : std::vector<std::wstring>{});
    // After Cancel there is no write to look for, and the title could still be that of the first
    // save.
    if (row.saved) {
      EXPECT_EQ(GetStatusLineDisplay().fields[2], L"Daten werden gesichert...");
      EXPECT_EQ(LastFileTaskTitle(), L"Write file");
    }
    if (row.answer == kNo) {
      // One step takes all runs away, and undoing it brings them back as runs
      // whose results are no longer in the evaluation database.
      CCommandProcessor& commands = scope.Network().GetCommandProcessor();
      EXPECT_EQ(commands.GetNextUndoCmdName(), "Remove Simulation Runs.");
      ASSERT_TRUE(commands.Undo());
      EXPECT_EQ(static_cast<int>(scope.Network().GetManager<CSimulationRun>().Size()), row.runs);
      // The runs were added with state 2 and come back with 0, so undo does not restore this
      // value.
      for (const CSimulationRun& run : scope.Network().GetManager<CSimulationRun>()) EXPECT_EQ(run.evalDbState, 0);
    }
  }
}

TEST(MakeBackupFile, AsksBeforeOverwritingAReadOnlyBackup) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool backupReadOnly;
    int answer;
    bool asked;
    bool made;
  };
  const std::vector<Row> rows = {
      {"a writable backup is overwritten without a question", false, kNo, false, true},
      {"Yes overwrites the read-only backup", true, kYes, true, true},
      {"No keeps the read-only backup as it was", true, kNo, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    FileTaskScope scope;
    const fs::path source = scope.folder.Path() / "net.inpx";
    const fs::path backup = scope.folder.Path() / "net.inp0";
    // The two files differ in content, so reading the backup afterwards tells whether it was
    // overwritten.
    writeText(source, "new");
    writeText(backup, "old");
    // Only the write bits are taken away; the file stays readable for the comparison at the end.
    if (row.backupReadOnly)
      fs::permissions(backup, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    scope.Answer(row.answer);
    ZMessaging::ScopedRecordingWriter log;

    EXPECT_EQ(MakeBackupFile(source.wstring(), backup.wstring()), row.made);

    const std::vector<std::wstring> question = {L"Backup-Datei " + backup.wstring() +
                                                L" ist schreibgeschützt!\nTrotzdem überschreiben?"};
    EXPECT_EQ(scope.asked, row.asked ? question : std::vector<std::wstring>{});
    EXPECT_EQ(ReadFile(backup.string()), row.made ? "new" : "old");
    // Refusing is the user's choice, not an error to report.
    EXPECT_TRUE(log->Texts(MessagePriority::Error).empty());
  }
}

// The steps build on each other: each read needs the file written just before it. Neighbouring
// steps expect different titles, so one left over from the previous step would be noticed.
TEST(FileTasks, EachReadAndWriteRunsUnderItsTitle) {
  FileTaskScope scope;
  const std::wstring network = (scope.folder.Path() / "net.inpx").wstring();
  const std::wstring layout = (scope.folder.Path() / "net.layx").wstring();

  // The relative name without extension resolves in the working directory, which is the scope's
  // folder, and so yields the net.inpx that is read next.
  ASSERT_TRUE(SaveNetworkFileAs(L"net", true));
  EXPECT_EQ(LastFileTaskTitle(), L"Write file");
  ASSERT_TRUE(ReadInpxFile(network, true));
  EXPECT_EQ(LastFileTaskTitle(), L"Read file");
  ASSERT_TRUE(WriteLayoutFile(layout, true, true));
  EXPECT_EQ(LastFileTaskTitle(), L"Write layout file");
  ASSERT_TRUE(ReadLayoutFile(layout, true, false));
  EXPECT_EQ(LastFileTaskTitle(), L"Read layout file");
}

}  // namespace
}  // namespace zolvan::app
