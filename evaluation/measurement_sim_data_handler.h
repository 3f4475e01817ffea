#pragma once
// Measurements at run time: every data-collection point gets a measurement
// cross-section on its lane at run start (CDataCollectionPointSimData), and
// the data-collection raw file is opened with them; at run end the file is
// closed and the cross-sections leave the registry. Every queue counter gets
// its run-time record (evaluation::CQueueCounterSimData) likewise, and vehicle
// travel-time measurements get their records and section cross-sections.
// While node results or node raw data are asked for, every evaluated node
// gets its run-time record (CNodeSimData) with its turns and, per turn,
// internal travel-time measurements and queue counters. A turn's
// measurements reach back the node-evaluation distance, but no further than
// the shortest edge of the assignment's node graph leading into the turn.

#include "simdata/sim_data_handler.h"

#include <vector>

class CEdge;
class CLink;
class CNetworkBase;

namespace zolvan::evaluation {
struct TMessung;
}

namespace zolvan::simdata {

class CDataCollectionPointSimData {
 public:
  explicit CDataCollectionPointSimData(evaluation::TMessung* measurement) : measurement_(measurement) {}
  evaluation::TMessung* GetMeasurement() const { return measurement_; }

 private:
  evaluation::TMessung* measurement_;  // in the measurement registry
};

// A point on a link or connector.
struct LinkPoint {
  const CLink* link = nullptr;
  double position = 0.0;  // m
};

// Where the traffic of `edge` stops: the first of its sections holding a
// signal head, a priority-rule stop line or the start of a conflict zone on
// the yielding side of an active conflict area, at the smallest such
// position in that section; else the start of the turn.
LinkPoint GetTurnStopPoint(const CNetworkBase& network, const CEdge& edge);
// Adds to `points` the start points of a turn's internal measurements:
// `distance` m upstream of `position` on `link`, through connectors into
// every link that feeds it within that distance; a link that the distance
// runs past contributes its start only when a vehicle input feeds it.
// With demand of the dynamic assignment, a parking lot ending within the
// walked stretch of a link moves the start to 1 m past the lot's end.
// Points at the same location as one in the list are skipped.
void CollectUpstreamStartPoints(const CNetworkBase& network, const CLink& link, double position, double distance,
                                std::vector<LinkPoint>& points);

class CMeasurementSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CMeasurementSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // A cross-section per data-collection point whose lane has a record; the
  // results of an earlier run of the same number are dropped; the raw file
  // opens. False when the user chose not to run without the raw file.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Closes the raw file, deletes the records and their cross-sections.
  void ClearSimData() override;
  // Closes the raw file.
  void FinishSimulation(bool periodCompleted) override;

  // The node records, their turns, internal measurements and, when node
  // results are collected, internal queue counters.
  bool SetUpNodeEvaluation();

 private:
  bool CreateNodeEvaluationInternalTravelTimeSections();
  bool CreateNodeQueueCounters();

  CNetwork& network_;
};

}  // namespace zolvan::simdata
