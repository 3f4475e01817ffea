/*
 * Measures how long pedestrians take from a start area to an end area. The base template turns the
 * areas a pedestrian has just entered into starts and ends of measurements, and running_ holds one
 * record per pedestrian and measurement between the two. One observer also samples speeds along
 * the way and writes a raw line at the end of a trip; the other remembers the start time alone.
 * Both feed finished trips into the same running means, and the handler at the bottom creates one
 * of them per run, depending on the raw data setting.
 */
#include "evaluation/pedestrian/travel_time_observer.h"

#include "core/message_log.h"
#include "evaluation/intervals.h"
#include "evaluation/pedestrian/area_observer_base.h"
#include "evaluation/result_store.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"
#include "platform/zutils/utf8_file.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zolvan::evaluation {
namespace {

using ZUtils::kMpsToKmh;

// One column of the raw file. `unit` says which symbol replaces the "%s" of the legend; with None
// the legend stays as it is.
struct RawAttribute {
  const wchar_t* name;
  ColumnType type;
  int16_t decimals;
  int16_t minWidth;
  const wchar_t* legend;
  enum class Unit { None, Speed, ShortDistance } unit;
};

// Attribute n is row n - 1, so the order of the rows is the numbering of the attributes. A row put
// in between would shift the name, type and legend of those after it.
constexpr RawAttribute kRawAttributes[] = {
    {L"t", ColumnType::Real, 1, 7,
     L"Time pedestrian entered destination area of travel time measurement [simulation second]",
     RawAttribute::Unit::None},
    {L"Nr.", ColumnType::Integer, 0, 6, L"Travel time measurement number", RawAttribute::Unit::None},
    {L"PedNo", ColumnType::Integer, 0, 6, L"Pedestrian number", RawAttribute::Unit::None},
    {L"PedType", ColumnType::Integer, 0, 6, L"Pedestrian type", RawAttribute::Unit::None},
    {L"TravDist", ColumnType::Real, 1, 6, L"Distance traveled from start to destination area [%s]",
     RawAttribute::Unit::ShortDistance},
    {L"TravTime", ColumnType::Real, 1, 6, L"Time traveled from start to destination area [s]",
     RawAttribute::Unit::None},
    {L"TimeDelay", ColumnType::Real, 1, 6, L"Time delay [s] while traveling from start to destination area",
     RawAttribute::Unit::None},
    {L"TimeGain", ColumnType::Real, 1, 6, L"Time gain [s] while traveling from start to destination area",
     RawAttribute::Unit::None},
    {L"DevSpeed", ColumnType::Real, 2, 7, L"Deviation [%s] of speed differences (actual speed vs desired speed)",
     RawAttribute::Unit::Speed},
};

// With nine rows, 1 to 9 are valid; 0 and 10 give null, which the callers turn into an empty text
// or a default column.
const RawAttribute* rawAttribute(int32_t attribute) {
  if (attribute < 1 || attribute > static_cast<int32_t>(std::size(kRawAttributes))) return nullptr;
  return &kRawAttributes[attribute - 1];
}

using ZUtils::WriteUtf8;

}  // namespace

std::wstring GetPedTraveltimesRawAttName(int32_t attribute) {
  const RawAttribute* a = rawAttribute(attribute);
  return a ? Translator::GetTranslated(std::wstring(a->name)) : std::wstring();
}

// The text is translated first and the symbol filled in afterwards, so a translation has to keep
// the "%s"; one without it is returned with no unit.
std::wstring GetPedTraveltimesRawAttLegend(int32_t attribute, const CNetPara& netPara) {
  const RawAttribute* a = rawAttribute(attribute);
  if (!a) return {};
  std::wstring text = Translator::GetTranslated(std::wstring(a->legend));
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos && a->unit != RawAttribute::Unit::None)
    text.replace(at, 2,
                 ZUtils::Utf8ToWide(a->unit == RawAttribute::Unit::Speed ? netPara.GetSpeedUnitSymbol()
                                                                         : netPara.GetDistanceShortUnitSymbol()));
  return text;
}

