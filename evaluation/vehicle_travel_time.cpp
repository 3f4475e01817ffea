/*
 * Measures how long vehicles take from a start to an end cross-section. Crossing a start opens a
 * record in the vehicle's own chain; crossing the end turns it into an entry in the measurement's
 * completion list. After the detection, the update functions sort these lists and add them to the
 * travel time and delay results, and the raw output writes them row by row. The lists are cleared
 * once all of these have read them. The lock is taken only where crossings are handled, so the
 * rest must not run alongside the detection.
 */
#include "evaluation/vehicle_travel_time.h"

#include "services/runtime_warnings.h"
#include "evaluation/evaluation_database.h"
#include "evaluation/intervals.h"
#include "evaluation/measurement.h"
#include "evaluation/node_evaluation.h"
#include "evaluation/result_store.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_record.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "simdata/lane_sim_data.h"

#include <tbb/spin_mutex.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <tuple>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "Reisezeit";
constexpr int kLineSameLocation = 1;
constexpr int kLineNodesMismatch = 2;
constexpr std::size_t kLineMax = 256;  // bytes of one formatted line

// Serialises every use of travel records and completion lists by the
// parallel detection.
tbb::spin_mutex gTravelTimeLock;

const CVehicleTravelTimeMeasurement* measurementOf(const kernel::TLetzteReisezeit& record) {
  return static_cast<const CVehicleTravelTimeMeasurement*>(record.measurement);
}

// The first open travel of `measurement` in the chain, or null.
kernel::TLetzteReisezeit* findOpenTravel(kernel::TLetzteReisezeit* head,
                                         const CVehicleTravelTimeMeasurement& measurement) {
  // The search ends at the first inactive record. Deletion releases the records it takes out and
  // leaves at most an emptied head, so no open travel stands behind an inactive one.
  for (kernel::TLetzteReisezeit* t = head; t && t->active != 0; t = t->next)
    if (measurementOf(*t) == &measurement) return t;
  return nullptr;
}

int32_t laneNumberOf(const kernel::TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  return lane ? static_cast<int32_t>(lane->GetNumber()) : 0;
}

// The completions of this step in list order (sorted in place).
std::vector<VehicleTravelTimeRecord>* sortedCompletions(const CVehicleTravelTimeMeasurement& measurement) {
  auto* record = measurement.GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
  if (!record || !record->HasVehicleList()) return nullptr;
  std::vector<VehicleTravelTimeRecord>& list = record->GetVehicleList();
  // Threads append completions in the order they finish; sorting makes the order repeatable.
  // Several readers call this in one step, and sorting an already sorted list again does no harm.
  std::sort(list.begin(), list.end());
  return &list;
}

ResultSlot slotOf(int32_t kind, uint32_t object, uint32_t run, uint32_t interval, uint32_t vehicleClass,
                  const char* attribute) {
  return {kind, object, run, interval, vehicleClass, attribute};
}

void addTravelTimeOfClass(ResultStore& store, uint32_t object, uint32_t run, uint32_t interval,
                          uint32_t vehicleClass, const VehicleTravelTimeRecord& entry) {
  const ResultSlot vehicles = slotOf(kKindVehicleTravelTimes, object, run, interval, vehicleClass, kTtVehicles);
  const ResultSlot travelTime = slotOf(kKindVehicleTravelTimes, object, run, interval, vehicleClass, kTtTravelTime);
  const double n = store.Get(vehicles);
  // Running mean: with 2 vehicles at a mean of 30 s, a new travel of 36 s gives (36 + 2 * 30) / 3
  // = 32. An empty slot reads 0, so the first travel becomes the mean itself.
  store.Set(travelTime, (entry.endTime - entry.startTime + n * store.Get(travelTime)) / (n + 1.0));
  store.Set(vehicles, n + 1.0);
}


using RawWriter = RawOutput;

std::unique_ptr<RawWriter>& rawWriter() {
  static std::unique_ptr<RawWriter> writer;
  return writer;
}

ColumnInfoT column(const std::wstring& name, ColumnType type) {
  ColumnInfoT c;
  c.InitTranslated(name, type, -1, 0);
  return c;
}

