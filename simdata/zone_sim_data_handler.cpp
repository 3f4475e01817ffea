/*
 * Gives every zone a fresh generator record for the run; the zone's bare pointer is the only hold
 * on it, so both methods delete the old record before overwriting that pointer.
 */
#include "simdata/zone_sim_data_handler.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/zone.h"

namespace zolvan::simdata {

CZoneSimData* GetZoneSimData(const CZone& zone) { return zone.GetSimDataAs<CZoneSimData>(); }

bool CZoneSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  for (CZone& zone : network_.GetManager<CZone>()) {
    // Null when no record is attached, which delete accepts.
    delete GetZoneSimData(zone);
    zone.SetSimData(new CZoneSimData());
  }
  return true;
}

void CZoneSimDataHandlerImpl::ClearSimData() {
  for (CZone& zone : network_.GetManager<CZone>()) {
    delete GetZoneSimData(zone);
    zone.SetSimData(nullptr);
  }
}

}  // namespace zolvan::simdata
