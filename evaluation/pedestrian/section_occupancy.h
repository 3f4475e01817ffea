#pragma once
// CSectionOccupancy: how many pedestrians stand on each section and, once
// computed, the walkable area of the section (its polygon cut with the
// walkable partitions of its level, obstacles being holes). The density of a
// section is count / walkable area; the average density of a measurement
// area is the mean of the densities of those of its sections that have any
// walkable area (a section outside every partition is left out, not counted
// as 0). Each observer that reports densities owns one and keeps the counts
// from the enter and leave events it receives.

#include <cstdint>
#include <functional>
#include <map>

class CPedestrianAreaMeasurement;
class CSection;

namespace zolvan::evaluation {

// The walkable area (m²) of a section in the running simulation: the sum
// over the partitions of its level of the area of their intersection with
// the section's polygon; 0 outside a run or outside every partition.
double ComputeSectionWalkableArea(const CSection& section);

class CSectionOccupancy {
 public:
  using AreaFunction = std::function<double(const CSection&)>;

  // `area` computes a section's walkable area once per run (the default
  // cuts it with the level's partitions).
  explicit CSectionOccupancy(AreaFunction area = ComputeSectionWalkableArea) : area_(std::move(area)) {}

  void AddPedestrian(const CSection& section) {
    ++entries_[&section].count;
    ++version_;
  }
  // A section without entry is ignored; a count never goes below 0.
  void RemovePedestrian(const CSection& section);
  uint32_t GetPedestrianCount(const CSection& section) const;
  // m², computed on first use and kept for the run.
  double GetWalkableArea(const CSection& section);
  // Pedestrians per m²; 0 for a section without walkable area.
  double GetDensity(const CSection& section);
  // Mean density of the measurement's sections that have walkable area;
  // 0 when none has.
  double GetAverageDensity(const CPedestrianAreaMeasurement& measurement);
  // Changes with every count: a density worked out at one version holds
  // while it stays.
  uint64_t GetVersion() const { return version_; }

 private:
  struct Entry {
    uint32_t count = 0;
    double walkableArea = 0.0;  // m², valid when areaKnown
    bool areaKnown = false;
  };
  AreaFunction area_;
  std::map<const CSection*, Entry> entries_;
  uint64_t version_ = 0;
};

}  // namespace zolvan::evaluation
