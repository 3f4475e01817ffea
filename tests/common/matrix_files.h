#pragma once
// Matrix files for tests: a temporary folder (removed with the object) and a
// network with zones, a vehicle type in a composition and one assignment
// demand per matrix file written into that folder.

#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace zolvan::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_matrix_XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes `text` into the file `name` of the folder; its full name.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline constexpr uint32_t kMatrixVehicleType = 100;
inline constexpr uint32_t kMatrixComposition = 7;

// Zones `zones`, vehicle type 100 in composition 7.
inline void AddMatrixZonesAndComposition(CNetwork& net, std::initializer_list<uint32_t> zones) {
  for (const uint32_t number : zones) net.GetManager<CZone>().Insert(net.GetManager<CZone>().New(number));
  auto type = net.GetVehicleTypeManager().New(kMatrixVehicleType);
  CVehicleType* rawType = type.get();
  net.GetVehicleTypeManager().Insert(std::move(type));
  auto composition = net.GetManager<CVehicleComposition>().New(kMatrixComposition);
  composition->AddRelFlow(rawType, nullptr, 1.0);
  net.GetManager<CVehicleComposition>().Insert(std::move(composition));
}

// An assignment demand of composition 7 reading `file`.
inline CDynAssignDemand& AddMatrixDemand(CNetwork& net, uint32_t number, const std::string& file) {
  auto demand = net.GetManager<CDynAssignDemand>().New(number);
  demand->matrixFile = file;
  demand->vehComp.Set(&net.GetManager<CVehicleComposition>().Get(kMatrixComposition));
  CDynAssignDemand& raw = *demand;
  net.GetManager<CDynAssignDemand>().Insert(std::move(demand));
  return raw;
}

}  // namespace zolvan::testing
