/*
 * Builds the walkable ground of each level for a run and ties the ramp ends to it. InitSimData
 * collects the geometries of a level's areas, ramp ends and links and has CLevelSimData cut their
 * union into partitions. Once that is done for every level, checkRampEnds finds the partition
 * under each ramp end and trims the landing to it. The area and ramp records of the geometry
 * handler are read throughout, so they have to be filled first. The partitions belong to the level
 * records, and ramp records receive them as plain pointers.
 */
#include "pedestrians/level_handler.h"

#include "core/message_log.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::pedestrians {
namespace {

constexpr double kAreaTolerance = 0.01;  // m²

class SimLevelAreaObserver : public CPedestrianListenerBase {
 public:
  using CPedestrianListenerBase::CPedestrianListenerBase;
  void PedestrianGetsDeleted(CPedestrianSimData&) override {}
};

std::wstring rampText(const CPedestrianRamp& ramp) { return ZUtils::Utf8ToWide(ramp.GetDisplayText()); }

}  // namespace

// Each partition sits behind its own unique_ptr, so its address stays the same while the list
// grows; the ramp ends are later given such addresses. The region is moved into the partition, not
// copied.
bool CLevelSimData::CreatePartitions(const ZUtils::CLEDAGeometry& ground) {
  for (auto& region : ground.RegionalDecomposition()) {
    auto partition = std::make_unique<CPartition>();
    if (!partition->Init(std::move(region))) return false;
    partitions_.push_back(std::move(partition));
  }
  return true;
}

CLevelSimDataHandlerImpl::CLevelSimDataHandlerImpl(CNetwork& network) : network_(network) {}

CLevelSimDataHandlerImpl::~CLevelSimDataHandlerImpl() = default;

CLevelSimData* CLevelSimDataHandlerImpl::Record(const CLevel& level) { return level.GetSimDataAs<CLevelSimData>(); }

bool CLevelSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext& context) {
  for (CLevel& level : network_.GetManager<CLevel>()) {
    // These are borrowed pointers into the geometry handler's records; an area or ramp without a
    // record adds no ground.
    std::vector<const ZUtils::CLEDAGeometry*> ground;
    for (const CPedestrianArea& area : network_.GetManager<CPedestrianArea>())
      if (area.GetLevel() == &level)
        if (const CPedestrianAreaSimData* record = CPedestrianGeometrySimDataHandlerImpl::AreaRecord(area))
          ground.push_back(&record->GetGeometry());
    for (const CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
      const CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
      if (!record) continue;
      // Both level tests can hold for one ramp: if it starts and ends on the same level, the
      // strips of both ends join that level's ground.
      if (ramp.GetStartLevel() == &level) {
        ground.push_back(record->GetPart(3));
        if (ramp.IsRolling()) ground.push_back(record->GetPart(7));
      }
      if (ramp.GetDestinationLevel() == &level) {
        ground.push_back(record->GetPart(8));
        if (ramp.IsRolling()) ground.push_back(record->GetPart(14));
      }
    }
    if (const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_))
      for (const CLink& link : network_.GetLinkManager())
        if (link.GetLevel() == &level)
          if (const ZUtils::CLEDAGeometry* linkGround = geometry->GetLinkSimulationGeometry(link)) ground.push_back(linkGround);
    // The record is attached before it is filled, so that ClearSimData also frees it when a
    // partition fails. A level without ground keeps an empty record; levels after a failed one get
    // none.
    auto* record = new CLevelSimData();
    level.SetSimData(record);
    if (!ground.empty() && !record->CreatePartitions(ZUtils::CLEDAGeometry(ground))) return false;
  }
  // Runs after the loop because a ramp can lead to a level that comes later in it, whose
  // partitions would not exist yet.
  const bool rampsOk = checkRampEnds(context);
  observer_ = std::make_unique<SimLevelAreaObserver>(network_);
  return rampsOk;
}

