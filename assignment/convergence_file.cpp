/*
 * Turns the old and new values kept on edges and paths into rows of class counts, one row per
 * evaluation interval. write_convergence_evaluation opens the file and calls the writers in order,
 * all on one ConvergenceData. The four class tables share writeTable, which walks the intervals
 * and hands a zeroed array to the writer's callback; the callback visits edges or paths and raises
 * the class that VolumeClassOf or TravelTimeClassOf picks. The duality gap has its own loop, as
 * its row holds one number instead of counts.
 */
#include "assignment/convergence_file.h"

#include "assignment/path_volumes.h"
#include "core/message_log.h"
#include "evaluation/result_file.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dta_time_intervals_iterator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace zolvan::assignment {
namespace {

constexpr const char* kModule = "conveval";

// Returns the text by value; callers take c_str() inside the fprintf call itself, so the temporary
// lives until the text is printed.
std::string tr(const char* key) { return Translator::GetTranslated(std::string(key)); }

// The line number posted is the one in this helper, the same for all callers, so the writer's name
// is what tells them apart.
bool haveFile(std::FILE* file, const char* writer) {
  if (file != nullptr) return true;
  ZUtils::PostAssertWithMessage("no file", kModule, __LINE__, writer);
  return false;
}

// An edge without a record for interval i yields 0.0 here and in newValueOf, so both can be passed
// to PathValueSum without a range check by the caller.
double oldValueOf(const TLink& edge, uint32_t i) { return i < edge.intervalRecords.size() ? edge.intervalRecords[i].oldValue : 0.0; }
double newValueOf(const TLink& edge, uint32_t i) { return i < edge.intervalRecords.size() ? edge.intervalRecords[i].newValue : 0.0; }
// A missing count is taken as no vehicle.
uint32_t countOf(uint32_t count) { return count == kNoEdgeCount ? 0 : count; }

// Visits both lists of a node without looking for duplicates: an edge held in two lists would be
// counted twice. The pointers are dereferenced unchecked, so the lists must hold no null.
void forEachEdge(const NodeGraph& graph, const std::function<void(const TLink&)>& visit) {
  for (const CNodeDynamicData& node : graph.GetNodes())
    for (const auto* list : {&node.firstList, &node.secondList})
      for (const TLink* edge : *list) visit(*edge);
}

void forEachLotPath(const PathSets& sets, const std::function<void(const TWeg&)>& visit) {
  for (const auto& lot : sets.lots)
    for (const TParkpZiel& destination : lot->destinations)
      for (const auto& path : destination.paths) visit(*path);
}

// From 40 to 50 gives 25. A zero start value is not caught here: 0 to 5 gives infinity, which
// lands in the last class, and 0 to 0 gives NaN, which TravelTimeClassOf turns into -1.
double percentChange(double before, double after) { return 100.0 * std::fabs((after - before) / before); }

// The format is applied once per count and must take exactly one unsigned long.
template <std::size_t N>
void writeCounts(std::FILE* file, const std::array<unsigned long, N>& counts, const char* format) {
  for (unsigned long count : counts) std::fprintf(file, format, count);
  std::fputc('\n', file);
}

// One table: its head line, then per interval the interval and its counts.
template <std::size_t N>
void writeTable(std::FILE* file, const ConvergenceData& data, const char* head, const char* countFormat,
                const std::function<void(uint32_t, std::array<unsigned long, N>&)>& count) {
  std::fprintf(file, "%s:\n", tr(head).c_str());
  for (CDTATimeIntervalsIterator it(data.network); it.IsValid(); it.Next()) {
    std::fprintf(file, "%10.1f; %10.1f;", it.GetStart(), it.GetEnd());
    std::array<unsigned long, N> counts{};
    // The index passed on selects the record in each edge's or path's own interval list, so
    // callbacks check it against that list's size where they index directly.
    count(it.GetEvalIntervalIndex(), counts);
    writeCounts(file, counts, countFormat);
  }
}

void countTravelTime(double percent, std::array<unsigned long, 12>& counts) {
  const int k = TravelTimeClassOf(percent);
  // The test must come before the cast: -1 as a size_t would index far outside the array.
  if (k >= 0) ++counts[static_cast<std::size_t>(k)];
}

}  // namespace

