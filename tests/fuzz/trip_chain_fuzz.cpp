// Feeds arbitrary bytes to the trip-chain file reader as the text of a
// trip-chain file: the preprocessing, then the relation counting over the
// zones it found. Either may refuse the file with its message; a crash, a
// hang or a read outside the relation table is a finding.

#include "assignment/trip_chain_file.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVehicleType = 100;
constexpr std::size_t kStride = 2;
// Larger zone sets are skipped: the table has one row per zone pair.
constexpr std::size_t kMaxZones = 64;

// In memory where the system has it, so that writing costs no disk time.
std::string filePath() {
  const std::filesystem::path shm("/dev/shm");
  const std::filesystem::path folder = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  return (folder / ("zolvan_fuzz_" + std::to_string(::getpid()) + ".fkt")).string();
}

CNetwork& network() {
  static std::unique_ptr<CNetwork> net = [] {
    auto n = std::make_unique<CNetwork>();
    n->GetVehicleTypeManager().Insert(n->GetVehicleTypeManager().New(kVehicleType));
    n->GetDynamicAssignment().tripChainFile = filePath();
    ErzeugeFahrzeugtypmengen(*n);
    return n;
  }();
  return *net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CNetwork& net = network();
  std::ofstream(filePath(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                       static_cast<std::streamsize>(size));
  if (zolvan::demand::FktDateiPreprocess(net)) {
    const std::vector<uint32_t> zones(zolvan::demand::FktDateiZones().begin(), zolvan::demand::FktDateiZones().end());
    if (zones.size() <= kMaxZones) {
      const uint32_t set = FahrzeugmengeFztypNr(kVehicleType);
      zolvan::demand::FktRelationTable relations(zones.size() * zones.size(),
                                                 std::vector<double>((set + 1) * kStride, 0.0));
      zolvan::demand::FktSetMatrixWithActiveRelations(net, zones, relations, 1, kStride);
    }
  }
  zolvan::demand::FktDateiClose();
  return 0;
}
