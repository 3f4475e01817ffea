/*
 * Answers which collected vehicles lie within a radius of a given one. A question resolves the
 * vehicle number through the registries to an index into the collected vehicles, takes candidates
 * from an R-tree over their positions and keeps those within the true distance. The tree is built
 * by the first question that needs it and reused until StepCollected drops it, so StepCollected
 * must follow each change to the vehicles; otherwise later questions use old positions and
 * indices.
 */
#include "c2x/vicinity.h"

#include "c2x/registries.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace zolvan::c2x {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Entry = std::pair<Point, std::size_t>;  // position, index into the collected vehicles

constexpr std::size_t kMaxNodeEntries = 16;

// Gives 0 as soon as one step from the element to its link is null.
std::int32_t linkNumberOf(const kernel::TFahrzeug* element) {
  const CLane* lane = element && element->lane ? element->lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link ? static_cast<std::int32_t>(link->GetNo()) : 0;
}

}  // namespace

class Zolvan2ZCom::Tree {
 public:
  explicit Tree(const std::vector<VehicleData>& vehicles) : index_(entriesOf(vehicles)) {}

  // The indices of the vehicles inside the box, ascending.
  std::vector<std::size_t> Inside(const Box& box) const {
    std::vector<Entry> hits;
    index_.query(bgi::intersects(box), std::back_inserter(hits));
    std::vector<std::size_t> indices;
    indices.reserve(hits.size());
    for (const Entry& hit : hits) indices.push_back(hit.second);
    // The R-tree promises no order for its hits; sorting the indices restores the order of
    // collection.
    std::sort(indices.begin(), indices.end());
    return indices;
  }

 private:
  static std::vector<Entry> entriesOf(const std::vector<VehicleData>& vehicles) {
    std::vector<Entry> entries;
    entries.reserve(vehicles.size());
    for (std::size_t i = 0; i < vehicles.size(); ++i) entries.emplace_back(Point(vehicles[i].x, vehicles[i].y), i);
    return entries;
  }
  // Built in one go from all entries (packed), so both of two vehicles at
  // one point are kept.
  bgi::rtree<Entry, bgi::quadratic<kMaxNodeEntries>> index_;
};

Zolvan2ZCom::Zolvan2ZCom(const Registries& registries) : registries_(registries) {
  module_ = CreateZCOMModule([this](std::uint32_t vehicle, double radius) { return QueryVicinity(vehicle, radius); });
}

// The module's callback captures this object, so the module goes first, while the tree member
// still exists.
Zolvan2ZCom::~Zolvan2ZCom() { DestroyZCOMModule(&module_); }

void Zolvan2ZCom::StepCollected() { tree_.reset(); }

VicinityInformation Zolvan2ZCom::QueryVicinity(std::uint32_t vehicle, double radius) const {
  VicinityInformation answer;
  const auto number = static_cast<std::int32_t>(vehicle);
  auto found = registries_.c2xVehicles.find(number);
  if (found == registries_.c2xVehicles.end()) {
    found = registries_.roadsideUnits.find(number);
    if (found == registries_.roadsideUnits.end()) {
      answer.x = answer.y = std::numeric_limits<double>::signaling_NaN();
      return answer;
    }
  }
  const std::size_t own = found->second;
  const VehicleData& asker = registries_.vehicles[own];
  answer.x = asker.x;
  answer.y = asker.y;
  answer.link = linkNumberOf(asker.element);
  // Written as a negation so that NaN, for which >= is false, also ends here; position and link
  // are already filled in.
  if (!(radius >= 0.0)) return answer;

  const Box square(Point(std::max(asker.x - radius, lowestX), std::max(asker.y - radius, lowestY)),
                   Point(std::min(asker.x + radius, highestX), std::min(asker.y + radius, highestY)));
  if (!tree_) tree_ = std::make_unique<Tree>(registries_.vehicles);
  for (std::size_t index : tree_->Inside(square)) {
    // Compared by index, not by position, so another vehicle at the same point still counts, at
    // distance 0.
    if (index == own) continue;
    const VehicleData& other = registries_.vehicles[index];
    // The square reaches further than the circle: with radius 10, a vehicle 8 m off in both x and
    // y is a hit but lies about 11.3 m away and is dropped.
    const double distance = std::hypot(asker.x - other.x, asker.y - other.y);
    if (distance <= radius)
      answer.neighbours.push_back({other.element ? other.element->number : 0, other.x, other.y,
                                   linkNumberOf(other.element)});
  }
  return answer;
}

}  // namespace zolvan::c2x
