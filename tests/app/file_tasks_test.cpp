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