ColumnInfoT GetPedTraveltimesRawColumnInfo(int32_t attribute) {
  ColumnInfoT column;
  const RawAttribute* a = rawAttribute(attribute);
  if (!a) return column;
  column.Init(GetPedTraveltimesRawAttName(attribute), a->type, attribute, a->decimals);
  // The minimum only widens: a translated name that made the column wider than minWidth keeps its
  // width.
  column.width = std::max<int16_t>(column.width, a->minWidth);
  return column;
}

ColumnList GetPedTraveltimesRawColumns() {
  ColumnList columns;
  // Relies on the attribute numbers being consecutive from the first to the last; their order is
  // the order of the columns in the file and the table.
  for (int32_t a = PedTraveltimesRawT; a <= PedTraveltimesRawDevSpeed; ++a)
    columns.push_back(GetPedTraveltimesRawColumnInfo(a));
  return columns;
}

// Adds one finished trip to the stored results. The trip belongs wholly to the interval in which
// it ends, even if it began in an earlier one, and is counted once for each class the pedestrian
// belongs to.
void AddTravelTimeResult(const CNetwork& network, uint32_t run, const pedestrians::CPedestrianSimData& pedestrian,
                         const CPedestrianTravelTimeMeasurement& measurement, double startTime) {
  const double now = run::SimulationSecond();
  const uint32_t interval = CurrentTimeInterval(network, kKindPedestrianTravelTimes, now);
  // 0 stands for no interval at the current time; the trip then leaves no result.
  if (interval == 0) return;
  ResultStore& store = Results();
  for (uint32_t c : ClassesOfPedestrian(network, pedestrian.GetPedestrianType())) {
    const ResultSlot count{kKindPedestrianTravelTimes, measurement.GetNo(), run, interval, c, kPedTtPedestrians};
    const ResultSlot time{kKindPedestrianTravelTimes, measurement.GetNo(), run, interval, c, kPedTtTravelTime};
    // Both old values are read before either is set, since the new mean needs the old count.
    const double n = store.Get(count);
    const double tt = store.Get(time);
    store.Set(count, n + 1.0);
    // The store keeps the mean, not the sum, so the sum is rebuilt from mean and count: 2 trips
    // with a mean of 30 s and a new one of 42 s give (42 + 30 * 2) / 3 = 34 s.
    store.Set(time, ((now - startTime) + tt * n) / (n + 1.0));
  }
}

// Collects the measurements first and notifies afterwards, so that the result does not depend on
// the order in which the entered areas are listed. Areas that were left play no part: a trip runs
// from entering the start area to entering the end area.
template <class T>
void CPedestrianTravelTimeObserverBase<T>::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                                       const pedestrians::NetObjectSet& entered,
                                                                       const pedestrians::NetObjectSet&) {
  if (entered.empty()) return;
  auto byNumber = [](const CPedestrianTravelTimeMeasurement* a, const CPedestrianTravelTimeMeasurement* b) {
    return a->GetNo() < b->GetNo();
  };
  // Sorted by number rather than by address, which keeps the order of output lines the same from
  // run to run. A measurement is held once per set, however often it is found.
  std::set<const CPedestrianTravelTimeMeasurement*, decltype(byNumber)> started(byNumber), ended(byNumber);
  for (const CNetObjectRef& object : entered) {
    const CPedestrianArea* area = object.Get<CPedestrianArea>();
    if (!area) continue;
    for (const CPedestrianTravelTimeMeasurement& m :
         GetNetwork().template GetManager<CPedestrianTravelTimeMeasurement>()) {
      // An area that is both start and end of a measurement counts as its start.
      if (m.GetStartArea() == area)
        started.insert(&m);
      else if (m.GetEndArea() == area)
        ended.insert(&m);
    }
  }
  // Starts go before ends: a pedestrian who enters both areas in the same step gets a trip of 0 s
  // instead of an end without a start.
  for (const CPedestrianTravelTimeMeasurement* m : started) PedestrianEntersStartArea(pedestrian, *m);
  for (const CPedestrianTravelTimeMeasurement* m : ended) PedestrianEntersEndArea(pedestrian, *m);
}

