/*
 * Declares, as one attribute table, which evaluations a run collects, over which spans and
 * intervals, and what it writes. The constructor starts from the table's defaults: every on/off
 * setting is off, and the spans run from 0 to one common late end time. Collecting and writing
 * have separate switches, and the table ties neither these nor the two ends of a span together.
 * Where a file needs both switches, a getter of the class can combine them, as for the vehicle and
 * pedestrian records.
 */
#include "platform/netmodel/evaluation.h"

namespace {
// About 27.8 hours, so a shorter run is covered to its end unless an earlier time is set.
constexpr int32_t kDefaultToTimeS = 99999;
// Equal to the default end time, so with a start of 0 the whole span forms a single interval until
// a shorter one is set.
constexpr int32_t kDefaultIntervalS = 99999;
constexpr double kDefaultQueueBeginSpeedKmh = 5.0;
constexpr double kDefaultQueueEndSpeedKmh = 10.0;
constexpr double kDefaultQueueMaxHeadwayM = 20.0;
constexpr double kDefaultQueueMaxLengthM = 500.0;
constexpr double kDefaultNodeEvalDistM = 50.0;
constexpr double kDefaultCellSizeM = 1.0;
// The density grid's cells are a fraction of a pedestrian's width at this
// size already; the cells, and with them a run's time and memory, grow with
// the inverse square of the size (0.001 m took a run of the pedestrian
// example from 800 times real time to a seventh of it, at 1.4 GB).
constexpr double kMinCellSizeM = 0.1;
constexpr double kDefaultRangeOfInfluenceCells = 1.0;
}  // namespace