// Answers false only when opening the file fails. A database or table that cannot be opened leaves
// the table id at -1, and the output goes on without it.
bool openRawOutputs(const CNetwork& network, RawWriter& writer) {
  // The file's column line is in the user's language, the table's columns
  // are these names in every language.
  const std::wstring sources[] = {L"Zeit", L"Nr.", L"Fz", L"FzTyp", L"Rsz.", L"Verl."};
  std::wstring names[std::size(sources)];
  for (std::size_t i = 0; i < std::size(sources); ++i) names[i] = Translator::GetTranslated(sources[i]);
  if (writer.toFile) {
    writer.fileName = GetEvaluationFileName(L"rsr", writer.run);
    if (!OpenEvaluationFile(writer.file, writer.fileName, false)) return false;
    // The open can succeed and still leave no file; the header is then skipped and so is each file
    // row later.
    if (writer.file) {
      WriteEvaluationFileHeader(writer.file, L"Reisezeitenprotokoll");
      std::fprintf(writer.file, "%6s;%6s;%6s;%6s;%6s;%6s;\n", ZUtils::WideToUtf8(names[0]).c_str(),
                   ZUtils::WideToUtf8(names[1]).c_str(), ZUtils::WideToUtf8(names[2]).c_str(),
                   ZUtils::WideToUtf8(names[3]).c_str(), ZUtils::WideToUtf8(names[4]).c_str(),
                   ZUtils::WideToUtf8(names[5]).c_str());
    }
  }
  writer.tableId = -1;
  if (writer.toDatabase && OpenEvaluationDatabase(network)) {
    AddSimRunIdColumn(writer.columns);
    const ColumnType types[] = {ColumnType::Real,    ColumnType::Integer, ColumnType::Integer,
                                ColumnType::Integer, ColumnType::Real,    ColumnType::Real};
    // The order matters: rows are filled by index, with the run number in column 0 and these six
    // behind it.
    for (std::size_t i = 0; i < std::size(sources); ++i) writer.columns.push_back(column(sources[i], types[i]));
    writer.tableName = Translator::GetTranslated(L"VehicleTravelTimeRawData");
    if (!StartEvaluationTableOutput(writer.tableName, writer.columns, writer.tableId))
      writer.tableId = -1;
  }
  return true;
}

void writeRawRow(RawWriter& writer, uint32_t measurement, const VehicleTravelTimeRecord& e) {
  // A vehicle without a type is written with type number 0.
  const uint32_t type = e.vehicleType ? e.vehicleType->GetNo() : 0u;
  const double travelTime = e.endTime - e.startTime;
  // The file shows times with one decimal, so 12.34 appears as 12.3; the table gets the unrounded
  // values.
  if (writer.toFile && writer.file)
    std::fprintf(writer.file, "%6.1f;%6" PRIu32 ";%6" PRIu32 ";%6" PRIu32 ";%6.1f;%6.1f;\n", e.endTime, measurement,
                 static_cast<uint32_t>(e.vehicleNumber), type, travelTime, e.delay);
  if (writer.toDatabase && writer.tableId > 0) {
    ColumnList& c = writer.columns;
    c[0].SetValueLong(writer.run);
    c[1].SetValueDouble(e.endTime);
    c[2].SetValueLong(measurement);
    c[3].SetValueLong(static_cast<uint32_t>(e.vehicleNumber));
    c[4].SetValueLong(type);
    c[5].SetValueDouble(travelTime);
    c[6].SetValueDouble(e.delay);
    InsertEvaluationTableRow(writer.tableId, writer.tableName, c, false);
  }
}

}  // namespace

// Adds one completed travel to the running means of one class. Both counts are read once at the
// start, so each mean is weighted with the vehicles and persons counted before this one. With 3
// vehicles at a mean delay of 10 s, a fourth with 18 s gives (3 * 10 + 18) / 4 = 12.
void AddDelayValuesOfClass(ResultStore& store, int32_t kind, uint32_t object, uint32_t run, uint32_t interval,
                           uint32_t vehicleClass, const VehicleTravelTimeRecord& entry) {
  auto at = [&](const char* attribute) { return slotOf(kind, object, run, interval, vehicleClass, attribute); };
  const double n = store.Get(at(kDelayVehicles));
  const double persons = store.Get(at(kDelayPersons));
  const double p = static_cast<double>(entry.persons);
  auto addToMean = [&](const char* attribute, double value) {
    store.Set(at(attribute), (n * store.Get(at(attribute)) + value) / (n + 1.0));
  };
  addToMean(kDelayVehicleDelay, entry.delay);
  addToMean(kDelayStoppedDelay, entry.stoppedDelay);
  addToMean(kDelayStops, static_cast<double>(entry.stops));
  // Weighted by persons; without any person counted the mean stays as it is.
  if (persons + p > 0.0)
    store.Set(at(kDelayPersonDelay), (p * entry.delay + store.Get(at(kDelayPersonDelay)) * persons) / (persons + p));
  store.Set(at(kDelayVehicles), n + 1.0);
  // The person count weighs the person delay: 4 persons at a mean of 10 s and one more delayed by
  // 20 s give (1 * 20 + 10 * 4) / 5 = 12. An empty vehicle adds nothing to that mean but still
  // counts as a vehicle.
  store.Set(at(kDelayPersons), persons + p);
}

