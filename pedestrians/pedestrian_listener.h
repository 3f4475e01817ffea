#pragma once
// CPedestrianListenerBase: what every part of the program that must know
// what pedestrians do derives from; it overrides the events it cares about
// (every event has an empty default). A listener registers with the run's
// event hub when it is built and leaves it when it is destroyed, so it must
// be built while a run's registry exists and destroyed before the hub.
// CPedestrianObserverSimDataHandlerImpl: that hub; it fans every event out
// to the live listeners in the order they registered.

#include "pedestrians/pedestrian_sim_data.h"
#include "simdata/sim_data_handler.h"

#include <functional>
#include <list>

class CNetwork;
class CPedestrianArea;
class CPedestrianRouteLocation;
class CPedestrianRoute;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

class CPedestrianListenerBase {
 public:
  explicit CPedestrianListenerBase(CNetwork& network);
  CPedestrianListenerBase(const CPedestrianListenerBase&) = delete;
  CPedestrianListenerBase& operator=(const CPedestrianListenerBase&) = delete;
  virtual ~CPedestrianListenerBase();

  CNetwork& GetNetwork() const { return network_; }

  virtual void TimeStepStarts() {}
  virtual void PedestrianIsOnNetObjects(const NetObjectSet& objects, CPedestrianSimData& pedestrian) {}
  virtual void PedestrianChangesNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& entered,
                                           const NetObjectSet& left) {}
  virtual void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {}
  virtual void PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                             const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianStartsRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianFinishesRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianSkipsRouteLocation(const CPedestrianRouteLocation& location,
                                            const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianFinishesSkippedRoute(const CPedestrianRoute* route,
                                              const CPedestrianSimData& pedestrian) {}
  virtual void PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}
  virtual void PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}
  virtual void PedestrianBecomesFirstInQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) {}

 private:
  CNetwork& network_;
};

class CPedestrianObserverSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianObserverSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianObserverSimDataHandlerImpl() override;

  bool InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) override { return true; }
  void ClearSimData() override {}

  // Appends the listener unless it is there already.
  void AddListener(CPedestrianListenerBase* listener);
  // Takes it out; a listener that is not there is ignored.
  void RemoveListener(CPedestrianListenerBase* listener);
  // Calls f on every listener in registration order; one added meanwhile
  // hears this event too.
  void ForEachListener(const std::function<void(CPedestrianListenerBase&)>& f);
  std::size_t GetListenerCount() const;

  void NotifyTimeStepStarts();
  void NotifyPedestrianInsertedAtInput(const CPedestrianSimData& pedestrian, const CPedestrianRouteStatic* route);
  void NotifyPedestrianStartsRoute(const CPedestrianSimData& pedestrian, const CPedestrianRoute* route);
  void NotifyPedestrianFinishesRoute(const CPedestrianSimData& pedestrian, const CPedestrianRoute* route);
  void NotifyPedestrianSkipsRouteLocation(const CPedestrianSimData& pedestrian,
                                          const CPedestrianRouteLocation& location);
  void NotifyPedestrianFinishesSkippedRoute(const CPedestrianSimData& pedestrian,
                                            const CPedestrianRoute* route);
  // What the queuing areas' model instances report of the last advance:
  // pedestrians newly queued, no longer queued, newly first.
  void SignalPedestriansEnteringQueues();
  void SignalPedestriansLeavingQueues();
  void SignalPedestriansFirstInQueue();
  // "Left" every object it stands on, then deleted.
  void NotifyPedestrianDeleted(CPedestrianSimData& pedestrian);
  // After the pedestrian's object set was replaced; previous is the old one.
  void UpdatePedestrianNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& previous);

 private:
  enum class QueueReport { Entering, Leaving, First };
  void signalQueues(QueueReport report);

  CNetwork& network_;
  // Removed entries are nulled while a dispatch runs and dropped after it.
  std::list<CPedestrianListenerBase*> listeners_;
  int dispatching_ = 0;
};

}  // namespace zolvan::pedestrians
