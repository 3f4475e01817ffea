/*
 * Connects detectors with the passage detection: it creates a cross-section spanning a detector on
 * a lane and later copies the passages found there into crossing records for the detector side.
 * The copies are plain values taken from the section, which is itself left unchanged.
 */
#include "evaluation/detector_sections.h"

#include "evaluation/measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/detector_sim_data.h"

namespace zolvan::evaluation {

TMessung* CreateDetectorSection(CDetector& detector, simdata::CLaneSimData& lane) {
  TMessung* section = CreateMeasurement(CNetObjectRef(&detector), lane, detector.GetPosition(), detector.GetLength());
  if (section == nullptr) return nullptr;
  section->ptLines = detector.ptLines;
  section->typeValue = detector.type;
  // A calling point's cross-section reports for its stop.
  if (simdata::GetDetectorType(detector) == simdata::DetectorTypePTCallingPoint) {
    // For other detector types both fields stay as CreateMeasurement left them.
    section->ptStop = detector.ptStop;
    section->stopParameter = detector.ptStopLead;
  }
  return section;
}

// Appends without clearing, so a second call in the same step would report each passage twice.
// Passages with neither end crossing are passed on too, unlike in the raw data file.
void TakeDetectorCrossings(const TMessung& section, std::vector<simdata::DetectorCrossing>& crossings) {
  for (const TPassage& p : section.passages) {
    simdata::DetectorCrossing c;
    // A passage carried over from an earlier step has no entry time; one
    // whose rear end has not left the detector has no exit time.
    c.frontCrossed = p.frontCrossed;
    // -1 marks a missing time, since 0 could be a real one. A front entering at 12.3 whose rear is
    // still on the detector gives 12.3 and -1.
    c.frontTime = p.frontCrossed ? p.entryTime : -1.0;
    c.rearCrossed = p.rearCrossed;
    c.rearTime = p.rearCrossed ? p.exitTime : -1.0;
    if (p.vehicleType != nullptr) {
      c.vehicleType = p.vehicleType->GetNo();
      c.vehicleCategory = static_cast<uint32_t>(p.vehicleType->category);
    }
    c.speed = p.speed;
    c.length = p.vehicleLength;
    c.ptLine = p.ptLine;
    c.course = p.course;
    c.lastStop = p.lastStop;
    c.nextStop = p.nextStop;
    c.departureFromStop = p.departureFromStop;
    c.distanceAtStop = p.odometerAtStop;
    c.scheduleDeviationAtStop = p.deviationAtStop;
    c.scheduledRunningTime = p.scheduledRunningTime;
    c.distanceNow = p.odometer;
    c.persons = p.persons;
    crossings.push_back(c);
  }
}

int32_t FirstEnteredVehicleNumber(const TMessung& section) { return section.GetFirstEnteredVehicleNumber(); }

}  // namespace zolvan::evaluation
