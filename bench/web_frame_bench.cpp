// The browser's live frame: 10,000 vehicles on generated two-lane links
// (with signal heads) are written into one binary frame on one core, as the
// user-interface thread does between two steps. The goal is under 10 ms per
// frame, so that ten frames a second cost the run at most a tenth of its time.
// Reports frames and vehicles per second.

#include "gui/web/live_frame.h"
#include "gui/web/network_drawing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zolvan;

constexpr int kVehicles = 10000;
constexpr int kLinks = 250;
constexpr int kLanesPerLink = 2;
constexpr double kLinkLength = 1000.0;  // m
constexpr double kLaneWidth = 3.5;      // m
constexpr double kSpacing = 40.0;       // m between vehicles on a lane
constexpr double kSpeed = 12.0;         // m/s
constexpr double kCarLength = 4.5;      // m
constexpr double kCarWidth = 1.8;       // m
constexpr double kLinkSpacing = 20.0;   // m between parallel links
constexpr int kBends = 4;               // points per link beyond its ends

class FrameWorld {
 public:
  FrameWorld() {
    auto network = std::make_unique<CNetwork>();
    for (int i = 1; i <= kLinks; ++i) {
      auto link = network->GetLinkManager().New(static_cast<uint32_t>(i));
      // A gently bent course, so that positions are looked up along several segments.
      std::vector<CWorldPoint> points;
      for (int p = 0; p <= kBends + 1; ++p)
        points.emplace_back(kLinkLength * p / (kBends + 1), kLinkSpacing * i + (p % 2 ? 2.0 : 0.0));
      link->polyline.points = std::move(points);
      for (int l = 0; l < kLanesPerLink; ++l) link->AddLane(kLaneWidth);
      network->GetLinkManager().Insert(std::move(link));
    }
    network->GetSimulation().SetState(SimulationState::Started);
    previous_ = SetGlobalNetwork(std::move(network));
    CNetwork& net = *GetGlobalNetwork();
    kernel::ResetVehicleLifetimeState();
    const int perLane = kVehicles / (kLinks * kLanesPerLink);
    int32_t number = 1;
    for (CLink& link : net.GetLinkManager()) {
      for (const auto& lane : link.GetLanes()) {
        auto* data = new simdata::CLaneSimData(lane.get(), static_cast<int32_t>(lane->GetNumber()), CNetObjectRef(lane.get()));
        lane->SetSimData(data);
        lanes_.push_back(data);
        for (int v = 0; v < perLane; ++v) {
          kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(), kernel::kKindCar, number);
          e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, number++);
          e->position = kCarLength + kSpacing * v;
          e->simVehicle->speed = kSpeed;
          e->simVehicle->length = kCarLength;
          e->simVehicle->width = kCarWidth;
          data->InsertSorted(e);
          kernel::EnterInNumberMap(*e);
          vehicles_.push_back(e);
        }
      }
    }
    const DrawingOrigin origin = gui::web::NetworkOrigin(net);
    builder_.SetOrigin(origin.x, origin.y);
  }

  ~FrameWorld() {
    for (kernel::TFahrzeug* e : vehicles_) kernel::WithdrawFromNumberMap(*e);
    for (auto* data : lanes_) {
      data->GetLane()->SetSimData(nullptr);
      delete data;
    }
    GetGlobalNetwork()->GetSimulation().SetState(SimulationState::Stopped);
    ResetGlobalNetwork();
    if (previous_) SetGlobalNetwork(std::move(previous_));
  }

  void build(std::string& frame) { builder_.Build(*GetGlobalNetwork(), frame); }
  std::size_t vehicleCount() const { return vehicles_.size(); }

 private:
  using DrawingOrigin = gui::web::DrawingOrigin;
  std::unique_ptr<CNetwork> previous_;
  std::vector<simdata::CLaneSimData*> lanes_;
  std::vector<kernel::TFahrzeug*> vehicles_;
  gui::web::LiveFrameBuilder builder_;
};

void BM_LiveFrame(benchmark::State& state) {
  FrameWorld world;
  std::string frame;
  for (auto _ : state) {
    world.build(frame);
    benchmark::DoNotOptimize(frame.data());
  }
  gui::web::DecodedFrame decoded;
  if (!gui::web::DecodeFrame(frame, decoded) || decoded.vehicles.size() != world.vehicleCount())
    state.SkipWithError("the frame does not hold every vehicle");
  state.SetItemsProcessed(static_cast<int64_t>(world.vehicleCount()) * state.iterations());
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

BENCHMARK(BM_LiveFrame)->Unit(benchmark::kMillisecond);

}  // namespace
