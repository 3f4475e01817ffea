#pragma once
// Zones at run time: every zone gets its own random generator for the run,
// seeded with 0, so every zone draws the same sequence in every run.

#include "platform/zutils/random_number_generator.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>

class CZone;

namespace zolvan::simdata {

class CZoneSimData {
 public:
  CZoneSimData() : generator(kZoneSeed) {}
  static constexpr uint32_t kZoneSeed = 0;
  ZUtils::CSimpleRandomNumberGenerator generator;
};

// The zone's record; null outside a run.
CZoneSimData* GetZoneSimData(const CZone& zone);

class CZoneSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CZoneSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // One record per zone in manager order. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

 private:
  CNetwork& network_;
};

}  // namespace zolvan::simdata
