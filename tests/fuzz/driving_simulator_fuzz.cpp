// Feeds arbitrary bytes to the traffic side of the driving-simulator
// exchange as the simulator's part of the shared block: the status, the
// counts, the simulator's vehicles and its detector calls. Every vehicle the
// check lets through is placed on a small network of a straight and a bent
// link. A refused value is no finding; a crash, a hang, or a place that is no
// finite position on its link is.
//
// Input layout (little-endian): status, vehicle count and detector-call
// count (4 bytes each), then the ten vehicle slots (48 bytes each: x, y, z,
// heading, unused, speed as doubles), then the detector calls (8 bytes
// each); missing bytes read as 0.

#include "kernel/drivermodel/driving_simulator.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace dsi = zolvan::kernel::dsi;

constexpr double kCarLengthM = 4.5;
constexpr double kLaneWidthM = 3.5;

CLink* addLink(CNetwork& net, uint32_t number, std::vector<CWorldPoint> points, int lanes) {
  auto link = net.GetLinkManager().New(number);
  link->polyline.points = std::move(points);
  for (int i = 0; i < lanes; ++i) link->AddLane(kLaneWidthM);
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

const CNetwork& network() {
  static std::unique_ptr<CNetwork> net = [] {
    auto n = std::make_unique<CNetwork>();
    addLink(*n, 1, {{0.0, 0.0, 0.0}, {500.0, 0.0, 0.0}}, 2);
    addLink(*n, 2, {{0.0, 50.0, 2.0}, {100.0, 50.0, 2.0}, {150.0, 120.0, 4.0}}, 1);
    return n;
  }();
  return *net;
}

void put(std::vector<unsigned char>& block, std::size_t at, const uint8_t*& data, std::size_t& left, std::size_t n) {
  const std::size_t take = left < n ? left : n;
  std::memcpy(block.data() + at, data, take);
  data += take;
  left -= take;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> block(dsi::kVehicleRecords, 0);
  std::size_t left = size;
  put(block, dsi::kStatus, data, left, 4);
  put(block, dsi::kSimulatorVehicleCount, data, left, 4);
  put(block, dsi::kDetectorCallCount, data, left, 4);
  put(block, dsi::kSimulatorVehicles, data, left, dsi::kMaxSimulatorVehicles * dsi::kSimulatorVehicleSize);
  put(block, dsi::kDetectorCalls, data, left, dsi::kMaxDetectorCalls * dsi::kDetectorCallSize);
  const zolvan::kernel::SimulatorAnswer answer = zolvan::kernel::ReadSimulatorAnswer(block.data(), block.size());
  if (answer.vehicles.size() > static_cast<std::size_t>(dsi::kMaxSimulatorVehicles) ||
      answer.detectorCalls.size() > static_cast<std::size_t>(dsi::kMaxDetectorCalls))
    std::abort();
  for (std::size_t i = 0; i < answer.vehicles.size(); ++i) {
    const zolvan::kernel::SimulatorVehicleState& state = answer.vehicles[i];
    if (!zolvan::kernel::CheckSimulatorVehicle(static_cast<int32_t>(i), state).empty()) continue;
    zolvan::kernel::SimulatorPlace place;
    if (!zolvan::kernel::PlaceSimulatorVehicle(network(), state, kCarLengthM, place)) continue;
    if (!place.link || !std::isfinite(place.position) || place.position < 0.0 ||
        place.position > place.link->GetLength() + 1e-6 || !std::isfinite(place.lateral) ||
        place.lane < 1 || place.lane > place.link->GetNumLanes())
      std::abort();
  }
  return 0;
}
