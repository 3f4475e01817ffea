#pragma once
// Travel times between the origins and destinations of the pedestrian OD
// matrix. A pedestrian inserted on a matrix route is measured from its
// insertion until it finishes the route; per pair of origin and destination
// area the travel times, net delays (delay − gain), relative delays (net
// delay / travel time) and counts are summed for the whole evaluation span
// and per interval, and written as tables of means to the file "rsmp" when
// the run ends.

#include "pedestrians/pedestrian_listener.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

class CPedestrianArea;

namespace zolvan::evaluation {

// One pedestrian's measurement.
struct PedODMeasurement {
  double startTime = 0.0;  // simulation s
  double endTime = 0.0;    // simulation s, 0 while running
  double delay = 0.0;      // s: accumulated at the start, then accumulated since
  double gain = 0.0;       // s: likewise
  uint32_t origin = 0;     // area numbers
  uint32_t destination = 0;
};

// The sums of one OD pair.
struct PedODResultCell {
  double travelTimeSum = 0.0;     // s
  double netDelaySum = 0.0;       // s
  double relativeDelaySum = 0.0;  // 1
  uint32_t count = 0;
  void Add(const PedODMeasurement& m);
  double MeanTravelTime() const { return count ? travelTimeSum / count : 0.0; }
  double MeanNetDelay() const { return count ? netDelaySum / count : 0.0; }
  double MeanRelativeDelay() const { return count ? relativeDelaySum / count : 0.0; }
};

// origin number -> destination number -> cell
using PedODTable = std::map<uint32_t, std::map<uint32_t, PedODResultCell>>;

class CPedODTravelTimeObserver : public pedestrians::CPedestrianListenerBase {
 public:
  // `file` (may be null) is written and closed under `fileName` when the
  // observer is deleted.
  CPedODTravelTimeObserver(CNetwork& network, std::FILE* file, std::wstring fileName);
  ~CPedODTravelTimeObserver() override;

  void PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                     const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianFinishesRoute(const CPedestrianRoute* route,
                               const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override;

  // Starts measuring the pedestrian between two areas (a matrix route's).
  void StartSingleMeasurement(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianArea& origin,
                              const CPedestrianArea& destination);
  // Stops it at the current second and adds it to its interval and the totals.
  void StopSingleMeasurement(const pedestrians::CPedestrianSimData& pedestrian);
  // The start (simulation s) of the interval that holds `endTime`: an end
  // on a boundary belongs to the interval ending there, one before the from
  // time to the first interval.
  static double IntervalStartOf(double endTime, double from, double interval);
  // Writes the tables and closes the file; at most once.
  void WriteODData();

  const PedODTable& GetTotals() const { return totals_; }
  const std::map<uint32_t, PedODTable>& GetIntervals() const { return perInterval_; }

 private:
  std::map<const pedestrians::CPedestrianSimData*, PedODMeasurement> running_;
  std::set<const pedestrians::CPedestrianSimData*> finished_;
  std::map<uint32_t, PedODTable> perInterval_;  // by interval start, s
  PedODTable totals_;
  std::FILE* file_;
  std::wstring fileName_;
};

// Writes one block for the span (a, b) s: the header line, one line per
// origin, then an empty line.
void WritePedODBlock(std::FILE* file, uint32_t a, uint32_t b, const PedODTable& table);

class CPedestrianODTravelTimeMeasurementSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianODTravelTimeMeasurementSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  // Opens "rsmp" and creates the observer; false only when the user refused
  // to go on without the file.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deleting the observer writes the file.
  void ClearSimData() override { observer_.reset(); }
  CPedODTravelTimeObserver* GetObserver() const { return observer_.get(); }

 private:
  CNetwork& network_;
  std::unique_ptr<CPedODTravelTimeObserver> observer_;
};

}  // namespace zolvan::evaluation
