#pragma once
// Reduced-speed areas at run time: each area gets a lane element of kind 10
// (code 'F') at its position in its lane's list, so that approaching vehicles
// meet it like any other object. CReducedSpeedAreaSimData wraps that element;
// the element itself belongs to the lane list and goes with the lane records.

#include "simdata/sim_data_handler.h"

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

inline constexpr char kCodeReducedSpeedArea = 'F';

class CReducedSpeedAreaSimData {
 public:
  explicit CReducedSpeedAreaSimData(kernel::TFahrzeug* element) : element_(element) {}
  kernel::TFahrzeug* GetElement() const { return element_; }

 private:
  kernel::TFahrzeug* element_;
};

class CReducedSpeedAreaSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CReducedSpeedAreaSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // One element per area whose lane has a record. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists.
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
