#pragma once
// CDesSpeedDecisionSimDataHandlerImpl: gives every desired-speed decision a
// marker element (kind 13) on its lane at its position, so that the routing
// sub-step finds the vehicles that passed it. The element is the decision's
// run-time record; it lives in the lane list and goes with the lane records.

#include "simdata/sim_data_handler.h"

namespace zolvan::simdata {

class CDesSpeedDecisionSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CDesSpeedDecisionSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // One marker per decision whose lane has a record, inserted sorted and
  // appended to the registry's decision-marker list. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Detaches the markers; the lane lists release them.
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
