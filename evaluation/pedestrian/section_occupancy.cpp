/*
 * Turns head counts and cut polygons into densities. Enter and leave events move the counts, while
 * a section's area is worked out at the first query for it and then reused, whatever it was. A
 * first query made before the level has its simulation record therefore fixes the area at 0.
 */
#include "evaluation/pedestrian/section_occupancy.h"

#include "pedestrians/level_handler.h"
#include "pedestrians/partition.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/section.h"
#include "platform/zutils/leda_geometry.h"

namespace zolvan::evaluation {

double ComputeSectionWalkableArea(const CSection& section) {
  const CLevel* level = section.GetLevel();
  const pedestrians::CLevelSimData* record = level ? pedestrians::CLevelSimDataHandlerImpl::Record(*level) : nullptr;
  if (!record) return 0.0;
  std::vector<ZUtils::GeometryPoint> plan;
  plan.reserve(section.GetPolygon().size());
  for (const CWorldPoint& p : section.GetPolygon()) plan.push_back({p.x, p.y});
  const ZUtils::CLEDAGeometry geometry(plan);
  double area = 0.0;
  for (const auto& partition : record->GetPartitions()) {
    const ZUtils::CLEDAGeometry* walkable = partition ? partition->GetGeometry() : nullptr;
    if (!walkable) continue;
    // Intersect changes the cut itself, so each partition starts from a fresh copy; reusing one
    // would leave just what lies in both partitions.
    ZUtils::CLEDAGeometry cut(geometry);
    cut.Intersect(*walkable);
    area += cut.GetArea();
  }
  return area;
}

void CSectionOccupancy::RemovePedestrian(const CSection& section) {
  auto it = entries_.find(&section);
  if (it != entries_.end() && it->second.count > 0) --it->second.count;
  ++version_;
}

uint32_t CSectionOccupancy::GetPedestrianCount(const CSection& section) const {
  auto it = entries_.find(&section);
  return it == entries_.end() ? 0u : it->second.count;
}

double CSectionOccupancy::GetWalkableArea(const CSection& section) {
  Entry& entry = entries_[&section];
  if (!entry.areaKnown) {
    entry.walkableArea = area_ ? area_(section) : 0.0;
    entry.areaKnown = true;
  }
  return entry.walkableArea;
}

double CSectionOccupancy::GetDensity(const CSection& section) {
  Entry& entry = entries_[&section];
  if (!entry.areaKnown) {
    entry.walkableArea = area_ ? area_(section) : 0.0;
    entry.areaKnown = true;
  }
  // Written as a negation so that a NaN area gives 0 too.
  if (!(entry.walkableArea > 0.0)) return 0.0;
  return static_cast<double>(entry.count) / entry.walkableArea;
}

// Sections weigh alike whatever their size: 4 pedestrians on 20 m² and 3 on 10 m² give (0.2 + 0.3)
// / 2 = 0.25, not 7 / 30.
double CSectionOccupancy::GetAverageDensity(const CPedestrianAreaMeasurement& measurement) {
  double sum = 0.0;
  uint32_t counted = 0;
  for (const CSection* section : measurement.GetSections()) {
    const double area = GetWalkableArea(*section);
    if (!(area > 0.0)) continue;
    sum += static_cast<double>(GetPedestrianCount(*section)) / area;
    ++counted;
  }
  return counted == 0 ? 0.0 : sum / counted;
}

}  // namespace zolvan::evaluation
