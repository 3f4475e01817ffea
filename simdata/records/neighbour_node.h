#pragma once
// Vordermann ("vehicle ahead"): node of a vehicle's neighbour list (its leaders
// or followers). The searches fill these lists from the node pool of their
// thread and give the nodes back when the list is released.

namespace zolvan::kernel {

struct TFahrzeug;

struct Vordermann {
  Vordermann* next = nullptr;
  TFahrzeug* element = nullptr;
  double distanceOffset = 0.0;  // m, added to the position difference (across connectors)
};

}  // namespace zolvan::kernel
