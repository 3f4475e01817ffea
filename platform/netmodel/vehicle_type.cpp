/*
 * Defines the attributes of a vehicle type with their defaults, and answers questions about its
 * size and its parking-lot weights. Sizes are not stored here but read through the 2D/3D model
 * distribution, and come out as 0 when that leads to no model. Parking-lot parameters form a list
 * searched by key, where reading a missing key gives a shared default set and writing one adds an
 * entry. The manager builds on the length range of the types to find the longest vehicle in the
 * network.
 */
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {
constexpr double kDefaultCostCoeffTime = 1.0;
// Seconds; serves as the default of both alightTime and boardTime, so a change here moves both.
constexpr double kDefaultPassengerTimeS = 2.0;
constexpr double kDefaultClearanceTimeS = 3.0;
}  // namespace

CVehicleType::CVehicleType() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleType, "vehicleType", "vehicleTypes") {
  using V = CVehicleType;
  t.Attr("no", &V::no, 0u).Key();
  t.Attr("name", &V::name, std::string());
  // The numbers are the values paired with the names in the attribute table, so they have to agree
  // with the enumeration behind category.
  t.Enum("category", &V::category, VehicleCategoryCar,
         {{1, "car"}, {2, "hgv"}, {3, "bus"}, {4, "tram"}, {5, "pedestrian"}, {6, "bike"}});
  t.Ref("model2D3DDistr", &V::model2D3DDistr);
  t.Ref("color1Distr", &V::color1Distr);
  t.Ref("color2Distr", &V::color2Distr);
  t.Ref("color3Distr", &V::color3Distr);
  t.Ref("color4Distr", &V::color4Distr);
  t.Ref("occupDistr", &V::occupDistr);
  t.Ref("powerDistr", &V::powerDistr);
  t.Ref("weightDistr", &V::weightDistr);
  t.Ref("maxAccelFunc", &V::maxAccelFunc);
  t.Ref("desAccelFunc", &V::desAccelFunc);
  t.Ref("maxDecelFunc", &V::maxDecelFunc);
  t.Ref("desDecelFunc", &V::desDecelFunc);
  t.Attr("emissionClass", &V::emissionClass, std::string());
  t.Attr("extDriverModel", &V::extDriverModel, false);
  t.Attr("driverModelDll", &V::driverModelDll, std::string());
  t.Attr("driverModelParamFile", &V::driverModelParamFile, std::string());
  t.Attr("extEmissionModel", &V::extEmissionModel, false);
  t.Attr(kVehicleTypeEmissionLayerAttr, &V::emissionLayer, 0u);
  t.Attr("equipment", &V::equipment, 0u);
  // Of the three cost coefficients only this one starts above 0; distance and link cost have no
  // weight until they are set.
  t.Attr("costCoeffTime", &V::costCoeffTime, kDefaultCostCoeffTime);
  t.Attr("costCoeffDist", &V::costCoeffDist, 0.0);
  t.Attr("costCoeffLinkCost", &V::costCoeffLinkCost, 0.0);
  t.Attr("capacity", &V::capacity, 0u);
  t.Attr("alightTime", &V::alightTime, kDefaultPassengerTimeS, "s").Min(0.0);
  t.Attr("boardTime", &V::boardTime, kDefaultPassengerTimeS, "s").Min(0.0);
  t.Attr("clearanceTime", &V::clearanceTime, kDefaultClearanceTimeS, "s").Min(0.0);
  t.Attr("boardAfterAlight", &V::boardAfterAlight, false);
  t.Children("doors", "door", &V::doors);
  t.Children("parkLotSelParams", "parkLotSelParam", &V::parkLotSelParams);
}

// The first model of the distribution stands for the whole type, so this can differ from the
// length of a vehicle that uses another model. Use GetMinMaxLength where the spread matters.
double CVehicleType::GetLength() const {
  const CModel2D3DDistribution* d = model2D3DDistr.get();
  const CModel2D3D* m = d ? d->GetFirstModel() : nullptr;
  return m ? m->GetLength() : 0.0;
}

double CVehicleType::GetWidth() const {
  const CModel2D3DDistribution* d = model2D3DDistr.get();
  const CModel2D3D* m = d ? d->GetFirstModel() : nullptr;
  return m ? m->GetWidth() : 0.0;
}