std::size_t VolumeClassOf(uint32_t difference) {
  // Starts at 1 because each class is found by its upper bound, which belongs to it: 2 gives class
  // 0, 3 gives class 1, 500 gives class 7 and 501 falls through to class 8.
  for (std::size_t k = 1; k < kVolumeClassBounds.size(); ++k)
    if (difference <= static_cast<uint32_t>(kVolumeClassBounds[k])) return k - 1;
  return kVolumeClassBounds.size() - 1;
}

int TravelTimeClassOf(double percent) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is turned
  // away together with negative values.
  if (!(percent >= kTravelTimeClassBounds[0])) return -1;
  for (std::size_t k = 1; k < kTravelTimeClassBounds.size(); ++k)
    if (percent <= kTravelTimeClassBounds[k]) return static_cast<int>(k - 1);
  return static_cast<int>(kTravelTimeClassBounds.size() - 1);
}

void write_vol_header(std::FILE* file) {
  if (!haveFile(file, "write_vol_header")) return;
  std::fprintf(file, "%10s; ", tr("VonZeit").c_str());
  std::fprintf(file, "%10s; ", tr("BisZeit").c_str());
  std::fprintf(file, "%s; \n", tr("Belastungsdifferenz").c_str());
  // The label's 21 characters and two semicolons take the same 23 columns and two fields as the
  // start and end times of a table row, so each bound stands above its count.
  std::fprintf(file, "%-21s;;", tr("(Klasse von)").c_str());
  for (int32_t bound : kVolumeClassBounds) std::fprintf(file, "%6i; ", bound);
  std::fputc('\n', file);
  std::fprintf(file, "%-21s;;", tr("(Klasse bis)").c_str());
  // Starts at the second bound, so each column reads from one bound to the next: the third shows 5
  // and 10. The last class has no upper bound and gets "~".
  for (std::size_t k = 1; k < kVolumeClassBounds.size(); ++k) std::fprintf(file, "%6i; ", kVolumeClassBounds[k]);
  std::fputs("     ~;\n", file);
}

void write_vol_edges_convergence(std::FILE* file, const ConvergenceData& data) {
  if (!haveFile(file, "write_vol_edges_convergence")) return;
  writeTable<9>(file, data, "Kanten", "%6lu; ", [&](uint32_t i, std::array<unsigned long, 9>& counts) {
    forEachEdge(data.graph, [&](const TLink& edge) {
      // An edge without a record for this interval is left out, not counted as unchanged, so a row
      // can add up to less than the number of edges.
      if (i >= edge.intervalRecords.size()) return;
      const TEdgeIntervalRecord& r = edge.intervalRecords[i];
      const uint32_t before = countOf(r.oldCount);
      const uint32_t after = countOf(r.newCount);
      // The counts are unsigned, so the smaller is taken from the larger; 3 minus 10 would wrap to
      // a huge number instead of giving 7, class 2.
      ++counts[VolumeClassOf(before > after ? before - after : after - before)];
    });
  });
}

void write_vol_paths_convergence(std::FILE* file, const ConvergenceData& data) {
  if (!haveFile(file, "write_vol_paths_convergence")) return;
  writeTable<9>(file, data, "Wege", "%6lu; ", [&](uint32_t i, std::array<unsigned long, 9>& counts) {
    forEachLotPath(data.sets, [&](const TWeg& path) {
      if (i >= path.intervals.size()) return;
      const double d = std::fabs(path.intervals[i].volume - path.intervals[i].previousVolume);
      // The cap keeps the cast defined for differences beyond 32 bits. The cast drops the
      // fraction, so 2.9 is classed as 2.
      ++counts[VolumeClassOf(d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d))];
    });
  });
}

void write_tt_header(std::FILE* file) {
  if (!haveFile(file, "write_tt_header")) return;
  std::fprintf(file, "%10s; ", tr("VonZeit").c_str());
  std::fprintf(file, "%10s; ", tr("BisZeit").c_str());
  std::fprintf(file, "%s; \n", tr("Reisezeitdifferenz").c_str());
  std::fprintf(file, "%-21s;;", tr("(Klasse von)").c_str());
  for (int32_t bound : kTravelTimeClassBounds) std::fprintf(file, "%6i%%; ", bound);
  std::fputc('\n', file);
  std::fprintf(file, "%-21s;;", tr("(Klasse bis)").c_str());
  for (std::size_t k = 1; k < kTravelTimeClassBounds.size(); ++k)
    std::fprintf(file, "%6i%%; ", kTravelTimeClassBounds[k]);
  std::fputs("      ~;\n", file);
}

