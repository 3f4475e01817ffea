#pragma once
// Vehicle travel times and delays. A travel-time measurement has a start and
// an end cross-section, one measurement cross-section (TMessung) per lane of
// each section's link. When a vehicle's front crosses the start section it
// opens a travel record (TLetzteReisezeit) on the vehicle, to which the
// vehicle's movement adds delay, stopped time and stops; crossing the end
// section completes it into the measurement's list of this step. After the
// parallel detection the lists are sorted, added to the travel-time and the
// delay results per interval and class, written to the raw output and
// emptied, all on the simulation thread, so the results do not depend on
// the thread count.

#include <cstdint>
#include <string>
#include <vector>

class CEdge;
class CLink;
class CNetwork;
class CNode;
class CVehicleTravelTimeMeasurement;
class CVehicleType;

namespace zolvan::kernel {
struct TFahrzeug;
struct TLetzteReisezeit;
}  // namespace zolvan::kernel

namespace zolvan::evaluation {

class ResultStore;

struct TMessung;

// Result attributes in the store: travel times (kind 10510) ...
inline constexpr const char* kTtVehicles = "Vehicles";      // count
inline constexpr const char* kTtTravelTime = "TravelTime";  // s, mean
// ... and delays (kind 10520).
inline constexpr const char* kDelayVehicles = "Vehicles";          // count
inline constexpr const char* kDelayPersons = "Persons";            // sum
inline constexpr const char* kDelayVehicleDelay = "VehicleDelay";  // s, mean per vehicle
inline constexpr const char* kDelayStoppedDelay = "StoppedDelay";  // s, mean per vehicle
inline constexpr const char* kDelayStops = "Stops";                // mean per vehicle
inline constexpr const char* kDelayPersonDelay = "PersonDelay";    // s, mean per person

// One completed travel in the list of the step; -1 times mark an empty record.
struct VehicleTravelTimeRecord {
  int32_t vehicleNumber = 0;
  const CVehicleType* vehicleType = nullptr;
  double startTime = -1.0;  // s, front crossed the start section
  double endTime = -1.0;    // s, front crossed the end section
  double delay = -1.0;      // s
  uint32_t persons = 0;
  int32_t endLane = 0;         // lane number at the end section
  double stoppedDelay = -1.0;  // s
  int32_t stops = 0;
  int32_t startLane = 0;  // lane number at the start section
};

// By end time, then vehicle number, then start time, ascending.
bool operator<(const VehicleTravelTimeRecord& a, const VehicleTravelTimeRecord& b);

// Adds one completed travel to the delay means of a result object of kind
// (delay measurements, node movements): vehicles, persons, the means per
// vehicle of delay, stopped delay and stops, and the delay per person.
void AddDelayValuesOfClass(ResultStore& store, int32_t kind, uint32_t object, uint32_t run, uint32_t interval,
                           uint32_t vehicleClass, const VehicleTravelTimeRecord& entry);

// Run-time record of the start or the end section: one cross-section per
// lane of the section's link, in the order of the link's lanes.
class CVehicleTravelTimeMeasurementLinkCrossSectionSimData {
 public:
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData(const CVehicleTravelTimeMeasurement& measurement, bool start)
      : measurement_(measurement), start_(start) {}
  ~CVehicleTravelTimeMeasurementLinkCrossSectionSimData();
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData(const CVehicleTravelTimeMeasurementLinkCrossSectionSimData&) =
      delete;
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData& operator=(
      const CVehicleTravelTimeMeasurementLinkCrossSectionSimData&) = delete;

  const CVehicleTravelTimeMeasurement& GetMeasurement() const { return measurement_; }
  bool IsStart() const { return start_; }
  // Creates a cross-section (length 0) on every lane of `link`, at
  // `position` (m); a lane without a run-time record gets none.
  void CreateCrossSections(const CLink& link, double position);
  const std::vector<TMessung*>& GetCrossSections() const { return sections_; }

