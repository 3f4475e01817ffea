/*
 * Builds the read-only result lists of the page as JSON of the same shape as the object lists. The
 * list id picks one of three sources: the store of interval results, the paths of the dynamic
 * assignment, or the vehicles and pedestrians now in the network. Each builder sets up its
 * columns, fills rows of texts in the same order and passes both to one common function that
 * writes the list. At most kListRowLimit rows are sent, while the total still counts what was
 * found, and an empty list carries a note saying why.
 */
#include "gui/web/result_lists.h"

#include "app/com_vehicle_handler.h"
#include "app/dynamic_data_bundle.h"
#include "assignment/dynamic_data_handler.h"
#include "evaluation/aggregated_results.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "gui/web/json_text.h"
#include "gui/web/object_lists.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/netmodel/time_interval.h"

#include <iterator>
#include <vector>

namespace zolvan::gui::web {
namespace {

// Lists entries of the results, by the evaluation whose results they show.
struct IntervalList {
  int32_t listId;
  int32_t kind;
};
constexpr IntervalList kIntervalLists[] = {
    {140901, evaluation::kKindNetworkPerformance},
    {140904, evaluation::kKindDataCollection},
    {140905, evaluation::kKindDelays},
    {140906, evaluation::kKindLinkEvaluationSegments},
    {140907, evaluation::kKindNodeMovements},
    {140909, evaluation::kKindQueueCounters},
    {140910, evaluation::kKindVehicleTravelTimes},
    {140912, evaluation::kKindPedestrianAreas},
    {140913, evaluation::kKindPedestrianAreaMeasurements},
    {140914, evaluation::kKindRamps},
    {140915, evaluation::kKindPedestrianTravelTimes},
};
// These three lists do not read the result store, so they stand outside the table above and are
// told apart by id in ResultListJson.
constexpr int32_t kVehiclesInNetworkList = 140903;
constexpr int32_t kPathsList = 140908;
constexpr int32_t kPedestriansInNetworkList = 140911;

// What the lists of the moving objects show of each, as AttValue names it.
constexpr const char* kVehicleColumns[] = {"no", "vehicleType", "link", "lane", "pos", "speed", "desiredSpeed",
                                           "acceleration", "timeInNetwork", "delayTime", "numStops"};
// As with the vehicle names above, each text serves both as the column's title and as the
// attribute name passed to the reading function, so changing one changes what is read.
constexpr const char* kPedestrianColumns[] = {"no", "pedType", "level", "area", "ramp", "speed", "desiredSpeed",
                                              "destination", "timeInNetwork", "distanceTravelled"};

const IntervalList* intervalList(int32_t listId) {
  for (const IntervalList& list : kIntervalLists)
    if (list.listId == listId) return &list;
  return nullptr;
}

// Null when no evaluation of that kind is registered; intervalResults then gives no list at all,
// instead of an empty one.
const evaluation::IntervalEvaluation* evaluationOf(int32_t kind) {
  for (const evaluation::IntervalEvaluation& entry : evaluation::IntervalEvaluations())
    if (entry.kind == kind) return &entry;
  return nullptr;
}

struct Column {
  std::string name;
  // Written into the JSON without escaping, so it has to stay a plain word.
  const char* kind;  // "int", "number" or "text", as the object lists name them
};

std::string columnsJson(const std::vector<Column>& columns) {
  std::string json = "[";
  for (std::size_t i = 0; i < columns.size(); ++i)
    json += (i ? "," : "") + std::string("{\"name\":") + JsonString(columns[i].name) +
            ",\"unit\":\"\",\"kind\":\"" + columns[i].kind + "\",\"readOnly\":true}";
  return json + "]";
}

std::string namesJson(const std::vector<Column>& columns) {
  std::string json = "[";
  for (std::size_t i = 0; i < columns.size(); ++i) json += (i ? "," : "") + JsonString(columns[i].name);
  return json + "]";
}

// The values are matched to the columns by position alone and nothing here checks their number, so
// a caller must add exactly one text per column, an empty one where there is no value.
std::string rowJson(const std::string& key, const std::vector<std::string>& values) {
  std::string json = "{\"key\":" + JsonString(key) + ",\"values\":[";
  for (std::size_t i = 0; i < values.size(); ++i) json += (i ? "," : "") + JsonString(values[i]);
  return json + "]}";
}

// The rows come in as finished JSON objects and are only joined here. The total is passed
// separately because it may be larger than the number of rows: with 6200 found, 5000 rows are sent
// and the total says 6200. As these lists have no layouts, all columns are also the columns shown.
std::string listJson(int32_t listId, const std::string& title, const std::vector<Column>& columns,
                     const std::vector<std::string>& rows, std::size_t total, const std::string& note) {
  std::string rowsJson;
  for (const std::string& row : rows) rowsJson += (rowsJson.empty() ? "" : ",") + row;
  return "{\"kind\":\"list\",\"results\":true,\"id\":" + std::to_string(listId) + ",\"title\":" + JsonString(title) +
         ",\"typeNumber\":0,\"total\":" + std::to_string(total) + ",\"owned\":false,\"note\":" + JsonString(note) +
         ",\"columns\":" + columnsJson(columns) + ",\"allColumns\":" + namesJson(columns) +
         ",\"layouts\":[],\"layout\":\"\",\"rows\":[" + rowsJson + "],\"children\":[]}";
}

std::string className(uint32_t number) { return number == evaluation::kAllVehicleTypesClass ? "All" : std::to_string(number); }

// "0-300": the seconds an interval covers.
std::string intervalText(const CTimeIntervalSet* set, uint32_t interval) {
  const CTimeInterval* found = set ? set->GetTimeInterval(interval) : nullptr;
  // Without a set, or without such an interval in it, the bare number stands in: interval 4 then
  // reads "4".
  if (!found) return std::to_string(interval);
  return JsonNumber(found->GetStart(), 1) + "-" + JsonNumber(found->GetEffectiveEnd(), 1);
}

// A missing value becomes an empty cell and not a zero, so a measured 0 can be told from nothing
// measured.
std::string resultText(const std::optional<double>& value) { return value ? JsonNumber(*value, 3) : std::string(); }

// One row stands for a run, an interval and an object. The columns and the attributes are filled
// side by side, so that attribute i belongs to column 3 + i. With two slots per interval, three
// per class and two classes, that makes 3 + 2 + 3 * 2 = 11 columns.
std::optional<std::string> intervalResults(const CNetwork& network, const IntervalList& list, const std::string& title) {
  const evaluation::IntervalEvaluation* entry = evaluationOf(list.kind);
  if (!entry) return std::nullopt;
  const std::string objectName = evaluation::AggregatedResultTypeName(list.kind);
  const std::vector<uint32_t> classes = evaluation::ResultClassesOf(network, entry->pedestrian);
  struct Attribute {
    const char* name;
    uint32_t vehicleClass;
  };
  // These three match the three texts each row's values start with below; both have to change
  // together.
  std::vector<Column> columns = {{"SimRun", "int"}, {"TimeInt", "text"}, {objectName, "text"}};
  std::vector<Attribute> attributes;
  // The values kept per interval are the class of all types' only.
  for (const evaluation::SlotInit& slot : entry->perInterval) {
    attributes.push_back({slot.attribute, evaluation::kAllVehicleTypesClass});
    columns.push_back({slot.attribute, "number"});
  }
  // The class runs fastest: a slot's columns for all classes stand next to each other before the
  // next slot begins.
  for (const evaluation::SlotInit& slot : entry->perClass)
    for (uint32_t vehicleClass : classes) {
      attributes.push_back({slot.attribute, vehicleClass});
      columns.push_back({std::string(slot.attribute) + "(" + className(vehicleClass) + ")", "number"});
    }
  const CTimeIntervalSet* set = network.GetTimeIntervalSetManager().GetNoThrow(entry->intervalSet);
  // With no interval set the count is 0, the loops below yield no row, and the list shows its
  // columns with the note.
  const std::size_t intervals = set ? set->GetNumIntervals() : 0;
  const std::vector<evaluation::ResultObject> objects = evaluation::ResultObjectsOf(network, list.kind);
  const evaluation::ResultStore& store = evaluation::Results();
  std::vector<std::string> rows;
  std::size_t total = 0;
  // The nesting fixes the order of the rows: by run, then by interval from 1, then by object. The
  // row's key is built from the same three parts, so interval 2 of run 1 for object "5" has the
  // key "1/2/5".
  for (const CSimulationRun& run : network.GetManager<CSimulationRun>())
    for (uint32_t interval = 1; interval <= intervals; ++interval)
      for (const evaluation::ResultObject& object : objects) {
        std::vector<std::string> values = {std::to_string(run.GetNo()), intervalText(set, interval), object.key};
        bool measured = false;
        for (const Attribute& attribute : attributes) {
          const std::optional<double> value =
              store.Find({list.kind, object.number, run.GetNo(), interval, attribute.vehicleClass, attribute.name});
          // One value found is enough to keep the row; the attributes without a value stay empty
          // cells in it.
          measured = measured || value.has_value();
          values.push_back(resultText(value));
        }
        // An interval a run did not reach, or an evaluation it did not collect, has no row.
        if (!measured) continue;
        // The total goes up for every measured row, also past the limit. It is compared before it
        // is raised: the 5000th row sees 4999 and is kept, the 5001st sees 5000 and is only
        // counted.
        if (total++ < kListRowLimit)
          rows.push_back(rowJson(std::to_string(run.GetNo()) + "/" + std::to_string(interval) + "/" + object.key, values));
      }
  const std::string note =
      total > 0 ? std::string()
                : "No run has results of this evaluation yet: switch it on in Evaluation, Configuration and run the "
                  "simulation.";
  return listJson(list.listId, title, columns, rows, total, note);
}

// The vehicles or pedestrians of the run in progress, each attribute read as
// AttValue reads it.
template <typename Number, typename Read>
std::string movingObjects(int32_t listId, const std::string& title, const std::vector<Number>& numbers,
                          const std::vector<const char*>& names, Read read, const char* nothing) {
  // All columns are typed as text, because the readers return texts whatever the attribute is.
  std::vector<Column> columns;
  for (const char* name : names) columns.push_back({name, "text"});
  std::vector<std::string> rows;
  for (const Number number : numbers) {
    // Leaving the loop here loses no count, since the total below is taken from the list of
    // numbers and not from the rows.
    if (rows.size() >= kListRowLimit) break;
    std::vector<std::string> values;
    // The numbers were gathered before these calls, so the reader has to return a text for an
    // object that is gone by now; the readers passed in give an empty one.
    for (const char* name : names) values.push_back(read(number, name));
    rows.push_back(rowJson(std::to_string(number), values));
  }
  return listJson(listId, title, columns, rows, numbers.size(), numbers.empty() ? nothing : "");
}

// The paths of the dynamic assignment, each from its origin parking lot:
// its destination, length and link costs, and per evaluation interval the
// vehicles sent along it and its travel time, as the path file keeps them.
std::string pathsList(const CNetwork& network, const std::string& title) {
  // Either handler may be null. The list is then still built, with its columns, no rows and the
  // note.
  const app::CZolvanDynamicDataHandlerImpl* bundle = app::GetZolvanDynamicDataHandler(&network);
  const assignment::CDynamicAssignmentDynamicDataHandlerImpl* paths =
      bundle ? bundle->GetDynamicAssignmentDynamicDataHandler() : nullptr;
  // This count sets the columns, and the loop over each path's intervals uses it again, which
  // keeps cells and columns in step. Three intervals give 4 + 2 * 3 = 10 columns.
  const uint32_t intervals =
      network.GetDynamicAssignment().GetNumberOfEvalTimeIntervals(network.GetSimulation().simPeriod);
  std::vector<Column> columns = {{"FromParkingLot", "int"}, {"ToParkingLot", "int"}, {"Length", "number"},
                                 {"LinkCost", "number"}};
  for (uint32_t i = 1; i <= intervals; ++i) {
    columns.push_back({"Volume(" + std::to_string(i) + ")", "int"});
    columns.push_back({"TravelTime(" + std::to_string(i) + ")", "number"});
  }
  std::vector<std::string> rows;
  std::size_t total = 0;
  if (paths) {
    for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
      // Counts the paths of one parking lot and starts again with the next, so the third path from
      // lot 12 has the key "12-3".
      std::size_t index = 0;
      for (const assignment::PathReference& path : paths->GetParkingLotPaths(lot.GetNo())) {
        ++index;
        // Past the limit the path is still counted but none of its values is read. It has to be a
        // continue: leaving the loop would make the total too small.
        if (total++ >= kListRowLimit) continue;
        const CParkingLot* destination = paths->GetPathDestination(path);
        std::vector<std::string> values = {std::to_string(lot.GetNo()),
                                           destination ? std::to_string(destination->GetNo()) : std::string(),
                                           JsonNumber(paths->GetPathLength(path), 3),
                                           JsonNumber(paths->GetPathLinkCost(path), 3)};
        for (uint32_t i = 1; i <= intervals; ++i) {
          // The path is asked whether it has a value before the value is read, here and for the
          // travel time, so an interval without one shows an empty cell instead of a number.
          values.push_back(paths->HasPathVolume(path, i) ? std::to_string(paths->GetPathIntervalVolume(path, i))
                                                         : std::string());
          values.push_back(paths->HasPathStoredTravelTime(path, i) ? JsonNumber(paths->GetPathStoredTravelTime(path, i), 3)
                                                                   : std::string());
        }
        rows.push_back(rowJson(std::to_string(lot.GetNo()) + "-" + std::to_string(index), values));
      }
    }
  }
  return listJson(kPathsList, title, columns, rows, total,
                  total > 0 ? std::string()
                            : "The dynamic assignment has no paths: they come from its runs and its path file.");
}

}  // namespace

