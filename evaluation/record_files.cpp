/*
 * Turns the state after a simulation step into the rows of the vehicle and pedestrian record
 * files. A table pairs each column with a function that formats its value; a record source
 * publishes the columns and, when asked for rows, walks the recorded objects and evaluates the
 * wanted columns by index. OpenRecordWriters hands such a source and the evaluation's settings to
 * a CRecordWriter and keeps writer and file in one static list. WriteRecordSteps and
 * CloseRecordWriters work on that list, so a run has to open, then write step by step, then close.
 */
#include "evaluation/record_files.h"

#include "core/message_log.h"
#include "evaluation/vehicle_in_network.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/record_writer.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"
#include "services/result_file.h"
#include "simdata/abort_flag.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

// Indexes of the front and rear reference points of a model segment.
constexpr std::size_t kFrontReferencePoint = 3;
constexpr std::size_t kRearReferencePoint = 4;

// Rounds to a fixed number of decimals and keeps trailing zeros: 12.3456 with 2 decimals gives
// "12.35", and 3 gives "3.00". snprintf stays within the 64 characters of the buffer.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
constexpr int kSecondDecimals = 2;    // s: a tenth of a step of 0.05 s still shows
constexpr int kMetreDecimals = 3;     // m
constexpr int kSpeedDecimals = 2;     // km/h
constexpr int kAccelDecimals = 3;     // m/s²

// The time is read from the clock while a row is being built, so rows must be written before the
// clock moves to the next step.
std::string secondText() { return fixed(run::SimulationSecond(), kSecondDecimals); }

// ---- vehicles

using VehicleValue = std::function<std::string(const kernel::TFahrzeug&)>;

// Column text and formatter share one entry, so a single index finds both.
struct VehicleColumn {
  RecordColumn column;
  VehicleValue value;
};

// Takes the front from the first segment and the rear from the last; with a single segment both
// come from that one. Without segments the result is all zeros, which the coordinate columns show
// as "0.000". simVehicle is dereferenced unchecked: ForEachObject drops vehicles without it before
// any column is evaluated.
std::array<double, 3> referencePoint(const kernel::TFahrzeug& v, bool front) {
  const kernel::TSimFahrzeug& r = *v.simVehicle;
  if (r.segmentPositions.empty()) return {};
  return front ? r.segmentPositions.front().points[kFrontReferencePoint]
               : r.segmentPositions.back().points[kRearReferencePoint];
}

// Goes from the simulation's lane to the network's lane. Null when either is missing, and then the
// link and lane columns stay empty.
const CLane* laneOf(const kernel::TFahrzeug& v) { return v.lane ? v.lane->GetLane() : nullptr; }

// The position in this table is the column's index for the record writer. VehicleRecordSource
// copies the columns in the same order, so a new entry here appears in Columns() by itself. The
// formatters capture nothing, which is why one static table can serve every source. Speed is held
// in m/s and converted for output: 10 m/s becomes "36.00".
const std::vector<VehicleColumn>& vehicleColumns() {
  static const std::vector<VehicleColumn> columns = {
      {{"simSec", "simulation second at the end of the step [s]"}, [](const kernel::TFahrzeug&) { return secondText(); }},
      {{"no", "vehicle number"}, [](const kernel::TFahrzeug& v) { return std::to_string(v.number); }},
      {{"vehType", "vehicle type number"},
       [](const kernel::TFahrzeug& v) {
         return v.simVehicle->vehicleType ? std::to_string(v.simVehicle->vehicleType->GetNo()) : std::string();
       }},
      {{"link", "link number"},
       [](const kernel::TFahrzeug& v) {
         const CLane* lane = laneOf(v);
         return lane && lane->GetLink() ? std::to_string(lane->GetLink()->GetNo()) : std::string();
       }},
      {{"lane", "lane number, from 1 at the right"},
       [](const kernel::TFahrzeug& v) {
         const CLane* lane = laneOf(v);
         return lane ? std::to_string(lane->GetNumber()) : std::string();
       }},
      {{"pos", "position of the front on the link [m]"},
       [](const kernel::TFahrzeug& v) { return fixed(v.position, kMetreDecimals); }},
      {{"speed", "speed [km/h]"},
       [](const kernel::TFahrzeug& v) { return fixed(v.simVehicle->speed * ZUtils::kMpsToKmh, kSpeedDecimals); }},
      {{"acceleration", "acceleration in the step [m/s²]"},
       [](const kernel::TFahrzeug& v) { return fixed(v.simVehicle->acceleration, kAccelDecimals); }},
      {{"length", "length [m]"}, [](const kernel::TFahrzeug& v) { return fixed(v.simVehicle->length, kMetreDecimals); }},
      {{"coordFrontX", "world x of the front [m]"},
       [](const kernel::TFahrzeug& v) { return fixed(referencePoint(v, true)[0], kMetreDecimals); }},
      {{"coordFrontY", "world y of the front [m]"},
       [](const kernel::TFahrzeug& v) { return fixed(referencePoint(v, true)[1], kMetreDecimals); }},
      {{"coordRearX", "world x of the rear [m]"},
       [](const kernel::TFahrzeug& v) { return fixed(referencePoint(v, false)[0], kMetreDecimals); }},
      {{"coordRearY", "world y of the rear [m]"},
       [](const kernel::TFahrzeug& v) { return fixed(referencePoint(v, false)[1], kMetreDecimals); }},
  };
  return columns;
}