bool operator<(const VehicleTravelTimeRecord& a, const VehicleTravelTimeRecord& b) {
  // Vehicle number and start time break ties between travels that end at the same moment, so the
  // sums are added up in the same order whatever the threads did.
  return std::tie(a.endTime, a.vehicleNumber, a.startTime) < std::tie(b.endTime, b.vehicleNumber, b.startTime);
}

// This object owns the cross-sections it created and removes them with itself.
CVehicleTravelTimeMeasurementLinkCrossSectionSimData::~CVehicleTravelTimeMeasurementLinkCrossSectionSimData() {
  for (TMessung* section : sections_) DeleteMeasurement(section);
}

void CVehicleTravelTimeMeasurementLinkCrossSectionSimData::CreateCrossSections(const CLink& link, double position) {
  for (const auto& lane : link.GetLanes()) {
    auto* laneRecord = lane->GetSimDataAs<simdata::CLaneSimData>();
    // A lane without simulation data gets no cross-section, so crossings on it are not measured.
    if (!laneRecord) continue;
    TMessung* section = CreateMeasurement(CNetObjectRef(const_cast<CVehicleTravelTimeMeasurement*>(&measurement_)),
                                          *laneRecord, position, 0.0);
    if (!section) continue;
    // The cross-section keeps a pointer to this object, which must therefore stay at its address
    // as long as its cross-sections exist.
    section->travelTimeSection = this;
    sections_.push_back(section);
  }
}

const CNode* CVehicleTravelTimeMeasurementSimData::GetNode() const { return edge_ ? edge_->GetNode() : nullptr; }

// Replaces whatever records the measurement had, so it can be called again. The record is attached
// only after both ends have their cross-sections; an end without a link simply gets none.
void CreateTravelTimeMeasurementRecords(CVehicleTravelTimeMeasurement& measurement, bool withVehicleList,
                                        const CEdge* edge) {
  DeleteTravelTimeMeasurementRecords(measurement);
  auto* record = new CVehicleTravelTimeMeasurementSimData(measurement, withVehicleList, edge);
  if (const CLink* link = measurement.GetStartLink()) record->GetStartSection().CreateCrossSections(*link, measurement.startPos);
  if (const CLink* link = measurement.GetEndLink()) record->GetEndSection().CreateCrossSections(*link, measurement.endPos);
  measurement.SetSimData(record);
}

void DeleteTravelTimeMeasurementRecords(CVehicleTravelTimeMeasurement& measurement) {
  // Deleting a null record does nothing, so a measurement that has none may be passed.
  delete measurement.GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
  measurement.SetSimData(nullptr);
}

