/*
 * Creates, frees and orders time intervals for a generic list that handles its elements through
 * untyped pointers. The list gets two adapters, which cast back to TZeitIntervall and pass the
 * work on to the typed functions. Elements are released with delete, so they have to come from
 * new, as in ZeitIntervallNeu.
 */
#include "demand/matrix_time_interval.h"

#include "simdata/records/generic_list.h"
#include "simdata/records/report.h"
#include "platform/zutils/post_assert.h"

#include <cmath>
#include <new>

namespace zolvan::assignment {

namespace {
// s: matrix intervals are read from hours; ends this close are rounding noise.
constexpr double kEqualEndsS = 0.01;

void freeElement(void** element) {
  auto* interval = static_cast<TZeitIntervall*>(*element);
  ZeitIntervallFrei(interval);
  *element = nullptr;
}

int32_t compareElements(const void* key, const void* element) {
  return ZeitIntervalleComp(static_cast<const TZeitIntervall*>(key), static_cast<const TZeitIntervall*>(element));
}
}  // namespace

TZeitIntervall* ZeitIntervallNeu(double from, double to) {
  auto* interval = new (std::nothrow) TZeitIntervall;
  if (interval == nullptr) {
    kernel::reportOutOfMemory();
    return nullptr;
  }
  interval->from = from;
  interval->to = to;
  return interval;
}

void ZeitIntervallFrei(TZeitIntervall*& interval) {
  delete interval;
  interval = nullptr;
}

int ZeitIntervalleComp(const TZeitIntervall* a, const TZeitIntervall* b) {
  if (a == nullptr || b == nullptr) {
    ZUtils::PostAssert("zeitintervall", __LINE__, __PRETTY_FUNCTION__);
    return 0;
  }
  // This test must come before the exact ones. Starts 25200.0 and 25200.004 with equal ends give 0
  // here, while the next line would give -1. With starts 25200.0 and 25200.02 the result is -1.
  if (std::fabs(a->from - b->from) < kEqualEndsS && std::fabs(a->to - b->to) < kEqualEndsS) return 0;
  // Exact comparison on purpose: only the equality test above is tolerant.
  if (b->from > a->from || (a->from == b->from && b->to > a->to)) return -1;
  return 1;
}

kernel::TListe* ZeitIntervallListeNeu() {
  return kernel::ListeCreate(static_cast<int32_t>(sizeof(TZeitIntervall)), freeElement, compareElements);
}

}  // namespace zolvan::assignment
