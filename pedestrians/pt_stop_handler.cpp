/*
 * Runs the pedestrian side of one public-transport stop while vehicles halt there. The constructor
 * draws the random seeds and works out which waiting areas can reach which platform edges.
 * AddVehicle then uses these links to match a vehicle's doors to the edges, starts a model for its
 * interior and stores a CPTStopVehicle in vehicles_. From then on the step methods walk vehicles_
 * in order of arrival and leave the passenger exchange to each entry. Erasing an entry ends the
 * stay, and its destructor settles the pedestrians still tied to the vehicle.
 */
#include "pedestrians/pt_stop_handler.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/model_handler.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_door_matching.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_key.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <map>

namespace zolvan::pedestrians {
namespace {

// The real value every area before a door is sent to the model with; its
// meaning is the model's.
constexpr double kPTAreaReal = 0.3;

}  // namespace

// The list is built afresh on each call from the numbers stored at the stop, so a change of an
// area's use shows at the next call. The usage arrives as a plain int and is cast to the
// enumeration here.
std::vector<CPedestrianArea*> PTAreasOfStop(const CNetworkBase& network, const CPTStop& stop, int usage) {
  std::vector<CPedestrianArea*> areas;
  for (uint32_t no : stop.pedAreas)
    if (CPedestrianArea* area = network.GetManager<CPedestrianArea>().GetNoThrow(no))
      if (area->AreaIsUsedAsPTArea(static_cast<PedestrianAreaPTUsage>(usage))) areas.push_back(area);
  return areas;
}

// Members are initialised in the order of their declaration in the class, so seeds goes to
// distributions_ first and then yields first_, second_ and third_. Moving one of these
// declarations would change the random numbers of a run with the same seed.
CPTStopHandler::CPTStopHandler(CNetwork& network, const CPTStop& stop, ZUtils::CSimpleRandomNumberGenerator& seeds)
    : network_(network),
      distributions_(seeds),
      first_(seeds.GetRandomUnsignedLong()),
      second_(seeds.GetRandomUnsignedLong()),
      stop_(stop),
      third_(seeds.GetRandomUnsignedLong()) {
  // A stop without a link keeps areas_ null, and AddVehicle then turns vehicles away at once. The
  // number source looks up the geometry handler at each call, so the handler need not exist yet
  // when the stop is built.
  if (const CLink* link = stop.GetLink()) {
    areas_ = std::make_unique<CPTStopAreas>(*link, [this]() -> uint32_t {
      CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_);
      return geometry ? geometry->NextInternalAreaNumber() : 0;
    });
  }
  // This is a message and not an exit: the handler is still built, and passengers can still alight
  // at the stop.
  if (!PTAreasOfStop(network, stop, PedestrianAreaPTUsagePTPlatformEdge).empty() &&
      PTAreasOfStop(network, stop, PedestrianAreaPTUsagePTWaiting).empty())
    LogSystemForObjectInContext(GetRunMessageContext(network), stop.GetCombinedKey(),
                                L"No waiting areas defined for PT Stop %lu. The PT Stop is not used for boarding "
                                L"pedestrians.",
                                static_cast<unsigned long>(stop.GetNo()));
  intervals_ = FillBoardingData(stop);
  connectWaitingAreasAndPlatformEdges();
}

CPTStopHandler::~CPTStopHandler() = default;

const PTBoardingInterval* CPTStopHandler::GetCurrentBoardingInterval() const {
  // Half a step is taken off so that the lookup point lies inside the step and not on its border.
  // With steps of 0.2 s and a time of 60.0 s, the interval is looked up at 59.9 s.
  return FindBoardingInterval(intervals_, run::SimulationSecond() - run::TimeStepLength() / 2);
}

// Searches a path from each waiting area to each platform edge and keeps just the fact that one
// exists, not the path. The two maps are filled together and mirror each other. A pair without a
// path appears in neither, so AddVehicle offers people in that waiting area no door on that edge.
void CPTStopHandler::connectWaitingAreasAndPlatformEdges() {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  // Without a route handler both maps stay empty, and vehicles at this stop get no doors for
  // waiting passengers.
  if (!routes) return;
  const auto edges = PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTPlatformEdge);
  for (CPedestrianArea* waiting : PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTWaiting)) {
    for (CPedestrianArea* edge : edges) {
      std::vector<uint32_t> path;
      if (!routes->FindPathBetweenLocations(CNetObjectRef(waiting), CNetObjectRef(edge), path)) continue;
      waitingAreasOfEdge_[edge].push_back(waiting);
      edgesOfWaitingArea_[waiting].push_back(edge);
    }
  }
}

