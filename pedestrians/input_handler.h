#pragma once
// CPedestrianInputSimDataHandlerImpl: pedestrians enter at pedestrian
// inputs. Each input's arrivals follow its volume per interval of set 5;
// every due arrival becomes a pedestrian drawn from the composition (type,
// body, colours, desired speed), placed at a free random spot of the
// input's area with a random heading and a static route, handed to the
// model of the area's partition and announced to the listeners (a spot
// nearer a wall than the model keeps the body is first moved off it, as
// the model would move it). While the
// area is overcrowded (above 6.25 pedestrians per m²), or no spot is left
// where a new body would not reach into another (nor into where the others
// may have walked since the simulator read them), arrivals stay pending
// (latent demand) and are tried again each step; at the end of the run
// inputs with pending pedestrians are reported.

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_moveable.h"
#include "platform/zutils/distributions.h"
#include "platform/zutils/leda_geometry.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class CPedestrianComposition;
class CPedestrianInput;

namespace zolvan::pedestrians {

struct PedestrianInputDistributions {
  explicit PedestrianInputDistributions(ZUtils::CSimpleRandomNumberGenerator& seeds);
  ZUtils::CSimpleRandomNumberGenerator locationGenerator;
  ZUtils::CSimpleRandomNumberGenerator modelGenerator;
  ZUtils::CSimpleRandomNumberGenerator bodyScalingGenerator;
  ZUtils::CSimpleRandomNumberGenerator colorGenerator;
  ZUtils::CUniformDistribution headingDistribution{0.0, 6.283185307179586};
  ZUtils::CSimpleRandomNumberGenerator speedAndHeadingGenerator;
};

// Counts the pedestrians on the input's area.
class CPedestriansOnInputCounter : public CPedestrianListenerBase {
 public:
  CPedestriansOnInputCounter(CNetwork& network, const CNetObjectRef& area)
      : CPedestrianListenerBase(network), area_(area) {}
  void PedestrianChangesNetObjects(CPedestrianSimData&, const NetObjectSet& entered,
                                   const NetObjectSet& left) override {
    count_ += static_cast<uint32_t>(entered.count(area_));
    count_ -= static_cast<uint32_t>(left.count(area_));
  }
  uint32_t GetCount() const { return count_; }

