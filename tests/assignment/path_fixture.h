#pragma once
// A small network for path tests: zones 1 and 2; lot 10 on link 1 in zone 1,
// lots 20 and 30 on link 2 in zone 2, lot 40 without zone; vehicle types
// 100 and 200. Beside it a hand-built node graph (nodes 1 .. 4) whose edges
// stand for path edges, and helpers that make paths over them.

#include "assignment/edge_values.h"
#include "assignment/path_sets.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/link_sequence.h"
#include "tests/common/assert_reports.h"
#include "tests/common/parking_network.h"

#include "services/runtime_warnings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::testing {

class PathFixture : public CollectsAssertReports {
 protected:
  void SetUp() override {
    CollectsAssertReports::SetUp();
    // The edge values searches read follow the process-wide value mode,
    // which a run leaves where its last route-guidance interval put it.
    assignment::SetLinkValueMode(0, 0);
    link1 = AddStraightLink(net, 1, 0.0);
    link2 = AddStraightLink(net, 2, 100.0);
    for (uint32_t z : {1u, 2u}) net.GetManager<CZone>().Insert(net.GetManager<CZone>().New(z));
    lot10 = AddParkingLot(net, 10, ParkingLotTypeZoneConnector, link1, 10.0, 5.0, 100);
    lot20 = AddParkingLot(net, 20, ParkingLotTypeZoneConnector, link2, 50.0, 5.0, 100);
    lot30 = AddParkingLot(net, 30, ParkingLotTypeZoneConnector, link2, 80.0, 5.0, 100);
    lot40 = AddParkingLot(net, 40, ParkingLotTypeZoneConnector, link2, 90.0, 5.0, 100);
    lot10->zone.Set(net.GetManager<CZone>().GetNoThrow(1));
    lot20->zone.Set(net.GetManager<CZone>().GetNoThrow(2));
    lot30->zone.Set(net.GetManager<CZone>().GetNoThrow(2));
    for (uint32_t t : {100u, 200u}) {
      auto type = net.GetVehicleTypeManager().New(t);
      type->costCoeffTime = t == 100 ? 1.0 : 2.0;  // two vehicle-type sets: 1 {100}, 2 {200}
      net.GetVehicleTypeManager().Insert(std::move(type));
    }
    ErzeugeFahrzeugtypmengen(net);
    for (uint32_t n = 1; n <= 4; ++n) graph.AddNode(n);
    assignment::InitWege(net);
  }
  void TearDown() override {
    assignment::FreeVehicleTypeIndexTable();
    FahrzeugtypmengenFreigeben();
    CollectsAssertReports::TearDown();
  }

  // An edge between two nodes of the graph with the given length and value.
  TLink* edge(uint32_t from, uint32_t to, double length, double value = 0.01) {
    TLink* e = graph.AddEdge(from, to, {});
    e->length = length;
    e->currentValue = value;
    return e;
  }
  // An edge with segments on network links.
  TLink* edgeOn(uint32_t from, uint32_t to, std::vector<TLinkSection> segments, double length = 10.0) {
    std::vector<CLink*> links;
    for (const TLinkSection& segment : segments) links.push_back(const_cast<CLink*>(segment.link));
    TLink* e = graph.AddEdge(from, to, std::move(segments));
    e->length = length;
    // The graph frees its edges' link sequences.
    e->linkSequence = CreateLinkSequence(links);
    return e;
  }
  // The lines that `f` writes to the runtime-warnings file.
  static std::vector<std::string> WarningsOf(const std::function<void()>& f) {
    const std::filesystem::path prefix =
        std::filesystem::temp_directory_path() / ("zolvan_path_warnings_" + std::to_string(::getpid()));
    const std::filesystem::path file = prefix.string() + ".err";
    std::filesystem::remove(file);
    app::SetRuntimeWarningsFileName(prefix.wstring());
    f();
    app::CloseRuntimeWarningsFile();
    app::SetRuntimeWarningsFileName(L"");
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(file);
    return lines;
  }
  // A path over `edges` from origin `originType` with the given settings.
  std::unique_ptr<TWeg> path(const std::vector<TLink*>& edges, int32_t originType = assignment::kPathOriginParkingLot) {
    TListeLinks* chain = nullptr;
    TListeLinks** tail = &chain;
    for (TLink* e : edges) {
      *tail = ListeLinksCreate(e);
      tail = &(*tail)->next;
    }
    auto p = assignment::WegNeu(settings, nullptr, nullptr, chain);
    p->originType = originType;
    return p;
  }

