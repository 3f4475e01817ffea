#pragma once
// The pedestrian handlers of one run as the run's registry holds them: one
// pointer per handler, null until pedestrians/ creates it (and all null in an
// animation replay). The registry only keeps the set; pedestrians/ fills it
// in and reads it (pedestrians/pedestrian_run.h).

namespace zolvan::pedestrians {

class CPedestrianObserverSimDataHandlerImpl;
class CPedestrianGeometrySimDataHandlerImpl;
class CLevelSimDataHandlerImpl;
class CPedestrianInputSimDataHandlerImpl;
class CPedestrianRouteSimDataHandlerImpl;
class CPedestrianRoutePartialSimDataHandlerImpl;
namespace PedQueue {
class PedQueueDataHandler;
}
class CPedestrianModelSimDataHandlerImpl;
class CPedestrianSimDataHandlerImpl;
class CPTStopPedestrianSimDataHandlerImpl;
class CPedestrianCrossingSimDataHandlerImpl;
class ISectionRecords;

struct PedestrianHandlers {
  CPedestrianObserverSimDataHandlerImpl* observer = nullptr;
  CPedestrianGeometrySimDataHandlerImpl* geometry = nullptr;
  CLevelSimDataHandlerImpl* levels = nullptr;
  CPedestrianInputSimDataHandlerImpl* inputs = nullptr;
  CPedestrianRouteSimDataHandlerImpl* routes = nullptr;
  CPedestrianRoutePartialSimDataHandlerImpl* partial = nullptr;
  PedQueue::PedQueueDataHandler* queues = nullptr;
  CPedestrianModelSimDataHandlerImpl* model = nullptr;
  CPedestrianSimDataHandlerImpl* pedestrians = nullptr;
  CPTStopPedestrianSimDataHandlerImpl* ptStops = nullptr;
  CPedestrianCrossingSimDataHandlerImpl* crossings = nullptr;
  // The evaluations' records of measurement sections (their measurement-area
  // handler), set by evaluation/ when it keeps any; none: no section is
  // reported under a pedestrian.
  const ISectionRecords* sectionRecords = nullptr;
};

}  // namespace zolvan::pedestrians
