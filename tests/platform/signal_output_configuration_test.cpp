// The signal-times table and record configurations of a signal controller
// in the network file: read, resolved against the controller's value-type
// configurations and the standard ones, written back unchanged, and refused
// with the reader's place when an element names what does not exist.

#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/signal_controller.h"
#include "tests/common/text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(ZOLVAN_TEST_DATA_DIR) + "/platform/signal_output_configuration.inpx";
// The line of the fixture at which faults in the controller's lists are reported. Lines added or
// removed above it in the fixture require a new value here, and likewise for the 24 used in some
// rows below.
constexpr int kControllerLine = 18;

TEST(SignalOutputConfiguration, ReadResolvedAndWrittenBack) {
  CNetworkBase net;
  net.Read(kFixture);
  const CSignalController& sc = *net.GetManager<CSignalController>().GetNoThrow(1);
  ASSERT_EQ(sc.scDetRecordConfig.size(), 8u);
  const std::vector<SignalOutputElement> columns = sc.GetSCDetRecordConfiguration();
  ASSERT_EQ(columns.size(), 8u);
  // The type codes show both which configuration each element was resolved to and that the columns
  // keep the order of the elements.
  std::vector<int32_t> codes;
  for (const SignalOutputElement& e : columns) codes.push_back(e.config->typeCode);
  EXPECT_EQ(codes, (std::vector<int32_t>{111, 101, 121, 121, 102, 5000, 131, 141}));
  EXPECT_EQ(columns[3].ownText, "Q");
  // The fourth element carries the number 2, which for a signal group column selects group 2 of
  // this controller. Its own text Q is kept beside it.
  EXPECT_EQ(columns[3].group, sc.GetSignalGroup(2));
  EXPECT_EQ(columns[5].config->columnWidth, 3);
  // The name Stufe exists once for the record and once for the signal-times table. The protocol
  // decides between them: here the record's is found, and in the third table row below the
  // table's.
  EXPECT_EQ(columns[5].config->protocol, WTTProtocolSCDetRecord) << "the record's own configuration of that name";
  const std::vector<SignalOutputElement> rows = sc.GetSignalTimesTableConfiguration();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].config->protocol, WTTProtocolSignalTimesTable);
  // GetFormat takes a value and not an index: formats in the fixture are given with a lower and an
  // upper bound, such as 6 to 9.
  EXPECT_EQ(rows[2].config->GetFormat(7)->borderColour, 0x0400FFFFu);
  EXPECT_EQ(rows[2].config->GetFormat(7)->fillColour, kWTTNoColour);

  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("zolvan_output_config_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  net.Write((folder / "a.inpx").string());
  CNetworkBase back;
  back.Read((folder / "a.inpx").string());
  std::string difference;
  EXPECT_TRUE(NetworksEqual(net, back, &difference)) << difference;
  back.Write((folder / "b.inpx").string());
  EXPECT_EQ(zolvan::testing::ReadTextFile(folder / "a.inpx"), zolvan::testing::ReadTextFile(folder / "b.inpx"));
  fs::remove_all(folder);
}

// Without elements of its own a controller gets the default record: the
// times, a blank, its groups and, each behind a bar, its detector ports and
// the network's calling points.
TEST(SignalOutputConfiguration, AControllerWithoutElementsGetsTheDefault) {
  CNetworkBase net;
  net.Read(kFixture);
  CSignalController& sc = *net.GetManager<CSignalController>().GetNoThrow(1);
  // Emptying the lists is enough. The defaults are worked out when the configuration is asked for,
  // so nothing has to be read again.
  sc.scDetRecordConfig.clear();
  sc.sigTimesTblConfig.clear();
  std::vector<std::string> names;
  for (const SignalOutputElement& e : sc.GetSCDetRecordConfiguration())
    names.push_back(e.config->shortName + std::to_string(e.number));
  // Each entry is the short name followed by the number. The blank and the bars have no short
  // name, so they show up as a bare 0, which also makes their places in the order visible.
  EXPECT_EQ(names, (std::vector<std::string>{"SimSek0", "UmlSek0", "0", "SG1", "SG2", "0", "D3", "0", "M7"}));
  names.clear();
  for (const SignalOutputElement& e : sc.GetSignalTimesTableConfiguration())
    names.push_back(e.config->shortName + std::to_string(e.number));
  // The table's default has neither times nor separators, and it shows calling point 7 through
  // another configuration than the record does, MP instead of M.
  EXPECT_EQ(names, (std::vector<std::string>{"SG1", "SG2", "D3", "MP7"}));
}

