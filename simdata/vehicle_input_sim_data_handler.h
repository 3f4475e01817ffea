#pragma once
// CInputSimDataHandler: what the vehicle-input and pedestrian-input handlers
// share: the current time interval of their inputs and its step-by-step
// advance. CVehicleInputSimDataHandlerImpl gives every vehicle input its
// run-time record at run start (seeded with the run seed + the input's
// number), re-seeds every record and sets up its arrivals whenever the
// current interval changes, reports the inputs that could not place all
// their vehicles at the end of the run, and deletes the records.

#include "simdata/sim_data_handler.h"

#include <cstdint>

class CTimeInterval;
class CVehicleInput;
enum InputVolumeType : int32_t;

namespace zolvan::simdata {

class VehicleInputSimData;

// Added per input number to the interval seed of an input.
inline constexpr uint32_t kInputSeedFactor = 123;

class CInputSimDataHandler {
 public:
  virtual ~CInputSimDataHandler() = default;
  // The key of the time-interval set the inputs follow.
  virtual uint32_t GetTimeIntervalSetKey() const = 0;
  // Called once whenever the current interval changes.
  virtual void OnTimeIntervalChanged(CNetwork& network, const CTimeInterval& interval) = 0;

  // Null before the first interval begins.
  const CTimeInterval* GetCurrentTimeInterval() const { return currentInterval_; }
  // At the start of each step's input processing: the first interval begins
  // in the first step whose end lies more than half a step after its start;
  // an interval is left in the first step whose end lies more than half a
  // step after its end. Calls OnTimeIntervalChanged on a change.
  void UpdateTimeInterval(CNetwork& network);

 protected:
  void forgetCurrentTimeInterval() { currentInterval_ = nullptr; }

 private:
  const CTimeInterval* currentInterval_ = nullptr;
};

// Moves `cursor` over the intervals of set `setNumber` for a step ending at
// `t` with length `dt`; true when it was set or moved.
bool AdvanceTimeIntervalCursor(const CNetwork& network, uint32_t setNumber, double t, double dt,
                               const CTimeInterval*& cursor);

class CVehicleInputSimDataHandlerImpl : public ISimDataHandler, public CInputSimDataHandler {
 public:
  explicit CVehicleInputSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CVehicleInputSimDataHandlerImpl() override = default;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes every record (a pending vehicle is released) and forgets the interval.
  void ClearSimData() override;
  // One runtime warning per input with vehicles still waiting.
  void FinishSimulation(bool periodCompleted) override;
  // Restarts an input's arrival process without re-seeding; an input
  // without a record is left alone.
  void UpdateArrivals(CVehicleInput& input, double start, double end, InputVolumeType type, double vehPerHour);

  uint32_t GetTimeIntervalSetKey() const override;
  void OnTimeIntervalChanged(CNetwork& network, const CTimeInterval& interval) override;

  CNetwork& GetNetwork() const { return network_; }

 private:
  CNetwork& network_;
};

// The record of an input; null outside a run.
VehicleInputSimData* GetVehicleInputSimData(const CVehicleInput& input);

// The vehicle-input handler of the global network's current run, or null.
CVehicleInputSimDataHandlerImpl* GetVehicleInputSimDataHandler();

}  // namespace zolvan::simdata
