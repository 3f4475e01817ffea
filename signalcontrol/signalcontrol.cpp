#include "signalcontrol/signalcontrol.h"

namespace zolvan::signalcontrol {

void SDMDetektorMessen() {}
void StepSignalControllers() {}

}  // namespace zolvan::signalcontrol
