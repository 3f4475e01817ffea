#pragma once
// Keeps the global network and the animation recorder's switch as they were
// around a test that records or replays: no run and no recording left over.

#include "platform/netmodel/network.h"
#include "platform/opcore/ani_records.h"
#include "run/run_control.h"
#include "tests/common/global_run.h"

#include <memory>

namespace zolvan::app::testing {

class ReplayScope {
 public:
  ReplayScope() : previous_(SetGlobalNetwork(nullptr)) { zolvan::testing::ResetRunState(); }
  ~ReplayScope() {
    run::StopSimulation();
    CANIRecorderManager::SetANIRecording(false);
    SetGlobalNetwork(std::move(previous_));
    zolvan::testing::ResetRunState();
  }
  ReplayScope(const ReplayScope&) = delete;
  ReplayScope& operator=(const ReplayScope&) = delete;

 private:
  std::unique_ptr<CNetwork> previous_;
};

}  // namespace zolvan::app::testing
