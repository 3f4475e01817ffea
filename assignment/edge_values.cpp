/*
 * Turns what vehicles experienced on each edge into values per evaluation interval, and those into
 * the costs that path search and path choice read. Interval records must be allocated by the reset
 * before anything addresses an interval; the shift then moves values read from a file to the old
 * side. Per interval, the counters are cleared, the simulation fills them, and the measurement
 * stores a new value, smoothed with the old one on request. Cost calculation reads the old side
 * and writes through SetLinkWert, whose target depends on the process-wide mode and index, so
 * these must be selected beforehand.
 */
#include "assignment/edge_values.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/kernel_helpers.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zolvan::assignment {
namespace {
constexpr const char* kModule = "linkeval";
// Old values from this one on count as known: 0.01 is the missing value,
// and values come from files with three decimals.
constexpr double kKnownOldValue = 0.011;
// The lowest double, not the smallest positive one, so that any real change, even 0, replaces it
// in a maximum.
constexpr double kNoChange = -std::numeric_limits<double>::max();

int g_mode = 0;
int g_index = 0;

// Reading and writing share this one selection, so they cannot address different fields. Mode 0
// ignores the index; every other combination outside system 0 or 1 gives null, which callers must
// check.
double* Addressed(TLink* edge) {
  if (g_mode == 0) return &edge->currentValue;
  if (g_mode == 1 && (g_index == 0 || g_index == 1)) return &edge->routeGuidanceValue[g_index];
  return nullptr;
}

// Every edge once: each node's first list, then its second list.
template <class Graph, class F>
void forEachEdge(Graph& graph, F&& visit) {
  // The nodes hold pointers to their edges, so the visitor can modify edges even though the node
  // reference is const.
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    for (TLink* edge : node.firstList) visit(*edge);
    for (TLink* edge : node.secondList) visit(*edge);
  }
}

// Gives -1 without vehicles, which keeps "nobody measured" apart from a real time in
// edge.meanTravelTime; the interval records use 0.01 for that instead.
double meanTravelTime(const TLink& edge) {
  return edge.vehicleCount > 0 ? edge.travelTimeSum / edge.vehicleCount : -1.0;
}

// The pointer leads into the edge's vector and is valid only until the records are assigned anew.
// An index beyond the vector raises the assertion and gives null.
TEdgeIntervalRecord* intervalRecord(TLink& edge, uint32_t index) {
  if (index < edge.intervalRecords.size()) return &edge.intervalRecords[index];
  ZUtils::PostAssertWithMessage("no interval record " + std::to_string(index) + " at edge " +
                                    std::to_string(edge.number),
                                kModule, __LINE__, __PRETTY_FUNCTION__);
  return nullptr;
}

// Pass 2 of the measurement for one edge.
void smoothEdge(TLink& edge, TEdgeIntervalRecord& r, bool smooth, double factor) {
  edge.meanTravelTime = meanTravelTime(edge);
  // A vehicle still waiting can outweigh those that finished: a mean of 40 s with a queue value of
  // 65 s counts as 65 s.
  const double measured = std::max(edge.queueValue, r.newValue);
  r.newValue = measured;
  if (smooth && r.oldValue >= kKnownOldValue) {
    // With old 60, measured 90 and factor 0.25 the result is 0.75 x 60 + 0.25 x 90 = 67.5. Without
    // counted vehicles, a queue value of 50 against old 60 keeps 60, because an unfinished stay is
    // only a lower bound of the travel time.
    if (measured > kMissingEdgeValue && (r.newCount > 0 || measured > r.oldValue)) {
      r.newValue = (1.0 - factor) * r.oldValue + factor * measured;
    } else {
      r.newValue = r.oldValue;
    }
  }
  // Replaces the raw mean from the first pass, so the current value and the record agree after
  // smoothing.
  edge.currentValue = r.newValue;
}

std::wstring systemName(int index) { return std::to_wstring(index + 1); }
}  // namespace

