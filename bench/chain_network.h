/*
 * Builds a synthetic road network in memory, sized by one number. BuildChainNetwork first creates
 * the shared objects, from driving behaviour to vehicle composition, then lays out the links row
 * by row, each chain on its own y. The first link of a chain gets a vehicle input, and each later
 * one a connector from the link before it. Objects refer to each other by pointer, so what is
 * referred to is created first, and its address is taken before it is moved into the network.
 */
#pragma once
// A generated network for the file benchmarks: chains of a few links joined
// by connectors, each chain with a vehicle input, and the behaviours, types
// and functions they need to pass the reader's checks.

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"

#include <cstdint>

namespace bench {

inline constexpr int kLinksPerChain = 5;  // every fifth link starts a chain with an input
inline constexpr double kLinkLengthM = 250.0;
inline constexpr double kLaneWidthM = 3.5;
inline constexpr double kChainSpacingM = 50.0;
inline constexpr double kVolumeVehPerHour = 600.0;
// Connectors are numbered above every link.
inline constexpr uint32_t kConnectorNoOffset = 100000;

// Fills net with `links` links in chains of a few links joined by
// connectors, each chain with a vehicle input, and what they refer to.
inline void BuildChainNetwork(CNetworkBase& net, int links) {
  auto behavior = net.GetDrivingBehaviorManager().New(1);
  auto type = net.GetLinkBehaviorTypeManager().New(1);
  type->drivingBehaviorDef.Set(behavior.get());
  // Taken before the move below, because every link and connector refers to this type later.
  CLinkBehaviorType* linkType = type.get();
  net.InsertObject(std::move(behavior), "");
  net.InsertObject(std::move(type), "");
  auto set = net.GetTimeIntervalSetManager().New(TimeIntervalSetNoVehicleInput);
  set->AddInterval(0.0);
  net.InsertObject(std::move(set), "");
  // One vehicle type, complete enough for the reader's checks.
  auto model = net.GetManager<CModel2D3D>().New(1);
  model->segments.emplace_back();
  auto models = net.GetManager<CModel2D3DDistribution>().New(1);
  models->AddElement(model.get(), 1.0);
  auto maxAcc = net.GetManager<CMaxAccelerationFunction>().New(1);
  maxAcc->points.emplace_back(0.0, 3.5, 3.0, 4.0);
  auto desAcc = net.GetManager<CDesAccelerationFunction>().New(1);
  desAcc->points.emplace_back(0.0, 3.0, 2.5, 3.5);
  auto maxDec = net.GetManager<CMaxDecelerationFunction>().New(1);
  maxDec->points.emplace_back(0.0, -7.5, -8.0, -7.0);
  auto desDec = net.GetManager<CDesDecelerationFunction>().New(1);
  desDec->points.emplace_back(0.0, -2.8, -3.0, -2.5);
  auto car = net.GetVehicleTypeManager().New(1);
  car->model2D3DDistr.Set(models.get());
  car->maxAccelFunc.Set(maxAcc.get());
  car->desAccelFunc.Set(desAcc.get());
  car->maxDecelFunc.Set(maxDec.get());
  car->desDecelFunc.Set(desDec.get());
  auto speeds = net.GetDesSpeedDistributionManager().New(50);
  speeds->SetDataPoints({{48.0, 0.0}, {58.0, 1.0}});
  auto mix = net.GetManager<CVehicleComposition>().New(1);
  mix->AddRelFlow(car.get(), speeds.get(), 1.0);
  CVehicleComposition* composition = mix.get();
  // The insertions wait until all references among these objects are set, since the local handles
  // are given up here.
  net.InsertObject(std::move(model), "");
  net.InsertObject(std::move(models), "");
  net.InsertObject(std::move(maxAcc), "");
  net.InsertObject(std::move(desAcc), "");
  net.InsertObject(std::move(maxDec), "");
  net.InsertObject(std::move(desDec), "");
  net.InsertObject(std::move(car), "");
  net.InsertObject(std::move(speeds), "");
  net.InsertObject(std::move(mix), "");

  CLink* previous = nullptr;
  // Links and connectors come from the same manager and share its numbers. With 12 links, the
  // links take 1 to 12 and the connectors start at 100012.
  uint32_t connectorNo = kConnectorNoOffset + static_cast<uint32_t>(links);
  for (int i = 0; i < links; ++i) {
    // For i = 7 this gives chain 1 and place 2, so link 8 starts at x = 2 x 260 = 520 and y = 50.
    // The 10 m added to the length leave a gap for the connector to bridge.
    const int chain = i / kLinksPerChain;
    const int inChain = i % kLinksPerChain;
    const double x0 = inChain * (kLinkLengthM + 10.0);
    const double y = chain * kChainSpacingM;
    auto link = net.GetLinkManager().New(static_cast<uint32_t>(i + 1));
    link->linkBehavType.Set(linkType);
    // The middle point lies 1 m to the side, so the link has a slight bend and is a little longer
    // than 250 m.
    link->polyline.points = {{x0, y}, {x0 + kLinkLengthM / 2, y + 1.0}, {x0 + kLinkLengthM, y}};
    link->AddLane(kLaneWidthM);
    link->AddLane(kLaneWidthM);
    CLink* current = link.get();
    net.InsertObject(std::move(link), "");
    // A last chain may be short: 7 links make chains of 5 and 2, with 2 inputs and 5 connectors.
    if (inChain == 0) {
      auto input = net.GetManager<CVehicleInput>().New(static_cast<uint32_t>(chain + 1));
      input->link.Set(current);
      input->AddVolume(1, kVolumeVehPerHour, InputVolumeTypeStochastic, composition);
      net.InsertObject(std::move(input), "");
    } else {
      auto con = net.GetLinkManager().New(connectorNo++);
      con->isConn = true;
      con->linkBehavType.Set(linkType);
      // Never null here: the first link of all has place 0 and takes the other branch. At the
      // start of a later chain `previous` is still the end of the chain before, but is not used.
      con->fromLink.Set(previous);
      con->fromLane = 1;
      con->fromPos = kLinkLengthM - 1.0;
      con->toLink.Set(current);
      con->toLane = 1;
      con->toPos = 1.0;
      // Matches the positions above: with x0 = 520 the previous link ends at 510, so the connector
      // runs from 509, 1 m before that end, to 521, 1 m into the current link.
      con->polyline.points = {{x0 - 11.0, y}, {x0 + 1.0, y}};
      con->AddLane(kLaneWidthM);
      con->AddLane(kLaneWidthM);
      net.InsertObject(std::move(con), "");
    }
    previous = current;
  }
}

}  // namespace bench
