#pragma once
// Parking lots at run time. CParkingLotSimData is the record of one lot for
// one run: the streams of a vehicle source (vehicles created in the lot draw
// their properties from them), a stream for the choice of spaces,
// destination lots and paths, one for the lateral position of vehicles
// created in the lot, the lot's stop-object elements in the lane lists, the
// occupant of every real space, the occupied count and the vehicles parked
// in the lot, ordered by the departure of their next trip.
//
// The elements make a lot an ordinary object of the lane lists, so the
// leader search meets lots and spaces without a separate lookup: a zone
// connector (code 'B') or abstract lot (code 'P') has one element per lane
// at the middle of its extent; a lot of real spaces has one element per
// space (code 'O'), 0.01 m short of the space's downstream end, carrying its
// space index.

#include "simdata/internal_parking_space_decision.h"
#include "simdata/sim_data_handler.h"
#include "simdata/vehicle_input_sim_data.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class CNetworkBase;
class CParkingLot;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

// A space's element lies this far short of the space's downstream end, m.
inline constexpr double kSpaceMarkerSetBackM = 0.01;

class CParkingLotSimData : public VehicleSourceSimData {
 public:
  // The common part takes its eight draws of `seeds`, then the space and the
  // lateral stream one each, in that order.
  explicit CParkingLotSimData(ZUtils::CSimpleRandomNumberGenerator& seeds);

  ZUtils::CSimpleRandomNumberGenerator spaceGenerator;
  ZUtils::CSimpleRandomNumberGenerator lateralGenerator;
  // Zone connectors and abstract lots: one element per lane, index = lane number - 1.
  std::vector<kernel::TFahrzeug*> laneMarkers;
  // Real spaces: one element per space, index = space index.
  std::vector<kernel::TFahrzeug*> spaceMarkers;
  // Real spaces: the vehicle that reserved or occupies each space; null = free.
  std::vector<kernel::TFahrzeug*> spaceOccupants;
  // Vehicles counted in the lot; never below 0.
  int32_t occupiedCount = 0;
  // Ordered by the departure of the next trip; vehicles without one at the end.
  std::list<kernel::TFahrzeug*> parked;
  double relativeFreeShare = 0.0;
};

// The lot's record; null outside a run.
CParkingLotSimData* GetParkingLotSimData(const CParkingLot& lot);

// The lot whose parked list holds `vehicle` ("AktuellerParkplatz", the
// current parking lot): only a vehicle of a trip chain that drives no trip
// is parked; null for every other vehicle, also one whose route leads to a
// lot. Searches the lots of `network`.
CParkingLot* ParkingLotHoldingVehicle(const kernel::TFahrzeug& vehicle, const CNetworkBase& network);

// Parking and leaving a real parking space are the kernel's, done only while
// the lots have run-time records. The kernel sets this call as the program
// starts (kernel/following/driving_state); the handler makes it with true
// once it made the records (the parking services go in) and with false when
// it clears them after that (they go out). Unset: no vehicle parks in a space.
using ParkingLotRecordsCall = void (*)(bool made);
void SetParkingLotRecordsCall(ParkingLotRecordsCall call);

class CParkingLotSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CParkingLotSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CParkingLotSimDataHandlerImpl() override;

  // A record for every lot in manager order, seeded with the run seed plus
  // the lot's number, with its elements in the lane lists; the groups. Installs
  // the driving-state services by which vehicles enter and leave real spaces.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists.
  void ClearSimData() override;

  // Real spaces: the spaces with an occupant; other kinds: the occupied count.
  uint32_t GetOccupiedSpaces(const CParkingLot& lot) const;
  uint32_t GetParkedVehicleCount(const CParkingLot& lot) const;
  double GetRelativeFreeShare(const CParkingLot& lot) const;
  // Appends to `decisions` (link number, position m) of every internal
  // decision with a route to the lot, in the order of InternalDecisions;
  // appends to `positions` those (m) of the lot's real-space elements, in
  // lane-list order.
  void GetRealParkingSpaceData(const CParkingLot& lot, std::vector<std::pair<uint32_t, double>>& decisions,
                               std::vector<double>& positions) const;

  // Capacity - occupied spaces, not below 0.
  uint32_t GetFreeSpaces(const CParkingLot& lot) const;
  // Real spaces: every space taken (also with no spaces); other kinds: occupied count >= capacity.
  bool IsFull(const CParkingLot& lot) const;
  uint32_t GetGroupFreeSpaces(const std::vector<CParkingLot*>& lots) const;
  // False for no lots.
  bool IsGroupFull(const std::vector<CParkingLot*>& lots) const;
  // Zone connector: 1; else free spaces / `maxFreeSpaces`, 0 when that is 0.
  // Stored in the record and as the lot's availability.
  void SetRelativeFreeShare(CParkingLot& lot, uint32_t maxFreeSpaces);

  // The lots of `group` in manager order; empty for an unknown group.
  const std::vector<CParkingLot*>& GetGroup(uint32_t group) const;
  // Every group, by ascending group number.
  const std::map<uint32_t, std::vector<CParkingLot*>>& Groups() const { return groups_; }

  // Whether the relation (origin zone, destination zone, vehicle type) was
  // reported already; records it.
  bool MarkRelationReported(uint32_t originZone, uint32_t destinationZone, uint32_t vehicleType);

  // The decisions the assignment placed in front of real spaces for this
  // run; the handler owns them until the records are cleared.
  std::vector<std::unique_ptr<CVehicleInternalRoutingDecisionRealParkingSpace>>& InternalDecisions() {
    return internalDecisions_;
  }

 private:
  CNetwork& network_;
  std::map<uint32_t, std::vector<CParkingLot*>> groups_;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> reportedRelations_;
  std::vector<std::unique_ptr<CVehicleInternalRoutingDecisionRealParkingSpace>> internalDecisions_;
  // While the records exist, vehicles enter and leave real spaces.
  bool servicesInstalled_ = false;
};

}  // namespace zolvan::simdata

