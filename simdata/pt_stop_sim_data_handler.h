#pragma once
// Public-transport stops at run time: each stop gets a stop-object element
// (kind 9, code 'H') at its internal stop-sign position in its lane's list,
// showing red, so that a line's vehicle that serves the stop halts before it
// (whether it does is decided per vehicle); each boarding volume gets its
// passenger record; each line stop whose dwell comes from a time
// distribution gets its current wait time, which the next vehicle of the line
// to reach the stop dwells, with a generator of its own.

#include "core/signal_events.h"
#include "core/static_signal.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/sim_data_handler.h"

#include <oneapi/tbb/spin_mutex.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CPTStop;
class IPTLineStop;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

inline constexpr char kCodePTStop = 'H';

class CPTStopSimData {
 public:
  explicit CPTStopSimData(kernel::TFahrzeug* element) : element_(element) {}
  kernel::TFahrzeug* GetElement() const { return element_; }

 private:
  kernel::TFahrzeug* element_;  // belongs to the lane list
};

class CPTStopSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPTStopSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // The stop elements (for stops whose lane has a record) and the boarding
  // volumes' records. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Deletes the records; the elements stay in the lane lists. The wait
  // times stay: a second start adds only what is missing.
  void ClearSimData() override;

  // The line stop's current wait time in s. Throws std::out_of_range for a
  // line stop without a wait time of its own (one that does not take its
  // dwell from a time distribution).
  double GetStopDwellValue(const IPTLineStop& lineStop) const;
  // Replaces the line stop's wait time by a new draw of its distribution,
  // with the line stop's own generator; throws as GetStopDwellValue does.
  void DrawNextWaitTime(const IPTLineStop& lineStop);
  // A vehicle served (or passed) the line stop: its next wait time is drawn
  // when the step's vehicle pass is over (DrawServedWaitTimes). Vehicles
  // that look at the stop in the same pass read one value whatever the
  // threads; only the count of draws matters for each line stop's own
  // generator, so their order does not. Safe from any thread.
  void StopServed(const IPTLineStop& lineStop);
  void DrawServedWaitTimes();

 private:
  struct WaitTime {
    ZUtils::CSimpleRandomNumberGenerator generator;
    double value = 0.0;
  };
  CNetwork& network_;
  std::map<const IPTLineStop*, WaitTime> waitTimes_;
  tbb::spin_mutex servedLock_;
  std::vector<const IPTLineStop*> served_;
  ZUtils::StaticSignal<AfterCalculateAllLinks>::ConnectionHandle afterPass_;
};

// Whether the line stop has a wait time of its own at run time, drawn from
// its time distribution: when its dwell is drawn, and when its dwell is
// calculated but the drawn value decides where passengers walk (their
// number is not known before the bus halts).
bool PublicTransportUseWaitTimeFromDistribution(const IPTLineStop& lineStop);

}  // namespace zolvan::simdata
