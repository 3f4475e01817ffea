#pragma once
// CVehicle: a vehicle of the running simulation as the network model knows
// it, keyed by its vehicle number. CVehicleManager keeps the vehicles of the
// network's current run: the simulation adds each vehicle as it goes into a
// lane and removes it when the vehicle is released. Vehicles are no part of
// the network file and no command changes them.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CNetworkBase;

class CVehicle : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicle, kNetObjectTypeVehicle)

 public:
  CVehicle();
};

class CVehicleManager {
 public:
  explicit CVehicleManager(CNetworkBase& network) : network_(network) {}
  CVehicleManager(const CVehicleManager&) = delete;
  CVehicleManager& operator=(const CVehicleManager&) = delete;

  // A new vehicle numbered `number`; null when the number is 0 or a vehicle
  // of that number is in the network. `flag` is the caller's and kept for
  // listeners of the network model; the manager itself needs none.
  CVehicle* AddVehicleToNetwork(uint32_t number, bool flag);
  // Takes `vehicle` out of the network; a vehicle this manager does not hold
  // under its number (removed before, or of another network) is left alone.
  // Removed vehicles stay valid objects until Clear.
  void RemoveVehicleFromNetwork(const CVehicle* vehicle, bool flag);
  // The vehicle of that number, or null.
  CVehicle* Find(uint32_t number) const;
  std::size_t Count() const { return vehicles_.size(); }
  // Destroys every vehicle, held or removed: only once no element of the
  // simulation refers to one any more.
  void Clear();

 private:
  CNetworkBase& network_;
  std::unordered_map<uint32_t, std::unique_ptr<CVehicle>> vehicles_;
  // Removed vehicles are kept for the next ones: a run adds and removes
  // thousands.
  std::vector<std::unique_ptr<CVehicle>> spare_;
};
