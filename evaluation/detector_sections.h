#pragma once
// The detectors' measurement cross-sections, as the detector records reach
// them (simdata::DetectorSectionCalls, which run/ fills in with these).

#include <cstdint>
#include <vector>

class CDetector;

namespace zolvan::simdata {
class CLaneSimData;
struct DetectorCrossing;
}  // namespace zolvan::simdata

namespace zolvan::evaluation {

struct TMessung;

// A new cross-section over the detector's length on `lane`, recording only
// the detector's public-transport lines, carrying its type, and for a
// calling point reporting for its stop; null when none could be made.
TMessung* CreateDetectorSection(CDetector& detector, simdata::CLaneSimData& lane);
// Appends the section's passages of the step as crossings, in passage order.
void TakeDetectorCrossings(const TMessung& section, std::vector<simdata::DetectorCrossing>& crossings);
// The number of the first vehicle whose front entered in this step, or 0.
int32_t FirstEnteredVehicleNumber(const TMessung& section);

}  // namespace zolvan::evaluation
