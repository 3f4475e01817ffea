#pragma once
// CLaneSimDataHandlerImpl: gives every lane of the network its run-time
// record (CLaneSimData, with the two sentinels of its element list) at run
// start, and places the markers at both ends of every connector lane, so that
// searches along a lane cross connectors without asking the network model.
// ClearSimData deletes the records, which releases every element still in a
// list.

#include "simdata/sim_data_handler.h"

namespace zolvan::simdata {

class CLaneSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CLaneSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CLaneSimDataHandlerImpl() override = default;

  // One record per lane; then, in a simulation or test run, for lane i of
  // every connector: an exit point (kind 12) on from-link lane fromLane + i - 1
  // at the connector's from-position, paired with an entry marker (kind 13,
  // code 'V') at 0 on the connector lane, and an exit point at the
  // connector's end on the connector lane paired with an entry marker at the
  // to-position on to-link lane toLane + i - 1. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