// Has to name the same ids as the branches of ResultListJson, so a new list needs both. True does
// not promise a list: an interval list whose evaluation is not registered still gives none.
bool IsResultList(int32_t listId) {
  return intervalList(listId) || listId == kVehiclesInNetworkList || listId == kPathsList ||
         listId == kPedestriansInNetworkList;
}

std::optional<std::string> ResultListJson(const CNetwork& network, int32_t listId, const std::string& title) {
  if (const IntervalList* list = intervalList(listId)) return intervalResults(network, *list, title);
  if (listId == kPathsList) return pathsList(network, title);
  if (listId == kVehiclesInNetworkList) {
    const auto read = [](int32_t number, const char* name) {
      // Guards each value by itself: whatever is thrown costs one empty cell, and the rest of the
      // row and of the list is still built.
      try {
        return app::VehicleAttValue(number, name);
      } catch (...) {  // a vehicle that left between the two calls has no values
        return std::string();
      }
    };
    return movingObjects(listId, title, app::VehicleNumbersInNetwork(),
                         {std::begin(kVehicleColumns), std::end(kVehicleColumns)}, read,
                         "No vehicle is in the network: the list shows those of a run in progress.");
  }
  if (listId == kPedestriansInNetworkList) {
    const auto read = [&network](uint32_t number, const char* name) {
      std::string value;
      std::string error;
      // A refused attribute becomes an empty cell and its error text is dropped, which gives
      // pedestrians the same outcome as the catch gives vehicles.
      return pedestrians::GetPedestrianAttValue(network, number, name, value, error) ? value : std::string();
    };
    return movingObjects(listId, title, pedestrians::GetPedestrianNumbers(network),
                         {std::begin(kPedestrianColumns), std::end(kPedestrianColumns)}, read,
                         "No pedestrian is in the network: the list shows those of a run in progress.");
  }
  return std::nullopt;
}

}  // namespace zolvan::gui::web