class VehicleRecordSource : public IRecordSource {
 public:
  // Keeps the table's order, on which the index lookup in ForEachObject depends.
  explicit VehicleRecordSource(const CNetwork& network) : network_(network) {
    for (const VehicleColumn& c : vehicleColumns()) columns_.push_back(c.column);
  }
  const std::vector<RecordColumn>& Columns() const override { return columns_; }
  // The names must match those in vehicleColumns(). Vehicle type and length are not among the
  // defaults and have to be asked for.
  const std::vector<std::string>& DefaultColumns() const override {
    static const std::vector<std::string> names = {"simSec",       "no",          "link",        "lane",
                                                   "pos",          "speed",       "acceleration", "coordFrontX",
                                                   "coordFrontY",  "coordRearX",  "coordRearY"};
    return names;
  }
  // Each entry of columns is an index into Columns(), and the values reach row in the order of
  // columns, not of the table. With columns {1, 6} a row holds the vehicle number and then the
  // speed.
  void ForEachObject(const std::vector<std::size_t>& columns,
                     const std::function<void(const std::vector<std::string>&)>& row) override {
    // One buffer is refilled for each vehicle, so row has to copy what it wants to keep after it
    // returns.
    std::vector<std::string> values(columns.size());
    for (const CLink& link : network_.GetLinkManager()) {
      if (!link.vehRecActive) continue;
      for (const auto& lane : link.GetLanes()) {
        const auto* list = lane->GetSimDataAs<simdata::CLaneSimData>();
        if (!list) continue;
        // The list starts behind its head and ends at the sentinel or at a null pointer. It can
        // also hold entries that are not vehicles, which the first check in the loop passes over.
        for (const kernel::TFahrzeug* e = list->head()->next; e && !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle) continue;
          // A vehicle is listed on every lane its body covers: it is
          // recorded once, on the lane of its front.
          if (e->lane != list) continue;
          // A vehicle that left the network in this very step still gets its line; one that is
          // neither in the network nor just gone gets none.
          if (!Evaluations_VehicleInNetwork(*e) && !Evaluations_VehicleLeftNetworkThisTimestep(*e)) continue;
          for (std::size_t i = 0; i < columns.size(); ++i) values[i] = vehicleColumns()[columns[i]].value(*e);
          row(values);
        }
      }
    }
  }

 private:
  const CNetwork& network_;
  std::vector<RecordColumn> columns_;
};

// ---- pedestrians

using PedestrianValue =
    std::function<std::string(const pedestrians::CPedestrianSimDataHandlerImpl&, const pedestrians::CPedestrianSimData&)>;

// The formatter also receives the handler, because finding a pedestrian's area or ramp number goes
// through it.
struct PedestrianColumn {
  RecordColumn column;
  PedestrianValue value;
};

// The area or ramp a pedestrian walks on, and whether it collects data for
// the record; 0 for the other.
struct PedestrianPlace {
  uint32_t area = 0;
  uint32_t ramp = 0;
  bool recorded = false;
};

// The type of the walking object decides which field gets the number and which manager is searched
// for the record flag. On any other type both numbers stay 0 and recorded stays false, so such a
// pedestrian gets no line. The source calls this as a filter, and the area and ramp columns call
// it again for their values.
PedestrianPlace placeOf(const CNetwork& network, const pedestrians::CPedestrianSimDataHandlerImpl& handler,
                        const pedestrians::CPedestrianSimData& p) {
  PedestrianPlace place;
  const uint32_t number = handler.GetPedestrianWalkingObjectNo(p);
  const auto type = p.GetWalkingObject().GetTypeNumber();
  if (type == kNetObjectTypePedestrianArea) {
    place.area = number;
    // The lookup can come back empty; the number is then kept, but the pedestrian counts as not
    // recorded.
    const CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(number);
    place.recorded = area && area->pedRecActive;
  } else if (type == kNetObjectTypePedestrianRamp) {
    place.ramp = number;
    const CPedestrianRamp* ramp = network.GetManager<CPedestrianRamp>().GetNoThrow(number);
    place.recorded = ramp && ramp->pedRecActive;
  }
  return place;
}

