/*
 * Builds a run-time record for each parking lot, puts the lot's elements into the lane lists and
 * answers occupancy questions from the records. InitSimData needs the lane records to exist
 * already, because elements are inserted through them. Single-lot queries then read the space
 * occupants of a real-space lot or the plain count of other kinds, and the group queries combine
 * those results. After set-up the occupancy figures are only read here. ClearSimData deletes the
 * records and reports through the installed call that they are gone.
 */
#include "simdata/parking_lot_sim_data.h"

#include "simdata/records/parking_codes.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"
#include "simdata/stop_sign_sim_data_handler.h"
#include "simdata/trip_chain_record.h"

#include <algorithm>

namespace zolvan::simdata {
namespace {

ParkingLotRecordsCall gParkingLotRecordsCall = nullptr;

// Zone connectors and abstract lots are met at the middle of their extent.
constexpr double kMarkerShareOfLength = 0.5;

uint32_t runSeed(const CNetwork& network) { return static_cast<uint32_t>(network.GetSimulation().randSeed); }

// Returns null when the lane, its record or the element is missing; callers store that null too,
// so that list indexes still match space or lane numbers. The position is set before InsertSorted,
// which places the element by it.
kernel::TFahrzeug* insertMarker(CParkingLot& lot, const CLane* lane, double position, char code, int32_t space) {
  auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
  if (!laneRecord) return nullptr;
  kernel::TFahrzeug* element = kernel::CreateLaneElement(CNetObjectRef(&lot), kernel::kKindStopObject, 0);
  if (!element) return nullptr;
  element->position = position;
  element->code = code;
  if (element->simVehicle) {
    element->simVehicle->signalState = kSignalStateRed;
    element->simVehicle->parkingDestination = nullptr;
    element->simVehicle->reservedParkingSpace = space;
  }
  laneRecord->InsertSorted(element);
  return element;
}

const std::vector<CParkingLot*> kNoLots;

}  // namespace

// Members are initialised in declaration order, so the space stream draws its seed before the
// lateral one. Reordering the members or adding a draw changes the random results of a run.
CParkingLotSimData::CParkingLotSimData(ZUtils::CSimpleRandomNumberGenerator& seeds)
    : VehicleSourceSimData(seeds),
      spaceGenerator(seeds.GetRandomUnsignedLong()),
      lateralGenerator(seeds.GetRandomUnsignedLong()) {}

CParkingLotSimData* GetParkingLotSimData(const CParkingLot& lot) { return lot.GetSimDataAs<CParkingLotSimData>(); }

// The trip test comes first, so a vehicle that is driving a trip never costs a search through the
// parked lists.
CParkingLot* ParkingLotHoldingVehicle(const kernel::TFahrzeug& vehicle, const CNetworkBase& network) {
  if (!vehicle.tripData || vehicle.tripData->currentTrip != demand::kNoTrip) return nullptr;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const CParkingLotSimData* record = GetParkingLotSimData(lot);
    if (record && std::find(record->parked.begin(), record->parked.end(), &vehicle) != record->parked.end())
      return &lot;
  }
  return nullptr;
}

CParkingLotSimDataHandlerImpl::~CParkingLotSimDataHandlerImpl() = default;

void SetParkingLotRecordsCall(ParkingLotRecordsCall call) { gParkingLotRecordsCall = call; }