template <class T>
T* CPedestrianTravelTimeObserverBase<T>::find(const pedestrians::CPedestrianSimData& pedestrian,
                                              const CPedestrianTravelTimeMeasurement& measurement) {
  return running_.Find(pedestrian, &measurement);
}

template <class T>
void CPedestrianTravelTimeObserverBase<T>::erase(const pedestrians::CPedestrianSimData& pedestrian,
                                                 const CPedestrianTravelTimeMeasurement& measurement) {
  running_.Erase(pedestrian, &measurement);
}

// Just reports; keeping the first start is up to the caller, which returns without touching the
// record. Without a simulation data handler there is no message context, and nothing is logged.
template <class T>
void CPedestrianTravelTimeObserverBase<T>::warnRepeatedStart(const pedestrians::CPedestrianSimData& pedestrian,
                                                             const CPedestrianTravelTimeMeasurement& measurement) const {
  INetworkSimDataHandler* registry = GetNetwork().GetNetworkSimDataHandler();
  if (!registry) return;
  // Pedestrians are no network objects here, so the message names the
  // pedestrian by number and is keyed to the measurement.
  LogWarningForObjectInContext(
      registry->GetMessageContext(), measurement.GetCombinedKey(),
      L"Der Fußgänger %u betritt den Beginn der Reisezeitmessung %s zum wiederholten Mal. Das erste Betreten wird "
      L"gewertet.",
      static_cast<uint32_t>(pedestrian.GetNumber()), ZUtils::Utf8ToWide(measurement.GetDisplayText()));
}

// The template's members are defined in this source file, so a further record type needs its own
// instantiation here, or its users will not link.
template class CPedestrianTravelTimeObserverBase<CPedTTMRawData>;
template class CPedestrianTravelTimeObserverBase<double>;

CPedestrianTravelTimeObserver::CPedestrianTravelTimeObserver(CNetwork& network)
    : CPedestrianTravelTimeObserverBase<CPedTTMRawData>(network) {}

CPedestrianTravelTimeObserver::~CPedestrianTravelTimeObserver() { CloseEvaluationFile(file_, fileName_); }

// Returns false only when OpenEvaluationFile does. A true result with a null file_ means that the
// run goes on without the file, and trips can still reach the table and the means.
bool CPedestrianTravelTimeObserver::InitRun(unsigned run) {
  // Set before the early return, because the means are stored under this run even when no raw data
  // is written.
  run_ = run;
  if (!GetNetwork().GetEvaluation().GetPedestrianTravelTimeRawDataWriteFile()) return true;
  columns_ = GetPedTraveltimesRawColumns();
  fileName_ = GetEvaluationFileName(L"rsrp", run);
  if (!OpenEvaluationFile(file_, fileName_, false)) return false;
  // Opened ahead of the test of file_, so that the table gets its rows when there is no file.
  table_.Open(GetNetwork(), run, L"PedestrianTravelTimeRawData", columns_);
  if (!file_) return true;
  WriteEvaluationFileHeader(file_, L"Pedestrian travel time measurement (raw data)");
  const int longest = static_cast<int>(GetMaxColumnNameLength(columns_));
  const CNetPara& netPara = GetNetwork().GetNetPara();
  for (const ColumnInfoT& column : columns_) {
    // Lines up the colons of the legend: if the longest name has 9 characters, "t" gets 9 blanks
    // and the longest name 1, which puts both colons in column 11.
    const int pad = std::max(1, longest - static_cast<int>(column.name.size()) + 1);
    WriteUtf8(file_, column.name + std::wstring(static_cast<std::size_t>(pad), L' ') + L": " +
                         GetPedTraveltimesRawAttLegend(column.index, netPara) + L"\n");
  }
  WriteUtf8(file_, L"\n");
  WriteColumnNamesLine(file_, columns_);
  return true;
}

