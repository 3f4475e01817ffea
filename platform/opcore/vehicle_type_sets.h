#pragma once
// Vehicle-type sets of the dynamic assignment ("Fahrzeugtypmengen"). Vehicle
// types that weigh the costs of a path alike and may use the same lanes see
// the same edge costs and closures, so the assignment keeps shares, costs
// and evaluations per set rather than per vehicle type. Sets are numbered
// from 1 in the order of the first vehicle type (by number) of each set.

#include <cstdint>
#include <vector>

class CNetworkBase;

struct TFahrzeugtypmenge {
  uint32_t number = 0;
  std::vector<uint32_t> vehicleTypes;  // numbers, ascending
  // Cost coefficients of the set: travel time, distance, link cost.
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

// Builds the sets of `network`'s vehicle types ("ErzeugeFahrzeugtypmengen",
// create vehicle-type sets), replacing those built before.
void ErzeugeFahrzeugtypmengen(const CNetworkBase& network);
// Frees the sets ("FahrzeugtypmengenFreigeben").
void FahrzeugtypmengenFreigeben();
// The sets in number order ("AlleFahrzeugtypmengen", all vehicle-type sets).
const std::vector<TFahrzeugtypmenge>& AlleFahrzeugtypmengen();
// Number of the set holding vehicle type `vehicleType`; 0 when none
// ("FahrzeugmengeFztypNr").
uint32_t FahrzeugmengeFztypNr(uint32_t vehicleType);
// The set numbered `number`; null when none ("FahrzeugmengeNr").
const TFahrzeugtypmenge* FahrzeugmengeNr(uint32_t number);

// The vehicle-type sets of an export to the planning product
// ("ErzeugeFahrzeugtypmengenFuerMERVOExport", create vehicle-type sets for
// the export): one set per set of AlleFahrzeugtypmengen that holds a type of
// `demandTypes`, numbered from 1 in that order, with those demand types.
// `distinguish` tells whether the export tells vehicle types apart at all:
// false when every demand type lies in one set, which is then the only one.
// Empty without demand types (or before the sets were built).
std::vector<TFahrzeugtypmenge> ErzeugeFahrzeugtypmengenFuerMERVOExport(const std::vector<uint32_t>& demandTypes,
                                                                       bool& distinguish);
