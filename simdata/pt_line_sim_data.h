#pragma once
// CPTLineSimData: the run-time record of a public-transport line: the
// vehicle-source streams of its vehicles, the line's route as a link
// sequence with an element of its own for every stop it serves, the cursor
// over its departures and the one vehicle that did not fit yet.
// CPTLineSimDataHandlerImpl makes one per line at run start (seeded with the
// run seed plus the line's number) and installs the driving-state services
// by which line vehicles halt at and leave their stops.

#include "simdata/sim_data_handler.h"
#include "simdata/vehicle_input_sim_data.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CLink;
class CPTLine;
class IPTLineStop;
struct TStreckenfolge;

namespace zolvan::simdata {

class CPTLineSimData : public VehicleSourceSimData {
 public:
  // Seeds the vehicle-source streams and then the line generator from `seeds`.
  explicit CPTLineSimData(ZUtils::CSimpleRandomNumberGenerator& seeds);
  // Frees the route.
  ~CPTLineSimData() override;

  ZUtils::CSimpleRandomNumberGenerator lineGenerator;
  TStreckenfolge* route = nullptr;  // owned
  std::size_t nextDeparture = 0;    // index into the line's departures
  uint32_t departureCount = 0;      // vehicles that entered
};

// The line's link sequence with its stops: every link of the route, and for
// each line stop whose stop lies on a link of the route, within the part of
// the link the route uses, an element carrying the line stop followed by a
// continuation of the link's element. Lane information is computed. Null
// when the line has no links.
TStreckenfolge* BuildPTLineRoute(const CPTLine& line);
// The same for any route over `links` ending at `endPosition` (m on the last
// link) that serves `stops` (a partial PT route and its partial line stops).
TStreckenfolge* BuildRouteWithStops(const std::vector<CLink*>& links, const std::vector<const IPTLineStop*>& stops,
                                    double endPosition);
// Inserts the stops (hst: Haltestelle, stop) into the link sequence that
// starts at `first` and ends at `endPosition` (m on its last link): after
// every element, the line stops whose stop-sign position lies on the part of
// the element's link the sequence drives, each followed by a continuation
// of the element.
void hst_in_streckenfolge(TStreckenfolge* first, const std::vector<const IPTLineStop*>& stops, double endPosition);

// Serving line stops is the kernel's, and it serves them only while the
// lines have run-time records. The kernel sets this call as the program
// starts (kernel/following/driving_state); the handler makes it with true
// once it made the records (the stop services go in) and with false when it
// clears them after that (they go out). Unset: no stop is served.
using PtLineRecordsCall = void (*)(bool made);
void SetPtLineRecordsCall(PtLineRecordsCall call);

class CPTLineSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPTLineSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // One record per line; installs the stop services. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records (a vehicle not yet placed with them) and removes the services.
  void ClearSimData() override;

 private:
  CNetwork& network_;
  bool servicesInstalled_ = false;
};

}  // namespace zolvan::simdata
