/*
 * Passes managed-lanes events to two independent outputs: the optional result file and the store
 * of interval results. Open comes first and decides whether a file exists for the run; the Record
 * calls then write to the file if there is one, and to the store only while data is collected and
 * the time lies in an interval. Finish ends the file, while stored results stay in the store.
 * Callers get the recorder through the factory, as the simdata interface.
 */
#include "evaluation/managed_lanes_recorder.h"

#include "evaluation/intervals.h"
#include "evaluation/managed_lanes_evaluation.h"
#include "evaluation/result_store.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "simdata/managed_lanes_facility_sim_data_handler.h"

#include <utility>

namespace zolvan::evaluation {
namespace {

class ManagedLanesRecorder : public simdata::IManagedLanesRecorder {
 public:
  explicit ManagedLanesRecorder(CNetwork& network) : network_(network) {}

  bool Open(uint32_t run) override {
    if (!network_.GetEvaluation().GetManagedLanesWriteFile()) return true;
    file_ = std::make_unique<HOTLaneEvaluation>(network_);
    const bool ok = file_->Initialize(run);
    // Initialize can return true without a file, so its result alone does not tell whether rows
    // can be written. Dropping the object here lets the later calls test only the pointer, and ok
    // still tells the caller whether the run may start.
    if (!file_->IsOpen()) {
      file_.reset();
      return ok;
    }
    // The state every facility starts from.
    for (const CManagedLanesFacility& facility : network_.GetManager<CManagedLanesFacility>()) {
      const simdata::CManagedLanesFacilitySimData start;
      file_->DoOutput(0.0, facility.GetNo(), 0, 0, start.timeSaving, start.managedSpeed, start.generalSpeed,
                      start.tollSOV, start.tollHOV2, start.tollHOV3Plus);
    }
    return ok;
  }

  bool HasFile() const override { return file_ != nullptr; }

  void RecordPrices(const CManagedLanesFacility& facility, const simdata::CManagedLanesFacilitySimData& record,
                    uint32_t managedCount, uint32_t generalCount, double rowTime, double t, uint32_t run) override {
    // The file row carries rowTime, whereas t selects the interval below. The two vehicle counts
    // go only to the file; the store gets its counts from RecordVehicle.
    if (file_)
      file_->DoOutput(rowTime, facility.GetNo(), managedCount, generalCount, record.timeSaving, record.managedSpeed,
                      record.generalSpeed, record.tollSOV, record.tollHOV2, record.tollHOV3Plus);
    if (!CollectsData(network_.GetEvaluation(), kKindManagedLanes)) return;
    const uint32_t interval = CurrentTimeInterval(network_, kKindManagedLanes, t);
    // Interval 0 means there is nothing to store for t; the file row above is already written by
    // then.
    if (interval == 0) return;
    ResultSlot slot{kKindManagedLanes, facility.GetNo(), run, interval, kAllVehicleTypesClass, {}};
    const std::pair<const char*, double> values[] = {
        {"TravelTimeSavings", record.timeSaving},   {"SpeedAverageManaged", record.managedSpeed},
        {"SpeedAverageGeneralPurpose", record.generalSpeed}, {"TollSOV", record.tollSOV},
        {"TollHOV2", record.tollHOV2},                {"TollHOV3Plus", record.tollHOV3Plus}};
    // Set replaces the value, so with two price updates in one interval the later one remains.
    for (const auto& [attribute, value] : values) {
      slot.attribute = attribute;
      Results().Set(slot, value);
    }
  }

  void RecordToll(const CManagedLanesFacility& facility, double toll, double t, uint32_t run) override {
    if (file_) file_->AddToll(facility.GetNo(), toll);
    if (!CollectsData(network_.GetEvaluation(), kKindManagedLanes)) return;
    const uint32_t interval = CurrentTimeInterval(network_, kKindManagedLanes, t);
    if (interval == 0) return;
    const ResultSlot slot{kKindManagedLanes, facility.GetNo(), run, interval, kAllVehicleTypesClass, "Revenue"};
    // Tolls add up within an interval: 2.0 followed by 3.5 raises the stored revenue by 5.5.
    Results().Set(slot, Results().Get(slot) + toll);
  }

  void RecordVehicle(const CVehicleRouteManagedLanes& route, const CManagedLanesFacility* facility,
                     const CVehicleType* type, double t, uint32_t run) override {
    if (file_) file_->CountVehicle(route, type);
    // Without a facility there is no number to key the slot, so such a vehicle reaches only the
    // file.
    if (!facility || !CollectsData(network_.GetEvaluation(), kKindManagedLanes)) return;
    const uint32_t interval = CurrentTimeInterval(network_, kKindManagedLanes, t);
    if (interval == 0) return;
    // A vehicle in two classes adds 1.0 to both slots, so sums over classes can exceed the number
    // of vehicles.
    for (uint32_t vehicleClass : ClassesOfVehicle(network_, type)) {
      const ResultSlot slot{kKindManagedLanes, facility->GetNo(), run, interval, vehicleClass,
                            route.IsManagedRoute() ? "VehiclesManaged" : "VehiclesGeneralPurpose"};
      Results().Set(slot, Results().Get(slot) + 1.0);
    }
  }

  void Finish(bool periodReached) override {
    // Totals must be written before the reset, which destroys the evaluation and thereby closes
    // its file. A run that ends early gets no total rows.
    if (file_ && periodReached) file_->TotalDataOutput();
    file_.reset();
  }

 private:
  CNetwork& network_;
  std::unique_ptr<HOTLaneEvaluation> file_;  // open only when the evaluation writes the file
};

}  // namespace

std::unique_ptr<simdata::IManagedLanesRecorder> CreateManagedLanesRecorder(CNetwork& network) {
  return std::make_unique<ManagedLanesRecorder>(network);
}

}  // namespace zolvan::evaluation
