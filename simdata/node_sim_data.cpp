#include "simdata/node_sim_data.h"

#include "evaluation/queue_counter_sim_data.h"
#include "evaluation/vehicle_travel_time.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/node_edge.h"

namespace zolvan::simdata {

CNodeSimData::CNodeSimData() = default;

CNodeSimData::~CNodeSimData() {
  for (const auto& measurement : measurements_) evaluation::DeleteTravelTimeMeasurementRecords(*measurement);
  for (const auto& counter : counters_) {
    delete counter->GetSimDataAs<evaluation::CQueueCounterSimData>();
    counter->SetSimData(nullptr);
  }
}

}  // namespace zolvan::simdata