 private:
  CNetObjectRef area_;
  uint32_t count_ = 0;
};

class BoundaryNear;

struct PedestrianInputSimData {
  PedestrianInputSimData(CNetwork& network, const CPedestrianInput& input, ZUtils::CSimpleRandomNumberGenerator& seeds);
  simdata::InputArrivalGenerator arrivals;
  PedestrianInputDistributions distributions;
  CPedestriansOnInputCounter counter;
  double lastWarning4 = -1.0;     // simulation s
  double lastWarning625 = -1.0;   // simulation s
  // The boundaries of the area and of the ground under it, near the area's
  // box, as the input's first try of the run found them: the geometries do
  // not change while it runs. The ground's is kept with the geometry it
  // was read from.
  std::shared_ptr<const BoundaryNear> areaBoundary;
  std::shared_ptr<const BoundaryNear> groundBoundary;
  const ZUtils::CLEDAGeometry* groundOfBoundary = nullptr;
};

// Fills `data` from the composition: type, spot, colours, desired speed and
// body; false when no free spot was found.
bool FetchNewPedestrianData(CNetwork& network, PedestrianInputDistributions& distributions,
                            const CPedestrianComposition& composition, ZUtils::CSimpleRandomNumberGenerator& compositions,
                            const ZUtils::GeometryPoint& corner1, const ZUtils::GeometryPoint& corner2,
                            const ZUtils::CLEDAGeometry& geometry, BasicPedData& data);
// A random spot inside the geometry at least 0.15 m from its boundary
// (and, with `isFree`, where it answers true); false after 500 draws.
bool FindPedestrianLocation(ZUtils::CSimpleRandomNumberGenerator& generator, const ZUtils::GeometryPoint& corner1,
                            const ZUtils::GeometryPoint& corner2, const ZUtils::CLEDAGeometry& geometry,
                            CWorldPoint& point, const std::function<bool(double, double)>& isFree = nullptr);

// How far (m) the model can walk a pedestrian in `steps` time steps of
// `stepS` (s) from `speed` (m/s): it takes a lower speed at once and
// approaches a higher one, never above the desired speed, with the
// relaxation time `tau` (s) in sub-steps of at most 0.1 s. 0 for a step
// that is not positive.
double WalkWithin(double speed, double desiredSpeed, double tau, double stepS, int steps);

// How far (m) the model keeps the centre of a new body `width` wide off
// walls; it moves one placed nearer.
double ModelWallClearance(double width);
// Moves (x, y), when it is nearer than `clearance` (m) to the walls of
// `ground`, straight away from the nearest one to just beyond it; false
// (and (x, y) unchanged) when the spot so found is not inside `area` and
// the ground, or still that near a wall (a corner, a narrow place).
bool KeepOffWalls(const ZUtils::CLEDAGeometry& ground, const ZUtils::CLEDAGeometry& area, double clearance,
                  double& x, double& y);

// The boundary segments of a geometry that come within a given distance of
// a box, to answer for most spots in the box what the geometry's own
// distance and inside tests answer, at a fraction of their cost: an input
// in a dense crowd draws hundreds of spots a step. Near the boundary,
// where rounding could tip an answer, it gives none and the geometry is
// asked.
class BoundaryNear {
 public:
  // Keeps the segments of `geometry`'s boundaries (holes included) that
  // may come within `within` (m) of the box [lower, upper].
  BoundaryNear(const ZUtils::CLEDAGeometry& geometry, const ZUtils::GeometryPoint& lower,
               const ZUtils::GeometryPoint& upper, double within);
  // Whether (x, y), in the box, lies at least `distance` (m, up to the
  // `within` given) from every boundary: 1 yes, 0 no, -1 too near the
  // threshold to tell (ask the geometry).
  int AtLeast(double x, double y, double distance) const;
  // Whether (x, y) lies strictly inside the geometry: 1 yes, 0 no, -1 when
  // too near a boundary to tell, or when the boundaries kept cannot tell
  // (some left out, or a ring that crosses itself).
  int Inside(double x, double y) const;
  // Works out, for square cells of the box, how far every spot in each is
  // at least from the boundaries kept and whether it lies inside, so that
  // the two questions are answered for most spots from their cell alone:
  // worth it for boundaries asked thousands of times.
  void KeepCells();

 private:
  struct Segment {
    double x1, y1, x2, y2;
    double minX, minY, maxX, maxY;
  };
  // The squared distance (m²) to the nearest segment within r (m) of
  // (x, y) in both coordinates; infinity when there is none.
  double sqrDistWithin(double x, double y, double r) const;
  // The cell of (x, y), in the box; -1 without cells.
  long cellOf(double x, double y) const;
  std::vector<Segment> segments_;
  double lowerX_ = 0.0, lowerY_ = 0.0, upperX_ = 0.0, upperY_ = 0.0;  // the box, m
  // By cell (rows of columns over the box): the least distance of any spot
  // in it from the segments kept, in steps of kCellClearStepM rounded down,
  // negative where the cell lies outside. Two bytes a cell, so that the
  // cells of both boundaries an input asks stay in the nearest cache while
  // hundreds of spots drawn at random ask them.
  std::vector<int16_t> cells_;
  double cellM_ = 0.0;
  double perCell_ = 0.0;  // 1 / cellM_
  long columns_ = 0, rows_ = 0;
  double within_ = 0.0;   // m
  double marginM_ = 0.0;  // what the answers leave to the geometry, m from a threshold
  bool tellsInside_ = false;
};

// The bodies near a spot where a pedestrian is to be placed, each an
// ellipse of its depth along its heading and its width across, where the
// model has it now, and how far the model may walk it in the next step.
class BodiesNearby {
 public:
  // The pedestrians whose bodies can come within `reach` of the box
  // [lower, upper] at the height z (within half a metre), in time steps of
  // `stepS` (s).
  BodiesNearby(const PedestriansByNumber& all, const ZUtils::GeometryPoint& lower, const ZUtils::GeometryPoint& upper,
               double z, double reach, double stepS);
  // None yet.
  BodiesNearby() = default;
  ~BodiesNearby();
  // Forgets those read before and reads them as the constructor does,
  // keeping the room taken. `each`, where given, is called for every one of
  // `all` with its place among them in the order `all` lists them (below
  // all.size()), on the run's threads alongside the read: a look at
  // everyone that then costs no further pass over them.
  void Read(const PedestriansByNumber& all, const ZUtils::GeometryPoint& lower, const ZUtils::GeometryPoint& upper,
            double z, double reach, double stepS,
            const std::function<void(std::size_t, const CPedestrianSimData&)>& each = {});
  // Takes in `ped`, placed since the build, as the build would have read it
  // now (where its model has it; left out where the build would leave it
  // out), so that one build serves every arrival of an input's step.
  void Add(const CPedestrianSimData& ped);
  // The reach (m) it was built with.
  double Reach() const { return reach_; }
  // Whether a body `length` deep and `width` wide, its centre at (x, y)
  // facing (hx, hy) (unit), that walks up to `walks` (m) keeps out of every
  // one of them wherever they have walked. With a `reach` (m) below the
  // built one, only the bodies a build with that reach would hold count.
  bool Free(double x, double y, double hx, double hy, double length, double width, double walks,
            double reach = std::numeric_limits<double>::infinity()) const;

