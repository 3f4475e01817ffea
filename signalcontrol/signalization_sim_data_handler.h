#pragma once
// CSignalizationSimDataHandlerImpl: prepares what signal control needs for a
// run and answers questions about signal controllers. At InitSimData every
// signal controller gets its run-time record with its starting cycle second;
// at ClearSimData the controllers are stopped (their libraries ended and
// unloaded) and the records freed.

#include "simdata/detector_sim_data.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <string>

class CDetector;
class CSignalController;
class CWTTValueFormat;

namespace zolvan::simdata {

// What a detector reports when asked for its actuation. None is 1; the
// others stand for the impulse memories 1, 3 and 2 of the detector state.
enum DetectorActuation : int32_t {
  DetectorActuationNone = 1,
  DetectorActuationImpulse = 2,  // impulse memory 1: a front end since the controller last cleared it
  DetectorActuationImpulse3 = 3,
  DetectorActuationImpulse2 = 4,
};

class CSignalizationSimDataHandlerImpl : public ISimDataHandler, public IDetectorStates {
 public:
  explicit CSignalizationSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // Cycle second (s) and switching frequency (steps per s) of the
  // controller's record; 0 without one.
  double GetCycleSecond(const CSignalController& controller) const;
  uint32_t GetControllerFrequency(const CSignalController& controller) const;

  bool HasExtraInput(const CSignalController& controller, int32_t input) const;
  int32_t GetExtraInput(const CSignalController& controller, int32_t input) const;
  void SetExtraInput(const CSignalController& controller, int32_t input, int32_t value);
  int32_t GetProgramNumber(const CSignalController& controller) const;
  void SetProgramNumber(const CSignalController& controller, int32_t number);
  double GetCycleTime(const CSignalController& controller) const;
  void SetCycleTime(const CSignalController& controller, double seconds);
  // The value the controller returned for entry `number` of its signal-times
  // configuration `configuration`, and the format that shows it; false
  // (value kNoScRecordValue, no format) when one of them is missing.
  bool FindWTTValue(const CSignalController& controller, const std::wstring& configuration, int32_t number,
                    int32_t& value, const CWTTValueFormat*& format) const;

  // The detector's present flag, pulses and actuation. Every detector
  // query below expects the detector to have its run-time record (a run is
  // set up); without one it answers 0, false or DetectorActuationNone.
  bool IsDetectorActive(const CDetector& detector) const;
  uint8_t GetDetectorPresence(const CDetector& detector) const;
  bool HasDetectorFrontEnds(const CDetector& detector) const;
  // The impulse memory as an actuation, and an actuation stored as impulse
  // memory (DetectorActuationNone clears it).
  DetectorActuation GetDetectorActuation(const CDetector& detector) const;
  void SetDetectorActuation(const CDetector& detector, DetectorActuation actuation);
  // A calling point holds telegrams not yet dropped.
  bool HasDetectorPTTelegrams(const CDetector& detector) const;
  // Accepted and ignored: a detector has no value of this kind to set.
  void SetDetectorNothing(const CDetector& detector, int32_t value);
  // s since the last vehicle left; s the current vehicle has been on it in
  // this controller interval; smoothed occupancy time (s).
  double GetDetectorGapTime(const CDetector& detector) const;
  double GetDetectorOccupancyTime(const CDetector& detector) const;
  double GetDetectorOccupancyRate(const CDetector& detector) const;
  // The first vehicle whose front reached the detector in this step; 0 if none.
  int32_t GetDetectedVehicleNumber(const CDetector& detector) const;
  // Length (m) and speed (in the network's speed unit) of the latest vehicle.
  double GetDetectedVehicleLength(const CDetector& detector) const;
  double GetDetectedVehicleSpeed(const CDetector& detector) const;

  // The shared state of `detector`, or null outside a run.
  TSDMDet* GetDetectorState(const CDetector& detector) const;
  // The state of port `portNo` of controller `scKey` (0 for calling points).
  TSDMDet* FindDetectorSimData(uint32_t portNo, uint32_t scKey) const override;
  DetectorStateMap& GetDetectorStates() { return detectorStates_; }

 private:
  CNetwork& network_;
  DetectorStateMap detectorStates_;
};

}  // namespace zolvan::simdata
