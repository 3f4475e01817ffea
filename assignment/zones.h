#pragma once
// The zone demand table of the dynamic assignment: for every ordered pair of
// zones whether and how many trips exist, per demand and per vehicle-type
// set. Path search and destination bookkeeping ask it whether a relation has
// demand at all (ZoneRelationHasNoDemand). At run start the trips of all
// matrices are put as parked vehicles into their origin zones' parking lots
// (InsertMatrixVehicles); they leave at their departure seconds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDynAssignDemand;
class CNetwork;
class CParkingLot;
class CVehicleType;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::simdata {
class CParkingLotSimDataHandlerImpl;
}

namespace zolvan::assignment {

// The table. Cell (o, d) of origin position o and destination position d
// holds `width` x `blocks` integers: block b (integers b x width ...) belongs
// to vehicle-type set number b, block 0 to all sets. In block 0, integer 0
// is the pair's total, integers 1 .. D the trips of the demands in the
// assignment's order, integer D + 1 those of the trip-chain file.
struct ZoneDemandTable {
  std::vector<uint32_t> zones;                   // descending
  std::vector<const CDynAssignDemand*> demands;  // D, in the assignment's order; empty without matrices
  uint32_t tripChainColumns = 0;                 // T: 1 with trip chains
  uint32_t width = 0;                            // W = D + T + 1
  uint32_t blocks = 0;                           // vehicle-type sets + 1
  std::vector<int32_t> cells;                    // N x N x W x blocks; empty without demand

  std::size_t ZoneCount() const { return zones.size(); }
  std::size_t CellSize() const { return std::size_t{width} * blocks; }
  // The position of `zone` in `zones`; -1 when absent.
  int64_t PositionOf(uint32_t zone) const;
  const int32_t* Cell(std::size_t origin, std::size_t destination) const {
    return cells.data() + (origin * zones.size() + destination) * CellSize();
  }
  int32_t* Cell(std::size_t origin, std::size_t destination) {
    return cells.data() + (origin * zones.size() + destination) * CellSize();
  }
  bool Empty() const { return zones.empty() || cells.empty(); }
};

// The process-wide table (the assignment runs on one thread).
const ZoneDemandTable& GetZoneDemandTable();

// Builds the table at run start from the zones of the matrix files and of
// the trip-chain file (as their preparation collected them) and lets every
// demand's matrix fill its column. A failure of a matrix frees the table.
// Memory that cannot be had is reported as out of memory; the table stays
// as far as it got.
void InitZoneDemandTable(CNetwork& network);
// Frees the table; it is empty afterwards.
void FreeZoneDemandTable();

// Whether the relation has no demand for vehicle-type set position
// `setPosition` (0: any set). Zone 0 stands for any zone. An empty table
// answers false; an unknown zone true.
bool ZoneRelationHasNoDemand(uint32_t origin, uint32_t destination, uint32_t setPosition);

// Where the matrix vehicles go. In a run: the origin lot by relative flow
// and a new parked vehicle with a trip chain of one trip; tests put their
// own in its place.
class MatrixVehicleSink {
 public:
  virtual ~MatrixVehicleSink() = default;
  // The origin lot for a trip; null when none qualifies.
  virtual CParkingLot* ChooseOriginLot(uint32_t originZone, uint32_t destinationZone, uint32_t vehicleType,
                                       ZUtils::CSimpleRandomNumberGenerator& generator,
                                       const std::string& matrixFile) = 0;
  // A vehicle of `type` parked in `lot` that leaves at `departure` (s) for
  // `destinationZone`. NoTripChain: none could be had, the rest of the
  // origin's trips are dropped.
  enum class Placement { Placed, NotPlaced, NoTripChain };
  virtual Placement Place(CParkingLot& lot, CVehicleType& type, uint32_t originZone, uint32_t destinationZone,
                          double departure) = 0;
};

// The sink of a run: the network's lots chosen with ParkplatzWaehlen.
class RunMatrixVehicleSink : public MatrixVehicleSink {
 public:
  RunMatrixVehicleSink(CNetwork& network, simdata::CParkingLotSimDataHandlerImpl& handler)
      : network_(network), handler_(handler) {}
  CParkingLot* ChooseOriginLot(uint32_t originZone, uint32_t destinationZone, uint32_t vehicleType,
                               ZUtils::CSimpleRandomNumberGenerator& generator,
                               const std::string& matrixFile) override;
  Placement Place(CParkingLot& lot, CVehicleType& type, uint32_t originZone, uint32_t destinationZone,
                  double departure) override;

 private:
  CNetwork& network_;
  simdata::CParkingLotSimDataHandlerImpl& handler_;
};

// Puts every matrix trip of the table into `sink`, origin by origin in
// table order, each origin's trips in departure order; trips departing
// outside [0, simulation period] are dropped. False when the departure
// buffer cannot be had.
bool InsertMatrixVehicles(const CNetwork& network, MatrixVehicleSink& sink);

// Progress of the insertion in status-line field 2 ("%u%%"), shown only
// when it changed.
void ShowInsertProgress(uint32_t percent);
// Sets the remembered value back, so the next call shows its percentage.
void ResetInsertProgress();

}  // namespace zolvan::assignment
