#include "signalcontrol/signalcontrol.h"

namespace zolvan::signalcontrol {

void SDMDetektorMessen() {
  // Pending: detector measurement and the controller coupling
}

void StepSignalControllers() {
  // Pending: signal-controller libraries and their coupling
}

}  // namespace zolvan::signalcontrol
