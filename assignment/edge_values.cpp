#include "assignment/edge_values.h"

#include "platform/zutils/post_assert.h"

namespace zolvan::assignment {
namespace {
int g_mode = 0;
int g_index = 0;

double* Addressed(TLink* edge) {
  if (g_mode == 0) return &edge->currentValue;
  if (g_mode == 1 && (g_index == 0 || g_index == 1)) return &edge->routeGuidanceValue[g_index];
  return nullptr;
}
}  // namespace

void SetLinkValueMode(int mode, int index) {
  g_mode = mode;
  g_index = index;
}
int GetLinkValueMode() { return g_mode; }
int GetLinkValueModeIndex() { return g_index; }

double GetLinkWert(const TLink* edge) {
  if (!edge) {
    ZUtils::PostAssertWithMessage("no edge", "linkeval", __LINE__, "double GetLinkWert(const TLink*)");
    return 0.0;
  }
  const double* value = Addressed(const_cast<TLink*>(edge));
  if (!value) {
    ZUtils::PostAssertWithMessage("unknown value mode", "linkeval", __LINE__, "double GetLinkWert(const TLink*)");
    return 0.0;
  }
  return *value;
}

void SetLinkWert(TLink* edge, double value) {
  if (!edge) return;
  double* addressed = Addressed(edge);
  if (!addressed) {
    ZUtils::PostAssertWithMessage("unknown value mode", "linkeval", __LINE__, "void SetLinkWert(TLink*, double)");
    return;
  }
  *addressed = value;
}

}  // namespace zolvan::assignment
