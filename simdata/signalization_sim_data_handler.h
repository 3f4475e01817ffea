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

namespace zolvan::simdata {

class CSignalizationSimDataHandlerImpl : public ISimDataHandler {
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
  // The value of a WTT configuration and its format; false when missing.
  bool FindWTTValue(const CSignalController& controller, const std::wstring& configuration, int32_t number,
                    int32_t& value) const;

  // The detector's present flag, pulses and actuation.
  bool IsDetectorActive(const CDetector& detector) const;
  uint8_t GetDetectorPresence(const CDetector& detector) const;
  bool HasDetectorFrontEnds(const CDetector& detector) const;

  // The shared state of `detector`, or null outside a run.
  TSDMDet* GetDetectorState(const CDetector& detector) const;
  // The state of port `portNo` of controller `scKey` (0 for calling points).
  TSDMDet* FindDetectorSimData(uint32_t portNo, uint32_t scKey) const;
  DetectorStateMap& GetDetectorStates() { return detectorStates_; }

 private:
  CNetwork& network_;
  DetectorStateMap detectorStates_;
};

}  // namespace zolvan::simdata
