/*
 * Groups detectors with the same controller and port into one shared state and ties each detector
 * to its own measurement cross-section. The section calls must be set before a CDetectorSimData is
 * built, because its constructor makes the section through them, and without a section the later
 * reads yield 0 or leave the crossings as they are.
 */
#include "simdata/detector_sim_data.h"

#include "platform/netmodel/detector.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>

namespace zolvan::simdata {
namespace {

// A rising occupancy is taken in faster than a falling one, so a queue
// forming over the detector shows at once and a clearing one fades out.
constexpr double kSmoothingRising = 0.5;
constexpr double kSmoothingFalling = 0.25;

}  // namespace

TSDMDet::TSDMDet(CDetector& first)
    : portNo(first.GetPortNo()), smoothingRising(kSmoothingRising), smoothingFalling(kSmoothingFalling) {
  detectors_.push_back(&first);
  Reset();
}

bool TSDMDet::HasPedestrianDetector() const {
  return std::any_of(detectors_.begin(), detectors_.end(), [](const CDetector* d) { return d->detectPeds; });
}

void TSDMDet::Reset() {
  occupiedInInterval = false;
  occupied = false;
  frontEndCount = 0;
  rearEndCount = 0;
  // Empty slots hold -1, since 0 is a valid time after the switching instant; the free-slot
  // searches compare with exactly this value.
  std::fill(std::begin(frontEndTimes), std::end(frontEndTimes), kEmptySlot);
  std::fill(std::begin(rearEndTimes), std::end(rearEndTimes), kEmptySlot);
  impulseMemory = 0;
  vehicleCount = 0;
  rearEndSeen = 0;
  lastRearEndTime = lastGap = gapTime = gapInStep = occupancyTime = smoothedOccupancy = 0.0;
  occupancyDuration = speed = length = 0.0;
  request_ = kTplAnfNone;
  telegrams.clear();
}

// With slots 0 and 1 taken this gives 2; with all ten taken it gives 10, which is no valid index,
// so check before writing.
int32_t TSDMDet::FreeFrontEndSlot() const {
  int32_t i = 0;
  while (i < kDetectorSlots && frontEndTimes[i] != kEmptySlot) ++i;
  return i;
}

int32_t TSDMDet::FreeRearEndSlot() const {
  int32_t i = 0;
  while (i < kDetectorSlots && rearEndTimes[i] != kEmptySlot) ++i;
  return i;
}

DetectorType GetDetectorType(const CDetector& detector) {
  switch (detector.type) {
    case DetectorTypePuls:
    case DetectorTypePresence:
    case DetectorTypePTCallingPoint:
      return static_cast<DetectorType>(detector.type);
    default:
      return DetectorTypeStandard;
  }
}

std::pair<uint32_t, uint32_t> DetectorStateKey(const CDetector& detector) {
  // Calling points on port 5 all get the key {0, 5}, so they share one state across controllers.
  const uint32_t controller =
      GetDetectorType(detector) == DetectorTypePTCallingPoint ? 0u : detector.GetSignalControllerKey();
  return {controller, detector.GetPortNo()};
}

namespace {

DetectorSectionCalls& sectionCalls() {
  static DetectorSectionCalls calls;
  return calls;
}

}  // namespace

void SetDetectorSectionCalls(const DetectorSectionCalls& calls) { sectionCalls() = calls; }

CDetectorSimData::CDetectorSimData(CDetector& detector, DetectorStateMap& states) {
  // A new key starts with a null pointer, which the next line must fill before it is read below.
  auto [it, created] = states.try_emplace(DetectorStateKey(detector));
  if (created) it->second = std::make_unique<TSDMDet>(detector);
  else it->second->AddDetector(detector);
  state_ = it->second.get();
  const CLane* lane = detector.GetLane();
  auto* laneRecord = lane != nullptr ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
  if (laneRecord == nullptr || sectionCalls().create == nullptr) return;
  measurement_ = sectionCalls().create(detector, *laneRecord);
}

CDetectorSimData::~CDetectorSimData() {
  // Also runs when no section was made, so the call has to accept null.
  if (sectionCalls().remove != nullptr) sectionCalls().remove(measurement_);
}

int32_t CDetectorSimData::GetFirstEnteredVehicleNumber() const {
  return measurement_ != nullptr && sectionCalls().firstEnteredVehicleNumber != nullptr
             ? sectionCalls().firstEnteredVehicleNumber(*measurement_)
             : 0;
}

void CDetectorSimData::TakeCrossings() {
  if (measurement_ == nullptr || sectionCalls().takeCrossings == nullptr) return;
  // The call below appends, so without this the passages of earlier steps would pile up.
  crossings.clear();
  sectionCalls().takeCrossings(*measurement_, crossings);
}

}  // namespace zolvan::simdata