void CVehicleType::GetMinMaxLength(double& minLength, double& maxLength) const {
  // Both results are set first so that the caller gets 0 and 0, and not leftover values, when
  // there is no distribution.
  minLength = maxLength = 0;
  if (const CModel2D3DDistribution* d = model2D3DDistr.get()) d->GetMinMaxLength(minLength, maxLength);
}

// Returns the first set with the key. The reference points into the list of this type, so do not
// keep it across a change to that list.
const CParkingLotSelectionParameters& CVehicleType::GetParkingLotSelectionParameters(ParkingLotSelection key) const {
  for (const CParkingLotSelectionParameters& p : parkLotSelParams)
    if (p.key == key) return p;
  // One default-built set is shared by all vehicle types and all missing keys. Its key member is
  // therefore not the key asked for, and a caller cannot tell from it which key was missing.
  static const CParkingLotSelectionParameters kNoWeights;
  return kNoWeights;
}

// Overwrites all five coefficients of the set with this key, or adds a set when there is none. If
// the key occurs twice, the first set is changed, which is also the one
// GetParkingLotSelectionParameters finds.
CParkingLotSelectionParameters& CVehicleType::SetParkingLotSelectionParameters(ParkingLotSelection key,
                                                                               double costCoeff,
                                                                               double attractionCoeff,
                                                                               double destDistCoeff, double routeCoeff,
                                                                               double availabilityCoeff) {
  auto it = std::find_if(parkLotSelParams.begin(), parkLotSelParams.end(),
                         [key](const CParkingLotSelectionParameters& p) { return p.key == key; });
  // The end iterator must not be dereferenced, so a missing key becomes a null pointer that leads
  // into the branch below.
  CParkingLotSelectionParameters* set = it == parkLotSelParams.end() ? nullptr : &*it;
  if (!set) {
    CParkingLotSelectionParameters added;
    added.SetOwner(this);
    added.key = key;
    // The pointer is taken from the element inside the list, after the insertion, so the
    // coefficients below reach the stored set and not the moved-from local one.
    set = &parkLotSelParams.emplace_back(std::move(added));
  }
  set->costCoeff = costCoeff;
  set->attractionCoeff = attractionCoeff;
  set->destDistCoeff = destDistCoeff;
  set->routeCoeff = routeCoeff;
  set->availabilityCoeff = availabilityCoeff;
  return *set;
}

std::vector<std::pair<std::string, std::string>> CVehicleType::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // These tests look at the keys only: they report a reference that was not set, while a key that
  // is set passes even if no such object exists.
  if (!model2D3DDistr.key) problems.push_back({"model2D3DDistr", "a 2D/3D model distribution for every vehicle type"});
  if (!maxAccelFunc.key) problems.push_back({"maxAccelFunc", "a maximum acceleration function"});
  if (!desAccelFunc.key) problems.push_back({"desAccelFunc", "a desired acceleration function"});
  if (!maxDecelFunc.key) problems.push_back({"maxDecelFunc", "a maximum deceleration function"});
  if (!desDecelFunc.key) problems.push_back({"desDecelFunc", "a desired deceleration function"});
  // The library name matters only with the external driver model on; an empty name is fine
  // otherwise.
  if (extDriverModel && driverModelDll.empty())
    problems.push_back({"driverModelDll", "a driver model library when the external driver model is on"});
  // Compares each set with those before it, so a pair is seen once and a set is not compared with
  // itself. A key used by three sets gives three problems, for the index pairs (1, 0), (2, 0) and
  // (2, 1).
  for (std::size_t i = 0; i < parkLotSelParams.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (parkLotSelParams[k].key == parkLotSelParams[i].key)
        problems.push_back({"parkLotSelParams", "one parking-lot selection parameter set per key, got key " +
                                                    std::to_string(parkLotSelParams[i].key) + " twice"});
  return problems;
}

// Takes the upper end of each type's length range, not the first model's length, so a long model
// further down a distribution counts too. Types with upper lengths 4.5, 12 and 0 give 12; without
// any types the result is 0.
double CVehicleTypeManager::GetMaxVehicleLength() const {
  double longest = 0;
  for (const CVehicleType& t : *this) {
    double lo = 0, hi = 0;
    t.GetMinMaxLength(lo, hi);
    longest = std::max(longest, hi);
  }
  return longest;
}