 private:
  struct Near;
  struct Placed {
    double x, y, hx, hy, halfLength, halfWidth;
    double walks;         // m
    double readX, readY;  // where the simulator last read it, m
    double surely = -1.0;  // m, the least it reaches whichever way it faces, walk included; negative: unknown
  };
  bool isNear(uint32_t number, const CPedestrianSimData& ped, Near& near) const;
  void read(const std::vector<Near>& near);
  ZUtils::GeometryPoint lower_, upper_;
  double z_ = 0.0, reach_ = 0.0, stepS_ = 0.0;
  std::vector<Placed> bodies_;
  // The bodies by square cells, so that a spot is checked only against
  // those that can reach it: an input area in a dense crowd holds
  // thousands, and every spot drawn was checked against each of them.
  // Those added after the build are in no cell and looked at one by one.
  double cellM_ = 1.0;
  double perCell_ = 0.0;  // 1 / cellM_ where that gives every quotient exactly, else 0
  // A length (m) in cells: d / cellM_, to the bit.
  double inCells(double d) const { return perCell_ > 0.0 ? d * perCell_ : d / cellM_; }
  double originX_ = 0.0, originY_ = 0.0;
  int columns_ = 0, rows_ = 0;
  // bodies_ up to gridded_ lie cell by cell, those in no cell (not at a
  // number) last.
  std::vector<uint32_t> cellStarts_;  // where each cell's bodies begin in bodies_, and their end
  std::vector<uint32_t> cellNext_;    // scratch of the build: the next free place of each cell
  std::vector<Placed> byCell_;        // scratch of the build: the bodies put in order
  double farthestReach_ = 0.0;        // m, the most any body in a cell reaches from its centre, walk included
  std::size_t gridded_ = 0;           // bodies_ from this index on are in no cell
};

class InputRoom;

class CPedestrianInputSimDataHandlerImpl : public ISimDataHandler, public simdata::CInputSimDataHandler {
 public:
  explicit CPedestrianInputSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CPedestrianInputSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;
  void FinishSimulation(bool periodCompleted) override;
  uint32_t GetTimeIntervalSetKey() const override;
  void OnTimeIntervalChanged(CNetwork& network, const CTimeInterval& interval) override;

  // The arrivals of this step; may raise the abort flag.
  void ProcessPedestrianInputs();
  static PedestrianInputSimData* Record(const CPedestrianInput& input);

 private:
  void calculateTimeGaps(CPedestrianInput& input, const CTimeInterval& interval);
  // `room` is what the input's earlier tries of this step read of the
  // others; it is built at the first try that needs it.
  bool TryInsertPedestrianAtInput(CPedestrianInput& input, const CTimeInterval& interval, InputRoom& room);

  CNetwork& network_;
};

}  // namespace zolvan::pedestrians
