/*
 * Sets up the network's measuring objects for a run and takes them down afterwards: data
 * collection points, queue counters and travel time measurements. Points are tied to the run-time
 * record of their lane, so the lane records must exist before the set-up. The network objects hold
 * the records created here, and clearing frees them. The raw data outputs are opened last and can
 * be closed ahead of the records.
 */
#include "simdata/measurement_sim_data_handler.h"

#include "evaluation/evaluation.h"
#include "evaluation/queue_counter_sim_data.h"
#include "evaluation/queue_counters.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "run/simulati.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::simdata {

bool CMeasurementSimDataHandlerImpl::InitSimData(unsigned run, CProgress&, ZMessaging::MessageContext&) {
  // Stored results of the same run number go first, so that repeating a run does not mix old and
  // new values.
  evaluation::Results().EraseRun(run);
  for (CDataCollectionPoint& point : network_.GetManager<CDataCollectionPoint>()) {
    const CLane* lane = point.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    // A point without a lane, or on a lane without a record, is passed over and measures nothing.
    if (!laneRecord) continue;
    evaluation::TMessung* measurement =
        evaluation::CreateMeasurement(CNetObjectRef(&point), *laneRecord, point.GetPosition(), 0.0);
    if (!measurement) continue;
    delete point.GetSimDataAs<CDataCollectionPointSimData>();
    point.SetSimData(new CDataCollectionPointSimData(measurement));
  }
  evaluation::ResetQueueCounterMarks();
  for (CQueueCounter& counter : network_.GetManager<CQueueCounter>()) {
    delete counter.GetSimDataAs<evaluation::CQueueCounterSimData>();
    // The counter holds the bare pointer from here on; ClearSimData deletes it.
    counter.SetSimData(evaluation::CQueueCounterSimData::Create(counter).release());
  }
  const bool withVehicleLists = evaluation::TravelTimeVehicleListsNeeded(network_);
  // A measurement that starts and ends at the same place gets no records.
  for (CVehicleTravelTimeMeasurement& measurement : network_.GetManager<CVehicleTravelTimeMeasurement>())
    if (!measurement.StartAndEndOnSameLocation())
      evaluation::CreateTravelTimeMeasurementRecords(measurement, withVehicleLists);
  // Pending: the node evaluation sections
  return evaluation::InitDataCollectionRawDataOutput(network_, run) &&
         evaluation::InitVehicleTravelTimeRawDataOutput(network_, run, run::RunIndex() == 0);
}

void CMeasurementSimDataHandlerImpl::ClearSimData() {
  evaluation::ExitDataCollectionRawDataOutput();
  for (CQueueCounter& counter : network_.GetManager<CQueueCounter>()) {
    delete counter.GetSimDataAs<evaluation::CQueueCounterSimData>();
    counter.SetSimData(nullptr);
  }
  evaluation::CloseVehicleTravelTimeRawOutput();
  for (CDataCollectionPoint& point : network_.GetManager<CDataCollectionPoint>()) {
    if (auto* record = point.GetSimDataAs<CDataCollectionPointSimData>()) {
      // The measurement is reached through the point's record, so it has to be deleted before the
      // record.
      evaluation::DeleteMeasurement(record->GetMeasurement());
      delete record;
      point.SetSimData(nullptr);
    }
  }
  for (CVehicleTravelTimeMeasurement& measurement : network_.GetManager<CVehicleTravelTimeMeasurement>())
    evaluation::DeleteTravelTimeMeasurementRecords(measurement);
}

// Closes the raw outputs but keeps the records, which last until ClearSimData.
void CMeasurementSimDataHandlerImpl::FinishSimulation(bool) {
  evaluation::ExitDataCollectionRawDataOutput();
  evaluation::CloseVehicleTravelTimeRawOutput();
}

}  // namespace zolvan::simdata
