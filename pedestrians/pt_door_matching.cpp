/*
 * Works out, door by door, where passengers can pass between a halted vehicle and the platform.
 * CreateDoorAreas walks the elements, joins close doors, lays the floor inside each door and hands
 * the sides in question to matchDoorSide. That checks the stop range, has AdjustBridgeArea find
 * the platform across the gap, and takes entry and queueing areas from the shared CPTStopAreas.
 * The ground of the sides that pass is united into one geometry on the way. Door positions count
 * backwards from an element's front, link positions forwards.
 */
#include "pedestrians/pt_door_matching.h"

#include "core/message_log.h"
#include "pedestrians/pt_stop_areas.h"
#include "pedestrians/pedestrian_run.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/zutils/leda_geometry.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::pedestrians {
namespace {

constexpr double kMergeGap = 0.1;        // m: doors closer than this are served as one
constexpr double kDefaultDoorWidth = 1.0;  // m
constexpr double kOuterReach = 2.0;      // m beyond the vehicle's side where platform edges are searched
constexpr double kInteriorReach = 1.0;   // m the floor reaches before and behind a door at most
constexpr double kInteriorWidthShare = 0.25;

// A zero-length vector gives a default point instead of a division by zero.
CWorldPoint unit(const CWorldPoint& v) {
  const double l = v.Length3D();
  return l > 0 ? v / l : CWorldPoint();
}

ZUtils::CLEDAGeometry geometryOf(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> plan;
  plan.reserve(polygon.size());
  for (const CWorldPoint& p : polygon) plan.push_back({p.x, p.y});
  return ZUtils::CLEDAGeometry(plan);
}

// Joined doors are handled through the first one's side and usage, so a door that differs must
// stay on its own.
bool sameDoorKind(const CDoor& a, const CDoor& b) {
  return a.height == b.height && a.side == b.side && a.usage == b.usage;
}

}  // namespace

// Expects the corners as CreateDoorAreas builds them: a0 rear and a1 front on the vehicle axis, a2
// front and a3 rear outside. When the result is null, `bridge` keeps what the caller passed in.
const CPedestrianArea* AdjustBridgeArea(const std::vector<CWorldPoint>& door, const std::vector<PTPlatformEdge>& edges,
                                        std::vector<CWorldPoint>& bridge) {
  if (door.size() != 4) {
    LogException(L"Internal error: a door polygon needs four corners, got %zu.", door.size());
    return nullptr;
  }
  const CWorldPoint& a0 = door[0];
  const CWorldPoint& a1 = door[1];
  const CWorldPoint& a2 = door[2];
  const CWorldPoint& a3 = door[3];
  const CWorldPoint n = unit(CWorldPoint(a3.x - a0.x, a3.y - a0.y, 0.0));
  // The nearest and second-nearest crossing of the line from `from` to
  // `to`, in the direction of n; false unless there are two.
  auto twoCrossings = [&](const ZUtils::CLEDAGeometry& g, const CWorldPoint& from, const CWorldPoint& to,
                          CWorldPoint& first, CWorldPoint& second) {
    std::vector<ZUtils::GeometryPoint> points;
    if (!g.Intersects({from.x, from.y}, {to.x, to.y}, &points)) return false;
    const double inf = std::numeric_limits<double>::max();
    double d1 = inf, d2 = inf;
    for (const auto& p : points) {
      const CWorldPoint d(p.x - from.x, p.y - from.y, 0.0);
      const double dist = d.Length2D();
      // Only points beyond the start along n (a point at the start has no direction).
      if (dist <= 0.0 || d.x * n.x + d.y * n.y <= 0.0) continue;
      // A new nearest point pushes the old one to second place, so the order of the crossings does
      // not matter: 3.0 then 1.5 ends as 1.5 and 3.0. A point exactly as far as the nearest is not
      // counted as a second crossing.
      if (dist < d1) {
        d2 = d1;
        second = first;
        d1 = dist;
        first = CWorldPoint(p.x, p.y, from.z);
      } else if (dist > d1 && dist < d2) {
        d2 = dist;
        second = CWorldPoint(p.x, p.y, from.z);
      }
    }
    return d2 < inf;
  };
  const CPedestrianArea* chosen = nullptr;
  for (const PTPlatformEdge& edge : edges) {
    if (!edge.geometry) continue;
    CWorldPoint r1, r2, f1, f2;
    if (!twoCrossings(*edge.geometry, a0, a3, r1, r2) || !twoCrossings(*edge.geometry, a1, a2, f1, f2)) continue;
    // The middle of the strip crossed: crossings 1.5 m and 3.0 m from the axis give 2.25 m, so the
    // bridge ends on the platform and not at its kerb.
    const CWorldPoint mR = (r1 + r2) * 0.5;
    const CWorldPoint mF = (f1 + f2) * 0.5;
    // `bridge[2]` still holds the front middle of the platform chosen so far. The strict
    // comparison keeps the earlier platform on a tie.
    if (chosen && !((a1 - mF).Length2D() < (a1 - bridge[2]).Length2D())) continue;
    bridge = {a0, a1, mF, mR};
    chosen = edge.area;
  }
  return chosen;
}