const std::vector<CPedestrianArea*>& CPTStopHandler::GetWaitingAreasOf(const CPedestrianArea& platformEdge) const {
  // The shared empty list lets the method return a reference even when the edge is unknown.
  static const std::vector<CPedestrianArea*> none;
  auto it = waitingAreasOfEdge_.find(&platformEdge);
  return it == waitingAreasOfEdge_.end() ? none : it->second;
}

const std::vector<CPedestrianArea*>& CPTStopHandler::GetPlatformEdgesOf(const CPedestrianArea& waitingArea) const {
  static const std::vector<CPedestrianArea*> none;
  auto it = edgesOfWaitingArea_.find(&waitingArea);
  return it == edgesOfWaitingArea_.end() ? none : it->second;
}

namespace {

// The halted vehicle as the door matching sees it: one element from its
// front to its rear on the axis of its lane.
PTStoppingVehicle stoppingVehicle(const kernel::TFahrzeug& vehicle) {
  // Dereferenced without a test, so the caller must have checked simVehicle, as AddVehicle does in
  // its first line.
  const kernel::TSimFahrzeug& r = *vehicle.simVehicle;
  PTStoppingVehicle v;
  v.number = static_cast<uint32_t>(vehicle.number);
  v.typeNumber = r.vehicleType ? r.vehicleType->GetNo() : 0;
  v.typeName = r.vehicleType ? r.vehicleType->name : std::string();
  v.width = r.width;
  v.frontPosition = vehicle.position;
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  // A vehicle that is not on a lane of a link is returned without an element and without a
  // linkPosition function, so it offers no doors to match.
  if (!lane || !link) return v;
  PTVehicleElement element;
  element.number = 1;
  element.front = lane->GoForward(vehicle.position);
  // The rear is held at the start of the lane. A vehicle 12 m long with its front at 8 m gets its
  // rear at 0, while the element's length stays 12.
  element.rear = lane->GoForward(std::max(0.0, vehicle.position - r.length));
  element.length = r.length;
  // The element borrows the doors from the vehicle type, which goes on owning them.
  if (r.vehicleType)
    for (const auto& door : r.vehicleType->doors) element.doors.push_back(door.get());
  v.elements.push_back(element);
  v.linkPosition = [link](const CWorldPoint& p) { return link->GetPolyLineSegmentList().LinkPositionOfPoint2D(p); };
  return v;
}

// Zero stands for a vehicle without a record or without a line; the number is used in messages.
uint32_t lineNumberOf(const kernel::TFahrzeug& vehicle) {
  const auto* line = vehicle.simVehicle ? static_cast<const CPTLine*>(vehicle.simVehicle->ptLine) : nullptr;
  return line ? line->GetNo() : 0;
}

}  // namespace