TEST(SignalOutputConfiguration, FaultyConfigurationsAreRefusedWithTheirPlace) {
  // An error must agree in line, attribute and a piece of its expectation text. The text piece
  // often names the element, counted from 1, while the vectors in the test above count from 0.
  struct Case {
    const char* why;
    const char* from;
    const char* to;
    int line;
    const char* attribute;
    const char* expectationPart;
  };
  // A bad attribute value is reported at the line of its own element, here 24. Faults that show
  // only when the lists are resolved or their bounds compared are reported at the controller's
  // line under the name of the list. The number 12 fails, for instance, because the configuration
  // Stufe runs from 1 to 9. The detector row includes the start of the next element, which pins it
  // to the entry followed by number 7.
  const Case cases[] = {
      {"unknown category", R"(typeCode="5000" shortName="Stufe" longName)",
       R"(typeCode="5000" category="7" shortName="Stufe" longName)", 24, "category", "one of"},
      {"unknown configuration", R"(no="7" configName="M")", R"(no="7" configName="MQ")", kControllerLine,
       "scDetRecordConfig", "a value-type configuration of this name and protocol holding the number for element 8"},
      {"number outside the configuration's bounds", R"(no="1" configName="Stufe")", R"(no="12" configName="Stufe")",
       kControllerLine, "sigTimesTblConfig", "holding the number for element 3 (configName \"Stufe\", no 12)"},
      {"signal group that does not exist", R"(no="2" ownText="Q")", R"(no="5" ownText="Q")", kControllerLine,
       "scDetRecordConfig", "a signal group of the controller for element 4 (configName \"SG\", no 5), got 5"},
      {"own signal group that does not exist", R"(<signalOutputConfigElement configName="|"/>)",
       R"(<signalOutputConfigElement signalGroup="9" configName="|"/>)", kControllerLine, "scDetRecordConfig",
       "a signal group of the controller for element 5"},
      {"detector port of no detector", R"(no="3" configName="D"/>
        <signalOutputConfigElement no="7")",
       R"(no="4" configName="D"/>
        <signalOutputConfigElement no="7")",
       kControllerLine, "scDetRecordConfig", "a detector port of the controller for element 7"},
      {"calling point that does not exist", R"(no="7" configName="M")", R"(no="8" configName="M")",
       kControllerLine, "scDetRecordConfig", "the port of a PT calling point for element 8"},
      {"number bounds out of order", R"(numberFrom="1" numberTo="9" columnWidth="3")",
       R"(numberFrom="10" numberTo="9" columnWidth="3")", kControllerLine, "wttConfigs", "numberTo"},
      {"format bounds out of order", R"(lower="6" upper="9" text="hi")", R"(lower="10" upper="9" text="hi")",
       kControllerLine, "wttConfigs", "upper"},
      {"column wider than a cell", R"(columnWidth="3")", R"(columnWidth="12")", 24, "columnWidth", "12"},
  };
  const std::string good = zolvan::testing::ReadTextFile(kFixture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = good;
    // The first match is the one replaced, so the order of the lists in the fixture decides which
    // element a short piece hits.
    const std::size_t at = text.find(c.from);
    // A row whose piece has vanished from the fixture must fail, as it would otherwise read a
    // faultless network.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    CNetworkBase net;
    // Set only when a single error meets all three conditions; line, attribute and text spread
    // over different errors do not count.
    bool matched = false;
    std::string all;
    try {
      ReadNetworkText("faulty.inpx", text, net);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      all = e.what();
      for (const NetworkFileError& err : e.GetErrors())
        if (err.GetLine() == c.line && err.GetAttribute() == c.attribute &&
            err.GetExpectation().find(c.expectationPart) != std::string::npos)
          matched = true;
    }
    // On failure the full text of all errors is printed, which shows what the reader reported
    // instead.
    EXPECT_TRUE(matched) << all;
  }
}

}  // namespace
