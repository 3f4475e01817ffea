/*
 * Holds the vehicles of a run by number and recycles removed ones through a spare list. A removed
 * object stays alive but may come back under another number, so a pointer kept after removal can
 * later denote a different vehicle.
 */
#include "platform/netmodel/vehicle.h"

#include <utility>

CVehicle::CVehicle() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicle, "vehicle", "vehicles") { t.Attr("no", &CVehicle::no, 0u).Key(); }

CVehicle* CVehicleManager::AddVehicleToNetwork(uint32_t number, bool /*flag*/) {
  if (number == 0 || vehicles_.contains(number)) return nullptr;
  std::unique_ptr<CVehicle> vehicle;
  if (spare_.empty()) {
    vehicle = std::make_unique<CVehicle>();
  } else {
    vehicle = std::move(spare_.back());
    spare_.pop_back();
  }
  // A recycled object does not pass through the constructor again, so its number, network and
  // simulation data are set here.
  vehicle->no = number;
  vehicle->SetNetwork(&network_);
  vehicle->SetSimData(nullptr);
  CVehicle* raw = vehicle.get();
  vehicles_.emplace(number, std::move(vehicle));
  return raw;
}

void CVehicleManager::RemoveVehicleFromNetwork(const CVehicle* vehicle, bool /*flag*/) {
  if (!vehicle) return;
  const auto it = vehicles_.find(vehicle->no);
  // Comparing the address as well protects a newer vehicle that has taken over the same number.
  if (it == vehicles_.end() || it->second.get() != vehicle) return;
  spare_.push_back(std::move(it->second));
  vehicles_.erase(it);
}

CVehicle* CVehicleManager::Find(uint32_t number) const {
  const auto it = vehicles_.find(number);
  return it == vehicles_.end() ? nullptr : it->second.get();
}

void CVehicleManager::Clear() {
  vehicles_.clear();
  spare_.clear();
}