// Deleting a record destroys its partitions, so partition pointers taken from it must not be used
// afterwards.
void CLevelSimDataHandlerImpl::ClearSimData() {
  for (CLevel& level : network_.GetManager<CLevel>()) {
    delete Record(level);
    level.SetSimData(nullptr);
  }
  observer_.reset();
}

std::unique_ptr<CLEDAGeometryOfPartitionsIterator> CLevelSimDataHandlerImpl::CreatePartitionIterator(
    const CLevel& level) const {
  return std::make_unique<CLEDAGeometryOfPartitionsIterator>(GetPartitions(level));
}

const std::vector<std::unique_ptr<CPartition>>& CLevelSimDataHandlerImpl::GetPartitions(const CLevel& level) const {
  // Gives callers a reference to an empty list that outlives the call when the level has no
  // record.
  static const std::vector<std::unique_ptr<CPartition>> none;
  const CLevelSimData* record = Record(level);
  return record ? record->GetPartitions() : none;
}

CPartition* DeterminePartitionOfRampEnd(const CLevelSimDataHandlerImpl& levels, const ZUtils::CLEDAGeometry& shape,
                                        ZUtils::CLEDAGeometry& zone, const CLevel& level) {
  auto iterator = levels.CreatePartitionIterator(level);
  bool several = false;
  ZUtils::DeterminePartitionOfShape(shape, *iterator, several);
  // The partition found is read back from the iterator; whether the shape touches several is not
  // looked at.
  CPartition* partition = iterator->GetPartition();
  if (!partition || !partition->GetGeometry()) return nullptr;
  zone.Intersect(*partition->GetGeometry());
  if (zone.IsEmpty()) return nullptr;
  ZUtils::EliminateRegionsNotTouchingArea(zone, shape);
  return partition;
}

bool CLevelSimDataHandlerImpl::checkRampEnds(ZMessaging::MessageContext& context) {
  ZMessaging::MessageContext errors(true);
  bool ok = true;
  // A bad end does not stop the loop, so one start of a run reports every ramp end without ground.
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
    if (!record) continue;
    struct End {
      int zone, shape;
      CLevel* level;
      const wchar_t* error;
      const wchar_t* warning;
      bool start;
    };
    const End ends[] = {
        {0, 3, ramp.GetStartLevel(), L"There must be walkable ground at the start of ramp %s.",
         L"There are obstacles or holes at the start of ramp %s. This may lead to unexpected pedestrian behavior.",
         true},
        {11, 8, ramp.GetDestinationLevel(), L"There must be walkable ground at the destination of ramp %s.",
         L"There are obstacles or holes at the destination of ramp %s. This may lead to unexpected pedestrian "
         L"behavior.",
         false},
    };
    for (const End& end : ends) {
      const CRampPartGeometry* zonePart = record->GetPart(end.zone);
      const CRampPartGeometry* shapePart = record->GetPart(end.shape);
      if (!zonePart || !shapePart || !end.level) continue;
      // Has to be read before the next call, which trims the zone in place. A landing of 4 m² cut
      // to 3 m² gets the warning below, while a loss within the tolerance passes silently.
      const double before = zonePart->GetArea();
      CPartition* partition = DeterminePartitionOfRampEnd(*this, *shapePart, record->MutablePart(end.zone), *end.level);
      if (!partition) {
        LogErrorForObjectInContext(errors, ramp.GetCombinedKey(), end.error, rampText(ramp));
        ok = false;
        continue;
      }
      if (!ZUtils::equalsNear(before, record->GetPart(end.zone)->GetArea(), kAreaTolerance))
        LogWarningForObjectInContext(context, ramp.GetCombinedKey(), end.warning, rampText(ramp));
      (end.start ? record->SetStartPartition(partition) : record->SetDestinationPartition(partition));
    }
    // Comes after both ends, since each may have had its landing trimmed.
    record->UniteLandingsIntoPartition();
  }
  return ok;
}

}  // namespace zolvan::pedestrians