CPTDoorMatcher::CPTDoorMatcher(const CNetwork& network, const CPTStop& stop, CPTStopAreas& areas,
                               std::vector<PTPlatformEdge> edges, std::function<uint32_t()> nextAreaNumber)
    : network_(network),
      stop_(stop),
      areas_(areas),
      edges_(std::move(edges)),
      nextAreaNumber_(std::move(nextAreaNumber)) {}

// `format` must match `sideText`: with it the arguments are element, position, unit, side, vehicle
// and stop; without it the side drops out and the rest keep their order.
void CPTDoorMatcher::logDoor(bool warning, const wchar_t* format, uint32_t element, const CDoor& door,
                             const PTStoppingVehicle& v, const wchar_t* sideText) {
  const CNetPara& para = network_.GetNetPara();
  const double position = para.ConvertFromInternalToExternalLength(door.GetPosition(), kUnitClassShortLength);
  const std::wstring unitSymbol = ZUtils::Utf8ToWide(para.GetDistanceShortUnitSymbol());
  const CNetObjectKey key(kNetObjectTypeVehicle, {v.number});
  auto& context = GetRunMessageContext(network_);
  const auto stopNo = static_cast<unsigned long>(stop_.GetNo());
  const auto vehicleNo = static_cast<unsigned long>(v.number);
  if (sideText) {
    if (warning)
      LogWarningForObjectInContext(context, key, format, static_cast<unsigned long>(element), position, unitSymbol,
                                   sideText, vehicleNo, stopNo);
    else
      LogSystemForObjectInContext(context, key, format, static_cast<unsigned long>(element), position, unitSymbol,
                                  sideText, vehicleNo, stopNo);
  } else if (warning) {
    LogWarningForObjectInContext(context, key, format, static_cast<unsigned long>(element), position, unitSymbol,
                                 vehicleNo, stopNo);
  } else {
    LogSystemForObjectInContext(context, key, format, static_cast<unsigned long>(element), position, unitSymbol,
                                vehicleNo, stopNo);
  }
}