// The class initializes end times, intervals and queue limits with 0. This call replaces them with
// usable values; without it collectInterval, for one, would be 0 instead of 99999.
CEvaluation::CEvaluation() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CEvaluation, "evaluation", "") {
  t.Attr("outputDir", &CEvaluation::outputDir, std::string());
  t.Attr("discardPrevRuns", &CEvaluation::discardPrevRuns, false);
  t.Attr("databaseActive", &CEvaluation::databaseActive, false);
  t.Attr("vehRecActive", &CEvaluation::vehRecActive, false);
  // Has no effect alone: GetVehicleRecordWriteFile also asks for vehRecActive. The pedestrian
  // record works the same way, while GetManagedLanesWriteFile returns its flag by itself.
  t.Attr("vehRecWriteFile", &CEvaluation::vehRecWriteFile, false);
  t.Attr("vehRecFromTime", &CEvaluation::vehRecFromTime, 0, "s");
  t.Attr("vehRecToTime", &CEvaluation::vehRecToTime, kDefaultToTimeS, "s");
  // Counted in time steps, not seconds, so the time between records depends on the run's step
  // length: at 10 steps per second, a value of 5 records every half second.
  t.Attr("vehRecResolution", &CEvaluation::vehRecResolution, 1, "time steps");
  t.Attr("vehRecAttributes", &CEvaluation::vehRecAttributes, std::string());
  t.Attr("pedRecActive", &CEvaluation::pedRecActive, false);
  t.Attr("pedRecWriteFile", &CEvaluation::pedRecWriteFile, false);
  t.Attr("pedRecFromTime", &CEvaluation::pedRecFromTime, 0, "s");
  t.Attr("pedRecToTime", &CEvaluation::pedRecToTime, kDefaultToTimeS, "s");
  t.Attr("pedRecResolution", &CEvaluation::pedRecResolution, 1, "time steps");
  t.Attr("pedRecAttributes", &CEvaluation::pedRecAttributes, std::string());
  t.Attr("laneChangesActive", &CEvaluation::laneChangesActive, false);
  t.Attr("laneChangesFromTime", &CEvaluation::laneChangesFromTime, 0, "s");
  t.Attr("laneChangesToTime", &CEvaluation::laneChangesToTime, kDefaultToTimeS, "s");
  t.Attr("laneChangesWriteFile", &CEvaluation::laneChangesWriteFile, false);
  // The numbers must match LaneChangesFilterType. Each of the two lists that follow matters only
  // to its own filter, so both may stay empty with the default.
  t.Enum("laneChangesFilter", &CEvaluation::laneChangesFilter, LaneChangesFilterAll,
         {{1, "vehClasses"}, {2, "vehNos"}, {3, "all"}});
  t.List("laneChangesVehClasses", &CEvaluation::laneChangesVehClasses);
  t.List("laneChangesVehNos", &CEvaluation::laneChangesVehNos);
  t.Attr("ssamWriteFile", &CEvaluation::ssamWriteFile, false);
  t.Attr("memUsageReport", &CEvaluation::memUsageReport, false);
  t.Attr("convergenceWriteFile", &CEvaluation::convergenceWriteFile, false);
  t.Attr("pathResActive", &CEvaluation::pathResActive, false);
  t.Attr("linkResActive", &CEvaluation::linkResActive, false);
  t.Attr("linkResPerLane", &CEvaluation::linkResPerLane, false);
  t.Attr("netPerfActive", &CEvaluation::netPerfActive, false);
  t.Attr("nodeResActive", &CEvaluation::nodeResActive, false);
  t.Attr("nodeRawActive", &CEvaluation::nodeRawActive, false);
  t.Attr("nodeRawWriteFile", &CEvaluation::nodeRawWriteFile, false);
  t.Attr("nodeRawWriteDatabase", &CEvaluation::nodeRawWriteDatabase, false);
  t.Attr("nodeRawFromTime", &CEvaluation::nodeRawFromTime, 0, "s");
  t.Attr("nodeRawToTime", &CEvaluation::nodeRawToTime, kDefaultToTimeS, "s");
  t.Attr("nodeEvalDist", &CEvaluation::nodeEvalDist, kDefaultNodeEvalDistM, "m").Min(0.0);
  t.Attr("managedLanesActive", &CEvaluation::managedLanesActive, false);
  t.Attr("managedLanesWriteFile", &CEvaluation::managedLanesWriteFile, false);
  t.Attr("vehInputProtocol", &CEvaluation::vehInputProtocol, false);
  t.Attr("queueActive", &CEvaluation::queueActive, false);
  // An end speed above the begin speed gives hysteresis, so a vehicle crawling around one speed
  // does not flip in and out of the queue. With 5 and 10 km/h, one that slows to 4 joins, still
  // counts at 7 and leaves at 11. The table checks each speed only against 0, not their order.
  t.Attr("queueBeginSpeed", &CEvaluation::queueBeginSpeed, kDefaultQueueBeginSpeedKmh, "km/h").Min(0.0);
  t.Attr("queueEndSpeed", &CEvaluation::queueEndSpeed, kDefaultQueueEndSpeedKmh, "km/h").Min(0.0);
  t.Attr("queueMaxHeadway", &CEvaluation::queueMaxHeadway, kDefaultQueueMaxHeadwayM, "m").Min(0.0);
  t.Attr("queueMaxLength", &CEvaluation::queueMaxLength, kDefaultQueueMaxLengthM, "m").Min(0.0);
  t.Attr("queueAdjacentLanes", &CEvaluation::queueAdjacentLanes, false);
  t.Attr("ptWaitingTimesWriteFile", &CEvaluation::ptWaitingTimesWriteFile, false);
  t.Attr("dataCollActive", &CEvaluation::dataCollActive, false);
  t.Attr("vehTravTmActive", &CEvaluation::vehTravTmActive, false);
  t.Attr("delayActive", &CEvaluation::delayActive, false);
  t.Attr("dataCollRawWriteFile", &CEvaluation::dataCollRawWriteFile, false);
  t.Attr("vehTravTmRawWriteFile", &CEvaluation::vehTravTmRawWriteFile, false);
  t.Attr("vehTravTmRawWriteDatabase", &CEvaluation::vehTravTmRawWriteDatabase, false);
  t.Attr("collectFromTime", &CEvaluation::collectFromTime, 0, "s");
  t.Attr("collectToTime", &CEvaluation::collectToTime, kDefaultToTimeS, "s");
  // The minimum of 1 keeps each interval moving forward in time; a length of 0 would never get
  // through the span.
  t.Attr("collectInterval", &CEvaluation::collectInterval, kDefaultIntervalS, "s").Min(1);
  // Results follow the order of this list, so a class listed twice would claim two places;
  // Distinct rules that out.
  t.List("vehClasses", &CEvaluation::vehClasses).Distinct();
  t.Attr("signalChangesActive", &CEvaluation::signalChangesActive, false);
  t.Attr("signalChangesWriteFile", &CEvaluation::signalChangesWriteFile, false);
  t.Attr("signalChangesWriteDatabase", &CEvaluation::signalChangesWriteDatabase, false);
  t.Attr("scDetRecordActive", &CEvaluation::scDetRecordActive, false);
  t.Attr("scDetRecordWriteFile", &CEvaluation::scDetRecordWriteFile, false);
  t.Attr("greenTimeDistrWriteFile", &CEvaluation::greenTimeDistrWriteFile, false);
  t.Attr("greenTimeDistrFromTime", &CEvaluation::greenTimeDistrFromTime, 0, "s");
  t.Attr("greenTimeDistrToTime", &CEvaluation::greenTimeDistrToTime, kDefaultToTimeS, "s");
  t.Attr("sectionActive", &CEvaluation::sectionActive, false);
  t.Attr("areaMeasRawWriteFile", &CEvaluation::areaMeasRawWriteFile, false);
  t.Attr("areaMeasRawFromTime", &CEvaluation::areaMeasRawFromTime, 0, "s");
  t.Attr("areaMeasRawToTime", &CEvaluation::areaMeasRawToTime, kDefaultToTimeS, "s");
  t.Attr("areaMeasResActive", &CEvaluation::areaMeasResActive, false);
  t.Attr("areaMeasResFromTime", &CEvaluation::areaMeasResFromTime, 0, "s");
  t.Attr("areaMeasResToTime", &CEvaluation::areaMeasResToTime, kDefaultToTimeS, "s");
  t.Attr("pedTravelTimeActive", &CEvaluation::pedTravelTimeActive, false);
  t.Attr("pedTravelTimeFromTime", &CEvaluation::pedTravelTimeFromTime, 0, "s");
  t.Attr("pedTravelTimeToTime", &CEvaluation::pedTravelTimeToTime, kDefaultToTimeS, "s");
  t.Attr("pedTravelTimeRawWriteFile", &CEvaluation::pedTravelTimeRawWriteFile, false);
  // The raw file has an end time of its own, so changing pedTravelTimeToTime does not move it.
  t.Attr("pedTravelTimeRawToTime", &CEvaluation::pedTravelTimeRawToTime, kDefaultToTimeS, "s");
  t.Attr("pedTravelTimeODActive", &CEvaluation::pedTravelTimeODActive, false);
  t.Attr("pedTravelTimeODWriteFile", &CEvaluation::pedTravelTimeODWriteFile, false);
  t.Attr("pedTravelTimeODFromTime", &CEvaluation::pedTravelTimeODFromTime, 0, "s").Min(0);
  t.Attr("pedTravelTimeODToTime", &CEvaluation::pedTravelTimeODToTime, kDefaultToTimeS, "s").Min(0);
  t.Attr("pedTravelTimeODInterval", &CEvaluation::pedTravelTimeODInterval, kDefaultIntervalS, "s").Min(1);
  t.Attr("pedAreaResActive", &CEvaluation::pedAreaResActive, false);
  t.Attr("pedAreaResFromTime", &CEvaluation::pedAreaResFromTime, 0, "s");
  t.Attr("pedAreaResToTime", &CEvaluation::pedAreaResToTime, kDefaultToTimeS, "s");
  // Also the averaging period of the grid, so a change here alters both the area results and the
  // grid values.
  t.Attr("pedAreaResInterval", &CEvaluation::pedAreaResInterval, kDefaultIntervalS, "s").Min(1);
  t.Attr("pedAreaGridActive", &CEvaluation::pedAreaGridActive, false);
  // Halving the size makes four times the cells: an area of 10 m by 10 m holds 100 cells at 1 m
  // and 10000 at the minimum of 0.1 m.
  t.Attr("pedAreaCellSize", &CEvaluation::pedAreaCellSize, kDefaultCellSizeM, "m").Min(kMinCellSizeM);
  // Counted in cells, so the reach in metres follows pedAreaCellSize: 5 cells are 5 m at the
  // default size and 0.5 m at the smallest.
  t.Attr("pedAreaRangeOfInfluence", &CEvaluation::pedAreaRangeOfInfluence, kDefaultRangeOfInfluenceCells)
      .Min(1.0)
      .Max(5.0);
  t.List("pedClasses", &CEvaluation::pedClasses).Distinct();
}
