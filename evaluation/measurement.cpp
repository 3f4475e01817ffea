#include "evaluation/measurement.h"

#include "core/exceptions.h"
#include "evaluation/vehicle_travel_time.h"
#include "kernel/following/driving_state.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/abort_flag.h"
#include "simdata/movement_services.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/pt_line.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "Messung";
constexpr int kLineNoRecord = 1;
constexpr int kLineNegativeRadicand = 2;
constexpr int kLineKindZero = 3;
constexpr double kStandstillAcceleration = 0.000001;  // m/s², below it a standing vehicle stays
constexpr double kNoAcceleration = 0.000001;         // m/s², below it the speed is taken as constant
constexpr double kEntryAfterStepStart = 0.000001;    // s
constexpr double kSkipperExitBeforeNow = 0.001;      // s

bool isObjectKind(int32_t kind) { return kind >= kernel::kKindSignal && kind <= kernel::kKindExitPoint; }

void throwIfAborting() {
  if (run::AbortFlag() == run::kAbortRun)
    throw ZUtils::CZExceptions(ZUtils::ZString(std::string("FehlerStatus == Abbruch")));
}

// The stop a calling point still has to report for the vehicle: the one it
// skipped last; 0 none.
int32_t pendingCallingPointStop(const kernel::TSimFahrzeug& r) {
  return r.ptRun.view().skippedLineStopKey;
}

bool reportsSkippedStop(const TMessung& m, const kernel::TSimFahrzeug& r) {
  return m.ptStop != 0 && pendingCallingPointStop(r) == static_cast<int32_t>(m.ptStop);
}

// A calling point at a stop reports each vehicle once per stop: `lead`
// seconds before its departure from the stop (the remaining dwell passes the
// lead in this step, or with no lead the vehicle stands there with nothing
// left to dwell); at its halt when its whole dwell is shorter than the
// lead; and, passing the calling point, when it skipped the stop.
bool callingPointReports(const TMessung& m, const kernel::TFahrzeug& vehicle, double dt) {
  const kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  if (reportsSkippedStop(m, r)) return true;
  if (!kernel::PT_vehicle_in_stop(vehicle, static_cast<int32_t>(m.ptStop))) {
    m.reportedInStop.erase(vehicle.number);
    return false;
  }
  if (m.reportedInStop.count(vehicle.number)) return false;
  const double lead = m.stopParameter;
  const double dwell = r.dwellTimeRemaining;
  const bool reports = (dwell >= lead && dwell <= lead + dt && (dwell > 0.0 || r.previousSpeed == 0.0)) ||
                       (r.stopState == kernel::kStopStateHalted && !r.ptRun.view().heldBefore && dwell < lead);
  if (reports) m.reportedInStop.insert(vehicle.number);
  return reports;
}

bool alreadyRecorded(const TMessung& m, int32_t number) {
  return std::any_of(m.passages.begin(), m.passages.end(),
                     [number](const TPassage& p) { return p.vehicleNumber == number; });
}

// The line vehicle's run (course, stops, timetable position) as the
// telegrams of a calling point report it.
void takeLineRun(TPassage& p, const kernel::TSimFahrzeug& r) {
  const kernel::PtRunState& pt = r.ptRun.view();
  p.course = static_cast<uint32_t>(std::max(pt.departureValue, 0));
  p.lastStop = pt.lastLineStop ? pt.lastLineStop->GetPTStopKey() : 0u;
  p.nextStop = pt.stopData ? pt.stopData->GetPTStopKey() : 0u;
  p.departureFromStop = pt.lastDepartureTime;
  p.odometerAtStop = pt.lastDepartureOdometer;
  p.deviationAtStop = pt.departureDelay;
  p.scheduledRunningTime = pt.scheduledRunTime;
}

// A vehicle's front crossed the section in this step: a new passage.
void recordPassage(TMessung& m, const kernel::TFahrzeug& vehicle, double now, double dt) {
  const kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  TPassage p;
  p.frontCrossed = true;
  p.vehicleNumber = vehicle.number;
  p.vehicleType = r.vehicleType;
  p.vehicleLength = r.length;
  p.ptLine = kernel::ptLineNumber(r.ptLine);
  if (r.ptLine) takeLineRun(p, r);
  p.odometer = r.odometer;
  p.persons = static_cast<double>(r.occupancy);
  p.queueTime = r.queueTime;
  const double frontDistance = vehicle.position - m.position;
  const double rearDistance = frontDistance - m.length - r.length;
  const CrossingTimes t =
      Ueberfahrzeitpunkte(r.speed, r.acceleration, r.previousSpeed, dt, frontDistance, rearDistance);
  p.entryTime = t.front == -1.0 ? now - dt + kEntryAfterStepStart : now - t.front;
  if (rearDistance >= 0.0) {
    p.exitTime = now - t.rear;
    p.rearCrossed = true;
  }
  if (reportsSkippedStop(m, r)) {
    // The skipper is reported as it passes: closed at once, and its pending
    // stop cleared after all cross-sections looked at it.
    p.exitTime = now - kSkipperExitBeforeNow;
    p.rearCrossed = true;
    m.reportedSkippers.push_back(vehicle.simVehicle);
  }
  p.speed = r.speed - t.front * r.acceleration;
  p.acceleration = r.acceleration;
  m.passages.push_back(p);
  if (m.travelTimeSection) HandleTravelTimeMeasurement(*m.travelTimeSection, p.entryTime, vehicle, now, dt);
}

