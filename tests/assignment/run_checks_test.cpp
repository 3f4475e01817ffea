/*
 * Checks the messages posted when the demand files do not fit the network or the simulated time.
 * Two tests hand a filled DemandFileSummary to CheckDemandFileCoverage; the third goes through
 * DynAssign_CheckDemandFiles with a real matrix file. Posted records the messages and turns each
 * into one line of priority, context mark and text, and line() builds the expected lines in the
 * same form, so whole strings can be compared.
 */
#include "assignment/run_checks.h"

#include "demand/matrix.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

using ZMessaging::MessagePriority;

constexpr const char* kBeforeStart =
    "Das Gesamtzeitintervall der Matrixdateien (%s) beginnt vor der Startuhrzeit. Ein Teil des Verkehrs wird nicht "
    "erzeugt.";

// Replaces the first %s only. The format must contain one: without it find returns npos and
// replace throws std::out_of_range.
std::string withRange(const char* format, const std::string& range) {
  std::string text = format;
  text.replace(text.find("%s"), 2, range);
  return text;
}

// Every message posted while the object lives, as "<priority> <c|-> <text>"
// (c: in the checks' context).
class Posted {
 public:
  // Recording starts with construction, so the object has to exist before the checked call. It
  // keeps a reference, so the context has to outlive it.
  explicit Posted(const ZMessaging::MessageContext& context) : context_(context) {}
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // The context is compared by address: an equal but separate context would be marked with a
    // dash.
    for (const auto& m : writer_->Messages())
      lines.push_back(std::to_string(static_cast<int>(m.priority)) + (m.context == &context_ ? " c " : " - ") +
                      ZUtils::WideToUtf8(m.text));
    return lines;
  }

 private:
  const ZMessaging::MessageContext& context_;
  ZMessaging::ScopedRecordingWriter writer_;
};

std::string line(MessagePriority priority, bool inContext, const std::string& text) {
  return std::to_string(static_cast<int>(priority)) + (inContext ? " c " : " - ") + text;
}

