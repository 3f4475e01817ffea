#pragma once
// Which doors of a public-transport vehicle halting at a stop with
// platform edges passengers use, on which side, onto which platform edge:
// the doors of each vehicle element (or one 1 m door in the middle of each
// element of a vehicle that has none), neighbouring doors closer than
// 0.1 m served as one, the floor inside each door, and per side the range
// of the stop, the platform edge reached across the gap to the kerb and
// the fit of the entry area and queueing squares on it. Every door side
// refused is a message, never an error of the run.

#include "platform/netmodel/net_object_key.h"
#include "platform/netmodel/world_point.h"
#include "simdata/pt_door_sim_data.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDoor;
class CNetwork;
class CPedestrianArea;
class CPTStop;

namespace ZUtils {
class CLEDAGeometry;
}

namespace zolvan::pedestrians {

class CPTStopAreas;
class CPTEntryArea;
class CPTQueueingArea;

struct PTVehicleElement {
  uint32_t number = 0;  // for messages
  CWorldPoint front;    // world coordinates of the element's front and rear point
  CWorldPoint rear;
  double length = 0.0;  // m
  std::vector<const CDoor*> doors;
};

// A halting vehicle as the door matching sees it.
struct PTStoppingVehicle {
  uint32_t number = 0;
  uint32_t typeNumber = 0;
  std::string typeName;
  double width = 0.0;          // m
  double frontPosition = 0.0;  // m on the stop's link
  std::vector<PTVehicleElement> elements;  // front element first
  // Link position (m) of a world point; the front element's offset is 0.
  std::function<double(const CWorldPoint&)> linkPosition;
};

// The sides of the vehicle (in driving direction) on which the line stop
// lets passengers alight and board.
struct PTDoorRules {
  bool alightRight = true;
  bool alightLeft = false;
  bool boardRight = true;
  bool boardLeft = false;
};

struct PTPlatformEdge {
  const CPedestrianArea* area = nullptr;
  const ZUtils::CLEDAGeometry* geometry = nullptr;  // its walkable ground
};

using PTDoorAreas = std::vector<std::unique_ptr<simdata::PTDoorArea>>;

// Among the platform edges that both door edge lines (a0-a3 and a1-a2 of
// the door's outer polygon) enter and leave, the one whose middle on the
// front line lies nearest the vehicle axis; `bridge` becomes a0, a1 and
// the two middles. Null when none (or the polygon has not four corners).
const CPedestrianArea* AdjustBridgeArea(const std::vector<CWorldPoint>& door, const std::vector<PTPlatformEdge>& edges,
                                        std::vector<CWorldPoint>& bridge);

class CPTDoorMatcher {
 public:
  // Boarding through a matched side: the entry area and queueing squares
  // (either may be null) go into the route graph and the platform edge's model.
  using BoardingSideHook =
      std::function<void(const CPTEntryArea&, const CPTQueueingArea*, const CPTQueueingArea*, const CPedestrianArea&)>;

  CPTDoorMatcher(const CNetwork& network, const CPTStop& stop, CPTStopAreas& areas, std::vector<PTPlatformEdge> edges,
                 std::function<uint32_t()> nextAreaNumber);
  void SetBoardingSideHook(BoardingSideHook hook) { boardingHook_ = std::move(hook); }

  // The door areas of the vehicle in door-area order, the vehicle's floor
  // and bridges united into `geometry` (with every platform edge), default
  // doors made for a vehicle without doors in `defaultDoors`. False when no
  // door area could be built.
  bool CreateDoorAreas(const PTDoorRules& rules, const PTStoppingVehicle& vehicle, PTDoorAreas& doorAreas,
                       ZUtils::CLEDAGeometry& geometry, std::vector<std::unique_ptr<CDoor>>& defaultDoors);

 private:
  struct Side {
    bool left;
    const std::vector<CWorldPoint>* outer;
    double elementPosition;  // link position of the element front
    double elementOffset;    // the element's front behind the vehicle front (m)
  };
  std::unique_ptr<simdata::PTDoorSimData> matchDoorSide(const PTDoorRules& rules, const PTStoppingVehicle& vehicle,
                                                        const Side& side, const CDoor& door, const CDoor* partner,
                                                        uint32_t element, ZUtils::CLEDAGeometry& geometry);
  void logDoor(bool warning, const wchar_t* format, uint32_t element, const CDoor& door, const PTStoppingVehicle& v,
               const wchar_t* sideText);

  const CNetwork& network_;
  const CPTStop& stop_;
  CPTStopAreas& areas_;
  std::vector<PTPlatformEdge> edges_;
  std::function<uint32_t()> nextAreaNumber_;
  BoardingSideHook boardingHook_;
};

}  // namespace zolvan::pedestrians
