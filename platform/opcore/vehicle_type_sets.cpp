/*
 * Groups vehicle types with equal cost coefficients and identical blocked lanes into sets held in
 * one file-wide vector. ErzeugeFahrzeugtypmengen() fills that vector and has to run before the
 * lookups, which find nothing otherwise. A set's number is its index plus one, and
 * FahrzeugmengeNr() relies on this. The export function works on copies, so its renumbering leaves
 * the global sets alone.
 */
#include "platform/opcore/vehicle_type_sets.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>

namespace {

// Pointers from FahrzeugmengeNr() dangle once the sets are rebuilt or freed.
std::vector<TFahrzeugtypmenge> g_sets;

// The lanes a vehicle type may not use, as a sorted list of (link, lane).
std::vector<std::pair<uint32_t, std::size_t>> BlockedLanes(const CNetworkBase& network, const CVehicleType& type) {
  std::vector<std::pair<uint32_t, std::size_t>> blocked;
  for (CLink& link : network.GetLinkManager())
    for (std::size_t i = 1; i <= link.GetNumLanes(); ++i)
      if (link.GetLane(i)->IsBlockedForVehicleType(&type)) blocked.emplace_back(link.no, i);
  return blocked;
}

}  // namespace

void ErzeugeFahrzeugtypmengen(const CNetworkBase& network) {
  g_sets.clear();
  // Runs parallel to g_sets: entry i holds the blocked lanes of set i, so both vectors must grow
  // together.
  std::vector<std::vector<std::pair<uint32_t, std::size_t>>> blockedOfSet;
  for (CVehicleType& type : network.GetVehicleTypeManager()) {
    auto blocked = BlockedLanes(network, type);
    auto same = [&](std::size_t i) {
      const TFahrzeugtypmenge& s = g_sets[i];
      // The coefficients are compared exactly, so even a rounding difference puts two types into
      // separate sets.
      return s.a == type.costCoeffTime && s.b == type.costCoeffDist && s.c == type.costCoeffLinkCost &&
             blockedOfSet[i] == blocked;
    };
    std::size_t i = 0;
    while (i < g_sets.size() && !same(i)) ++i;
    if (i == g_sets.size()) {
      TFahrzeugtypmenge set;
      set.number = static_cast<uint32_t>(g_sets.size() + 1);
      set.a = type.costCoeffTime;
      set.b = type.costCoeffDist;
      set.c = type.costCoeffLinkCost;
      g_sets.push_back(set);
      blockedOfSet.push_back(std::move(blocked));
    }
    // Serves both cases: after a push, i is the index of the new set.
    g_sets[i].vehicleTypes.push_back(type.no);
  }
}

void FahrzeugtypmengenFreigeben() { g_sets.clear(); }

const std::vector<TFahrzeugtypmenge>& AlleFahrzeugtypmengen() { return g_sets; }

uint32_t FahrzeugmengeFztypNr(uint32_t vehicleType) {
  for (const TFahrzeugtypmenge& s : g_sets)
    if (std::find(s.vehicleTypes.begin(), s.vehicleTypes.end(), vehicleType) != s.vehicleTypes.end()) return s.number;
  return 0;
}

const TFahrzeugtypmenge* FahrzeugmengeNr(uint32_t number) {
  return number >= 1 && number <= g_sets.size() ? &g_sets[number - 1] : nullptr;
}

std::vector<TFahrzeugtypmenge> ErzeugeFahrzeugtypmengenFuerMERVOExport(const std::vector<uint32_t>& demandTypes,
                                                                       bool& distinguish) {
  std::vector<TFahrzeugtypmenge> sets;
  for (const TFahrzeugtypmenge& global : g_sets) {
    TFahrzeugtypmenge set = global;
    set.vehicleTypes.clear();
    for (const uint32_t type : global.vehicleTypes)
      if (std::find(demandTypes.begin(), demandTypes.end(), type) != demandTypes.end()) set.vehicleTypes.push_back(type);
    if (set.vehicleTypes.empty()) continue;
    // Counts only the sets kept: if global sets 1 and 3 hold demand types, they become 1 and 2
    // here.
    set.number = static_cast<uint32_t>(sets.size() + 1);
    sets.push_back(std::move(set));
  }
  distinguish = sets.size() > 1;
  return sets;
}