// 0 stands for no number here, so 0 gives an empty cell and 7 gives "7".
std::string numberOrEmpty(uint32_t n) { return n ? std::to_string(n) : std::string(); }

// Unlike the vehicle table this one is built per source, because some formatters need the network.
// They hold it by pointer, so the network must outlive the source.
std::vector<PedestrianColumn> makePedestrianColumns(const CNetwork& network) {
  using H = pedestrians::CPedestrianSimDataHandlerImpl;
  using P = pedestrians::CPedestrianSimData;
  const CNetwork* net = &network;
  std::vector<PedestrianColumn> columns = {
      {{"simSec", "simulation second at the end of the step [s]"}, [](const H&, const P&) { return secondText(); }},
      {{"no", "pedestrian number"}, [](const H&, const P& p) { return std::to_string(p.GetNumber()); }},
      {{"level", "level number; empty on a ramp"},
       [](const H&, const P& p) {
         const CLevel* level = p.GetCurrentLevel();
         return level ? std::to_string(level->GetNo()) : std::string();
       }},
      {{"area", "pedestrian area number; empty elsewhere"},
       [net](const H& h, const P& p) { return numberOrEmpty(placeOf(*net, h, p).area); }},
      {{"ramp", "ramp number; empty elsewhere"},
       [net](const H& h, const P& p) { return numberOrEmpty(placeOf(*net, h, p).ramp); }},
      {{"coordX", "world x [m]"}, [](const H&, const P& p) { return fixed(p.GetPosition().x, kMetreDecimals); }},
      {{"coordY", "world y [m]"}, [](const H&, const P& p) { return fixed(p.GetPosition().y, kMetreDecimals); }},
      {{"coordZ", "world z [m]"}, [](const H&, const P& p) { return fixed(p.GetPosition().z, kMetreDecimals); }},
      {{"speed", "speed [km/h]"},
       [](const H&, const P& p) { return fixed(p.GetSpeed() * ZUtils::kMpsToKmh, kSpeedDecimals); }},
  };
  // Every other attribute automation reads of a running pedestrian, as it
  // reads it.
  for (const std::string& name : pedestrians::PedestrianAttributeNames()) {
    // The columns defined above win over an attribute of the same name and keep their own
    // formatting. Since columns grows during the loop, a name that occurs twice in the attribute
    // list is also added only once.
    bool taken = false;
    for (const PedestrianColumn& c : columns) taken = taken || c.column.name == name;
    if (taken) continue;
    // The name is captured by copy, because the formatter lives on after the loop.
    columns.push_back({{name, "as the attribute " + name + " of a running pedestrian"},
                       [net, name](const H&, const P& p) {
                         // The cell takes whatever the call leaves in value, which starts out
                         // empty; the error text is not passed on.
                         std::string value, error;
                         pedestrians::GetPedestrianAttValue(*net, p.GetNumber(), name, value, error);
                         return value;
                       }});
  }
  return columns;
}

class PedestrianRecordSource : public IRecordSource {
 public:
  // The table is built once here and its order copied to columns_, so the indexes the writer uses
  // fit both vectors.
  explicit PedestrianRecordSource(const CNetwork& network)
      : network_(network), pedestrianColumns_(makePedestrianColumns(network)) {
    for (const PedestrianColumn& c : pedestrianColumns_) columns_.push_back(c.column);
  }
  const std::vector<RecordColumn>& Columns() const override { return columns_; }
  // These are the columns with their own formatter; those made from the attribute list appear only
  // when the configuration names them.
  const std::vector<std::string>& DefaultColumns() const override {
    static const std::vector<std::string> names = {"simSec", "no",     "level",  "area", "ramp",
                                                   "coordX", "coordY", "coordZ", "speed"};
    return names;
  }
  void ForEachObject(const std::vector<std::size_t>& columns,
                     const std::function<void(const std::vector<std::string>&)>& row) override {
    // The handler is fetched anew in each step, and without one the step simply has no rows.
    const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network_);
    if (!handler) return;
    std::vector<std::string> values(columns.size());
    for (const pedestrians::CPedestrianSimData* p : handler->GetPedestriansInOrder()) {
      // The record flag is that of the area or ramp the pedestrian is on now, so lines for one
      // pedestrian can stop and resume as they walk on.
      if (!p || !placeOf(network_, *handler, *p).recorded) continue;
      for (std::size_t i = 0; i < columns.size(); ++i) values[i] = pedestrianColumns_[columns[i]].value(*handler, *p);
      row(values);
    }
  }

 private:
  const CNetwork& network_;
  std::vector<PedestrianColumn> pedestrianColumns_;
  std::vector<RecordColumn> columns_;
};