// Handles one crossing of a start or end cross-section. An end completes an open travel, a start
// opens one; measurements of a node take their own way in both cases. The lock is held until
// return, since the completion lists are shared between vehicles.
void HandleTravelTimeMeasurement(const CVehicleTravelTimeMeasurementLinkCrossSectionSimData& section,
                                 double entryTime, const kernel::TFahrzeug& vehicle, double now, double dt) {
  tbb::spin_mutex::scoped_lock lock(gTravelTimeLock);
  const CVehicleTravelTimeMeasurement& measurement = section.GetMeasurement();
  auto* record = measurement.GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
  kernel::TSimFahrzeug* r = vehicle.simVehicle;
  if (!record || !r) return;
  if (measurement.StartAndEndOnSameLocation())
    kernel::kernelAssert(kSource, kLineSameLocation, "HandleTravelTimeMeasurement", "start and end on one location");
  kernel::TLetzteReisezeit* open = findOpenTravel(r->travelTimeRecords, measurement);
  const CNode* node = record->GetNode();
  if (!section.IsStart()) {
    // A vehicle that reaches the end without having crossed the start, for instance because it
    // entered in between, has nothing to complete.
    if (!open) return;
    // Crossed start and end within this step: no travel time.
    if (now - open->measurementValue < dt) {
      // With a step of 0.1 s, a start at 20.05 and the end reached at 20.1, only 0.05 s have
      // passed and the travel is dropped.
      delete_lrz_from_data(open, r->travelTimeRecords);
      return;
    }
    if (!node) {
      // Registering comes first: deletion overwrites or releases the record that `open` points to.
      RegisterVehicleTravelTime(*open, entryTime, *record, vehicle);
      delete_lrz_from_data(open, r->travelTimeRecords);
      return;
    }
    // Several turns of the node may end here; the vehicle's driven links
    // tell which one it took.
    kernel::TLetzteReisezeit* taken = FindVehTraveltimeInNode(measurement, vehicle, *node, now);
    // When no turn fits the driven links, nothing is registered and the open travels stay in the
    // chain.
    if (!taken) return;
    // The turn taken may belong to another measurement than the one whose end was crossed, so the
    // completion goes to the list of that measurement.
    auto* takenRecord = measurementOf(*taken)->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
    if (!takenRecord) return;
    RegisterVehicleTravelTime(*taken, entryTime, *takenRecord, vehicle);
    const CNode* takenNode = takenRecord->GetNode();
    if (takenNode != node)
      kernel::kernelAssert(kSource, kLineNodesMismatch, "HandleTravelTimeMeasurement",
                           "Internal error: travel times nodes mismatch?");
    // Removes the node's other open travels along with the taken one, sparing those begun in this
    // step. `taken` must not be used after this.
    if (takenNode) DeleteNodeTravelTimeRecords(r->travelTimeRecords, *takenNode, now, dt);
    return;
  }
  if (open && node) {
    // A vehicle back at the start of a node's turn begins it anew.
    delete_lrz_from_data(open, r->travelTimeRecords);
  } else if (open) {
    // Outside a node a second start does not restart the travel: the first start time stands, the
    // user is warned, and the travel time will run from that first crossing.
    wchar_t text[kLineMax];
    std::swprintf(text, kLineMax,
                  L"Simulation time %.1f: vehicle %lu already passed start of travel time section %lu at simulation "
                  L"time %.1f",
                  now, static_cast<unsigned long>(vehicle.number), static_cast<unsigned long>(measurement.GetNo()),
                  open->measurementValue);
    app::WriteRuntimeWarningText(text);
    return;
  }
  // The travel starts at the crossing time passed in, not at `now`. A failure to get a record is
  // not acted on here; this one travel then goes unmeasured.
  StartTravelTimeRecord(measurement, entryTime, laneNumberOf(vehicle), r->travelTimeRecords);
}

// Opens a travel in the chain behind `head`, which may be null and is then set. False means that
// no record could be had and the chain is unchanged.
bool StartTravelTimeRecord(const CVehicleTravelTimeMeasurement& measurement, double startTime, int32_t startLane,
                           kernel::TLetzteReisezeit*& head) {
  kernel::TLetzteReisezeit* record = nullptr;
  // A chain whose last travel was deleted keeps its emptied head, which is reused before a new
  // record is taken.
  if (head && head->active == 0) {
    record = head;
  } else {
    // The pool grows on demand; only an allocation failure (reported) leaves
    // the travel unmeasured.
    record = kernel::TakeTravelTimeRecord();
    if (!record) return false;
    if (!head) {
      head = record;
    } else {
      // New travels go to the end, so the chain stays in the order in which they were started.
      kernel::TLetzteReisezeit* last = head;
      while (last->next) last = last->next;
      last->next = record;
    }
  }
  // Resetting the record would also wipe its link, so the link is saved and put back.
  kernel::TLetzteReisezeit* next = record->next;
  *record = kernel::TLetzteReisezeit{};
  record->next = next;
  record->active = 1;
  record->measurement = const_cast<CVehicleTravelTimeMeasurement*>(&measurement);
  record->measurementValue = startTime;
  record->startLane = startLane;
  return true;
}

// Takes one travel out of the chain without ever changing `head` itself: a sole record is emptied
// in place, and a head with followers takes over the content of the next one. In a chain A, B, C,
// deleting A leaves B's content in A's record and releases B's old one, so pointers to the second
// record become invalid.
void delete_lrz_from_data(kernel::TLetzteReisezeit* record, kernel::TLetzteReisezeit*& head) {
  if (!record || !head) return;
  if (record == head) {
    kernel::TLetzteReisezeit* next = head->next;
    if (!next) {
      *head = kernel::TLetzteReisezeit{};
      return;
    }
    *head = *next;
    // The new head already links to the records behind this one, so it is cut off before it is
    // released.
    next->next = nullptr;
    kernel::ReleaseTravelTimeRecords(next);
    return;
  }
  // A record that is not in this chain is not found and nothing is released.
  for (kernel::TLetzteReisezeit* before = head; before->next; before = before->next)
    if (before->next == record) {
      before->next = record->next;
      record->next = nullptr;
      kernel::ReleaseTravelTimeRecords(record);
      return;
    }
}