void CPTStopHandler::AddVehicle(kernel::TFahrzeug& vehicle, const IPTLineStop& lineStop) {
  // The areas_ test catches a stop without a link, for which the constructor made no areas.
  if (!vehicle.simVehicle || !areas_) return;
  auto& context = GetRunMessageContext(network_);
  const CNetObjectKey key(kNetObjectTypeVehicle, {static_cast<uint32_t>(vehicle.number)});
  const int stopNumber = static_cast<int>(stop_.GetNo());
  // Neither this message nor the next one stops the vehicle from being taken in; the forbidden
  // sides are passed on to the matcher through the door rules.
  if (!lineStop.alightLeft && !lineStop.alightRight)
    LogSystemForObjectInContext(context, key, L"Alighting is forbidden on both sides at PT stop %d for line %d.",
                                stopNumber, static_cast<int>(lineNumberOf(vehicle)));
  if (!lineStop.boardLeft && !lineStop.boardRight)
    LogSystemForObjectInContext(context, key, L"Boarding is forbidden on both sides at PT stop %d for line %d.",
                                stopNumber, static_cast<int>(lineNumberOf(vehicle)));

  // An edge without a simulation record has no geometry to match against and is left out.
  std::vector<PTPlatformEdge> edges;
  for (CPedestrianArea* edge : PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTPlatformEdge))
    if (const CPedestrianAreaSimData* record = CPedestrianGeometrySimDataHandlerImpl::AreaRecord(*edge))
      edges.push_back({edge, &record->GetGeometry()});
  // The matcher takes its area numbers from the same source as areas_, so that areas made by
  // either do not share a number.
  CPTDoorMatcher matcher(network_, stop_, *areas_, edges, [this]() -> uint32_t {
    CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_);
    return geometry ? geometry->NextInternalAreaNumber() : 0;
  });
  // Set before CreateDoorAreas is called, because the entry and queueing areas of boarding sides
  // reach the platform's model and the route graph through this hook.
  matcher.SetBoardingSideHook([this](const CPTEntryArea& entry, const CPTQueueingArea* front,
                                     const CPTQueueingArea* rear, const CPedestrianArea& edge) {
    AddDoorAreasToModel(entry, front, rear, edge);
  });
  PTDoorAreas doorAreas;
  auto geometry = std::make_unique<ZUtils::CLEDAGeometry>();
  std::vector<std::unique_ptr<CDoor>> defaultDoors;
  // The values are placed by position, right before left, whereas the checks above name left
  // first. A swapped pair would compile without complaint and open the wrong side.
  const PTDoorRules rules{lineStop.alightRight, lineStop.alightLeft, lineStop.boardRight, lineStop.boardLeft};
  if (!matcher.CreateDoorAreas(rules, stoppingVehicle(vehicle), doorAreas, *geometry, defaultDoors)) {
    LogSystemForObjectInContext(context, key,
                                L"No doors could be created for vehicle %d at PT stop %d. Hence no passengers could "
                                L"alight or board.",
                                static_cast<int>(vehicle.number), stopNumber);
    return;
  }

  CPTStopVehicle::WaitingAreaDoors waitingAreaDoors;
  if (!waitingAreasOfEdge_.empty() && !PTAreasOfStop(network_, stop_, PedestrianAreaPTUsagePTWaiting).empty()) {
    // Each list keeps the order of doorAreas, from front to rear. The stop vehicle depends on this
    // when it sets the borders between neighbouring doors. A waiting area that reaches several
    // edges collects the sides of all of them in one list.
    for (const auto& area : doorAreas)
      for (simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()})
        if (side && side->IsBoardingAllowed() && side->GetPlatformEdge())
          for (CPedestrianArea* waiting : GetWaitingAreasOf(*side->GetPlatformEdge()))
            waitingAreaDoors[waiting].push_back(side);
  }

  // The vehicle's own model: the floor inside its doors, the bridges to the
  // platform edges and the edges, with the interiors and the entry areas as
  // the places its pedestrians walk to.
  std::vector<std::pair<uint32_t, std::vector<CWorldPoint>>> internalAreas;
  for (const auto& area : doorAreas) {
    internalAreas.emplace_back(static_cast<uint32_t>(area->GetNumber()), area->GetPolygon());
    for (const simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()})
      if (side && side->GetEntryArea())
        internalAreas.emplace_back(side->GetEntryArea()->GetAreaNumber(), side->GetEntryArea()->GetPolygon());
  }
  auto partition = std::make_unique<CPartition>();
  CPedestrianModelSimDataHandlerImpl* models = GetModelHandler(network_);
  // The tests run from left to right: the partition must take over the geometry before the
  // internal areas can be set up in it. On failure the vehicle is dropped, but areas already sent
  // to the platform's model stay there and remain noted in areasInModels_.
  if (!partition->Init(std::move(geometry)) || !models || !models->SetUpInternalAreas(*partition, internalAreas)) {
    LogSystemForObjectInContext(context, key,
                                L"Initialization of pedestrian model for vehicle %d at PT stop %d failed.",
                                static_cast<int>(vehicle.number), stopNumber);
    return;
  }
  // The default doors move along with the door areas, because those areas may point to them and
  // they would otherwise be destroyed at the end of this method.
  vehicles_.push_back(std::make_unique<CPTStopVehicle>(*this, vehicle, lineStop, std::move(doorAreas),
                                                       std::move(partition), std::move(waitingAreaDoors),
                                                       std::move(defaultDoors)));
}

void CPTStopHandler::AddDoorAreasToModel(const CPTEntryArea& entry, const CPTQueueingArea* front,
                                         const CPTQueueingArea* rear, const CPedestrianArea& platformEdge) {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(network_);
  const PedRouteLocation* edgeVertex = routes ? routes->FindVertexOfArea(platformEdge) : nullptr;
  CPartition* partition = edgeVertex ? edgeVertex->partition : nullptr;
  CPedestrianModelWrapper* model = partition ? partition->GetPedestrianModel() : nullptr;
  // A missing link anywhere in the chain from routes to model ends here, so routes and partition
  // can be used below without another test.
  if (!model) return;
  auto coordinates = [](const CPTInternalArea& area, std::vector<double>& xs, std::vector<double>& ys) {
    for (const CWorldPoint& p : area.GetPolygon()) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
  };
  // The insertion succeeds for a new number alone, so an area that serves several vehicles during
  // the run is sent to the model once.
  if (areasInModels_.insert(entry.GetAreaNumber()).second) {
    std::vector<double> xs, ys;
    coordinates(entry, xs, ys);
    model->AddArea(static_cast<int32_t>(entry.GetAreaNumber()), xs, ys, kPTAreaReal, 0);
  }
  for (const CPTQueueingArea* queue : {front, rear})
    if (queue && areasInModels_.insert(queue->GetAreaNumber()).second)
      AddQueuingAreaToModel(*model, *queue, platformEdge);
  routes->AddPTAreaVertices(entry, front, rear, partition);
}