// `doorAreas` must come in empty, because it is only appended to and the return value tells
// whether it holds anything at the end. `geometry` can grow even when the result is false.
bool CPTDoorMatcher::CreateDoorAreas(const PTDoorRules& rules, const PTStoppingVehicle& vehicle,
                                     PTDoorAreas& doorAreas, ZUtils::CLEDAGeometry& geometry,
                                     std::vector<std::unique_ptr<CDoor>>& defaultDoors) {
  // Default doors are made only when no element has a door; if at least one has, an element
  // without doors is passed over.
  const bool useDefaultDoors = std::all_of(vehicle.elements.begin(), vehicle.elements.end(),
                                           [](const PTVehicleElement& e) { return e.doors.empty(); });
  const CNetObjectKey vehicleKey(kNetObjectTypeVehicle, {vehicle.number});
  auto& context = GetRunMessageContext(network_);
  bool firstElement = true;
  for (const PTVehicleElement& element : vehicle.elements) {
    const CWorldPoint dir = unit(element.front - element.rear);
    const double length = element.length;
    const CWorldPoint rear = element.front - dir * length;
    const CWorldPoint nL = unit(CWorldPoint(-(element.front.y - rear.y), element.front.x - rear.x, 0.0));
    const CWorldPoint nR = nL * -1.0;
    const double elementPosition =
        vehicle.linkPosition ? vehicle.linkPosition(element.front) : vehicle.frontPosition;
    // Vehicle front at 100 m and element front at 82 m give 18, so a door 3 m behind that
    // element's front gets 21 as its place behind the vehicle's front. Without `linkPosition` the
    // offset is 0 for each element.
    const double offset = firstElement ? 0.0 : vehicle.frontPosition - elementPosition;
    firstElement = false;

    std::vector<const CDoor*> doors = element.doors;
    if (useDefaultDoors) {
      LogSystemForObjectInContext(context, vehicleKey,
                                  L"There aren't any doors defined for vehicle %lu of type %lu:%s. Default doors are "
                                  L"used.",
                                  static_cast<unsigned long>(vehicle.number),
                                  static_cast<unsigned long>(vehicle.typeNumber), ZUtils::Utf8ToWide(vehicle.typeName));
      auto door = std::make_unique<CDoor>();
      door->usage = DoorUsageBoth;
      door->side = DoorSideBoth;
      // Centres the door: a 12 m element gets it from 5.5 m to 6.5 m. In an element of 1 m or less
      // it does not fit and is refused by the length check below.
      door->pos = (length - kDefaultDoorWidth) * 0.5;
      door->width = kDefaultDoorWidth;
      doors = {door.get()};
      // Moving the unique_ptr leaves the door itself in place, so the pointer in `doors` stays
      // valid. The door areas are given the same pointer.
      defaultDoors.push_back(std::move(door));
    }
    std::vector<bool> merged(doors.size(), false);
    for (std::size_t i = 0; i < doors.size(); ++i) {
      const CDoor& d = *doors[i];
      if (merged[i]) continue;
      const double p = d.GetPosition();
      double w = d.GetWidth();
      const CDoor* partner = nullptr;
      for (std::size_t j = 0; j < doors.size(); ++j) {
        const CDoor& e = *doors[j];
        if (j == i || merged[j]) continue;
        // Doors of 0.8 m at 4.0 m and 4.85 m join, since 4.85 < 4.0 + 0.8 + 0.1, and `w` becomes
        // 4.85 + 0.8 - 4.0 = 1.65 m, gap included. A door takes one partner at most.
        if (p <= e.GetPosition() && e.GetPosition() < p + w + kMergeGap && sameDoorKind(d, e)) {
          w = e.GetPosition() + e.GetWidth() - p;
          partner = &e;
          merged[j] = true;
          break;
        }
      }
      // Together with the next check this leaves only doors strictly inside the element, so the
      // free lengths halved below are above zero.
      if (p + w >= length) {
        logDoor(false,
                L"The door of vehicle element %lu at position %.2f %s of vehicle %lu at PT stop %lu is ignored "
                L"because the position of the door is behind the end of the vehicle.",
                element.number, d, vehicle, nullptr);
        continue;
      }
      if (p <= 0.0) {
        logDoor(false,
                L"The door of vehicle element %lu at position %.2f %s of vehicle %lu at PT stop %lu is ignored "
                L"because the position of the door is before the front of the vehicle.",
                element.number, d, vehicle, nullptr);
        continue;
      }
      const CWorldPoint f = element.front - dir * p;
      // The floor takes half the free length before and behind the door, at most 1 m each. With
      // length 12, p 1.5 and w 1.2, h is 0.75 and k is 1.2 + 1 = 2.2, so the floor is 2.95 m long.
      const double h = std::min(p / 2, kInteriorReach);
      const double k = w + std::min((length - p - w) / 2, kInteriorReach);
      // Applied to both sides of the axis: a vehicle 2.5 m wide gets a floor strip of 1.25 m.
      const double s = kInteriorWidthShare * vehicle.width;
      std::vector<CWorldPoint> interior = {f + dir * h + nL * s, f - dir * k + nL * s, f - dir * k + nR * s,
                                           f + dir * h + nR * s};
      double zMin = interior[0].z, zMax = interior[0].z;
      for (const CWorldPoint& c : interior) {
        zMin = std::min(zMin, c.z);
        zMax = std::max(zMax, c.z);
      }
      // On a slope the corners differ in height; the floor is levelled halfway between the lowest
      // and the highest, and the outer polygons take the same height.
      for (CWorldPoint& c : interior) c.z = (zMin + zMax) / 2;
      const double z = interior[0].z;
      auto outer = [&](const CWorldPoint& normal) {
        // AdjustBridgeArea reads these corners by index, so their order must not change.
        std::vector<CWorldPoint> polygon = {f - dir * w, f, f + normal * (vehicle.width / 2 + kOuterReach),
                                            f - dir * w + normal * (vehicle.width / 2 + kOuterReach)};
        for (CWorldPoint& c : polygon) c.z = z;
        return polygon;
      };
      std::unique_ptr<simdata::PTDoorSimData> left, right;
      const bool bothSides = d.side == DoorSideBoth;
      // A door that opens on both sides is tried only on a side the rules use. A door bound to one
      // side is tried regardless and can come back with alighting and boarding both off.
      if (d.side == DoorSideLeft || (bothSides && (rules.alightLeft || rules.boardLeft))) {
        const auto polygon = outer(nL);
        left = matchDoorSide(rules, vehicle, {true, &polygon, elementPosition, offset}, d, partner, element.number,
                             geometry);
      }
      if (d.side == DoorSideRight || (bothSides && (rules.alightRight || rules.boardRight))) {
        const auto polygon = outer(nR);
        right = matchDoorSide(rules, vehicle, {false, &polygon, elementPosition, offset}, d, partner, element.number,
                              geometry);
      }
      // Leaving before `nextAreaNumber_` is called means a refused door uses up no door area
      // number.
      if (!left && !right) continue;
      const bool alighting = (left && left->IsReleased()) || (right && right->IsReleased());
      auto area = std::make_unique<simdata::PTDoorArea>(interior, static_cast<int32_t>(nextAreaNumber_()), &d,
                                                        partner, std::move(left), std::move(right), p + offset);
      // Less than one square metre of floor, as 0.99 truncates to 0, turns alighting off on both
      // sides; the door area itself is kept.
      if (alighting && std::trunc(area->GetInteriorArea()) < 1.0) {
        LogWarningForObjectInContext(context, vehicleKey,
                                     L"Not enough space to insert alighting pedestrians within model segment %lu of "
                                     L"vehicle %lu at PT stop %lu. Alighting disabled.",
                                     static_cast<unsigned long>(element.number),
                                     static_cast<unsigned long>(vehicle.number),
                                     static_cast<unsigned long>(stop_.GetNo()));
        if (area->GetFirstDoor()) area->GetFirstDoor()->DisableAlighting();
        if (area->GetSecondDoor()) area->GetSecondDoor()->DisableAlighting();
      }
      geometry.Unite(geometryOf(interior));
      doorAreas.push_back(std::move(area));
    }
  }
  // Each platform with a geometry is added whole, whether or not a door reached it.
  for (const PTPlatformEdge& edge : edges_)
    if (edge.geometry) geometry.Unite(*edge.geometry);
  // Stable, so areas that compare equal keep their element and door order.
  std::stable_sort(doorAreas.begin(), doorAreas.end(),
                   [](const auto& a, const auto& b) { return simdata::PTDoorAreaLess()(a.get(), b.get()); });
  if (doorAreas.empty()) {
    defaultDoors.clear();
    return false;
  }
  return true;
}

