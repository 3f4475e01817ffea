// The result lists of the browser page (Lists, Results): built from what a
// run of the junction measured, each value the one AttValue reads for its
// run, interval, object and class, and the vehicles in the network those
// of the run with their attributes.
#include "gui/web/result_lists.h"

#include "app/com_vehicle_handler.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/web/json_text.h"
#include "gui/web/object_lists.h"
#include "platform/netmodel/simulation_run.h"
#include "run/run_control.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/junction_network.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zolvan::gui::web {
namespace {

using testing::Junction;
using testing::WindowScope;

// The numbers by which ObjectListJson and ResultListJson choose a list. The list's JSON repeats
// its number as "id".
constexpr int32_t kNetworkPerformanceList = 140901;
constexpr int32_t kVehiclesInNetworkList = 140903;
constexpr int32_t kDataCollectionList = 140904;
constexpr int32_t kLinkSegmentList = 140906;
constexpr int32_t kPedestrianAreaList = 140912;

// The texts of a JSON array of strings ("[\"a\",\"b\"]"); none of them holds a quote.
std::vector<std::string> strings(const std::string& array) {
  // The group takes the text between two quotes and may be empty, so a cell without a value still
  // yields an entry and the values stay in step with the columns.
  std::vector<std::string> texts;
  const std::regex text("\"([^\"]*)\"");
  for (std::sregex_iterator it(array.begin(), array.end(), text), end; it != end; ++it) texts.push_back((*it)[1]);
  return texts;
}

// The column names of a list and the values of its row `key`.
std::vector<std::string> columnNames(const std::string& list) {
  std::vector<std::string> names;
  // The list also carries an "allColumns" array, so the search is cut to the part between the two
  // keys; otherwise columns that are not shown would count too. Both keys have to be present,
  // since substr throws when the first is missing.
  const std::size_t from = list.find("\"columns\":");
  const std::size_t to = list.find("\"allColumns\":");
  const std::string columns = list.substr(from, to - from);
  const std::regex name("\\{\"name\":\"([^\"]*)\"");
  for (std::sregex_iterator it(columns.begin(), columns.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

// Gives an empty vector when the list has no row with this key. The values end at the first
// closing bracket, so none of them may contain one. The key becomes part of the pattern as it is,
// which suits keys made of digits and slashes such as "1/2/3".
std::vector<std::string> rowValues(const std::string& list, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(list, match, std::regex("\\{\"key\":\"" + key + "\",\"values\":(\\[[^\\]]*\\])"))) return {};
  return strings(match[1]);
}

// Column names and row values are matched by position: the value of the third column is the third
// entry of the row. The text returned for a missing cell differs from an empty value, so a wrong
// key or column fails visibly.
std::string valueOf(const std::string& list, const std::string& key, const std::string& column) {
  const std::vector<std::string> names = columnNames(list);
  const std::vector<std::string> values = rowValues(list, key);
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == column) return values[i];
  return "(no such cell)";
}

// Reads the value straight from the result store, as the reference for the list's cells.
// Aggregate::None selects the one run and interval given. A value is written with three decimals
// as JSON text, and a missing one becomes an empty string.
std::string read(int32_t kind, uint32_t object, uint32_t run, uint32_t interval, uint32_t vehicleClass,
                 const std::string& attribute) {
  const std::optional<double> value = evaluation::Results().Read(
      kind, object, {evaluation::Aggregate::None, run}, {evaluation::Aggregate::None, interval}, vehicleClass, attribute);
  return value ? JsonNumber(*value, 3) : std::string();
}

TEST(ResultLists, ShowWhatTheRunMeasuredPerRunIntervalObjectAndClass) {
  WindowScope scope;
  // Into the second 5-minute interval of the evaluations.
  Junction junction({{"simBreakAt", "330"}, {"useMaxSimSpeed", "true"}});
  const CNetwork& network = *GetGlobalNetwork();
  // Before the run the list already exists, but it has no rows and tells the user why.
  const std::optional<std::string> before = ResultListJson(network, kDataCollectionList, "Data Collection");
  ASSERT_TRUE(before.has_value());
  EXPECT_NE(before->find("\"total\":0"), std::string::npos);
  EXPECT_NE(before->find("No run has results of this evaluation yet"), std::string::npos);

  // The run pauses at its break at 330, so interval 1 (0-300) is complete, interval 2 (300-600)
  // has begun and interval 3 is not reached. The simulation still counts as running, which the
  // vehicle checks below need.
  ASSERT_EQ(ChooseMenuCommand(kCmdSimulationContinuous), MenuCommandOutcome::Done);
  ASSERT_TRUE(run::IsSimulationRunning());
  // The run's number is taken from the network rather than assumed, because it is the first part
  // of the row keys.
  const uint32_t run = network.GetManager<CSimulationRun>().begin()->GetNo();
  const std::string r = std::to_string(run);

  const std::optional<std::string> collection = ObjectListJson(network, kDataCollectionList, "Data Collection");
  ASSERT_TRUE(collection.has_value());
  EXPECT_NE(collection->find("\"kind\":\"list\",\"results\":true,\"id\":140904"), std::string::npos);
  EXPECT_NE(collection->find("\"typeNumber\":0"), std::string::npos) << "no row is edited";
  const std::vector<std::string> names = columnNames(*collection);
  // Asserted, because the next check reads three names from the start of the vector.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"SimRun", "TimeInt", "dataCollectionMeasurement"}));
  // `column` is the heading in the list and `attribute` the name in the result store; the heading
  // adds the vehicle class in brackets, so class 10 of "Vehicles" is "Vehicles(10)".
  struct Cell {
    const char* why;
    uint32_t object, interval, vehicleClass;
    const char* column;
    const char* attribute;
  };
  const Cell cells[] = {
      {"all vehicles of the first interval", 1, 1, evaluation::kAllVehicleTypesClass, "Vehicles(All)", "Vehicles"},
      {"the cars of the first interval", 1, 1, 10, "Vehicles(10)", "Vehicles"},
      {"a mean of the first interval", 2, 1, evaluation::kAllVehicleTypesClass, "Speed(All)", "Speed"},
      {"the interval the run is in", 3, 2, evaluation::kAllVehicleTypesClass, "Vehicles(All)", "Vehicles"},
  };
  for (const Cell& cell : cells) {
    SCOPED_TRACE(cell.why);
    const std::string expected =
        read(evaluation::kKindDataCollection, cell.object, run, cell.interval, cell.vehicleClass, cell.attribute);
    // Without this check a value missing from both the store and the list would compare as two
    // empty strings and pass.
    EXPECT_FALSE(expected.empty());
    // The row key is run/interval/object: for run 1 the last cell is looked up as "1/2/3".
    EXPECT_EQ(valueOf(*collection, r + "/" + std::to_string(cell.interval) + "/" + std::to_string(cell.object),
                      cell.column),
              expected);
  }
  EXPECT_EQ(valueOf(*collection, r + "/1/1", "TimeInt"), "0-300");
  EXPECT_EQ(valueOf(*collection, r + "/2/1", "TimeInt"), "300-600");
  EXPECT_EQ(rowValues(*collection, r + "/3/1"), std::vector<std::string>()) << "an interval the run did not reach";

  // The network's performance and its link segments (over the whole period), by the keys AttValue takes.
  const std::optional<std::string> performance = ObjectListJson(network, kNetworkPerformanceList, "Network Performance");
  ASSERT_TRUE(performance.has_value());
  // The performance belongs to the network as a whole, so its rows and the store both use object
  // 1.
  EXPECT_EQ(valueOf(*performance, r + "/1/1", "DistanceTotal(All)"),
            read(evaluation::kKindNetworkPerformance, 1, run, 1, evaluation::kAllVehicleTypesClass, "DistanceTotal"));
  const std::optional<std::string> segments = ObjectListJson(network, kLinkSegmentList, "Link Segments");
  ASSERT_TRUE(segments.has_value());
  // The time reads 0-900 although the run stands at 330, since this list covers the whole period
  // instead of the 5-minute intervals. The pattern accepts any segment of link 1, so the test does
  // not depend on how the link is divided.
  EXPECT_TRUE(std::regex_search(*segments, std::regex("\"values\":\\[\"" + r + "\",\"0-900\",\"1-[0-9]+\"")))
      << segments->substr(segments->find("\"rows\""), 600);

  // The vehicles of the run, each as AttValue reads it.
  const std::vector<int32_t> vehicles = app::VehicleNumbersInNetwork();
  // Has to be read while the run is paused, before StopSimulation at the end. An empty list would
  // also make front() below invalid.
  ASSERT_FALSE(vehicles.empty());
  const std::optional<std::string> moving = ObjectListJson(network, kVehiclesInNetworkList, "Vehicles In Network");
  ASSERT_TRUE(moving.has_value());
  EXPECT_NE(moving->find("\"total\":" + std::to_string(vehicles.size())), std::string::npos);
  // Rows of this list are keyed by the vehicle number alone, without run or interval, because they
  // show the present moment and not a stored result.
  const std::string first = std::to_string(vehicles.front());
  EXPECT_EQ(valueOf(*moving, first, "speed"), app::VehicleAttValue(vehicles.front(), "speed"));
  EXPECT_EQ(valueOf(*moving, first, "link"), app::VehicleAttValue(vehicles.front(), "link"));

  // An evaluation the junction has no objects of has no rows, and says so.
  const std::optional<std::string> areas = ObjectListJson(network, kPedestrianAreaList, "Areas");
  ASSERT_TRUE(areas.has_value());
  EXPECT_NE(areas->find("\"total\":0"), std::string::npos);
  run::StopSimulation();
}

}  // namespace
}  // namespace zolvan::gui::web