bool CParkingLotSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const uint32_t seed = runSeed(network_);
  groups_.clear();
  for (CParkingLot& lot : network_.GetManager<CParkingLot>()) {
    // Each lot has its own seed source, so its streams do not depend on how many lots precede it:
    // run seed 42 and lot number 7 give 49.
    ZUtils::CSimpleRandomNumberGenerator seeds(seed + lot.GetNo());
    // A record left from an earlier initialisation is freed here, since SetSimData below replaces
    // the pointer.
    delete GetParkingLotSimData(lot);
    auto* record = new CParkingLotSimData(seeds);
    const CLink* link = lot.GetLink();
    if (lot.GetType() == ParkingLotTypeRealParkingSpace) {
      const uint32_t n = lot.GetCapacity();
      record->spaceOccupants.assign(n, nullptr);
      for (uint32_t i = 0; i < n; ++i) {
        // With a start of 100 m and spaces of 6 m, space index 1 ends at 112 m and its element
        // stands at 111.99 m.
        const double position = lot.GetStartPosition() + lot.GetSpaceLength() * (i + 1) - kSpaceMarkerSetBackM;
        record->spaceMarkers.push_back(
            insertMarker(lot, lot.GetLane(), position, kernel::kCodeRealParkingSpace, static_cast<int32_t>(i)));
      }
    } else if (link) {
      // Every kind other than real spaces and zone connectors gets the abstract lot's code.
      const char code = lot.GetType() == ParkingLotTypeZoneConnector ? kernel::kCodeZoneConnector : kernel::kCodeAbstractParkingLot;
      const double position = lot.GetStartPosition() + kMarkerShareOfLength * lot.GetLength();
      // Lane numbers start at 1, so lane 1 lands at index 0 of laneMarkers.
      for (std::size_t laneNumber = 1; laneNumber <= link->GetNumLanes(); ++laneNumber)
        record->laneMarkers.push_back(insertMarker(lot, link->GetLane(laneNumber), position, code, -1));
    }
    lot.SetSimData(record);
    if (lot.IsInGroup()) groups_[lot.group].push_back(&lot);
  }
  // Made only after the loop, when every lot has its record.
  if (gParkingLotRecordsCall != nullptr) gParkingLotRecordsCall(true);
  servicesInstalled_ = true;
  return true;
}

void CParkingLotSimDataHandlerImpl::ClearSimData() {
  internalDecisions_.clear();
  for (CParkingLot& lot : network_.GetManager<CParkingLot>()) {
    // Vehicles still parked are registered vehicles: the registry releases
    // them, each once, before it clears the records.
    delete GetParkingLotSimData(lot);
    // Resetting the pointer lets later queries find no record instead of a deleted one.
    lot.SetSimData(nullptr);
  }
  // The flag pairs each false call with an earlier true one, so clearing twice or without set-up
  // makes no call.
  if (servicesInstalled_) {
    if (gParkingLotRecordsCall != nullptr) gParkingLotRecordsCall(false);
    servicesInstalled_ = false;
  }
}

uint32_t CParkingLotSimDataHandlerImpl::GetOccupiedSpaces(const CParkingLot& lot) const {
  const CParkingLotSimData* record = GetParkingLotSimData(lot);
  if (!record) return 0;
  if (lot.GetType() == ParkingLotTypeRealParkingSpace)
    return static_cast<uint32_t>(std::count_if(record->spaceOccupants.begin(), record->spaceOccupants.end(),
                                               [](const kernel::TFahrzeug* v) { return v != nullptr; }));
  // A negative count is raised to 0 before the cast, which would otherwise turn -1 into
  // 4294967295.
  return static_cast<uint32_t>(std::max(record->occupiedCount, 0));
}

uint32_t CParkingLotSimDataHandlerImpl::GetParkedVehicleCount(const CParkingLot& lot) const {
  const CParkingLotSimData* record = GetParkingLotSimData(lot);
  return record ? static_cast<uint32_t>(record->parked.size()) : 0;
}

double CParkingLotSimDataHandlerImpl::GetRelativeFreeShare(const CParkingLot& lot) const {
  const CParkingLotSimData* record = GetParkingLotSimData(lot);
  return record ? record->relativeFreeShare : 0.0;
}

