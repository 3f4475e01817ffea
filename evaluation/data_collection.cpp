/*
 * Turns the passages detected at data collection points into two outputs: sums and running means
 * per interval and vehicle class in the result store, and text lines in a raw file. Both read the
 * passages held by each point's cross-section, so detection for the step has to be finished before
 * either runs. The store path keeps no state here, while the raw path shares one static file
 * record that is opened before the run, appended to in each step and closed at the end.
 */
#include "evaluation/data_collection.h"

#include "evaluation/intervals.h"
#include "evaluation/measurement.h"
#include "evaluation/result_store.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"
#include "services/result_file.h"
#include "evaluation/measurement_sim_data_handler.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace zolvan::evaluation {
namespace {

constexpr std::size_t kLineMax = 512;  // bytes of one formatted line
constexpr double kMetresPerFoot = 0.3048;

// Acceleration in the user's unit, m/s² or ft/s², and its symbol.
double externalAcceleration(const CNetPara& units, double mps2) {
  // A foot is shorter than a metre, so the figure grows: 3.048 m/s² becomes 10 ft/s².
  return units.unitAccel == UnitType::Metric ? mps2 : mps2 / kMetresPerFoot;
}
const char* accelerationSymbol(const CNetPara& units) {
  return units.unitAccel == UnitType::Metric ? "m/s²" : "ft/s²";
}

// A null file means that no raw output is being written; the name is kept beside it because
// closing needs it again.
struct RawFile {
  std::FILE* file = nullptr;
  std::wstring name;
};

// The function-local static gives the whole process one record, so only one raw file can be open
// at a time.
RawFile& rawFile() {
  static RawFile raw;
  return raw;
}

// Null when the point has no simulation record or the record has no measurement; callers skip such
// a point.
const TMessung* measurementOf(const CDataCollectionPoint& point) {
  const auto* record = point.GetSimDataAs<simdata::CDataCollectionPointSimData>();
  return record ? record->GetMeasurement() : nullptr;
}

// Adds one passage to the results of one class: the occupancy always, the
// vehicle and its running means only in the step its front crossed.
void addValuesOfClass(ResultStore& store, ResultSlot slot, const TPassage& passage, double occupancy) {
  // Rewrites the attribute in this function's own copy of the slot and returns a further copy, so
  // the caller's slot stays untouched and a nested Set and Get do not disturb each other.
  auto at = [&slot](const char* attribute) {
    slot.attribute = attribute;
    return slot;
  };
  store.Set(at(kDcmOccupancyTime), store.Get(at(kDcmOccupancyTime)) + occupancy);
  if (!passage.frontCrossed) return;
  // The count before this vehicle weights the old mean, so it must be read before the count is
  // raised. With n = 2, a mean of 10 and a new value of 16, the result is (2 * 10 + 16) / 3 = 12.
  const double n = store.Get(at(kDcmVehicles));
  auto addToMean = [&](const char* attribute, double value) {
    store.Set(at(attribute), (n * store.Get(at(attribute)) + value) / (n + 1.0));
  };
  addToMean(kDcmAcceleration, passage.acceleration);
  addToMean(kDcmDistance, passage.odometer);
  addToMean(kDcmLength, passage.vehicleLength);
  addToMean(kDcmQueueDelay, passage.queueTime);
  // Stored in km/h whatever unit the user has chosen; only the raw file follows the user's units.
  addToMean(kDcmSpeed, passage.speed * ZUtils::kMpsToKmh);
  store.Set(at(kDcmVehicles), n + 1.0);
  store.Set(at(kDcmPersons), store.Get(at(kDcmPersons)) + passage.persons);
}

void writeLine(std::FILE* file, const char* text) { std::fputs(text, file); }

void writeRawHeader(const CNetwork& network, std::FILE* file) {
  std::wstring start;
  GetSimulationStartText(network, start);
  if (!start.empty())
    writeLine(file, ZUtils::WideToUtf8(Translator::GetTranslated(L"Simulation Start Time:") + L" " + start + L"\n\n")
                        .c_str());
  const CNetPara& units = network.GetNetPara();
  const std::string lengthSymbol = units.GetDistanceShortUnitSymbol();
  char line[kLineMax];
  for (const CDataCollectionPoint& point : network.GetManager<CDataCollectionPoint>()) {
    // A point without a link is listed with link number 0.
    const CLink* link = point.GetLink();
    std::snprintf(line, sizeof line,
                  "Data collection point %8" PRIu32 ": Link %5" PRIu32 " lane %1" PRIu32 " at %11.3f %s.\n",
                  point.GetNo(), link ? link->GetNo() : 0u, point.lane,
                  units.ConvertFromInternalToExternalLength(point.GetPosition(), kUnitClassShortLength),
                  lengthSymbol.c_str());
    writeLine(file, line);
  }
  writeLine(file, "\n");
  // The column line in the user's language; the English table keeps its
  // three unit directives.
  const std::string columns = Translator::GetTranslated(
      std::string(" Messung;   t(Einf);   t(Ausf);     FzNr; Fahrzeugtyp;    Linie; v[%s]; b[%s];   Bel; Pers; tStau; "
                  "FzLaenge[%s];"));
  // The arguments fill the directives in the order speed, acceleration, length, so a translated
  // column line has to keep that order.
  std::snprintf(line, sizeof line, (columns + "\n").c_str(), units.GetSpeedUnitSymbol().c_str(),
                accelerationSymbol(units), lengthSymbol.c_str());
  writeLine(file, line);
}

}  // namespace

