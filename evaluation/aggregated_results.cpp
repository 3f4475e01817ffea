/*
 * Copies the values that the interval evaluations left in the result store into one long table of
 * the evaluation database, one row per value. WriteAggregatedResults finds the record of the run,
 * opens the database and the table, then walks evaluation, object, interval, class and attribute
 * and looks each combination up in the store. ResultObjectsOf and ResultClassesOf supply the
 * object numbers and classes that form the store's key, so they must use the numbers the values
 * were stored under. The rows are committed together at the end, and only when each insert
 * succeeded.
 */
#include "evaluation/aggregated_results.h"

#include "evaluation/evaluation_database.h"
#include "evaluation/intervals.h"
#include "evaluation/network_performance.h"
#include "evaluation/result_store.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

// The object's number serves twice, as number in the store and, in decimal, as key text: object 12
// becomes {12, "12"}.
template <class T>
void addManagerObjects(const CNetwork& network, std::vector<ResultObject>& objects) {
  for (const T& object : network.GetManager<T>()) objects.push_back({object.GetNo(), std::to_string(object.GetNo())});
}

// Numbers handed out from 1 on, while a key belongs to them.
template <class KeyText>
void addNumberedObjects(KeyText keyText, std::vector<ResultObject>& objects) {
  // The loop has no upper bound and ends at the first number with an empty key. With keys for 1 to
  // 3 it stops at 4, so a gap in the numbering would hide the objects after it.
  for (uint32_t number = 1;; ++number) {
    std::string key = keyText(number);
    if (key.empty()) return;
    objects.push_back({number, std::move(key)});
  }
}

}  // namespace

std::vector<ResultObject> ResultObjectsOf(const CNetwork& network, int32_t kind) {
  std::vector<ResultObject> objects;
  switch (kind) {
    // The network is a single object without a manager, so a fixed number stands for it in both
    // the store and the key.
    case kKindNetworkPerformance:
      objects.push_back({kNetworkPerformanceObject, std::to_string(kNetworkPerformanceObject)});
      break;
    case kKindLinkEvaluationSegments: addNumberedObjects(LinkEvalSegmentKeyText, objects); break;
    case kKindNodeMovements: addNumberedObjects(MovementKeyText, objects); break;
    case kKindVehicleTravelTimes: addManagerObjects<CVehicleTravelTimeMeasurement>(network, objects); break;
    case kKindPedestrianTravelTimes: addManagerObjects<CPedestrianTravelTimeMeasurement>(network, objects); break;
    case kKindPedestrianAreaMeasurements: addManagerObjects<CPedestrianAreaMeasurement>(network, objects); break;
    case kKindPedestrianAreas: addManagerObjects<CPedestrianArea>(network, objects); break;
    case kKindRamps: addManagerObjects<CPedestrianRamp>(network, objects); break;
    case kKindDelays: addManagerObjects<CDelayMeasurement>(network, objects); break;
    case kKindDataCollection: addManagerObjects<CDataCollectionMeasurement>(network, objects); break;
    case kKindQueueCounters: addManagerObjects<CQueueCounter>(network, objects); break;
    case kKindManagedLanes: addManagerObjects<CManagedLanesFacility>(network, objects); break;
    // An unlisted kind gives an empty list, which means no rows rather than an error.
    default: break;
  }
  return objects;
}

// Configured numbers may name classes the network does not hold, so each is looked up first. With
// 10, 20 and 30 configured and 20 absent, the result is the class of all types, 10, 30.
std::vector<uint32_t> ResultClassesOf(const CNetwork& network, bool pedestrian) {
  std::vector<uint32_t> classes{kAllVehicleTypesClass};
  const CEvaluation& configuration = network.GetEvaluation();
  if (pedestrian) {
    for (uint32_t number : configuration.pedClasses)
      if (network.GetManager<CPedestrianClass>().GetNoThrow(number)) classes.push_back(number);
  } else {
    for (uint32_t number : configuration.vehClasses)
      if (network.GetVehicleClassManager().GetNoThrow(number)) classes.push_back(number);
  }
  return classes;
}

namespace {

ColumnInfoT column(const wchar_t* name, ColumnType type) {
  ColumnInfoT c;
  c.Init(name, type, -1, 0);
  return c;
}

}  // namespace

const CSimulationRun* RunRecordInNetwork(const CNetwork& network) {
  const INetworkSimDataHandler* registry = network.GetNetworkSimDataHandler();
  const CSimulationRun* run = registry ? registry->GetSimulationRun() : nullptr;
  if (!run) return nullptr;
  // Compared by address only: a record taken back must not be read.
  for (const CSimulationRun& kept : network.GetManager<CSimulationRun>())
    if (&kept == run) return run;
  // The registry names a record the network does not hold, so the caller is told there is no run.
  return nullptr;
}

