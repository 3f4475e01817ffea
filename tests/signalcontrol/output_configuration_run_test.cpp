// A controller whose network file brings its own signal-times table and
// record configurations: a test run writes the record's own columns (an
// own title, a blank, a controller value shown through its formats) and the
// signal-times chart shows its own rows (a blank row, a value row in the
// formats' colours). The controller is the scripted test library, which
// answers the value of type 5000, number 1, at the seconds its script names.

#include "app/dynamic_data_bundle.h"
#include "common/global_run.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/signal_times_window.h"
#include "signalcontrol/controller_protocol.h"
#include "run/test_run.h"
#include "tests/common/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGreen = 0x0200FF00;
constexpr uint32_t kRed = 0x01FF0000;
constexpr uint32_t kCyan = 0x0400FFFF;

class OwnOutputConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterDynamicDataListener();
    folder_ = fs::path(ZOLVAN_BINARY_DIR) / ("own-output-configuration-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    fs::copy_file(std::string(ZOLVAN_TEST_DATA_DIR) + "/platform/signal_output_configuration.inpx", folder_ / "stages.inpx",
                  fs::copy_options::overwrite_existing);
    // Value 1 of type 5000 at seconds 2 to 5: in no format's range at 5.
    std::ofstream(folder_ / "stages.txt") << "record 2 5000 1 0\nrecord 3 5000 1 4\nrecord 4 5000 1 7\n"
                                             "record 5 5000 1 99\n";
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "stages.inpx").string());
    previous_ = SetGlobalNetwork(std::move(net));
    set_macro_recording(false);
  }
  void TearDown() override {
    stop_test_run();
    SetGlobalNetwork(std::move(previous_));
    testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  const CSignalController& controller() { return *GetGlobalNetwork()->GetManager<CSignalController>().GetNoThrow(1); }

  fs::path folder_;
  std::unique_ptr<CNetwork> previous_;
};

TEST_F(OwnOutputConfiguration, TheRecordShowsItsOwnColumnsAndFormattedValues) {
  GetGlobalNetwork()->GetManager<CSignalController>().GetNoThrow(1)->scDetRecordFile =
      (folder_ / "stages.ldp").string();
  GlobalTestRunData().RunTestRun(false);
  ASSERT_FALSE(GlobalTestRunData().LastStartFailed());
  ASSERT_FALSE(is_test_run_active());
  const std::string text = testing::ReadTextFile(folder_ / "stages_001.ldp");
  // The titles follow the line naming the controller and the kind of run.
  const std::size_t titles = text.find("\n\n", text.find(";  "));
  ASSERT_NE(titles, std::string::npos) << text;
  // Columns: SimSek (7), blank, SG 1, SG 2 titled "Q", bar, Stufe 1 (3), D 3, M 7.
  EXPECT_EQ(text.substr(titles + 2),
            "             S  \n"
            "             t  \n"
            "      S      u  \n"
            "      i S    f  \n"
            "      m G    eDM\n"
            "      S         \n"
            "      e         \n"
            "      k 1Q   137\n"
            "\n"
            "    1.0 ..|  *..\n"
            "    2.0 ..|  -..\n"
            "    3.0 ..|  4..\n"
            "    4.0 ..| hi..\n"
            "    5.0 ..|  *..\n")
      << text;
}

// A column's title: its own text, else the configuration's short or long
// name as the controller chooses, with the number, or with the group's or
// detector's name when the options ask for names.
TEST_F(OwnOutputConfiguration, ColumnTitlesFollowTheControllersNameChoice) {
  CSignalController& sc = *GetGlobalNetwork()->GetManager<CSignalController>().GetNoThrow(1);
  auto titles = [&] {
    std::vector<std::wstring> all;
    for (const ScDetColumn& c : GetSCDetRecordConfiguration(sc, *GetGlobalNetwork()))
      all.push_back(GetSCDetColumnTitle(c, sc, *GetGlobalNetwork()));
    return all;
  };
  EXPECT_EQ(titles(), (std::vector<std::wstring>{L"SimSek", L"", L"SG  1", L"Q", L"", L"Stufe  1", L"D  3", L"M  7"}));
  sc.wttShortNames = false;
  GetSignalWindowDisplayOptions().SCDetRecordDisplaySgrNr = false;
  GetSignalWindowDisplayOptions().SCDetRecordDisplayDetNr = false;
  EXPECT_EQ(titles(), (std::vector<std::wstring>{L"SimSek", L"", L"SG West", L"Q", L"", L"Phasenstufe  1", L"D Entry",
                                                 L"M Bus"}));
  GetSignalWindowDisplayOptions() = SignalWindowDisplayOptions{};
}

// The chart's rows follow the table configuration: a group, a blank row, the
// value row and a detector. The value row records, before each controller
// step, the colours of the format covering the value of the step before.
TEST_F(OwnOutputConfiguration, TheChartShowsItsOwnRowsInTheFormatsColours) {
  using namespace LEGACYUIBRIDGE;
  GlobalTestRunData().RunTestRun(false);
  ASSERT_FALSE(is_test_run_active());
  const tagSZPDaten& data = GetSignalizationDisplayData()->GetControllerData(controller())->signalTimes;
  std::vector<int32_t> codes;
  std::vector<std::string> legend;
  for (const SignalTimesRowSpec& row : SignalTimesRows(data)) {
    codes.push_back(row.typeCode);
    legend.push_back(get_sigtimetbl_legende_string(data, row));
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{121, 101, 5000, 131}));
  EXPECT_EQ(legend, (std::vector<std::string>{"SG  1", "", "Stufe  1", "D  3"}));
  ASSERT_EQ(data.values.size(), 1u);
  ASSERT_TRUE(data.values.contains(2)) << "keyed by the row's place in the configuration";
  const SignalTimesColourRow& colours = *data.values.at(2).colours;
  ASSERT_EQ(data.recordedCount, 5);
  const SignalTimesColours none;
  EXPECT_EQ(colours[2], none) << "value 0 is in no format of the table's configuration";
  EXPECT_EQ(colours[3], (SignalTimesColours{kGreen, 4711, 4711}));
  EXPECT_EQ(colours[4], (SignalTimesColours{4711, kRed, kCyan}));

  CDrawWindow* window = SZPSigCtrlFensterOeffnen(controller(), true);
  ASSERT_NE(window, nullptr);
  window->ClearDrawing();
  window->dwin_invalidate_rect(nullptr);
  const int32_t rowHeight = GetSignalTimesMetrics().rowHeight;
  int greenFills = 0;
  int borders = 0;
  bool drawnInTheBlankRow = false;
  for (const DrawOp& op : window->Drawing()) {
    const bool inChart = op.rect.left >= data.legendWidth;
    if (op.kind == DrawOp::Kind::Rect && op.brush.colour == kGreen && op.brush.pattern == kPatternSolid) {
      ++greenFills;
      EXPECT_EQ(op.rect.top, 2 * rowHeight + 2) << "in the third row";
    }
    if (op.kind == DrawOp::Kind::Line && op.pen.colour == kCyan && op.pen.width == 2) ++borders;
    if (inChart && op.kind != DrawOp::Kind::Text && op.rect.top > rowHeight && op.rect.bottom < 2 * rowHeight)
      drawnInTheBlankRow = true;
  }
  EXPECT_EQ(greenFills, 1);
  EXPECT_EQ(borders, 2) << "a border line at the top and the bottom of the run";
  EXPECT_FALSE(drawnInTheBlankRow);
  SZPSigCtrlFensterSchliessen(controller());
}

}  // namespace
}  // namespace zolvan::signalcontrol