void DeleteTravelTimeRecord(kernel::TLetzteReisezeit*& head, kernel::TLetzteReisezeit* record) {
  delete_lrz_from_data(record, head);
}

// Removes the open travels of all turns of `node` from one vehicle's chain and leaves those of
// other nodes and of plain measurements alone.
void DeleteNodeTravelTimeRecords(kernel::TLetzteReisezeit*& head, const CNode& node, double now, double dt) {
  for (kernel::TLetzteReisezeit* t = head; t && t->active != 0;) {
    const CVehicleTravelTimeMeasurement* measurement = measurementOf(*t);
    const auto* record = measurement ? measurement->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>() : nullptr;
    const bool ofNode = record && record->GetNode() == &node;
    // With `now` 20.1 and a step of 0.1, a travel started at 20.05 is kept and one started at 12.0
    // goes. Where start and end share one location the travel is not spared.
    const bool startedThisStep = now - t->measurementValue < dt && !measurement->StartAndEndOnSameLocation();
    if (!ofNode || startedThisStep) {
      t = t->next;
      continue;
    }
    // Deleting the head moves the next record's content into it.
    kernel::TLetzteReisezeit* next = t == head ? head : t->next;
    // After the head is deleted, the same address holds the next travel and is examined again; if
    // it was the only one, it is now inactive and ends the loop. Behind the head, the successor
    // has to be read before the record is released.
    delete_lrz_from_data(t, head);
    t = next;
  }
}

// Copies all it needs out of the travel and the vehicle, so the caller may release the travel
// right afterwards. It takes no lock itself and relies on the caller holding it while detection
// runs in parallel.
void RegisterVehicleTravelTime(const kernel::TLetzteReisezeit& record, double endTime,
                               CVehicleTravelTimeMeasurementSimData& measurement, const kernel::TFahrzeug& vehicle) {
  // Without a list the completion is dropped silently; whether lists are kept is decided when the
  // measurement's records are created.
  if (!measurement.HasVehicleList()) return;
  const kernel::TSimFahrzeug* r = vehicle.simVehicle;
  VehicleTravelTimeRecord entry;
  entry.vehicleNumber = vehicle.number;
  entry.vehicleType = r ? r->vehicleType : nullptr;
  entry.startTime = record.measurementValue;
  entry.endTime = endTime;
  entry.delay = record.delay;
  entry.persons = r ? r->occupancy : 0u;
  entry.endLane = laneNumberOf(vehicle);
  entry.stoppedDelay = record.stoppedTime;
  entry.stops = record.stops;
  entry.startLane = record.startLane;
  measurement.GetVehicleList().push_back(entry);
}

// Looks only at the two output switches, not at whether the database is active, so the lists may
// be kept although no row can be written.
bool GetVehicleTravelTimeRawDataActive(const CNetwork& network) {
  const CEvaluation& e = network.GetEvaluation();
  return e.vehTravTmRawWriteFile || e.vehTravTmRawWriteDatabase;
}

bool TravelTimeVehicleListsNeeded(const CNetwork& network) {
  // The per-class travel times are added from the sorted lists after the
  // parallel detection, not as the travels complete, so that the running
  // means do not depend on the order in which the threads finish.
  return GetVehicleTravelTimeRawDataActive(network) || CollectsData(network.GetEvaluation(), kKindDelays) ||
         CollectsData(network.GetEvaluation(), kKindVehicleTravelTimes);
}

void UpdateVehicleTravelTimes(const CNetwork& network, uint32_t run, double now) {
  if (!CollectsData(network.GetEvaluation(), kKindVehicleTravelTimes)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindVehicleTravelTimes, now);
  // Interval numbers start at 1; at 0 there is no interval to add to, and this step's completions
  // are left out of the results.
  if (interval == 0) return;
  ResultStore& store = Results();
  for (const CVehicleTravelTimeMeasurement& measurement : network.GetManager<CVehicleTravelTimeMeasurement>()) {
    const auto* record = measurement.GetSimDataAs<CVehicleTravelTimeMeasurementSimData>();
    // Measurements internal to a node do not appear among the travel time results.
    if (!record || record->IsNodeInternal()) continue;
    const std::vector<VehicleTravelTimeRecord>* list = sortedCompletions(measurement);
    if (!list) continue;
    // A vehicle adds its full travel time to every class it belongs to, so the counts of
    // overlapping classes must not be summed up.
    for (const VehicleTravelTimeRecord& entry : *list)
      for (uint32_t vehicleClass : ClassesOfVehicle(network, entry.vehicleType))
        addTravelTimeOfClass(store, measurement.GetNo(), run, interval, vehicleClass, entry);
  }
}

