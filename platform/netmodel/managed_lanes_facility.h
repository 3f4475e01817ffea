#pragma once
// CManagedLanesFacility: tolled managed lanes beside general-purpose lanes.
// Per time interval of set 9 a CTimeIntervalPricingModel gives the toll of
// each occupancy class (SOV, HOV2, HOV3+), fixed or computed by a
// CTollPricingCalculationModel from the measured time saving. A binary logit
// model with scale s and coefficients bc (cost), bt (time saving) and k
// (constant) decides whether a vehicle takes the managed route; a vehicle
// type may have coefficients of its own (CVehClassDecisionModel). The toll
// is recomputed at every interval change and every update interval.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CManagedLanesFacility;
class CTimeInterval;
class CVehicleType;

// The toll of one occupancy class from the managed lanes' current state: a
// base toll plus a toll per minute of time saving, kept within a minimum and
// a maximum.
class CTollPricingCalculationModel : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CTollPricingCalculationModel, kNetObjectTypeTollPricingCalculationModel)

 public:
  CTollPricingCalculationModel();

  std::string name;
  double baseToll = 0.0;       // currency units
  double tollPerMinute = 0.0;  // currency units per minute of time saving
  double minToll = 0.0;
  double maxToll = 0.0;

  // `timeSavingMin` in minutes, `managedSpeedKmh` the mean speed on the
  // managed routes (km/h; this model prices by time saving alone).
  double GetTollPrice(double timeSavingMin, double managedSpeedKmh) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CTimeIntervalPricingModel : public COwnedNetObject<CManagedLanesFacility> {
  ZOLVAN_NET_OBJECT_CLASS(CTimeIntervalPricingModel, kNetObjectTypeTimeIntervalPricingModel)

 public:
  CTimeIntervalPricingModel();
  void SetOwner(CManagedLanesFacility* owner);

  uint32_t timeInt = 1;  // number of the interval in set 9
  // Fixed tolls (currency units); a negative toll closes the managed lanes
  // to the class.
  double tollSOV = 0.0;
  double tollHOV2 = 0.0;
  double tollHOV3Plus = 0.0;
  // Optional calculation models that replace the fixed tolls.
  CKeyRef<CTollPricingCalculationModel> tollPricingModelSOV;
  CKeyRef<CTollPricingCalculationModel> tollPricingModelHOV2;
  CKeyRef<CTollPricingCalculationModel> tollPricingModelHOV3Plus;

  bool HasTollPricingModelSOV() const { return tollPricingModelSOV.get() != nullptr; }
  bool HasTollPricingModelHOV2() const { return tollPricingModelHOV2.get() != nullptr; }
  bool HasTollPricingModelHOV3Plus() const { return tollPricingModelHOV3Plus.get() != nullptr; }

 protected:
  uint32_t GetItemNumber() const override { return timeInt; }
};

// Decision coefficients of one vehicle type at a facility.
class CVehClassDecisionModel : public COwnedNetObject<CManagedLanesFacility> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassDecisionModel, kNetObjectTypeVehClassDecisionModel)

 public:
  CVehClassDecisionModel();
  void SetOwner(CManagedLanesFacility* owner);

  CKeyRef<CVehicleType> vehType;
  double costCoeff = 0.0;      // bc, per currency unit
  double timeCoeff = 0.0;      // bt, per minute
  double constant = 0.0;       // k

 protected:
  uint32_t GetItemNumber() const override { return vehType.key; }
};

class CManagedLanesFacility : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CManagedLanesFacility, kNetObjectTypeManagedLanesFacility)

 public:
  CManagedLanesFacility();

  std::string name;
  uint32_t updInt = 0;  // s between toll updates within an interval
  // Default decision model.
  double logitScale = 0.0;  // s
  double costCoeff = 0.0;   // bc
  double timeCoeff = 0.0;   // bt
  double constant = 0.0;    // k
  std::vector<std::unique_ptr<CTimeIntervalPricingModel>> timeIntPricingModels;
  std::vector<std::unique_ptr<CVehClassDecisionModel>> vehTypeDecisionModels;

  uint32_t GetUpdateInterval() const { return updInt; }
  // The pricing model of `interval` (an interval of set 9), or null.
  const CTimeIntervalPricingModel* GetTimeIntervalPricingModel(const CTimeInterval& interval) const;
  // The vehicle type's own decision model, or null.
  const CVehClassDecisionModel* GetDecisionModelForVehicleType(const CVehicleType* type) const;

  CTimeIntervalPricingModel& AddPricingModel(uint32_t intervalNumber, double sov, double hov2, double hov3Plus);
  CVehClassDecisionModel& AddDecisionModel(CVehicleType* type, double bc, double bt, double k);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