void write_tt_edges_convergence(std::FILE* file, const ConvergenceData& data) {
  if (!haveFile(file, "write_tt_edges_convergence")) return;
  // The leading blank in the count format makes up for the percent sign after each bound in the
  // header.
  writeTable<12>(file, data, "Kanten", " %6lu; ", [&](uint32_t i, std::array<unsigned long, 12>& counts) {
    forEachEdge(data.graph, [&](const TLink& edge) {
      if (i >= edge.intervalRecords.size() || edge.length < data.lengthThreshold) return;
      countTravelTime(percentChange(edge.intervalRecords[i].oldValue, edge.intervalRecords[i].newValue), counts);
    });
  });
}

void write_tt_paths_convergence(std::FILE* file, const ConvergenceData& data) {
  if (!haveFile(file, "write_tt_paths_convergence")) return;
  writeTable<12>(file, data, "Wege", " %6lu; ", [&](uint32_t i, std::array<unsigned long, 12>& counts) {
    forEachLotPath(data.sets, [&](const TWeg& path) {
      // Compares the path's two sums, not its single edges; lengthThreshold is not applied here.
      countTravelTime(percentChange(PathValueSum(path, i, oldValueOf), PathValueSum(path, i, newValueOf)), counts);
    });
  });
}

void write_dualitygap_paths_convergence(std::FILE* file, const ConvergenceData& data) {
  if (!haveFile(file, "write_dualitygap_paths_convergence")) return;
  std::fprintf(file, "%10s; ", tr("VonZeit").c_str());
  std::fprintf(file, "%10s; ", tr("BisZeit").c_str());
  std::fprintf(file, "%s;\n", tr("Duality gap").c_str());
  for (CDTATimeIntervalsIterator it(data.network); it.IsValid(); it.Next()) {
    std::fprintf(file, "%10.1f; %10.1f;", it.GetStart(), it.GetEnd());
    // Where no vehicle was counted on a usable path (an interval that the
    // run did not reach, or reached without arrivals) there is no gap: the
    // quotient is 0 / 0. The field is left empty, at its width, rather than
    // carry a "nan" that reads as a number to nobody.
    const double gap = DualityGap(data.sets, it.GetEvalIntervalIndex());
    // An infinite value would be left blank too. The semicolon is still written, so the row keeps
    // its three fields.
    if (std::isfinite(gap))
      std::fprintf(file, "%12.2f;", gap);
    else
      std::fprintf(file, "%12s;", "");
    std::fputc('\n', file);
  }
}

bool write_convergence_evaluation(const CNetworkBase& network, const NodeGraph& graph, const PathSets& sets,
                                  uint32_t run) {
  // A file that was not asked for counts as success, so callers can take false as a failure to
  // open.
  if (!network.GetEvaluation().GetConvergenceWriteFile()) return true;
  const std::wstring name = evaluation::GetEvaluationFileName(L"cva", run);
  std::FILE* file = std::fopen(std::filesystem::path(name).c_str(), "w");
  if (file == nullptr) {
    // errno is read straight after fopen, before another library call can change it.
    const std::wstring reason = ZUtils::Utf8ToWide(std::strerror(errno));
    LogCritical(L"Konvergenzauswertungsdatei %s konnte nicht geöffnet werden (%s).", name, reason);
    return false;
  }
  const ConvergenceData data{network, graph, sets, network.GetDynamicAssignment().lengthThreshold};
  evaluation::WriteEvaluationFileHeader(file, L"Konvergenzauswertung");
  // "Kanten" and "Wege" each head two tables, so only the header written before them tells volume
  // from travel time; the order of these calls matters.
  write_vol_header(file);
  write_vol_edges_convergence(file, data);
  write_vol_paths_convergence(file, data);
  write_tt_header(file);
  write_tt_edges_convergence(file, data);
  write_tt_paths_convergence(file, data);
  write_dualitygap_paths_convergence(file, data);
  std::fclose(file);
  return true;
}

}  // namespace zolvan::assignment
