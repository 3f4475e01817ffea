#pragma once
// CLevelSimDataHandlerImpl: at the start of a run unites the walkable
// ground of every level (its areas less obstacles and ramp footprints, and
// the level-side strips of the ramp ends) and splits it into partitions,
// each with its own pedestrian-model instance; then checks that every ramp
// end meets walkable ground and trims its landings to it.
// CLevelSimData: the partitions of one level.

#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_listener.h"
#include "simdata/sim_data_handler.h"

#include <memory>
#include <vector>

class CLevel;
class CNetwork;

namespace zolvan::pedestrians {

class CLevelSimData {
 public:
  // Splits the level's ground into partitions in the order of its regions;
  // false when a model instance cannot be created (the partitions made so
  // far stay).
  bool CreatePartitions(const ZUtils::CLEDAGeometry& ground);
  const std::vector<std::unique_ptr<CPartition>>& GetPartitions() const { return partitions_; }

 private:
  std::vector<std::unique_ptr<CPartition>> partitions_;
};

class CLevelSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CLevelSimDataHandlerImpl(CNetwork& network);
  ~CLevelSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  std::unique_ptr<CLEDAGeometryOfPartitionsIterator> CreatePartitionIterator(const CLevel& level) const;
  const std::vector<std::unique_ptr<CPartition>>& GetPartitions(const CLevel& level) const;
  static CLevelSimData* Record(const CLevel& level);

 private:
  bool checkRampEnds(ZMessaging::MessageContext& context);

  CNetwork& network_;
  // Listens to nothing itself; it keeps the levels on the hub's list.
  std::unique_ptr<CPedestrianListenerBase> observer_;
};

// The partition that holds the ramp end `shape`, with `zone` trimmed to the
// landing's walkable ground connected to the ramp; null when none.
CPartition* DeterminePartitionOfRampEnd(const CLevelSimDataHandlerImpl& levels, const ZUtils::CLEDAGeometry& shape,
                                        ZUtils::CLEDAGeometry& zone, const CLevel& level);

}  // namespace zolvan::pedestrians