 private:
  const CVehicleTravelTimeMeasurement& measurement_;
  bool start_;
  std::vector<TMessung*> sections_;  // in the measurement registry; removed with this record
};

// Run-time record of one travel-time measurement.
class CVehicleTravelTimeMeasurementSimData {
 public:
  // `withVehicleList`: the completions of each step are kept (raw output,
  // travel-time, delay or node results need them). `edge`: the turn of the
  // node whose internal measurement this is; null for the network's own.
  CVehicleTravelTimeMeasurementSimData(const CVehicleTravelTimeMeasurement& measurement, bool withVehicleList,
                                       const CEdge* edge = nullptr)
      : measurement_(measurement),
        edge_(edge),
        hasVehicleList_(withVehicleList),
        start_(measurement, true),
        end_(measurement, false) {}
  const CVehicleTravelTimeMeasurement& GetMeasurement() const { return measurement_; }
  const CEdge* GetEdge() const { return edge_; }
  // The node of the edge; null for a measurement of the network.
  const CNode* GetNode() const;
  bool IsNodeInternal() const { return GetNode() != nullptr; }
  bool IsNotNodeInternal() const { return !IsNodeInternal(); }
  bool HasVehicleList() const { return hasVehicleList_; }
  std::vector<VehicleTravelTimeRecord>& GetVehicleList() { return vehicles_; }
  const std::vector<VehicleTravelTimeRecord>& GetVehicleList() const { return vehicles_; }
  void ClearVehicleList() { vehicles_.clear(); }
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData& GetStartSection() { return start_; }
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData& GetEndSection() { return end_; }

 private:
  const CVehicleTravelTimeMeasurement& measurement_;
  const CEdge* edge_;
  bool hasVehicleList_;
  std::vector<VehicleTravelTimeRecord> vehicles_;  // completions of this step
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData start_;
  CVehicleTravelTimeMeasurementLinkCrossSectionSimData end_;
};

// Creates the run-time records of `measurement` with the cross-sections of
// both sections and attaches them (replacing earlier ones); `edge` for the
// internal measurements of a node.
void CreateTravelTimeMeasurementRecords(CVehicleTravelTimeMeasurement& measurement, bool withVehicleList,
                                        const CEdge* edge = nullptr);
// Deletes and detaches them; their cross-sections leave the registry.
void DeleteTravelTimeMeasurementRecords(CVehicleTravelTimeMeasurement& measurement);

// A vehicle's front crossed `section` at `entryTime` (s) in the step ending
// at `now` of length `dt`: opens, keeps or completes the vehicle's travel.
// Called from the parallel detection; serialised by one lock.
void HandleTravelTimeMeasurement(const CVehicleTravelTimeMeasurementLinkCrossSectionSimData& section,
                                 double entryTime, const kernel::TFahrzeug& vehicle, double now, double dt);

// Opens a travel of `measurement` in the vehicle's chain `head`: the empty
// head is reused, else a pool record is appended. False only when no record
// could be had (out of memory, reported).
bool StartTravelTimeRecord(const CVehicleTravelTimeMeasurement& measurement, double startTime, int32_t startLane,
                           kernel::TLetzteReisezeit*& head);
// Removes `record` from the chain `head`. The head record itself is never
// freed: the next record's content moves into it, or it is cleared.
void delete_lrz_from_data(kernel::TLetzteReisezeit* record, kernel::TLetzteReisezeit*& head);
// The same with the arguments the other way round.
void DeleteTravelTimeRecord(kernel::TLetzteReisezeit*& head, kernel::TLetzteReisezeit* record);
// Removes every open travel of an internal measurement of `node` from the
// chain `head`, except those started less than `dt` before `now` on a
// measurement whose start and end differ: they were opened in this step.
void DeleteNodeTravelTimeRecords(kernel::TLetzteReisezeit*& head, const CNode& node, double now, double dt);
// A completed travel: appended to the measurement's list of the step.
void RegisterVehicleTravelTime(const kernel::TLetzteReisezeit& record, double endTime,
                               CVehicleTravelTimeMeasurementSimData& measurement, const kernel::TFahrzeug& vehicle);

// Whether the configuration writes travel-time raw data (file or database).
bool GetVehicleTravelTimeRawDataActive(const CNetwork& network);
// Whether the measurements must keep their completions of each step.
bool TravelTimeVehicleListsNeeded(const CNetwork& network);

// The per-class travel-time results of the completions of this step, when
// travel times are collected and the step end `now` lies in an interval.
void UpdateVehicleTravelTimes(const CNetwork& network, uint32_t run, double now);
// The per-class delay results of every delay measurement, likewise.
void UpdateDelayMeasurements(const CNetwork& network, uint32_t run, double now);
// Empties the completions of every measurement.
void ClearTravelTimeVehicleLists(const CNetwork& network);

// Opens the raw file "rsr" and the table "VehicleTravelTimeRawData" of run
// `run` as the configuration asks. False only when the user chose not to run
// without the file.
bool InitVehicleTravelTimeRawDataOutput(const CNetwork& network, uint32_t run);
// One line and row per completion of this step, within the time span.
void WriteVehicleTravelTimeRawData(const CNetwork& network, double now);
// Closes the raw file and forgets the table.
void CloseVehicleTravelTimeRawOutput();
// Full name of the raw file of the run in progress; empty when none is open.
std::wstring VehicleTravelTimeRawFileName();

}  // namespace zolvan::evaluation