void UpdateDataCollectionMeasurements(const CNetwork& network, uint32_t run, double now, double dt) {
  if (!CollectsData(network.GetEvaluation(), kKindDataCollection)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindDataCollection, now);
  // Interval 0 means that the time lies in no interval, so nothing is added.
  if (interval == 0) return;
  ResultStore& store = Results();
  for (const CDataCollectionMeasurement& measurement : network.GetManager<CDataCollectionMeasurement>())
    for (const CDataCollectionPoint* point : measurement.GetDataCollectionPoints()) {
      // Each point is added separately: a vehicle that crosses two points of one measurement
      // counts twice in it.
      const TMessung* section = measurementOf(*point);
      if (!section) continue;
      for (const TPassage& passage : section->passages) {
        const double occupancy = GetPassageOccupancyTime(passage, now, dt);
        // One passage goes into the slot of each class the vehicle belongs to, so results of
        // different classes may overlap and must not be summed. The empty attribute is filled in
        // by addValuesOfClass.
        for (uint32_t vehicleClass : ClassesOfVehicle(network, passage.vehicleType))
          addValuesOfClass(store, {kKindDataCollection, measurement.GetNo(), run, interval, vehicleClass, {}}, passage,
                           occupancy);
      }
    }
}

bool InitDataCollectionRawDataOutput(const CNetwork& network, uint32_t run) {
  RawFile& raw = rawFile();
  // The old pointer is dropped without closing it, so an earlier run's file must have gone through
  // ExitDataCollectionRawDataOutput first.
  raw.file = nullptr;
  raw.name.clear();
  if (!network.GetEvaluation().dataCollRawWriteFile) return true;
  raw.name = GetEvaluationFileName(L"mer", run);
  if (!OpenEvaluationFile(raw.file, raw.name, false)) return false;
  // Opening can succeed without giving a file; the run then goes on and the later writes return at
  // once.
  if (!raw.file) return true;
  WriteEvaluationFileHeader(raw.file, L"Messungsprotokoll (Rohdaten)");
  writeRawHeader(network, raw.file);
  return true;
}

void WriteDataCollectionRawData(const CNetwork& network, double now, double dt) {
  RawFile& raw = rawFile();
  const CEvaluation& configuration = network.GetEvaluation();
  if (!raw.file || !configuration.dataCollRawWriteFile) return;
  // Both ends count: with a span of 100 to 200, the steps ending at 100 and at 200 are written.
  if (now < configuration.collectFromTime || now > configuration.collectToTime) return;
  const CNetPara& units = network.GetNetPara();
  char line[kLineMax];
  for (const CDataCollectionPoint& point : network.GetManager<CDataCollectionPoint>()) {
    const TMessung* section = measurementOf(point);
    if (!section) continue;
    for (const TPassage& p : section->passages) {
      // A vehicle merely standing over the point gives no line. Front and rear crossing in
      // different steps give two lines, both in one step only one.
      if (!p.frontCrossed && !p.rearCrossed) continue;
      // The fields follow the order of the column line in writeRawHeader; change both together. A
      // passage without a vehicle type shows type 0.
      std::snprintf(line, sizeof line,
                    "%8" PRId32 "; %9.2f; %9.2f; %8" PRId32 "; %11" PRIu32 "; %8" PRId32
                    "; %6.1f; %6.2f; %6.2f; %4.0f; %5.1f; %8.2f;\n",
                    static_cast<int32_t>(point.GetNo()), p.entryTime, p.exitTime, p.vehicleNumber,
                    p.vehicleType ? p.vehicleType->GetNo() : 0u, static_cast<int32_t>(p.ptLine),
                    units.ConvertFromInternalToExternalSpeed(p.speed), externalAcceleration(units, p.acceleration),
                    GetPassageOccupancyTime(p, now, dt), p.persons, p.queueTime,
                    units.ConvertFromInternalToExternalLength(p.vehicleLength, kUnitClassShortLength));
      writeLine(raw.file, line);
    }
  }
}

void ExitDataCollectionRawDataOutput() {
  RawFile& raw = rawFile();
  CloseEvaluationFile(raw.file, raw.name);
  raw.name.clear();
}

// Tests the file and not the name, because the name is already set when opening yields no file.
std::wstring DataCollectionRawFileName() { return rawFile().file ? rawFile().name : std::wstring(); }

}  // namespace zolvan::evaluation
