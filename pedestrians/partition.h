#pragma once
// CPartition: one connected region of a level's walkable ground, or the
// ground of one ramp, with the pedestrian-model instance that simulates it.
// CMembrane: a crossing line in a partition through which signal heads,
// priority rules and conflict areas open, close or slow the flow.
// CLEDAGeometryOfPartitionsIterator: the partitions of one level as the
// geometry look-ups iterate them.

#include "pedestrians/model_wrapper.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/leda_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::pedestrians {

class CPartition {
 public:
  CPartition();
  virtual ~CPartition();
  CPartition(const CPartition&) = delete;
  CPartition& operator=(const CPartition&) = delete;

  // Takes the region and creates the model instance; false (the geometry
  // kept, no model) when the library cannot be loaded.
  bool Init(std::unique_ptr<ZUtils::CLEDAGeometry> geometry);
  ZUtils::CLEDAGeometry* GetGeometry() const { return geometry_.get(); }
  CPedestrianModelWrapper* GetPedestrianModel() const { return model_.get(); }
  // A number that tells the partitions of a run apart (1, 2, ...).
  uint32_t GetId() const { return id_; }
  void UniteGeometry(const ZUtils::CLEDAGeometry& other);

 private:
  std::unique_ptr<ZUtils::CLEDAGeometry> geometry_;
  std::unique_ptr<CPedestrianModelWrapper> model_;
  uint32_t id_;
};

// Numbers partitions from 1 again (at the start of a run).
void ResetPartitionIds();

// A colour (ARGB, opaque) that tells a partition from the partitions
// numbered next to it: the hue steps round the colour circle by the golden
// angle per number, at full saturation and value.
uint32_t CalcGraduateColor(const CPartition& partition);

class CMembrane {
 public:
  // The line is pulled in at both ends: by 1 mm when longer than 2 cm,
  // else by 5 % of its length, so that it never touches a wall.
  CMembrane(int32_t id, CPartition* partition, const CWorldPoint& start, const CWorldPoint& end);
  virtual ~CMembrane() = default;

  int32_t GetId() const { return id_; }
  bool IsChanged() const { return changed_; }
  void ClearChanged() { changed_ = false; }
  const CWorldPoint& GetStart() const { return start_; }
  const CWorldPoint& GetEnd() const { return end_; }
  CPartition* GetPartition() const { return partition_; }

 protected:
  void MarkChanged() { changed_ = true; }

 private:
  int32_t id_;
  bool changed_ = true;
  CWorldPoint start_;
  CWorldPoint end_;
  CPartition* partition_;
};

class CMinSpeedMembrane : public CMembrane {
 public:
  using CMembrane::CMembrane;
  double GetMinSpeed() const { return minSpeed_; }
  void SetMinSpeed(double mps) {
    if (mps != minSpeed_) MarkChanged();
    minSpeed_ = mps;
  }

 private:
  double minSpeed_ = 0.0;
};

class CStateMembrane : public CMembrane {
 public:
  using CMembrane::CMembrane;
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) {
    if (state != state_) MarkChanged();
    state_ = state;
  }

 private:
  int32_t state_ = 0;
};

class CLEDAGeometryOfPartitionsIterator : public ZUtils::ILEDAGeometryIterator {
 public:
  explicit CLEDAGeometryOfPartitionsIterator(const std::vector<std::unique_ptr<CPartition>>& partitions)
      : partitions_(partitions) {}
  void Next() override { ++position_; }
  const ZUtils::CLEDAGeometry* GetGeometry() const override {
    return IsValid() ? partitions_[position_]->GetGeometry() : nullptr;
  }
  void* GetObject() const override { return GetPartition(); }
  CPartition* GetPartition() const { return IsValid() ? partitions_[position_].get() : nullptr; }
  std::unique_ptr<ZUtils::ILEDAGeometryIterator> Clone() const override {
    auto c = std::make_unique<CLEDAGeometryOfPartitionsIterator>(partitions_);
    c->position_ = position_;
    return c;
  }
  bool IsValid() const override { return position_ < partitions_.size(); }
  void Reset() override { position_ = 0; }

 private:
  const std::vector<std::unique_ptr<CPartition>>& partitions_;
  std::size_t position_ = 0;
};

}  // namespace zolvan::pedestrians
