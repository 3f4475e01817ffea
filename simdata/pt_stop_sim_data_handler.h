#pragma once
// Public-transport stops at run time: each stop gets a stop-object element
// (kind 9, code 'H') at its internal stop-sign position in its lane's list,
// showing red, so that a line's vehicle that serves the stop halts before it
// (whether it does is decided per vehicle); each boarding volume gets its
// passenger record.

#include "simdata/sim_data_handler.h"

#include <cstdint>

class CPTStop;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

inline constexpr char kCodePTStop = 'H';

class CPTStopSimData {
 public:
  explicit CPTStopSimData(kernel::TFahrzeug* element) : element_(element) {}
  kernel::TFahrzeug* GetElement() const { return element_; }

 private:
  kernel::TFahrzeug* element_;  // belongs to the lane list
};

class CPTStopSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPTStopSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // The stop elements (for stops whose lane has a record) and the boarding
  // volumes' records. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists.
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
