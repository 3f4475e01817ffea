#pragma once
// Pedestrian travel times: a pedestrian who enters the start area of a
// travel-time measurement and later its end area completes one travel.
// Every completed travel inside the results window adds to the number of
// pedestrians and the mean travel time of the measurement per interval
// (set 107) and pedestrian class; with the raw file ("rsrp") on, it also
// writes one line: when, which measurement and pedestrian, the distance,
// time, delay and gain of the travel, and the mean deviation of the
// pedestrian's speed from its desired speed on the way.

#include "evaluation/pedestrian/raw_data_table.h"
#include "pedestrians/pedestrian_listener.h"
#include "services/result_file.h"
#include "simdata/sim_data_handler.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

class CNetPara;
class CPedestrianTravelTimeMeasurement;

namespace zolvan::evaluation {

// Result attributes of the measurements (kind 10590).
inline constexpr const char* kPedTtPedestrians = "Pedestrians";  // count
inline constexpr const char* kPedTtTravelTime = "TravelTime";    // s, mean

// Attributes of the raw file, 1 to 9.
enum PedTraveltimesRawAttEnumT : int32_t {
  PedTraveltimesRawT = 1,
  PedTraveltimesRawNo,
  PedTraveltimesRawPedNo,
  PedTraveltimesRawPedType,
  PedTraveltimesRawTravDist,
  PedTraveltimesRawTravTime,
  PedTraveltimesRawTimeDelay,
  PedTraveltimesRawTimeGain,
  PedTraveltimesRawDevSpeed,
};

// Column title, translated.
std::wstring GetPedTraveltimesRawAttName(int32_t attribute);
// Legend, translated, with the unit symbol filled in.
std::wstring GetPedTraveltimesRawAttLegend(int32_t attribute, const CNetPara& netPara);
ColumnInfoT GetPedTraveltimesRawColumnInfo(int32_t attribute);
// The nine columns of the file, in file order.
ColumnList GetPedTraveltimesRawColumns();

// One running travel of one pedestrian (raw observer).
struct CPedTTMRawData {
  uint32_t samples = 0;
  double distanceAtStart = 0.0;   // m
  double startTime = 0.0;         // simulation s
  double timeDelayAtStart = 0.0;  // s
  double timeGainAtStart = 0.0;   // s
  double deviationSum = 0.0;      // km/h
};

// A completed travel that started at `startTime` (simulation s), added to
// the results of the current interval for every class of the pedestrian.
void AddTravelTimeResult(const CNetwork& network, uint32_t run, const pedestrians::CPedestrianSimData& pedestrian,
                         const CPedestrianTravelTimeMeasurement& measurement, double startTime);

class IPedestrianTravelTimeObserver : public pedestrians::CPedestrianListenerBase {
 public:
  using CPedestrianListenerBase::CPedestrianListenerBase;
  virtual bool InitRun(unsigned run) = 0;
};

// The running travels per pedestrian and measurement, and which
// measurements an entering starts or ends.
template <class T>
class CPedestrianTravelTimeObserverBase : public IPedestrianTravelTimeObserver {
 public:
  using IPedestrianTravelTimeObserver::IPedestrianTravelTimeObserver;

  bool InitRun(unsigned run) override {
    run_ = run;
    return true;
  }
  void PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                   const pedestrians::NetObjectSet& entered,
                                   const pedestrians::NetObjectSet& left) override;
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override { running_.EraseAll(pedestrian); }

  virtual void PedestrianEntersStartArea(pedestrians::CPedestrianSimData& pedestrian,
                                         const CPedestrianTravelTimeMeasurement& measurement) = 0;
  virtual void PedestrianEntersEndArea(pedestrians::CPedestrianSimData& pedestrian,
                                       const CPedestrianTravelTimeMeasurement& measurement) = 0;

  std::size_t GetRunningCount() const {
    return running_.size();
  }

 protected:
  // A pedestrian's running travels by measurement, held in place.
  using Travels = pedestrians::CPedestrianObjectRecords<const CPedestrianTravelTimeMeasurement*, T>;
  T* find(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianTravelTimeMeasurement& measurement);
  void erase(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianTravelTimeMeasurement& measurement);
  // The warning of a second start; the first one counts.
  void warnRepeatedStart(const pedestrians::CPedestrianSimData& pedestrian,
                         const CPedestrianTravelTimeMeasurement& measurement) const;

  Travels running_{GetNetwork()};
  uint32_t run_ = 0;
};

// Results and the raw file.
class CPedestrianTravelTimeObserver : public CPedestrianTravelTimeObserverBase<CPedTTMRawData> {
 public:
  explicit CPedestrianTravelTimeObserver(CNetwork& network);
  ~CPedestrianTravelTimeObserver() override;

  // Opens "rsrp" and writes its header, and the table
  // "PedestrianTravelTimeRawData" when the database is on; false only when
  // the user refused to go on without the file.
  bool InitRun(unsigned run) override;
  // Adds the speed deviation to the pedestrian's own running measurements.
  bool SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                        pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianEntersStartArea(pedestrians::CPedestrianSimData& pedestrian,
                                 const CPedestrianTravelTimeMeasurement& measurement) override;
  void PedestrianEntersEndArea(pedestrians::CPedestrianSimData& pedestrian,
                               const CPedestrianTravelTimeMeasurement& measurement) override;
  const std::wstring& GetFileName() const { return fileName_; }

 private:
  void fillRawValues(const pedestrians::CPedestrianSimData& pedestrian,
                     const CPedestrianTravelTimeMeasurement& measurement, const CPedTTMRawData& travel);

  std::FILE* file_ = nullptr;
  std::wstring fileName_;
  ColumnList columns_;
  PedestrianRawDataTable table_;
};

// Results only; a travel is its start time.
class CPedestrianTravelTimeForAggrDataObserver : public CPedestrianTravelTimeObserverBase<double> {
 public:
  using CPedestrianTravelTimeObserverBase<double>::CPedestrianTravelTimeObserverBase;
  void PedestrianEntersStartArea(pedestrians::CPedestrianSimData& pedestrian,
                                 const CPedestrianTravelTimeMeasurement& measurement) override;
  void PedestrianEntersEndArea(pedestrians::CPedestrianSimData& pedestrian,
                               const CPedestrianTravelTimeMeasurement& measurement) override;
};

class CPedestrianTravelTimeMeasurementSimDataHandlerImpl : public ISimDataHandler {
 public:
  // Travel times are on and the network has a measurement.
  static bool IsNeeded(const CNetwork& network);

  explicit CPedestrianTravelTimeMeasurementSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override { observer_.reset(); }
  IPedestrianTravelTimeObserver* GetObserver() const { return observer_.get(); }

 private:
  CNetwork& network_;
  std::unique_ptr<IPedestrianTravelTimeObserver> observer_;
};

}  // namespace zolvan::evaluation
