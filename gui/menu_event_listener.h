#pragma once
// CMenuEventListener: keeps the main menu in step with runs without anybody
// calling it. It listens to the run events of simulations, test runs and
// replays: when a run is being set up it locks the commands that edit the
// network, on every change of the run state it recomputes the run commands,
// and at the end it unlocks them. Around a phase in which a run goes as fast
// as it can it switches quick mode and the simulation's maximum speed on and
// back, each as an undoable change. It also follows the display settings of
// the views into the check marks of quick mode and simple display.
//
// One listener exists for the process, registered on first use.

#include "platform/netmodel/network_listener.h"
#include "platform/ui/view_manager.h"
#include "run/simulation_events.h"

namespace zolvan::gui {

class CMenuEventListener : public CEventListener<CSimulationEvent>,
                           public CEventListener<CGUIEvent>,
                           public CEventListener<run::SimulationRunEvent> {
 public:
  CMenuEventListener();
  ~CMenuEventListener() override;

  // By the kinds of CSimulationEvent: 1 and 9 a run ended or its set-up was
  // abandoned, 2 a run is being set up, 3 to 5 the run state changed, 10 and
  // 11 the maximum-speed phase begins and ends; the others change nothing.
  void HandleEvent(const CSimulationEvent& event) override;
  // Kind 0: the display settings of the views changed.
  void HandleEvent(const CGUIEvent& event) override;
  // Run control's events, as the simulation-event kinds above.
  void HandleEvent(const run::SimulationRunEvent& event) override;

 private:
  bool savedMaxSpeedSetting_ = false;  // the simulation's maximum-speed setting when the phase began
  bool quickModeWasOn_ = false;        // whether quick mode was on when the phase began
};

// The listener of the process; registers it on the first call.
CMenuEventListener& RegisterMenuEventListener();

}  // namespace zolvan::gui