void CPedestrianTravelTimeObserver::PedestrianEntersStartArea(pedestrians::CPedestrianSimData& pedestrian,
                                                              const CPedestrianTravelTimeMeasurement& measurement) {
  // An existing record means that the trip is already running; overwriting it would shorten the
  // trip to the latest entry.
  if (find(pedestrian, measurement)) {
    warnRepeatedStart(pedestrian, measurement);
    return;
  }
  CPedTTMRawData& travel = running_.GetOrCreate(pedestrian, &measurement);
  if (!IsBeforeEvaluationEnd(GetNetwork().GetEvaluation().pedTravelTimeToTime)) return;
  // These are running totals of the pedestrian, so their values at the start are kept and
  // subtracted at the end: 120 m here and 165 m on arrival make a distance of 45 m.
  travel.distanceAtStart = pedestrian.GetDistanceTravelled();
  travel.startTime = run::SimulationSecond();
  travel.timeDelayAtStart = pedestrian.GetTimeDelay();
  travel.timeGainAtStart = pedestrian.GetTimeGain();
}

bool CPedestrianTravelTimeObserver::SamplePedestrian(SampleSlot, const pedestrians::NetObjectSet&,
                                                     pedestrians::CPedestrianSimData& pedestrian) {
  if (!IsBeforeEvaluationEnd(GetNetwork().GetEvaluation().pedTravelTimeRawToTime)) return false;
  // Taken as an absolute value so that walking too fast and too slowly do not cancel out: 1.0 m/s
  // against a desired 1.5 m/s adds 1.8 km/h. It is the same for every trip the pedestrian has
  // open, hence worked out once.
  const double deviation = std::abs(pedestrian.GetSpeed() - pedestrian.GetDesiredSpeed()) * kMpsToKmh;
  running_.ForEachOf(pedestrian, [&](const CPedestrianTravelTimeMeasurement*, CPedTTMRawData& travel) {
    ++travel.samples;
    travel.deviationSum += deviation;
  });
  return false;
}

// Ends the trip and hands it to the raw output and the means, each under its own setting. Entering
// the end area without a recorded start is ignored.
void CPedestrianTravelTimeObserver::PedestrianEntersEndArea(pedestrians::CPedestrianSimData& pedestrian,
                                                            const CPedestrianTravelTimeMeasurement& measurement) {
  const CPedTTMRawData* travel = find(pedestrian, measurement);
  if (!travel) return;
  const CEvaluation& evaluation = GetNetwork().GetEvaluation();
  // Tested on arrival: a trip that began before the window still counts if it ends inside it.
  const bool inWindow = IsInEvaluationWindow(evaluation.pedTravelTimeFromTime, evaluation.pedTravelTimeToTime);
  if (evaluation.GetPedestrianTravelTimeRawDataWriteFile() && inWindow && (file_ || table_.IsOpen())) {
    // Fills columns_ once; the file's line and the table's row are both written from these values.
    fillRawValues(pedestrian, measurement, *travel);
    if (file_) WriteColumnValuesLine(file_, columns_, true);
    table_.Write(columns_);
  }
  if (evaluation.GetPedestrianTravelTimesCollectData() && inWindow)
    AddTravelTimeResult(GetNetwork(), run_, pedestrian, measurement, travel->startTime);
  // Done outside the window as well, so that the next entry into the start area begins a new trip
  // and is not taken for a repeated start. It has to come last, because `travel` points to the
  // record being erased.
  erase(pedestrian, measurement);
}