// Nothing is checked here; an unusable mode or index shows only when a value is addressed. The
// selection stays in force for all later calls until it is set again.
void SetLinkValueMode(int mode, int index) {
  g_mode = mode;
  g_index = index;
}
int GetLinkValueMode() { return g_mode; }
int GetLinkValueModeIndex() { return g_index; }

double GetLinkWert(const TLink* edge) {
  if (!edge) {
    ZUtils::PostAssertWithMessage("no edge", kModule, __LINE__, "double GetLinkWert(const TLink*)");
    return 0.0;
  }
  const double* value = Addressed(const_cast<TLink*>(edge));
  if (!value) {
    ZUtils::PostAssertWithMessage("unknown value mode", kModule, __LINE__, "double GetLinkWert(const TLink*)");
    return 0.0;
  }
  return *value;
}

void SetLinkWert(TLink* edge, double value) {
  if (!edge) return;
  double* addressed = Addressed(edge);
  if (!addressed) {
    ZUtils::PostAssertWithMessage("unknown value mode", kModule, __LINE__, "void SetLinkWert(TLink*, double)");
    return;
  }
  *addressed = value;
}

void ResetEdgeIntervalRecords(NodeGraph& graph, uint32_t intervalCount) {
  const TEdgeIntervalRecord empty{kMissingEdgeValue, kMissingEdgeValue, kNoEdgeCount, kNoEdgeCount};
  // Discards earlier records. The old value 0.01 lies below the 0.011 limit, so an interval that
  // no file filled is never smoothed.
  forEachEdge(graph, [&](TLink& edge) { edge.intervalRecords.assign(intervalCount, empty); });
}

void ShiftEdgeIntervalRecords(NodeGraph& graph) {
  forEachEdge(graph, [](TLink& edge) {
    for (TEdgeIntervalRecord& r : edge.intervalRecords) {
      // The copies must come before the clearing below. A record with new value 42 becomes old 42,
      // new 0.01.
      r.oldValue = r.newValue;
      r.oldCount = r.newCount;
      r.newCount = 0;
      r.newValue = kMissingEdgeValue;
    }
  });
}

// Call it only after the finished interval was evaluated: the evaluation reads the vehicle count
// and travel-time sum that are cleared here.
void PrepareNewEdgeEvaluation(NodeGraph& graph) {
  LogDebug(L"Eine neue Bewertung für die dynamische Umlegung wird vorbereitet.");
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    kernel::ResetEdgeCounters(node.firstList);
    kernel::ResetEdgeCounters(node.secondList);
  }
  LogDebug(L"Die neue Bewertung für die dynamische Umlegung wurde vorbereitet.");
}

void SetEdgeValuesFromSimulation(NodeGraph& graph, uint32_t intervalIndex, bool smooth, double smoothingFactor) {
  LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung werden mit den Simulations-Ergebnissen berechnet.");
  forEachEdge(graph, [&](TLink& edge) {
    edge.meanTravelTime = meanTravelTime(edge);
    const double measured = edge.vehicleCount > 0 ? edge.travelTimeSum / edge.vehicleCount : kMissingEdgeValue;
    edge.currentValue = measured;
    if (TEdgeIntervalRecord* r = intervalRecord(edge, intervalIndex)) {
      r->newValue = measured;
      // A negative count would turn into a huge unsigned number in the cast, hence the limit at 0.
      r->newCount = static_cast<uint32_t>(std::max(edge.vehicleCount, 0));
    }
    // Starts at the missing value, since the queue detection only ever raises what it is given.
    edge.queueValue = kMissingEdgeValue;
    StauErkennung(&edge, edge.queueValue);
  });
  // The second pass builds on the new value, count and queue value stored by the first. An edge
  // without a record for the interval is skipped and keeps its raw mean as current value.
  forEachEdge(graph, [&](TLink& edge) {
    if (TEdgeIntervalRecord* r = intervalRecord(edge, intervalIndex)) smoothEdge(edge, *r, smooth, smoothingFactor);
  });
  LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung wurden mit den Simulations-Ergebnissen berechnet.");
}

