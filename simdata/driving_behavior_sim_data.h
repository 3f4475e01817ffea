#pragma once
// CDrivingBehaviorSimData: the run-time record of one driving behaviour. The
// kernel asks many times per step which class-specific lateral behaviour of
// the behaviour applies to a vehicle type; the record answers from a table
// built once at run start instead of scanning the behaviour's list and testing
// class membership on every question.
//
// A vehicle type is in the table exactly when an entry of the behaviour's
// list belongs to a class containing the type; its value is the first such
// entry in list order. Changes to lateral behaviours or classes during a run
// take effect at the next run.

#include "simdata/sim_data_handler.h"

#include <map>
#include <memory>
#include <vector>

class CDrivingBehavior;
class CVehClassLateralBehavior;
class CVehicleType;
class CVehicleTypeManager;

namespace zolvan::simdata {

class CDrivingBehaviorSimData {
 public:
  CDrivingBehaviorSimData(const CDrivingBehavior& behavior, const CVehicleTypeManager& types);
  virtual ~CDrivingBehaviorSimData() = default;

  // The lateral behaviour for vehicles of `type`, or null when none applies.
  virtual const CVehClassLateralBehavior* GetVehClassLateralBehavior(const CVehicleType* type) const;

 private:
  std::map<const CVehicleType*, const CVehClassLateralBehavior*> byType_;
};

class CDrivingBehaviorSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CDrivingBehaviorSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CDrivingBehaviorSimDataHandlerImpl() override { ClearSimData(); }

  // One record per driving behaviour, attached to it. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // The lookup of `behavior`'s record; only between InitSimData and
  // ClearSimData (null when the behaviour has no record).
  const CVehClassLateralBehavior* GetVehClassLateralBehavior(const CDrivingBehavior& behavior,
                                                             const CVehicleType* type) const;

 private:
  CNetwork& network_;
  std::vector<std::pair<CDrivingBehavior*, std::unique_ptr<CDrivingBehaviorSimData>>> records_;
};

}  // namespace zolvan::simdata