void CPTStopHandler::AddQueuingAreaToModel(CPedestrianModelWrapper& model, const CPTQueueingArea& queue,
                                           const CPedestrianArea& platformEdge) {
  std::vector<double> xs, ys;
  for (const CWorldPoint& p : queue.GetPolygon()) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  // The queue starts at the square's edge nearest the door and grows away
  // from the door, across the square.
  const CWorldPoint start = PTAreaEdgeMidpoint(queue);
  CWorldPoint away = PTAreaCentre(queue) - start;
  away.z = 0.0;
  const double length = away.Length2D();
  constexpr double kQueueVectorLength = 0.5;
  // Scales the direction to a length of 0.5. With the start at (3, 0) and the centre at (3, 2),
  // the difference (0, 2) is multiplied by 0.25 and becomes (0, 0.5). If both points coincide the
  // vector stays zero, which avoids a division by zero.
  if (length > 0.0) away = away * (kQueueVectorLength / length);
  // How straight and with what gap each pedestrian type queues before the
  // door: as on the platform edge the door opens onto.
  std::map<int32_t, double> straightness, gap;
  for (const CPedestrianType& type : network_.GetManager<CPedestrianType>()) {
    const auto [first, second] = platformEdge.GetQueuingBehaviorForPedestrianType(&type);
    straightness[static_cast<int32_t>(type.GetNo())] = first;
    gap[static_cast<int32_t>(type.GetNo())] = second;
  }
  model.AddQueuingArea(static_cast<int32_t>(queue.GetAreaNumber()), xs, ys, kPTAreaReal, 0, {start.x, start.y},
                       {away.x, away.y}, straightness, gap);
}

void CPTStopHandler::RemoveAlightingPedestrians(const kernel::TFahrzeug& vehicle) {
  for (const auto& v : vehicles_)
    if (v->IsVehicle(vehicle)) {
      v->RemoveAlightingPedestrians();
      return;
    }
}

void CPTStopHandler::RemoveVehicle(const kernel::TFahrzeug& vehicle) {
  // HasFinishedDwell is called for its effect on the vehicle's run record, namely the departure
  // delay and, if the dwell is over, the stop served and the time spent. Its answer does not
  // matter, as the entry is erased either way. The return follows at once because the erase
  // invalidates the iterator.
  for (auto it = vehicles_.begin(); it != vehicles_.end(); ++it)
    if ((*it)->IsVehicle(vehicle)) {
      (void)(*it)->HasFinishedDwell();
      vehicles_.erase(it);
      return;
    }
}

void CPTStopHandler::StepVehicles() {
  for (auto it = vehicles_.begin(); it != vehicles_.end();) {
    if ((*it)->HasFinishedDwell()) {
      // The stop vehicle's destructor runs inside this erase, while vehicles_ is being shifted.
      // The iterator moves on just in the other branch, since erase already yields the next
      // vehicle.
      it = vehicles_.erase(it);
    } else {
      (*it)->MoveBoardingPedestrians();
      ++it;
    }
  }
}

void CPTStopHandler::CreateAlightingPedestrians() {
  // The vehicles draw from the generators of this handler, so their order in vehicles_ decides
  // which of them gets which random number.
  for (const auto& v : vehicles_) v->CreateAlightingPedestrians();
}

void CPTStopHandler::AdvanceVehicleModels() {
  for (const auto& v : vehicles_) v->AdvanceInternalAreaModel();
}

bool CPTStopHandler::IsEntryAreaInUse(uint32_t number) const {
  return std::any_of(vehicles_.begin(), vehicles_.end(), [&](const auto& v) { return v->UsesEntryArea(number); });
}

bool CPTStopHandler::IsQueueingAreaInUse(uint32_t number) const {
  return std::any_of(vehicles_.begin(), vehicles_.end(), [&](const auto& v) { return v->UsesQueueingArea(number); });
}

// The door alone would not be enough: vehicles of one type share the same CDoor objects, so the
// vehicle has to match as well.
bool CPTStopHandler::IsDoorInUse(const CDoor& door, const kernel::TFahrzeug& vehicle) const {
  return std::any_of(vehicles_.begin(), vehicles_.end(),
                     [&](const auto& v) { return v->IsVehicle(vehicle) && v->UsesDoor(door); });
}

}  // namespace zolvan::pedestrians