// Chooses the value by the column's attribute number, not by its position. columns_ is reused for
// each line, so a column without a case here would keep what it held before.
void CPedestrianTravelTimeObserver::fillRawValues(const pedestrians::CPedestrianSimData& pedestrian,
                                                  const CPedestrianTravelTimeMeasurement& measurement,
                                                  const CPedTTMRawData& travel) {
  const double now = run::SimulationSecond();
  const CNetPara& netPara = GetNetwork().GetNetPara();
  const CPedestrianType* type = pedestrian.GetPedestrianType();
  for (ColumnInfoT& column : columns_) {
    switch (column.index) {
      case PedTraveltimesRawT: column.SetValueDouble(now); break;
      case PedTraveltimesRawNo: column.SetValueLong(measurement.GetKey()); break;
      case PedTraveltimesRawPedNo: column.SetValueLong(pedestrian.GetNumber()); break;
      case PedTraveltimesRawPedType: column.SetValueLong(type ? type->GetNo() : 0u); break;
      case PedTraveltimesRawTravDist:
        column.SetValueDouble(
            netPara.ConvertFromInternalToExternalLength(pedestrian.GetDistanceTravelled() - travel.distanceAtStart));
        break;
      case PedTraveltimesRawTravTime: column.SetValueDouble(now - travel.startTime); break;
      case PedTraveltimesRawTimeDelay: column.SetValueDouble(pedestrian.GetTimeDelay() - travel.timeDelayAtStart); break;
      case PedTraveltimesRawTimeGain: column.SetValueDouble(pedestrian.GetTimeGain() - travel.timeGainAtStart); break;
      case PedTraveltimesRawDevSpeed: {
        // The sum holds km/h; the conversion takes m/s.
        const double kmh = travel.samples == 0 ? 0.0 : travel.deviationSum / travel.samples;
        column.SetValueDouble(netPara.ConvertFromInternalToExternalSpeed(kmh / kMpsToKmh));
        break;
      }
      default:
        break;
    }
  }
}

// The record is nothing but the start time. Whether a trip runs is told by the record's existence,
// not its value, so a start at second 0 is valid. After the evaluation end no record is created,
// and the end area then finds nothing to finish.
void CPedestrianTravelTimeForAggrDataObserver::PedestrianEntersStartArea(
    pedestrians::CPedestrianSimData& pedestrian, const CPedestrianTravelTimeMeasurement& measurement) {
  if (find(pedestrian, measurement)) {
    warnRepeatedStart(pedestrian, measurement);
    return;
  }
  const double now = run::SimulationSecond();
  if (IsBeforeEvaluationEnd(GetNetwork().GetEvaluation().pedTravelTimeToTime))
    running_.GetOrCreate(pedestrian, &measurement) = now;
}

void CPedestrianTravelTimeForAggrDataObserver::PedestrianEntersEndArea(
    pedestrians::CPedestrianSimData& pedestrian, const CPedestrianTravelTimeMeasurement& measurement) {
  const double* start = find(pedestrian, measurement);
  if (!start) return;
  const CEvaluation& evaluation = GetNetwork().GetEvaluation();
  if (IsInEvaluationWindow(evaluation.pedTravelTimeFromTime, evaluation.pedTravelTimeToTime))
    AddTravelTimeResult(GetNetwork(), run_, pedestrian, measurement, *start);
  // The start time was passed on by value above, so the record can go now, whether or not the trip
  // counted.
  erase(pedestrian, measurement);
}

bool CPedestrianTravelTimeMeasurementSimDataHandlerImpl::IsNeeded(const CNetwork& network) {
  return network.GetEvaluation().GetPedestrianTravelTimeActive() &&
         !network.GetManager<CPedestrianTravelTimeMeasurement>().IsEmpty();
}

// The raw data observer adds to the means too when they are collected, so one observer is enough;
// running both would count each trip twice.
bool CPedestrianTravelTimeMeasurementSimDataHandlerImpl::InitSimData(unsigned run, CProgress&,
                                                                     ZMessaging::MessageContext&) {
  if (network_.GetEvaluation().GetPedestrianTravelTimeRawDataWriteFile())
    observer_ = std::make_unique<CPedestrianTravelTimeObserver>(network_);
  else
    observer_ = std::make_unique<CPedestrianTravelTimeForAggrDataObserver>(network_);
  // By now the assignment above has destroyed the observer of an earlier run, whose file was
  // closed with it, before the next file is opened.
  return observer_->InitRun(run);
}

}  // namespace zolvan::evaluation
