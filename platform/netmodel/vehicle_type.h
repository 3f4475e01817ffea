#pragma once
// CVehicleType: the vehicles of one kind: category, shape (from its 2D/3D
// model distribution), acceleration and deceleration functions, the
// distributions its vehicles draw power, weight, occupancy and colours from,
// an optional external driver model, and public-transport values.
// CVehicleTypeManager adds the network-wide maximum vehicle length.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/parking_lot_selection_parameters.h"
#include "platform/netmodel/stable_item_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Attribute names the program binds by name.
inline constexpr const char* kVehicleTypeEmissionLayerAttr = "emissionLayer";

enum VehicleCategory : int32_t {
  VehicleCategoryCar = 1,
  VehicleCategoryHGV = 2,
  VehicleCategoryBus = 3,
  VehicleCategoryTram = 4,
  VehicleCategoryPedestrian = 5,
  VehicleCategoryBike = 6,
};

class CVehicleType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleType, kNetObjectTypeVehicleType)

 public:
  CVehicleType();

  std::string name;
  VehicleCategory category = VehicleCategoryCar;
  CKeyRef<CModel2D3DDistribution> model2D3DDistr;
  CKeyRef<CColorDistribution> color1Distr;
  CKeyRef<CColorDistribution> color2Distr;  // none: colour 1 is used
  CKeyRef<CColorDistribution> color3Distr;
  CKeyRef<CColorDistribution> color4Distr;
  CKeyRef<COccupancyDistribution> occupDistr;
  CKeyRef<CPowerDistribution> powerDistr;    // kW
  CKeyRef<CWeightDistribution> weightDistr;  // t
  CKeyRef<CMaxAccelerationFunction> maxAccelFunc;
  CKeyRef<CDesAccelerationFunction> desAccelFunc;
  CKeyRef<CMaxDecelerationFunction> maxDecelFunc;
  CKeyRef<CDesDecelerationFunction> desDecelFunc;
  std::string emissionClass;
  bool extDriverModel = false;        // driven by an external driver model
  std::string driverModelDll;         // its library
  std::string driverModelParamFile;   // its parameter file
  bool extEmissionModel = false;      // emissions from the external emission model
  uint32_t emissionLayer = 0;         // layer of the loaded layer file (1-based); 0: none
  uint32_t equipment = 0;             // bit set of equipment flags (EquipmentIsSet)
  // Route choice costs: weights of travel time, distance and link cost.
  double costCoeffTime = 0.0;
  double costCoeffDist = 0.0;
  double costCoeffLinkCost = 0.0;
  // Public transport.
  uint32_t capacity = 0;           // passengers
  double alightTime = 0.0;         // s per alighting passenger
  double boardTime = 0.0;          // s per boarding passenger
  double clearanceTime = 0.0;      // s after the last passenger
  bool boardAfterAlight = false;   // boarding starts when alighting has ended
  std::vector<std::unique_ptr<CDoor>> doors;
  // Weights of the destination parking-lot choice, at most one set per key;
  // a key without a set weighs everything 0.
  // Kept in place as the list grows: an undoable edit holds the set it changed.
  CStableItemList<CParkingLotSelectionParameters> parkLotSelParams;

  VehicleCategory GetCategory() const { return category; }
  CModel2D3DDistribution* GetModel2D3DDistribution() const { return model2D3DDistr.get(); }
  // Length and width (m) of the first model of the distribution; 0 without.
  double GetLength() const;
  double GetWidth() const;
  // Shortest and longest model (m).
  void GetMinMaxLength(double& minLength, double& maxLength) const;
  CMaxAccelerationFunction* GetMaxAccelerationFunction() const { return maxAccelFunc.get(); }
  CDesAccelerationFunction* GetDesAccelerationFunction() const { return desAccelFunc.get(); }
  CMaxDecelerationFunction* GetMaxDecelerationFunction() const { return maxDecelFunc.get(); }
  CDesDecelerationFunction* GetDesDecelerationFunction() const { return desDecelFunc.get(); }
  bool UsesExternalDriverModel() const { return extDriverModel; }
  const std::string& GetDriverModelParameterFile() const { return driverModelParamFile; }
  bool EquipmentIsSet(uint32_t flag) const { return (equipment & flag) == flag && flag != 0; }
  const CStableItemList<CParkingLotSelectionParameters>& GetParkingLotSelectionParameters() const {
    return parkLotSelParams;
  }
  // The set under `key`; one of all-0 coefficients when the type has none.
  const CParkingLotSelectionParameters& GetParkingLotSelectionParameters(ParkingLotSelection key) const;
  // Sets the coefficients under `key`, adding the set when there is none.
  CParkingLotSelectionParameters& SetParkingLotSelectionParameters(ParkingLotSelection key, double costCoeff,
                                                                   double attractionCoeff, double destDistCoeff,
                                                                   double routeCoeff, double availabilityCoeff);

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CVehicleTypeManager : public CNetObjectManager<CVehicleType> {
 public:
  // The longest model length (m) over every vehicle type; 0 without types.
  double GetMaxVehicleLength() const;
};
