#include "app/file_tasks.h"

#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "tests/app/test_support.h"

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

constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr int kCancel = 2;
constexpr int kNobodyAsked = -1;

// A global network of its own in a temporary working folder; restores both,
// and the bus's answerer, at the end.
class FileTaskScope {
 public:
  FileTaskScope()
      : previousFolder_(fs::current_path()), previousNetwork_(SetGlobalNetwork(std::make_unique<CNetwork>())) {
    fs::current_path(folder.Path());
  }
  ~FileTaskScope() {
    ZMessaging::MessageBus::Instance().SetAnswerer({});
    SetGlobalNetwork(std::move(previousNetwork_));
    SetGlobalLayout(nullptr);
    fs::current_path(previousFolder_);
  }
  CNetwork& Network() { return *GetGlobalNetwork(); }

  // Answers every question with `answer` and keeps its text.
  void Answer(int answer) {
    ZMessaging::MessageBus::Instance().SetAnswerer([this, answer](const ZMessaging::Question& question) {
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
  std::ofstream(file) << text;
}

TEST(MakeBackupFile, AsksBeforeOverwritingAReadOnlyBackup) {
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
    writeText(source, "new");
    writeText(backup, "old");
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

TEST(FileTasks, EachReadAndWriteRunsUnderItsTitle) {
  FileTaskScope scope;
  const std::wstring network = (scope.folder.Path() / "net.inpx").wstring();
  const std::wstring layout = (scope.folder.Path() / "net.layx").wstring();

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
