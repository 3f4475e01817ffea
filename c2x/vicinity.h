#pragma once
// Zolvan2ZCom: owns the C2X bridge module for the life of the simulator
// side and answers its vicinity question from the vehicles collected in the
// current step: which equipped vehicles (C2X vehicles and roadside units)
// lie within a radius of a given one.
//
// The search runs on a two-dimensional range tree over the collected
// positions, built at the first question of a step (a step nobody asks in
// costs nothing), then filters the square's hits by their distance.

#include "platform/c2xbridge/zcom_module.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace zolvan::c2x {

struct Registries;

class Zolvan2ZCom {
 public:
  // Creates the bridge module with the vicinity question as its callback.
  explicit Zolvan2ZCom(const Registries& registries);
  // Destroys the module.
  ~Zolvan2ZCom();
  Zolvan2ZCom(const Zolvan2ZCom&) = delete;
  Zolvan2ZCom& operator=(const Zolvan2ZCom&) = delete;

  // Vehicle `vehicle` (a C2X vehicle, else a roadside unit) and the other
  // collected vehicles at a distance of at most `radius` m from it, in the
  // order they were collected. An unknown vehicle gets x and y NaN, link 0
  // and no neighbours; a radius below 0 or NaN finds no neighbours.
  VicinityInformation QueryVicinity(std::uint32_t vehicle, double radius) const;
  // Forgets the tree of the last step; called after every collection.
  void StepCollected();

  ZCOMModule* Module() const { return module_; }

  // The square of every question is clamped to these bounds; they start
  // unbounded, so nothing is cut off.
  double lowestX = -std::numeric_limits<double>::infinity();
  double highestY = std::numeric_limits<double>::infinity();
  double highestX = std::numeric_limits<double>::infinity();
  double lowestY = -std::numeric_limits<double>::infinity();

 private:
  class Tree;
  const Registries& registries_;
  mutable std::unique_ptr<Tree> tree_;  // null until the first question of a step
  ZCOMModule* module_ = nullptr;
};

}  // namespace zolvan::c2x