double LinkEval_GetInternalSmoothingFactor(const CDynamicAssignment& settings, int32_t runIndex) {
  switch (settings.smoothMethod) {
    case DynAssignSmoothingSuccessiveAverages: {
      // Unsigned on purpose: the offset and the run index count runs.
      const uint32_t runs = static_cast<uint32_t>(settings.msaOffset) + static_cast<uint32_t>(runIndex) + 1u;
      // Offset 2 and run index 3 give 1/6; offset 0 and run index 0 give 1, so the measurement
      // replaces the old value entirely. The sum can wrap to 0, as with offset -1 and run index 0,
      // and the division is then avoided.
      return runs == 0 ? 0.0 : 1.0 / runs;
    }
    case DynAssignSmoothingFixedFactor:
      return settings.smoothFactor;
  }
  ZUtils::PostAssertWithMessage("Internal error LinkEval_GetInternalSmoothingFactor: unknown smoothing type!", kModule,
                                __LINE__, __PRETTY_FUNCTION__);
  return 0.0;
}

void SetEdgeValuesFromInterval(NodeGraph& graph, uint32_t intervalIndex) {
  LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung werden aus dem Zeitintervall gesetzt.");
  forEachEdge(graph, [&](TLink& edge) {
    // An edge without this record keeps its addressed value.
    if (const TEdgeIntervalRecord* r = intervalRecord(edge, intervalIndex)) SetLinkWert(&edge, r->newValue);
  });
  LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung wurden aus dem Zeitintervall gesetzt.");
}

void SetEdgeValuesToLength(NodeGraph& graph) {
  // The mode is read here only to word the messages; SetLinkWert picks the target itself.
  const bool routeGuidance = GetLinkValueMode() == 1;
  const std::wstring system = systemName(GetLinkValueModeIndex());
  if (routeGuidance) {
    LogDebug(L"Die Kantenbewertungen für das Zielführungssystem %s werden auf die Kantenlänge gesetzt.", system);
  } else {
    LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung werden auf die Kantenlänge gesetzt.");
  }
  forEachEdge(graph, [](TLink& edge) { SetLinkWert(&edge, edge.length); });
  if (routeGuidance) {
    LogDebug(L"Die Kantenbewertungen für das Zielführungssystem %s wurden auf die Kantenlänge gesetzt.", system);
  } else {
    LogDebug(L"Die Kantenbewertungen für die dynamische Umlegung wurden auf die Kantenlänge gesetzt.");
  }
}

void CalculateEdgeCosts(NodeGraph& graph, uint32_t intervalIndex, double a, double b, double c, bool useLength) {
  LogDebug(L"Die Kantenkosten für die dynamische Umlegung werden berechnet.");
  forEachEdge(graph, [&](TLink& edge) {
    double surcharges = 0.0;
    for (const TLinkSection& s : edge.segments) {
      if (s.link != nullptr) surcharges += s.link->surcharge1;
    }
    double travel = edge.length;
    if (!useLength) {
      const TEdgeIntervalRecord* r = intervalRecord(edge, intervalIndex);
      // The old value is used because after the shift the new one stays at 0.01 until the interval
      // has been measured. With `useLength` no record is needed and the interval index is not
      // looked at.
      travel = r ? r->oldValue : kMissingEdgeValue;
    }
    // With surcharges 4, a = 1, travel 30, b = 0.5, length 100, c = 2 and link cost 3 the cost is
    // 4 + 30 + 50 + 6 = 90.
    SetLinkWert(&edge, surcharges + a * travel + b * edge.length + c * edge.linkCost);
  });
  LogDebug(L"Die Kantenkosten für die dynamische Umlegung wurden berechnet.");
}

