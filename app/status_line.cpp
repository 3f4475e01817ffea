#include "app/status_line.h"

namespace zolvan::app {

void UpdateStatusLineFunc(int32_t, int32_t&, bool, uint32_t&, double&) {}

}  // namespace zolvan::app