std::unique_ptr<simdata::PTDoorSimData> CPTDoorMatcher::matchDoorSide(const PTDoorRules& rules,
                                                                      const PTStoppingVehicle& vehicle,
                                                                      const Side& side, const CDoor& door,
                                                                      const CDoor* partner, uint32_t element,
                                                                      ZUtils::CLEDAGeometry& geometry) {
  const wchar_t* sideText = side.left ? L"left-hand" : L"right-hand";
  const double w = door.GetWidth() + (partner ? partner->GetWidth() : 0.0);
  // Both place the door's front edge on the link. For later elements they agree, because the
  // offset was derived from the element position; for the first the offset is 0, so `xr` follows
  // the projected front point and `x` the vehicle's front position. `xr` decides the stop range,
  // `x` places the areas.
  const double xr = side.elementPosition - door.GetPosition();
  const double x = vehicle.frontPosition - side.elementOffset - door.GetPosition();
  // The whole door must lie within the stop, borders included: for a stop from 50 m to 70 m and w
  // 1.2, a front edge at 70 passes, while 51 fails because the rear edge is at 49.8.
  if (xr - w < stop_.GetPosition() || stop_.GetPosition() + stop_.GetLength() < xr) {
    logDoor(false,
            L"The door of vehicle element %lu at position %.2f %s on the %s side of vehicle %lu remains closed at PT "
            L"stop %lu because it is located outside the PT stop range. Please increase the PT stop length or check "
            L"the vehicle length.",
            element, door, vehicle, sideText);
    return nullptr;
  }
  std::vector<CWorldPoint> bridge;
  const CPedestrianArea* edge = AdjustBridgeArea(*side.outer, edges_, bridge);
  if (!edge) {
    logDoor(true,
            L"The door of vehicle element %lu at position %.2f %s on the %s side of vehicle %lu at PT stop %lu is "
            L"ignored because there is no platform edge nearby or not close enough.",
            element, door, vehicle, sideText);
    return nullptr;
  }
  const bool alight = (side.left ? rules.alightLeft : rules.alightRight) && door.GetAlighting();
  const ZUtils::CLEDAGeometry* g = nullptr;
  for (const PTPlatformEdge& e : edges_)
    if (e.area == edge) g = e.geometry;
  // The area must lie wholly on the chosen platform; overlapping it is not enough.
  auto fits = [&](const CPTInternalArea& area) { return g && g->Contains(geometryOf(area.GetPolygon())); };
  const CPTQueueingArea* front = nullptr;
  const CPTQueueingArea* rear = nullptr;
  bool board = false;
  if ((side.left ? rules.boardLeft : rules.boardRight) && door.GetBoarding()) {
    // For x 85 and w 1.2 the squares belong to 83.8 and 85. They are obtained before the fit is
    // known and stay in `areas_` even if this door cannot use them. One that fits is enough for
    // boarding.
    CPTQueueingArea& r = areas_.GetOrCreateQueueingArea(side.left ? kQueueLeftRear : kQueueRightRear, x - w);
    CPTQueueingArea& f = areas_.GetOrCreateQueueingArea(side.left ? kQueueLeftFront : kQueueRightFront, x);
    rear = fits(r) ? &r : nullptr;
    front = fits(f) ? &f : nullptr;
    if (!front && !rear) {
      logDoor(true,
              L"The door of vehicle element %lu at position %.2f %s on the %s side of vehicle %lu at PT stop %lu is "
              L"ignored for boarding because the platform edge nearby is too small or not close enough.",
              element, door, vehicle, sideText);
    } else {
      board = true;
    }
  }
  // Placed at the door's middle, 84.4 in the same example. If it does not fit, the whole side is
  // refused, alighting included, whereas missing squares only cost the boarding.
  CPTEntryArea& entry = areas_.GetOrCreateEntryArea(!side.left, x - w / 2);
  if (!fits(entry)) {
    logDoor(true,
            L"The door of vehicle element %lu at position %.2f %s on the %s side of vehicle %lu at PT stop %lu is "
            L"ignored because the platform edge nearby is too small or not close enough.",
            element, door, vehicle, sideText);
    return nullptr;
  }
  // Called only after the entry area has passed, so the hook is not told of a side that is then
  // refused.
  if (board && boardingHook_) boardingHook_(entry, front, rear, *edge);
  auto result = std::make_unique<simdata::PTDoorSimData>(&entry, front, rear, edge, alight, board);
  geometry.Unite(geometryOf(entry.GetPolygon()));
  // The bridge starts on the vehicle axis, within the interior floor, and ends in the middle of
  // the platform, so it joins the two.
  geometry.Unite(geometryOf(bridge));
  return result;
}

}  // namespace zolvan::pedestrians