// ---- the run's writers

struct RecordFile {
  std::unique_ptr<CRecordWriter> writer;
  // A plain handle that nothing closes when the struct is destroyed; it has to go through
  // CloseEvaluationFile.
  std::FILE* file = nullptr;
  std::wstring name;
};

struct RecordFiles {
  std::vector<RecordFile> files;
  bool failed = false;  // a write failed; said once
};

// There is one list for the whole process, so the records of only one run can be open at a time.
RecordFiles& recordFiles() {
  static RecordFiles r;
  return r;
}

// Opens one record file with its header and column line. False: the run
// must not start.
bool openRecord(std::unique_ptr<CRecordWriter> writer, const wchar_t* extension, const std::wstring& title) {
  RecordFile record;
  record.name = GetEvaluationFileName(extension, writer->GetRunNumber());
  // False refuses the run, whereas true with a null file means that the run goes on without this
  // record.
  if (!OpenEvaluationFile(record.file, record.name, false)) return false;
  // The user goes on without this record.
  if (!record.file) return true;
  for (const std::string& name : writer->GetUnknownColumns())
    LogWarning(L"The record \"%s\" has no column \"%s\"; it is left out.", record.name, ZUtils::Utf8ToWide(name));
  // The common header has to be written before Begin, which puts the column line below it.
  WriteEvaluationFileHeader(record.file, title);
  if (!writer->Begin(record.file)) {
    CloseEvaluationFile(record.file, record.name);
    LogError(L"The record file \"%s\" cannot be written.", record.name);
    return false;
  }
  // The record joins the list only after everything has succeeded, so each entry there has an open
  // file and a writer that has begun.
  record.writer = std::move(writer);
  recordFiles().files.push_back(std::move(record));
  return true;
}

}  // namespace

bool OpenRecordWriters(const CNetwork& network, uint32_t run) {
  // Entries left from an earlier run are closed first; otherwise WriteRecordSteps would go on
  // writing to them as well.
  if (!recordFiles().files.empty()) {
    LogDebug(L"Old record writers have not been deleted.");
    CloseRecordWriters();
  }
  const CEvaluation& evaluation = network.GetEvaluation();
  if (evaluation.GetVehicleRecordWriteFile()) {
    RecordConfiguration configuration{evaluation.vehRecAttributes, evaluation.vehRecResolution,
                                      static_cast<double>(evaluation.vehRecFromTime),
                                      static_cast<double>(evaluation.vehRecToTime)};
    auto writer = std::make_unique<CRecordWriter>(RecordSourceVehicles, RecordTargetFile, std::move(configuration), run,
                                                  std::make_unique<VehicleRecordSource>(network));
    if (!openRecord(std::move(writer), kVehicleRecordExtension, L"Vehicle record")) return false;
  }
  if (evaluation.GetPedestrianRecordWriteFile()) {
    RecordConfiguration configuration{evaluation.pedRecAttributes, evaluation.pedRecResolution,
                                      static_cast<double>(evaluation.pedRecFromTime),
                                      static_cast<double>(evaluation.pedRecToTime)};
    auto writer = std::make_unique<CRecordWriter>(RecordSourcePedestrians, RecordTargetFile, std::move(configuration),
                                                  run, std::make_unique<PedestrianRecordSource>(network));
    // If this fails after the vehicle record was opened, that one stays in the list until
    // CloseRecordWriters or the next opening closes it.
    if (!openRecord(std::move(writer), kPedestrianRecordExtension, L"Pedestrian record")) return false;
  }
  return true;
}

void WriteRecordSteps() {
  RecordFiles& r = recordFiles();
  const double now = run::SimulationSecond();
  for (RecordFile& record : r.files) {
    // WriteStep comes first in the condition, so after a failure the other files still get their
    // step; failed only suppresses further messages.
    if (record.writer->WriteStep(now) || r.failed) continue;
    r.failed = true;
    LogError(L"The record file \"%s\" cannot be written; the run stops.", record.name);
    run::SetAbortFlag(run::kAbortRun);
  }
}

void CloseRecordWriters() {
  RecordFiles& r = recordFiles();
  // The handles must be closed before the list is cleared, as clearing alone would lose them.
  for (RecordFile& record : r.files) CloseEvaluationFile(record.file, record.name);
  r.files.clear();
  // Lets the next run report a failed write of its own.
  r.failed = false;
}

}  // namespace zolvan::evaluation