// Both vectors are appended to, not emptied first. The decisions are filled in even when the lot's
// lane has no record and the positions are left out.
void CParkingLotSimDataHandlerImpl::GetRealParkingSpaceData(const CParkingLot& lot,
                                                            std::vector<std::pair<uint32_t, double>>& decisions,
                                                            std::vector<double>& positions) const {
  // A decision's markers stand on every lane of its link, so the link and
  // the position tell where the decision lies.
  for (const auto& decision : internalDecisions_)
    if (decision->HasRouteTo(lot)) decisions.emplace_back(decision->GetLink().GetNo(), decision->GetPosition());
  const CLane* lane = lot.GetLane();
  const auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
  if (!laneRecord) return;
  const CNetObjectRef self(const_cast<CParkingLot*>(&lot));
  // The walk starts behind the list head and ends at a sentinel or null; comparing object
  // references picks this lot's elements out of everything else on the lane.
  for (const kernel::TFahrzeug* e = laneRecord->head()->next; e && !e->isSentinel(); e = e->next)
    if (e->object == self) positions.push_back(e->position);
}

uint32_t CParkingLotSimDataHandlerImpl::GetFreeSpaces(const CParkingLot& lot) const {
  const uint32_t occupied = GetOccupiedSpaces(lot);
  // Comparing first keeps the unsigned difference from wrapping: capacity 10 with 12 occupied
  // gives 0.
  return lot.GetCapacity() > occupied ? lot.GetCapacity() - occupied : 0;
}

// Without a record a lot counts as empty, so it is full only when its capacity is 0. The sign test
// on the count must precede the unsigned cast, or a negative count would read as full.
bool CParkingLotSimDataHandlerImpl::IsFull(const CParkingLot& lot) const {
  const CParkingLotSimData* record = GetParkingLotSimData(lot);
  if (lot.GetType() == ParkingLotTypeRealParkingSpace) {
    if (!record) return lot.GetCapacity() == 0;
    return std::all_of(record->spaceOccupants.begin(), record->spaceOccupants.end(),
                       [](const kernel::TFahrzeug* v) { return v != nullptr; });
  }
  const int32_t occupied = record ? record->occupiedCount : 0;
  return occupied >= 0 && static_cast<uint32_t>(occupied) >= lot.GetCapacity();
}

uint32_t CParkingLotSimDataHandlerImpl::GetGroupFreeSpaces(const std::vector<CParkingLot*>& lots) const {
  uint32_t sum = 0;
  for (const CParkingLot* lot : lots) sum += GetFreeSpaces(*lot);
  return sum;
}

bool CParkingLotSimDataHandlerImpl::IsGroupFull(const std::vector<CParkingLot*>& lots) const {
  // all_of is true for an empty range, so a group without lots needs this answer of its own.
  if (lots.empty()) return false;
  return std::all_of(lots.begin(), lots.end(), [this](const CParkingLot* lot) { return IsFull(*lot); });
}

// With 5 free spaces and a maximum of 20 the share is 0.25. The lot's availability is written even
// when there is no record.
void CParkingLotSimDataHandlerImpl::SetRelativeFreeShare(CParkingLot& lot, uint32_t maxFreeSpaces) {
  double share = 0.0;
  if (lot.GetType() == ParkingLotTypeZoneConnector) share = 1.0;
  else if (maxFreeSpaces != 0) share = static_cast<double>(GetFreeSpaces(lot)) / maxFreeSpaces;
  if (CParkingLotSimData* record = GetParkingLotSimData(lot)) record->relativeFreeShare = share;
  lot.availability = share;
}

// Returns a reference into groups_, which the next InitSimData clears; do not keep it across runs.
const std::vector<CParkingLot*>& CParkingLotSimDataHandlerImpl::GetGroup(uint32_t group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? kNoLots : it->second;
}

bool CParkingLotSimDataHandlerImpl::MarkRelationReported(uint32_t originZone, uint32_t destinationZone,
                                                         uint32_t vehicleType) {
  // The order of the zones counts: (3, 5, 1) and (5, 3, 1) are separate relations.
  const auto relation = std::make_tuple(originZone, destinationZone, vehicleType);
  if (std::find(reportedRelations_.begin(), reportedRelations_.end(), relation) != reportedRelations_.end())
    return true;
  reportedRelations_.push_back(relation);
  return false;
}

}  // namespace zolvan::simdata
