#pragma once
// Priority rules at run time: CPriorityRuleSimDataHandlerImpl gives every
// priority rule its record (stop-line elements on its lanes) and every
// conflict marker its record (marker elements on its lanes), sets the two
// bounds the kernel's per-step evaluation starts from, and warns about
// markers whose minimum gap time would make that evaluation look very far
// back.

#include "simdata/sim_data_handler.h"

namespace zolvan::simdata {

// Minimum gap times (s) above which a marker is reported as slowing the run.
inline constexpr double kLargeGapTimeVehiclesS = 10.0;
inline constexpr double kLargeGapTimePedestriansS = 30.0;

class CPriorityRuleSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPriorityRuleSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CPriorityRuleSimDataHandlerImpl() override = default;

  // Sets the speed bound (the highest desired speed, m/s) and the maximum
  // vehicle length, creates the records of every rule and of every conflict
  // marker, and logs a warning per marker whose minimum gap time exceeds its
  // limit (into a context of its own, so that no message box opens) plus one
  // summary warning into `context` when there was any. Always true.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the marker records, then the rule records, and attaches none.
  // The elements stay in the lane lists; the lane records release them.
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
