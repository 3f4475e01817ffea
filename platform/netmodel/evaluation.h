#pragma once
// CEvaluation: which evaluations a run collects and writes, with their time
// spans (simulation seconds) and intervals, and the folder for result files.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <string>
#include <vector>

// Which vehicles the lane-change protocol writes.
enum LaneChangesFilterType : int32_t {
  LaneChangesFilterVehClasses = 1,  // vehicles of the types of the listed classes
  LaneChangesFilterVehNos = 2,      // the listed vehicle numbers
  LaneChangesFilterAll = 3,
};

class CEvaluation : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CEvaluation)

 public:
  CEvaluation();

  std::string outputDir;      // empty: the network file's folder
  bool discardPrevRuns = false;
  // Evaluations with database output write their tables to the evaluation
  // database, a file beside the result files named after the network file.
  bool databaseActive = false;

  // Vehicle record and pedestrian record.
  bool vehRecActive = false;
  bool vehRecWriteFile = false;
  int32_t vehRecFromTime = 0;
  int32_t vehRecToTime = 0;
  // Time steps between two recorded steps (1: every step) and the columns,
  // as attribute names separated by semicolons (empty: the default set).
  int32_t vehRecResolution = 1;
  std::string vehRecAttributes;
  bool pedRecActive = false;
  bool pedRecWriteFile = false;
  int32_t pedRecFromTime = 0;
  int32_t pedRecToTime = 0;
  int32_t pedRecResolution = 1;
  std::string pedRecAttributes;
  // Lane changes (the lane-change protocol), with its time span.
  bool laneChangesActive = false;
  int32_t laneChangesFromTime = 0;
  int32_t laneChangesToTime = 0;
  bool laneChangesWriteFile = false;
  LaneChangesFilterType laneChangesFilter = LaneChangesFilterAll;
  std::vector<uint32_t> laneChangesVehClasses;  // numbers, for the class filter
  std::vector<uint32_t> laneChangesVehNos;      // vehicle numbers, for the number filter
  // Trajectories of all vehicles in the SSAM format.
  bool ssamWriteFile = false;
  // The memory usage report at the end of every run.
  bool memUsageReport = false;
  // The dynamic assignment's convergence evaluation at the end of every run.
  bool convergenceWriteFile = false;
  // Path results: the assignment counts the vehicles on each of its paths,
  // per vehicle type and evaluation interval.
  bool pathResActive = false;
  // Link results, node results (aggregated and raw), managed lanes.
  bool linkResActive = false;
  bool linkResPerLane = false;  // link segment results per lane, not per link cross-section
  // Network performance: totals and averages over all vehicles of the network.
  bool netPerfActive = false;
  bool nodeResActive = false;
  bool nodeRawActive = false;
  bool nodeRawWriteFile = false;      // the node raw file "knr"
  bool nodeRawWriteDatabase = false;  // the table "NodeRawData"
  int32_t nodeRawFromTime = 0;        // s, the time span of the node raw data
  int32_t nodeRawToTime = 0;
  double nodeEvalDist = 0.0;  // m, how far upstream node evaluation counts
  // Managed lanes: results per facility and pricing update; the file "mle"
  // when both are on.
  bool managedLanesActive = false;
  bool managedLanesWriteFile = false;
  bool vehInputProtocol = false;
  // Queue counters: a vehicle is in a queue below the begin speed until it
  // is faster than the end speed (km/h), with at most that gap (m) to the one ahead.
  bool queueActive = false;
  double queueBeginSpeed = 0.0;
  double queueEndSpeed = 0.0;
  double queueMaxHeadway = 0.0;
  double queueMaxLength = 0.0;  // m upstream of the counter at most
  // Through a connection, the lanes beside the connected ones carry the
  // queue over to every lane of the object upstream.
  bool queueAdjacentLanes = false;
  // Public-transport waiting times.
  bool ptWaitingTimesWriteFile = false;
  // Data collection, vehicle travel times, delays.
  bool dataCollActive = false;
  bool vehTravTmActive = false;
  bool delayActive = false;
  bool dataCollRawWriteFile = false;  // the data-collection raw file "mer"
  bool vehTravTmRawWriteFile = false;      // the travel-time raw file "rsr"
  bool vehTravTmRawWriteDatabase = false;  // the table "VehicleTravelTimeRawData"
  int32_t collectFromTime = 0;
  int32_t collectToTime = 0;
  int32_t collectInterval = 0;
  // Vehicle classes whose results are kept besides those of all types, in
  // this order.
  std::vector<uint32_t> vehClasses;
  // Signal changes (protocol file and database table) and the green-time
  // distribution of the signal groups, with its time span.
  bool signalChangesActive = false;
  bool signalChangesWriteFile = false;
  bool signalChangesWriteDatabase = false;
  // The controller and detector protocol, one file per controller and run.
  bool scDetRecordActive = false;
  bool scDetRecordWriteFile = false;
  bool greenTimeDistrWriteFile = false;
  int32_t greenTimeDistrFromTime = 0;
  int32_t greenTimeDistrToTime = 0;
  // Pedestrian evaluations. Measurement areas: the raw file "merp" of
  // every stay on a section, and the results per interval of set 110.
  bool sectionActive = false;
  bool areaMeasRawWriteFile = false;
  int32_t areaMeasRawFromTime = 0;
  int32_t areaMeasRawToTime = 0;
  bool areaMeasResActive = false;
  int32_t areaMeasResFromTime = 0;
  int32_t areaMeasResToTime = 0;
  // Pedestrian travel times: results per interval of set 107, and the raw
  // file "rsrp" up to its own to time.
  bool pedTravelTimeActive = false;
  int32_t pedTravelTimeFromTime = 0;
  int32_t pedTravelTimeToTime = 0;
  bool pedTravelTimeRawWriteFile = false;
  int32_t pedTravelTimeRawToTime = 0;
  // Travel times between the origins and destinations of the pedestrian
  // OD matrix, in the file "rsmp", for the whole span and per interval.
  bool pedTravelTimeODActive = false;
  bool pedTravelTimeODWriteFile = false;
  int32_t pedTravelTimeODFromTime = 0;
  int32_t pedTravelTimeODToTime = 0;
  int32_t pedTravelTimeODInterval = 0;  // s
  // Pedestrian areas and ramps: results per interval of sets 108 and 109,
  // and the grid of cells over every level and ramp, whose values are
  // averaged over periods of pedAreaResInterval.
  bool pedAreaResActive = false;
  int32_t pedAreaResFromTime = 0;
  int32_t pedAreaResToTime = 0;
  int32_t pedAreaResInterval = 0;  // s, the grid's period
  bool pedAreaGridActive = false;
  double pedAreaCellSize = 0.0;        // m
  double pedAreaRangeOfInfluence = 0.0;  // cells, 1 to 5
  // Pedestrian classes whose results are kept besides those of all types,
  // in this order.
  std::vector<uint32_t> pedClasses;

  const std::string& GetOutputDirectory() const { return outputDir; }
  bool GetLaneChangesWriteFile() const { return laneChangesWriteFile; }
  bool GetSSAMWriteFile() const { return ssamWriteFile; }
  bool GetVehicleRecordActive() const { return vehRecActive; }
  bool GetVehicleRecordWriteFile() const { return vehRecActive && vehRecWriteFile; }
  bool GetPedestrianRecordActive() const { return pedRecActive; }
  bool GetPedestrianRecordWriteFile() const { return pedRecActive && pedRecWriteFile; }
  bool GetConvergenceWriteFile() const { return convergenceWriteFile; }
  bool GetPathResultsCollectData() const { return pathResActive; }
  bool GetManagedLanesWriteFile() const { return managedLanesWriteFile; }
  bool GetPTWaitingTimesWriteFile() const { return ptWaitingTimesWriteFile; }
  bool GetSectionActive() const { return sectionActive; }
  bool GetPedestrianTravelTimeActive() const { return pedTravelTimeActive; }
  bool PedestrianTravelTimeODActive() const { return pedTravelTimeODActive; }
  bool GetAreaMeasurementRawDataWriteFile() const { return areaMeasRawWriteFile; }
  bool GetPedestrianAreaMeasurementResultsCollectData() const { return areaMeasResActive; }
  bool GetPedestrianTravelTimesCollectData() const { return pedTravelTimeActive; }
  bool GetPedestrianTravelTimeRawDataWriteFile() const { return pedTravelTimeRawWriteFile; }
  bool GetPedestrianTravelTimeODDataWriteFile() const { return pedTravelTimeODWriteFile; }
  bool GetPedestrianAreaResultsCollectData() const { return pedAreaResActive; }
  bool GetPedestrianAreaResultsCollectGridData() const { return pedAreaGridActive; }
};
