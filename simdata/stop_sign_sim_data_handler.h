#pragma once
// Stop signs at run time: each stop sign gets a stop-object element (kind 9,
// code ' ') at its position in its lane's list, showing red (state 1) from
// the start of the run, so that vehicles reaching it halt there.
// CStopSignSimData wraps that element; the element belongs to the lane list.

#include "simdata/sim_data_handler.h"

#include <cstdint>

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

inline constexpr char kCodeStopSign = ' ';
inline constexpr int32_t kSignalStateRed = 1;

class CStopSignSimData {
 public:
  explicit CStopSignSimData(kernel::TFahrzeug* element) : element_(element) {}
  kernel::TFahrzeug* GetElement() const { return element_; }

 private:
  kernel::TFahrzeug* element_;
};

class CStopSignSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CStopSignSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // One element per stop sign whose lane has a record. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists.
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