void SetVehicleTypeSetClosure(NodeGraph& graph, uint32_t setNumber) {
  LogDebug(L"Die Sperrung für die Fahrzeugtypmenge %u wird gesetzt.", setNumber);
  // Marks left by an earlier call stay in force.
  if (setNumber == 0) return;
  for (const CNodeDynamicData& node : graph.GetNodes()) {
    kernel::MarkEdgesByNumber(node.firstList, setNumber);
    kernel::MarkEdgesByNumber(node.secondList, setNumber);
  }
  LogDebug(L"Die Sperrung für die Fahrzeugtypmenge %u wurde gesetzt.", setNumber);
}

void SetRouteGuidanceEdgeValues(NodeGraph& graph) {
  const int j = GetLinkValueModeIndex();
  const std::wstring system = systemName(j);
  LogDebug(L"Die Kantenbewertungen für das Zielführungssystem %s werden mit den Simulations-Ergebnissen und dem "
           L"jeweiligen Versatz berechnet.",
           system);
  // Only the index is checked, as it subscripts the two-element route-guidance arrays; the values
  // are written directly, whatever the mode.
  if (j == 0 || j == 1) {
    forEachEdge(graph, [j](TLink& edge) {
      const uint32_t count = edge.routeGuidanceCount[j];
      double value = count != 0 ? edge.routeGuidanceSum[j] / count : kMissingEdgeValue;
      StauErkennung(&edge, value);
      // Counted vehicles may lower the held value, a queue alone may only raise it. With 50 held,
      // 4 vehicles totalling 120 s and no longer queue give 30; without vehicles a queue of 35 s
      // changes nothing and one of 70 s gives 70.
      if (value > kMissingEdgeValue && (count != 0 || value > edge.routeGuidanceValue[j])) {
        edge.routeGuidanceValue[j] = value;
      }
    });
  } else {
    ZUtils::PostAssertWithMessage("unknown route-guidance system", kModule, __LINE__, __PRETTY_FUNCTION__);
  }
  LogDebug(L"Die Kantenbewertungen für das Zielführungssystem %s wurden mit den Simulations-Ergebnissen und dem "
           L"jeweiligen Versatz berechnet.",
           system);
}

void StauErkennung(const TLink* edge, double& value) {
  if (edge == nullptr) {
    ZUtils::PostAssertWithMessage("no edge", kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  const double now = kernel::simulationTime();
  for (const TLinkSection& section : edge->segments) {
    if (section.link == nullptr) continue;
    for (const auto& lane : section.link->GetLanes()) {
      const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (record == nullptr) continue;
      // The list's head and tail are markers, not vehicles, so the walk starts behind the one and
      // stops before the other.
      for (const kernel::TFahrzeug* e = record->head()->next; e != nullptr && e != record->tail(); e = e->next) {
        const kernel::TSimFahrzeug* v = e->simVehicle;
        // A vehicle on this link may be following a path over a different edge, so its current
        // path edge decides, not its position.
        if (v == nullptr || v->routePosition == nullptr || v->routePosition->pathLink != edge) continue;
        if (v->routeChoice.view().pathEdgeEntryTime >= edge->latestEntryTime)
          value = std::max(value, now - v->routeChoice.view().pathEdgeEntryTime);
      }
    }
  }
}

double GetMaxEdgeValueChange(const NodeGraph& graph) {
  double result = kNoChange;
  forEachEdge(graph, [&](const TLink& edge) { result = kernel::AccumulateEdgeValueChange(edge.intervalRecords, result); });
  return result;
}

double GetMaxRelativeEdgeValueChange(const NodeGraph& graph, double lengthThreshold) {
  double result = kNoChange;
  forEachEdge(graph, [&](const TLink& edge) {
    if (edge.length < lengthThreshold) return;
    for (const TEdgeIntervalRecord& r : edge.intervalRecords) {
      // Falls count like rises: from old 40, both 50 and 30 give 0.25.
      result = std::max(result, std::fabs((r.newValue - r.oldValue) / r.oldValue));
    }
  });
  return result;
}

}  // namespace zolvan::assignment