  // Path sets of every lot; paths added with `add` go from lot 10 to lot 20.
  assignment::PathSets& pathSets() {
    if (sets_.lots.empty()) {
      sets_.settings = settings;
      assignment::CreateParkingLotPathSets(sets_, net, 3);
    }
    return sets_;
  }
  assignment::TParkpZiel& relation() { return *pathSets().FindLot(10)->FindDestination(20); }
  TWeg* add(const std::vector<TLink*>& edges, double cost = 0.0) {
    TWeg* p = assignment::WegAnhaengen(relation().paths, path(edges));
    p->cost = cost;
    p->number = ++relation().lastPathNumber;
    p->originNumber = 10;
    p->destinationLotNumber = 20;
    p->shares.assign(3, 0.0);
    return p;
  }

  CNetwork net;
  assignment::PathSets sets_;
  CLink* link1 = nullptr;
  CLink* link2 = nullptr;
  CParkingLot* lot10 = nullptr;
  CParkingLot* lot20 = nullptr;
  CParkingLot* lot30 = nullptr;
  CParkingLot* lot40 = nullptr;
  NodeGraph graph;
  assignment::PathSettings settings;
};

// Lot 10 on link 1 reaches lots 20 and 30 on link 2 either over link 3
// (edge 2, value 10) or over the dearer link 4 (edge 3, value 20):
//   node 1 --e1 (link 1)--> node 2 --e2 (link 3)--> node 3 --e4 (link 2)--> node 4
//                                  --e3 (link 4)-->
class TwoRoutePathFixture : public PathFixture {
 protected:
  void SetUp() override {
    PathFixture::SetUp();
    link3 = AddStraightLink(net, 3, 200.0);
    link4 = AddStraightLink(net, 4, 300.0);
    e1 = edgeOn(1, 2, {{link1, 0.0, 100.0}}, 100.0);
    e2 = edgeOn(2, 3, {{link3, 0.0, 100.0}}, 100.0);
    e3 = edgeOn(2, 3, {{link4, 0.0, 100.0}}, 100.0);
    e4 = edgeOn(3, 4, {{link2, 0.0, 100.0}}, 100.0);
    for (TLink* middle : {e2, e3}) {
      turns.push_back(graph.AddTurn(e1, middle, {}));
      turns.push_back(graph.AddTurn(middle, e4, {}));
    }
    baseValues();
    lotEdges(pathSets());
  }
  // The values above; searches that raise what they pass need them back.
  void baseValues() {
    for (TLink* turn : turns) turn->currentValue = 1.0;
    e1->currentValue = e2->currentValue = e4->currentValue = 10.0;
    e3->currentValue = 20.0;
  }
  // Lot 10 starts on edge 1, lots 20, 30 and 40 end on edge 4.
  static void lotEdges(assignment::PathSets& sets) {
    sets.FindLot(10)->startEdges = {1};
    for (uint32_t lot : {20u, 30u, 40u}) sets.FindLot(lot)->endEdges = {4};
  }
  // The number of the middle edge (2 or 3) of a path from lot 10.
  static uint32_t middleEdgeOf(const TWeg& path) {
    return static_cast<uint32_t>(path.edges->next->next->pathLink->number);
  }

  CLink* link3 = nullptr;
  CLink* link4 = nullptr;
  TLink* e1 = nullptr;
  TLink* e2 = nullptr;
  TLink* e3 = nullptr;
  TLink* e4 = nullptr;
  std::vector<TLink*> turns;
};

}  // namespace zolvan::testing
