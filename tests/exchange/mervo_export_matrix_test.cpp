#include "exchange/mervo_export_matrix.h"

#include "platform/msgbus/translator.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/exchange/exchange_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace zolvan::exchange {
namespace {

using testing::ReadWholeFile;

constexpr double kHour = 3600.0;

class MatrixExport : public ::testing::Test {
 protected:
  void SetUp() override {
    Translator::ClearTranslations();
    testing::AddMatrixZonesAndComposition(net_, {1, 2, 3});
    net_.GetSimulation().startTm = 8 * kHour;
    net_.GetSimulation().simPeriod = static_cast<int32_t>(2 * kHour);
  }
  // A demand matrix over zones 2 and 4 from `time` ("7.00 9.00") with 12.5
  // vehicles from zone 2 to zone 4.
  void demand(const std::string& time) {
    const std::string file =
        folder_.Write("d" + std::to_string(++demands_) + ".fma", "$V\n" + time + "\n1.0\n2\n2 4\n0 12.5\n0 0\n");
    testing::AddMatrixDemand(net_, demands_, file);
  }
  std::wstring out(const char* name) const { return ZUtils::Utf8ToWide((folder_.Path() / name).string()); }
  bool exportGroup(double factor = 1.0) {
    MervoMatrixGroups groups;
    groups[L"001"] = {{testing::kMatrixVehicleType}, out("net_001.mtx")};
    return InternalExportMervoMatrices(net_, groups, factor);
  }
  std::string written() const { return ReadWholeFile((folder_.Path() / "net_001.mtx").string()); }

  CNetwork net_;
  testing::TempFolder folder_;
  uint32_t demands_ = 0;
};

// The worked example: two zones, 12.5 from zone 1 to zone 2, line by line.
TEST_F(MatrixExport, LayoutOfAMatrixFile) {
  MatrixHandler matrix(out("m.mtx"), 0, 3600, 1.0);
  matrix.AddZones({1, 2});
  matrix.AddValue(1, 2, 12.5);
  ASSERT_TRUE(matrix.WriteMatrix());
  EXPECT_EQ(ReadWholeFile((folder_.Path() / "m.mtx").string()),
            "$VN;D3;Y5\n"
            "*\n"
            "* Number of Zones\n"
            "  2\n"
            "*\n"
            "          1          2\n"
            "* Zone 1  = 12.500\n"
            "          0.000         12.500\n"
            "* Zone 2  = 0.000\n"
            "          0.000          0.000\n"
            "*\n"
            "* Total  = 12.500\n"
            "*\n"
            "\n");
}

// Ten numbers a line: ten zones end their list with an empty line, twelve
// take two lines, none leave an empty line in place of the list.
TEST_F(MatrixExport, TenValuesALine) {
  MatrixHandler ten(out("ten.mtx"), 0, 3600, 1.0);
  for (uint32_t z = 1; z <= 10; ++z) ten.AddZones({z});
  ASSERT_TRUE(ten.WriteMatrix());
  const std::string tenText = ReadWholeFile((folder_.Path() / "ten.mtx").string());
  EXPECT_NE(tenText.find("         10\n\n* Zone 1  = 0.000\n"), std::string::npos);
  MatrixHandler twelve(out("twelve.mtx"), 0, 3600, 1.0);
  for (uint32_t z = 1; z <= 12; ++z) twelve.AddZones({z});
  ASSERT_TRUE(twelve.WriteMatrix());
  const std::string twelveText = ReadWholeFile((folder_.Path() / "twelve.mtx").string());
  EXPECT_NE(twelveText.find("         10\n         11         12\n* Zone 1"), std::string::npos);
  MatrixHandler none(out("none.mtx"), 0, 3600, 1.0);
  ASSERT_TRUE(none.WriteMatrix());
  EXPECT_EQ(ReadWholeFile((folder_.Path() / "none.mtx").string()),
            "$VN;D3;Y5\n*\n* Number of Zones\n  0\n*\n\n*\n* Total  = 0.000\n*\n\n");
}

// A matrix of 7:00 to 9:00 in the export from 8:00 to 10:00 keeps half its
// volumes, with a warning; every zone of the network and of the matrix is
// listed; the export factor multiplies every value.
TEST_F(MatrixExport, PartialIntervalKeepsTheShareInside) {
  demand("7.00 9.00");
  testing::MessageCapture messages;
  ASSERT_TRUE(exportGroup(2.0));
  EXPECT_TRUE(messages.Has(L"Matrix file d1.fma partially exported"));
  const std::string text = written();
  EXPECT_NE(text.find("  4\n*\n          1          2          3          4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("* Zone 2  = 12.500\n          0.000          0.000          0.000         12.500\n"),
            std::string::npos)
      << text;
}

TEST_F(MatrixExport, MatrixOutsideTheIntervalAddsNothing) {
  demand("6.00 7.00");
  testing::MessageCapture messages;
  ASSERT_TRUE(exportGroup());
  EXPECT_TRUE(messages.Has(L"Matrix file d1.fma not exported"));
  EXPECT_TRUE(messages.Has(L"cannot be exported, all values are zero"));
  EXPECT_NE(written().find("* Total  = 0.000"), std::string::npos);
}

// Volumes are split over the composition's types; a type of no group drops
// its share.
TEST_F(MatrixExport, CompositionSharesGoToTheirGroups) {
  auto type = net_.GetVehicleTypeManager().New(200);
  CVehicleType* other = type.get();
  net_.GetVehicleTypeManager().Insert(std::move(type));
  CVehicleComposition& composition = net_.GetManager<CVehicleComposition>().Get(testing::kMatrixComposition);
  composition.relFlows.front()->relFlow = 0.8;
  composition.AddRelFlow(other, nullptr, 0.2);
  demand("8.00 10.00");
  ASSERT_TRUE(exportGroup());
  EXPECT_NE(written().find("* Total  = 10.000"), std::string::npos) << written();
}

// A demand whose file is missing ends the export before any group file.
TEST_F(MatrixExport, MissingDemandFileEndsTheExport) {
  testing::AddMatrixDemand(net_, 1, (folder_.Path() / "missing.fma").string());
  testing::MessageCapture messages;
  EXPECT_FALSE(exportGroup());
  EXPECT_TRUE(messages.Has(L"existiert nicht"));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "net_001.mtx"));
  EXPECT_TRUE(InternalExportMervoMatrices(net_, {}, 1.0)) << "no groups: nothing to do";
}

}  // namespace
}  // namespace zolvan::exchange
