#pragma once
// CPedestrianDiagnosticsListener: for debugging routes, logs every route and
// net-object event of the pedestrians selected in the network editor, while
// the diagnostics option for detailed pedestrian routes is on (asked anew
// at every event). The messages go to the message bus at system priority.

#include "pedestrians/pedestrian_listener.h"

#include <string>

namespace zolvan::evaluation {

// "(Area 1: Hall,Section 2)": the texts of the objects in the set's order.
std::wstring NetObjectListText(const pedestrians::NetObjectSet& objects);

class CPedestrianDiagnosticsListener : public pedestrians::CPedestrianListenerBase {
 public:
  using CPedestrianListenerBase::CPedestrianListenerBase;

  void PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                   const pedestrians::NetObjectSet& entered,
                                   const pedestrians::NetObjectSet& left) override;
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                     const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianStartsRoute(const CPedestrianRoute* route,
                             const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianFinishesRoute(const CPedestrianRoute* route,
                               const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianSkipsRouteLocation(const CPedestrianRouteLocation& location,
                                    const pedestrians::CPedestrianSimData& pedestrian) override;
  void PedestrianFinishesSkippedRoute(const CPedestrianRoute* route,
                                      const pedestrians::CPedestrianSimData& pedestrian) override;

 private:
  static bool logs(const pedestrians::CPedestrianSimData& pedestrian);
};

}  // namespace zolvan::evaluation
