#pragma once
// The C2X bridge module: the simulator's C2X side creates one module per
// run and hands it a callback through which the module asks which equipped
// vehicles are near a given vehicle. Our stand-in keeps the callback and
// answers such questions through ZCOMModuleQueryVicinity; it talks to no
// outside party of its own.

#include <cstdint>
#include <functional>
#include <vector>

// One neighbour of a vicinity answer.
struct VicinityNeighbour {
  std::int32_t vehicle = 0;
  double x = 0.0;  // world coordinates, m
  double y = 0.0;
  std::int32_t link = 0;
};

// The answer for one vehicle: its position and link, and its neighbours.
// An unknown vehicle has x and y not-a-number, link 0 and no neighbours.
struct VicinityInformation {
  double x = 0.0;
  double y = 0.0;
  std::int32_t link = 0;
  std::vector<VicinityNeighbour> neighbours;
};

// (vehicle number, radius in m) -> answer.
using VicinityCallback = std::function<VicinityInformation(std::uint32_t, double)>;

struct ZCOMModule;

// A module that asks `callback`; never null.
ZCOMModule* CreateZCOMModule(VicinityCallback callback);
// Destroys the module `*module` and sets it to null; nothing for null.
void DestroyZCOMModule(ZCOMModule** module);
// The module's question about `vehicle`, answered by its callback.
VicinityInformation ZCOMModuleQueryVicinity(ZCOMModule& module, std::uint32_t vehicle, double radius);