TEST(DemandFileChecks, TimeCoverage) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string after =
      "Die Zeitintervalle aller Matrixdateien liegen nach Ende des Simulationszeitbereichs (Startuhrzeit plus "
      "Simulationsdauer). Kein Verkehr aus Matrizen wird erzeugt.";
  const std::string beyond =
      "Das Gesamtzeitintervall der Matrixdateien (36000 - 39600) geht über die Simulationsdauer (+ Startuhrzeit) "
      "hinaus. Ein Teil des Verkehrs wird nicht erzeugt.";
  const std::string gap = "Zwischen den Zeitintervallen der Matrixdateien gibt es Lücken größer als 300 Sekunden.";
  struct Row {
    const char* why;
    double startS;
    int32_t periodS;
    std::vector<TZeitIntervall> intervals;
    bool vehicleInputs;
    bool tripChains;
    std::vector<std::string> expected;
  };
  // Simulated time runs from the start to the start plus the period, for example 25200 + 3600 =
  // 28800, so an interval from 36000 to 39600 lies wholly after it. Gaps are measured from one end
  // to the next start: 3600 to 3900 is 300 s and passes, 3600 to 3901 is 301 s and is noted.
  const std::vector<Row> rows = {
      {"an interval ending at the start is not before it, but begins before it", 28800, 3600, {{25200, 28800}},
       false, false, {line(MessagePriority::System, true, withRange(kBeforeStart, "25200 - 28800"))}},
      {"a gap of 300 s is quiet", 0, 7200, {{0, 3600}, {3900, 7200}}, false, false, {}},
      {"a gap of 301 s is noted", 0, 7200, {{0, 3600}, {3901, 7200}}, false, false,
       {line(MessagePriority::System, true, gap)}},
      {"overlapping intervals leave no gap", 0, 7200, {{0, 3600}, {1800, 7200}}, false, false, {}},
      {"vehicle inputs silence the gap", 0, 7200, {{0, 3600}, {3901, 7200}}, true, false, {}},
      {"all intervals after the end", 25200, 3600, {{36000, 39600}}, false, false,
       {line(MessagePriority::Warning, true, after), line(MessagePriority::System, true, beyond)}},
      {"after the end with vehicle inputs is only a note", 25200, 3600, {{36000, 39600}}, true, false,
       {line(MessagePriority::System, true, after), line(MessagePriority::System, true, beyond)}},
      {"a part of the simulated time", 25200, 3600, {{25200, 27000}}, false, false,
       {line(MessagePriority::System, true,
             "Das Gesamtzeitintervall der Matrixdateien (25200 - 27000) ist nur ein Teilintervall des "
             "Simulationszeitbereichs.")}},
      {"with trip chains only the coverage as a whole is checked", 25200, 3600, {{36000, 39600}}, false, true,
       {line(MessagePriority::Warning, true, after)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    net.GetSimulation().startTm = row.startS;
    net.GetSimulation().simPeriod = row.periodS;
    // One vehicle input is enough: traffic then does not come from matrices alone, which turns the
    // warning into a note and silences the gap.
    if (row.vehicleInputs) net.GetManager<CVehicleInput>().Insert(net.GetManager<CVehicleInput>().New(1));
    DemandFileSummary demand;
    demand.matrices = true;
    demand.tripChains = row.tripChains;
    demand.matrixIntervals = row.intervals;
    // The trip chains' departures lie inside the matrices' interval here.
    demand.tripChainEarliestDeparture = 36000 - row.startS;
    // Departures count from the simulation start, while matrix intervals are times of day. In the
    // row with trip chains the start is 25200, so the departures become 10800 and 14400, both
    // beyond the 3600 s simulated.
    demand.tripChainLatestDeparture = 39600 - row.startS;
    ZMessaging::MessageContext context;
    Posted posted(context);
    CheckDemandFileCoverage(net, demand, context);
    // Compares the whole list, so an extra message or a changed order fails as well.
    EXPECT_EQ(posted.Lines(), row.expected);
  }
}

TEST(DemandFileChecks, ZonesOfTheFiles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  CNetwork net;
  testing::AddMatrixZonesAndComposition(net, {10, 20, 30});
  auto lot = net.GetManager<CParkingLot>().New(1);
  lot->zone.Set(&net.GetManager<CZone>().Get(20));
  net.GetManager<CParkingLot>().Insert(std::move(lot));
  net.GetSimulation().simPeriod = 3600;
  DemandFileSummary demand;
  demand.matrices = true;
  demand.tripChains = true;
  // The interval fills the simulated hour, so no message about time mixes with those about zones.
  demand.matrixIntervals = {{0, 3600}};
  demand.tripChainLatestDeparture = 3600;
  // Zone 20 has a lot and stays quiet. Zone 10 exists without a lot, zone 99 does not exist and is
  // reported once per kind of file, and zone 30 is in the network but in neither list.
  demand.matrixZones = {10, 20, 99};
  demand.tripChainZones = {20, 99};
  ZMessaging::MessageContext context;
  Posted posted(context);
  CheckDemandFileCoverage(net, demand, context);
  const std::vector<std::string> expected = {
      line(MessagePriority::Warning, true, "Der in den Matrixdateien angegebene Bezirk Nr. 10 ist keinem Parkplatz zugeordnet."),
      line(MessagePriority::Warning, false, "Der in den Matrixdateien angegebene Bezirk Nr. 99 existiert nicht."),
      line(MessagePriority::Warning, true, "Der in der Fahrtkettendatei angegebene Bezirk Nr. 99 existiert nicht."),
      line(MessagePriority::System, true, "Der Bezirk 30 kommt in keiner Matrix- oder Fahrtkettendatei vor."),
  };
  EXPECT_EQ(posted.Lines(), expected);
}

TEST(DemandFileChecks, PreparesTheMatrixFilesFirst) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::TempFolder folder;
  CNetwork net;
  testing::AddMatrixZonesAndComposition(net, {10, 20});
  net.GetSimulation().startTm = 28800;
  net.GetSimulation().simPeriod = 3600;
  net.GetDynamicAssignment().useMatrices = true;
  // The hours 7 and 8 in the file become 25200 and 28800 s, so the interval ends just as the
  // simulation starts.
  testing::AddMatrixDemand(net, 1, folder.Write("a.fma", "7 8\n1\n2\n10 20\n0 1\n0 0\n"));
  ZMessaging::MessageContext context;
  {
    Posted posted(context);
    demand::FmaMatrixList_Init();
    EXPECT_TRUE(DynAssign_CheckDemandFiles(net, context));
    const auto lines = posted.Lines();
    // Searches for the one message instead of comparing the list, because others, such as those on
    // zones without a lot, may come with it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        line(MessagePriority::System, true, withRange(kBeforeStart, "25200 - 28800"))),
              lines.end());
  }
  testing::AddMatrixDemand(net, 2, (folder.Path() / "missing.fma").string());
  EXPECT_FALSE(DynAssign_CheckDemandFiles(net, context)) << "a missing matrix file fails the preparation";
  // The missing file is still entered as demand here; with matrices switched off it no longer
  // counts.
  net.GetDynamicAssignment().useMatrices = false;
  EXPECT_TRUE(DynAssign_CheckDemandFiles(net, context)) << "without demand files there is nothing to check";
  demand::FmaMatrixList_Free();
}

}  // namespace
}  // namespace zolvan::assignment