// The cases mirror those of ResultObjectsOf. A kind added only there would get rows with an empty
// Evaluation text.
std::string AggregatedResultTypeName(int32_t kind) {
  switch (kind) {
    case kKindNetworkPerformance: return "network";
    case kKindLinkEvaluationSegments: return "linkEvalSegment";
    case kKindNodeMovements: return "movement";
    case kKindVehicleTravelTimes: return "vehicleTravelTimeMeasurement";
    case kKindPedestrianTravelTimes: return "pedTravelTimeMeasurement";
    case kKindPedestrianAreaMeasurements: return "areaMeasurement";
    case kKindPedestrianAreas: return "pedestrianArea";
    case kKindRamps: return "ramp";
    case kKindDelays: return "delayMeasurement";
    case kKindDataCollection: return "dataCollectionMeasurement";
    case kKindQueueCounters: return "queueCounter";
    case kKindManagedLanes: return "managedLanesFacility";
    default: return {};
  }
}

bool WriteAggregatedResults(const CNetwork& network) {
  const CSimulationRun* run = RunRecordInNetwork(network);
  const CEvaluation& configuration = network.GetEvaluation();
  // Having nothing to write counts as success; false is kept for real failures.
  if (!run || !configuration.databaseActive) return true;
  if (!OpenEvaluationDatabase(network)) return false;
  // The order of these columns is fixed by the row writer below, which fills them by index from 0
  // (the run) to 6 (the value).
  ColumnList columns;
  AddSimRunIdColumn(columns);
  columns.push_back(column(L"Evaluation", ColumnType::String));
  columns.push_back(column(L"Object", ColumnType::String));
  columns.push_back(column(L"TimeInterval", ColumnType::Integer));
  columns.push_back(column(L"VehicleClass", ColumnType::Integer));
  columns.push_back(column(L"Attribute", ColumnType::String));
  columns.push_back(column(L"Value", ColumnType::Real));
  std::wstring tableName = kAggregatedResultsTableName;
  // Starts at 0 so that a table start which reports success without giving a positive handle is
  // still treated as failed.
  int32_t handle = 0;
  if (!StartEvaluationTableOutput(tableName, columns, handle) || handle <= 0) return false;
  const ResultStore& store = Results();
  const uint32_t runNumber = run->GetNo();
  // Shared with the row writer through its reference capture. After the first failed insert the
  // remaining calls return early, and the outer loop stops at the next evaluation.
  bool written = true;
  for (const IntervalEvaluation& evaluation : IntervalEvaluations()) {
    if (!written) break;
    if (!CollectsData(configuration, evaluation.kind)) continue;
    const CTimeIntervalSet* set = network.GetTimeIntervalSetManager().GetNoThrow(evaluation.intervalSet);
    // Without its interval set an evaluation has no interval count to walk, so it is skipped and
    // the others still get their rows.
    if (!set) continue;
    const std::wstring type = ZUtils::Utf8ToWide(AggregatedResultTypeName(evaluation.kind));
    const std::vector<uint32_t> classes = ResultClassesOf(network, evaluation.pedestrian);
    for (const ResultObject& object : ResultObjectsOf(network, evaluation.kind)) {
      const std::wstring key = ZUtils::Utf8ToWide(object.key);
      // Intervals count from 1 and include the last: a set of three gives 1, 2 and 3.
      for (uint32_t interval = 1; interval <= set->GetNumIntervals(); ++interval) {
        for (uint32_t vehicleClass : classes) {
          // The one column list is reused for each row, so all seven values are set anew before
          // the insert.
          auto write = [&](const SlotInit& slot) {
            const std::optional<double> value =
                store.Find({evaluation.kind, object.number, runNumber, interval, vehicleClass, slot.attribute});
            // The test is on the optional, not on the number: a stored 0.0 gets its row, only a
            // missing value gets none.
            if (!value || !written) return;
            columns[0].SetValueLong(runNumber);
            columns[1].SetValueString(type);
            columns[2].SetValueString(key);
            columns[3].SetValueLong(interval);
            columns[4].SetValueLong(vehicleClass);
            columns[5].SetValueString(ZUtils::Utf8ToWide(slot.attribute));
            columns[6].SetValueDouble(*value);
            written = InsertEvaluationTableRow(handle, tableName, columns, true);
          };
          // The values kept per interval are the class of all types' only.
          if (vehicleClass == kAllVehicleTypesClass)
            for (const SlotInit& slot : evaluation.perInterval) write(slot);
          // These go out for each class, the class of all types included. With two slots per
          // interval, three per class and three classes, an object has up to 2 + 3 * 3 = 11 rows
          // per interval.
          for (const SlotInit& slot : evaluation.perClass) write(slot);
        }
      }
    }
  }
  // After a failed insert the commit is not called at all; otherwise its own result decides.
  return written && CommitEvaluationTableRows();
}

}  // namespace zolvan::evaluation