// Conditions every new passage must meet besides having crossed.
bool qualifies(const TMessung& m, const kernel::TFahrzeug& vehicle, bool forwardScan, double dt) {
  if (forwardScan && !(vehicle.simVehicle->linkEntryPosition < m.position + m.length)) return false;
  // A vehicle about to park leaves the link at its lot; a lot before the
  // section means its front only overshoots it in this step.
  const kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  if (r.parkingDestination && r.exitPosition >= 0.0 && !(r.exitPosition > m.position)) return false;
  if (!m.ptLines.empty()) {
    const uint32_t line = kernel::ptLineNumber(r.ptLine);
    if (line == 0 || std::find(m.ptLines.begin(), m.ptLines.end(), line) == m.ptLines.end()) return false;
  }
  return m.ptStop == 0 || callingPointReports(m, vehicle, dt);
}

// Passages of the previous step whose rear had not crossed go on.
void carryOverOpenPassages(TMessung& m, double now, double dt) {
  if (!m.openFlag) {
    m.passages.clear();
    return;
  }
  std::erase_if(m.passages, [](const TPassage& p) { return p.rearCrossed; });
  for (TPassage& p : m.passages) {
    p.frontCrossed = false;
    double offset = 0.0;
    const kernel::TFahrzeug* vehicle =
        SucheFz(m.marker, p.vehicleNumber, m.position + m.length + p.vehicleLength, offset);
    if (!vehicle || !vehicle->simVehicle || m.ptStop != 0) {
      p.entryTime = -1.0;
      p.exitTime = now - dt;
      p.rearCrossed = true;
      continue;
    }
    const kernel::TSimFahrzeug& r = *vehicle->simVehicle;
    const double frontDistance = vehicle->position - offset - m.position;
    const double rearDistance = frontDistance - m.length - p.vehicleLength;
    p.entryTime = -1.0;
    p.acceleration = r.acceleration;
    if (rearDistance < 0.0) {
      p.speed = (r.speed + r.previousSpeed) / 2.0;
      continue;
    }
    const CrossingTimes t =
        Ueberfahrzeitpunkte(r.speed, r.acceleration, r.previousSpeed, dt, frontDistance, rearDistance);
    p.exitTime = now - t.rear;
    p.speed = r.speed - t.rear * r.acceleration;
    p.rearCrossed = true;
  }
}

}  // namespace

int32_t TMessung::GetFirstEnteredVehicleNumber() const {
  for (const TPassage& p : passages)
    if (p.entryTime > 0.0) return p.vehicleNumber;
  return 0;
}

double GetPassageOccupancyTime(const TPassage& passage, double now, double dt) {
  if (passage.entryTime != -1.0) return (passage.exitTime == -1.0 ? now : passage.exitTime) - passage.entryTime;
  if (passage.exitTime == -1.0) return dt;
  return passage.exitTime - (now - dt);
}

std::map<uint32_t, std::unique_ptr<TMessung>>& GetMeasurementRegistry() {
  static std::map<uint32_t, std::unique_ptr<TMessung>> registry;
  return registry;
}

TMessung* CreateMeasurement(const CNetObjectRef& owner, simdata::CLaneSimData& lane, double position, double length) {
  auto& registry = GetMeasurementRegistry();
  kernel::TFahrzeug* marker = kernel::CreateLaneElement(owner, kernel::kKindMarker, 0);
  if (!marker) return nullptr;
  marker->position = position;
  lane.InsertSorted(marker);
  auto measurement = std::make_unique<TMessung>();
  measurement->number = registry.empty() ? 1 : registry.rbegin()->first + 1;
  measurement->lane = &lane;
  measurement->marker = marker;
  measurement->position = position;
  measurement->length = length;
  measurement->passages.reserve(kPassageSlots);
  if (run::AbortFlag() == run::kAbortRun) return nullptr;
  TMessung* raw = measurement.get();
  registry.emplace(raw->number, std::move(measurement));
  return raw;
}

void DeleteMeasurement(TMessung* measurement) {
  if (measurement) GetMeasurementRegistry().erase(measurement->number);
}

void DestroyMeasurementRegistry() { GetMeasurementRegistry().clear(); }