void UpdateDelayMeasurements(const CNetwork& network, uint32_t run, double now) {
  if (!CollectsData(network.GetEvaluation(), kKindDelays)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindDelays, now);
  if (interval == 0) return;
  ResultStore& store = Results();
  // A travel time measurement may belong to several delay measurements; its completions then count
  // in each of them. The list is only read, so the order relative to the travel time update does
  // not matter.
  for (const CDelayMeasurement& delay : network.GetManager<CDelayMeasurement>())
    for (const CVehicleTravelTimeMeasurement* measurement : delay.GetVehicleTravelTimeMeasurements()) {
      const std::vector<VehicleTravelTimeRecord>* list = sortedCompletions(*measurement);
      if (!list) continue;
      for (const VehicleTravelTimeRecord& entry : *list)
        for (uint32_t vehicleClass : ClassesOfVehicle(network, entry.vehicleType))
          AddDelayValuesOfClass(store, kKindDelays, delay.GetNo(), run, interval, vehicleClass, entry);
    }
}

// Has to run once per step, after the travel times, delays and raw rows were taken from the lists.
// Entries left over would be counted a second time in the next step.
void ClearTravelTimeVehicleLists(const CNetwork& network) {
  for (const CVehicleTravelTimeMeasurement& measurement : network.GetManager<CVehicleTravelTimeMeasurement>())
    if (auto* record = measurement.GetSimDataAs<CVehicleTravelTimeMeasurementSimData>()) record->ClearVehicleList();
}

bool InitVehicleTravelTimeRawDataOutput(const CNetwork& network, uint32_t run) {
  std::unique_ptr<RawWriter>& writer = rawWriter();
  // Closes the output of an earlier run first, even when this run writes none.
  CloseVehicleTravelTimeRawOutput();
  if (!GetVehicleTravelTimeRawDataActive(network)) return true;
  writer = std::make_unique<RawWriter>();
  writer->toFile = network.GetEvaluation().vehTravTmRawWriteFile;
  // Rows go to the database only when it is switched on; asking for the
  // table without it would only log a missing-database error every run.
  writer->toDatabase = network.GetEvaluation().vehTravTmRawWriteDatabase && network.GetEvaluation().databaseActive;
  writer->run = run;
  if (!openRawOutputs(network, *writer)) {
    // Without a writer, later calls to write rows do nothing.
    writer.reset();
    return false;
  }
  // The run goes on without raw data when neither a file nor a table came about, for example when
  // only the table was asked for and the database is switched off.
  if (!writer->file && writer->tableId <= 0) writer.reset();
  return true;
}

void WriteVehicleTravelTimeRawData(const CNetwork& network, double now) {
  RawWriter* writer = rawWriter().get();
  const CEvaluation& configuration = network.GetEvaluation();
  // The switches are checked again in every step, so turning both off during a run stops the rows
  // while the outputs stay open.
  if (!writer || !GetVehicleTravelTimeRawDataActive(network)) return;
  // Both limits are included and compared with the current time, not with the end time of each
  // travel: for 0 to 3600, a step at 3600 still writes and one at 3600.1 does not.
  if (now < configuration.collectFromTime || now > configuration.collectToTime) return;
  for (const CVehicleTravelTimeMeasurement& measurement : network.GetManager<CVehicleTravelTimeMeasurement>()) {
    const std::vector<VehicleTravelTimeRecord>* list = sortedCompletions(measurement);
    if (!list) continue;
    // Unlike the interval results, rows are also written for node-internal measurements that keep
    // a list.
    for (const VehicleTravelTimeRecord& entry : *list) writeRawRow(*writer, measurement.GetNo(), entry);
  }
}

void CloseVehicleTravelTimeRawOutput() { CloseRawOutput(rawWriter()); }

std::wstring VehicleTravelTimeRawFileName() {
  const RawWriter* writer = rawWriter().get();
  // Empty also when a writer exists but serves only the database table.
  return writer && writer->file ? writer->fileName : std::wstring();
}

}  // namespace zolvan::evaluation