CrossingTimes Ueberfahrzeitpunkte(double v, double a, double vPrevious, double dt, double frontDistance,
                                  double rearDistance) {
  CrossingTimes t;
  const bool rearPassed = rearDistance >= 0.0;
  // t solves v·t - a·t²/2 = d: the distance covered in the last t seconds.
  if (v != 0.0 && std::fabs(a) < kNoAcceleration) {
    t.front = frontDistance / v;
    if (rearPassed) t.rear = rearDistance / v;
  } else if (v != 0.0 && a > 0.0) {
    auto before = [&](double d, double otherwise) {
      const double radicand = v * v - 2.0 * a * d;
      return radicand >= 0.0 ? v / a - std::sqrt(radicand / (a * a)) : otherwise;
    };
    t.front = before(frontDistance, dt);
    if (rearPassed) t.rear = before(rearDistance, 0.0);
  } else if (v != 0.0) {
    auto before = [&](double d) { return std::sqrt((v * v - 2.0 * a * d) / (a * a)) + v / a; };
    t.front = before(frontDistance);
    if (rearPassed) t.rear = before(rearDistance);
  } else if (a > -kStandstillAcceleration) {
    return {-1.0, -1.0};  // standing: nothing crossed
  } else {
    // Stopped during the step, dt + vPrevious / a before its end.
    auto before = [&](double d) {
      const double radicand = 2.0 * d / -a;
      if (radicand < 0.0) {
        kernel::kernelAssert(kSource, kLineNegativeRadicand, "Ueberfahrzeitpunkte", "negative radicand");
        return 0.0;
      }
      return std::sqrt(radicand) + (vPrevious / a + dt);
    };
    t.front = before(frontDistance);
    if (rearPassed) t.rear = before(rearDistance);
  }
  t.front = std::clamp(t.front, 0.0, dt);
  t.rear = std::clamp(t.rear, 0.0, dt);
  return t;
}

kernel::TFahrzeug* SucheFz(kernel::TFahrzeug* start, int32_t number, double searchDistance, double& offset) {
  offset = 0.0;
  for (kernel::TFahrzeug* e = start ? start->next : nullptr; e;) {
    if (e->isSentinel() || run::AbortFlag() == run::kAbortRun) return nullptr;
    if (e->kind == 0) {
      kernel::kernelAssert(kSource, kLineKindZero, "SucheFz", "element of kind 0");
      return nullptr;
    }
    if (e->kind == kernel::kKindExitPoint) {
      if (searchDistance < e->position) return nullptr;
      if (e->partner) {
        // Go on along the connector; its positions continue those of this lane.
        const double passage = e->partner->position - e->position;
        searchDistance += passage;
        offset += passage;
        e = e->partner->next;
        continue;
      }
    } else if (isObjectKind(e->kind)) {
      if (searchDistance < e->position) return nullptr;
    } else if (e->isVehicle() && e->number == number) {
      return e;
    }
    e = e->next;
  }
  return nullptr;
}

void ClearReportedSkippedStops() {
  for (auto& [number, m] : GetMeasurementRegistry()) {
    for (kernel::TSimFahrzeug* r : m->reportedSkippers)
      if (kernel::PtRunState* pt = r->ptRun.find()) pt->skippedLineStopKey = 0;
    m->reportedSkippers.clear();
  }
}

void DetectPassages(TMessung& m, double now, double dt) {
  m.reportedSkippers.clear();
  carryOverOpenPassages(m, now, dt);
  const double end = m.position + m.length;
  // Vehicles already downstream of the marker in list order (by lane change
  // or transfer) whose front was not beyond the section a step ago.
  for (kernel::TFahrzeug* e = m.marker->next; e && !e->isSentinel(); e = e->next) {
    if (!e->isVehicle()) continue;
    if (!e->simVehicle) {
      kernel::kernelAssert(kSource, kLineNoRecord, "DetectPassages", "vehicle without record");
      continue;
    }
    // At a stop, a vehicle standing over the section is still looked at
    // until its rear was beyond it.
    const double previous = e->simVehicle->previousPosition;
    if (end < previous && (m.ptStop == 0 || end < previous - e->simVehicle->length)) break;
    if (alreadyRecorded(m, e->number)) continue;
    if (!(e->position > m.position)) break;
    if (qualifies(m, *e, true, dt)) recordPassage(m, *e, now, dt);
    throwIfAborting();
  }
  // Vehicles upstream in list order: the list is sorted only at the
  // structure update, so this step's crossers are still behind the marker.
  for (kernel::TFahrzeug* e = m.marker->previous; e && !e->isSentinel(); e = e->previous) {
    if (!e->isVehicle()) continue;
    if (!e->simVehicle) {
      kernel::kernelAssert(kSource, kLineNoRecord, "DetectPassages", "vehicle without record");
      continue;
    }
    if (e->simVehicle->previousPosition <= m.position && e->position > m.position && qualifies(m, *e, false, dt))
      recordPassage(m, *e, now, dt);
    throwIfAborting();
  }
  m.frontFlag = std::any_of(m.passages.begin(), m.passages.end(), [](const TPassage& p) { return p.frontCrossed; });
  m.openFlag = std::any_of(m.passages.begin(), m.passages.end(), [](const TPassage& p) { return !p.rearCrossed; });
}

}  // namespace zolvan::evaluation
