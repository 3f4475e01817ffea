#include "evaluation/memory_report.h"

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/reserve.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/link_sequence.h"
#include "platform/os/atomic_file.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr double kMetresPerKilometre = 1000.0;

std::atomic<int> gNextReportNumber{kFirstMemoryReportNumber};

[[gnu::format(printf, 2, 3)]] void appendf(std::string& text, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length > 0) text.append(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// A count, the bytes it holds and the bytes per item (0.0 without items).
struct Usage {
  uint32_t count = 0;
  std::size_t bytes = 0;
  double perItem() const { return count ? static_cast<double>(bytes) / count : 0.0; }
};

void appendUsage(std::string& text, const char* label, const Usage& usage) {
  appendf(text, "%s%" PRIu32 "  %zu  %.1f\n", label, usage.count, usage.bytes, usage.perItem());
}

template <class T>
std::size_t vectorBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// A path link of the assignment's node graph: its record, the edges it is
// joined to, its link sections and its per-interval values.
std::size_t pathLinkBytes(const TLink& edge) {
  return sizeof(TLink) + vectorBytes(edge.incomingTurns) + vectorBytes(edge.precedingEdges) +
         vectorBytes(edge.followingEdges) + vectorBytes(edge.outgoingTurns) + vectorBytes(edge.segments) +
         vectorBytes(edge.closedSets) + vectorBytes(edge.intervalRecords);
}

// Every node counts; the bytes are those of the path links that the nodes
// of the assignment's graph hold in their two lists.
Usage nodePaths(const CNetwork& network) {
  Usage usage{static_cast<uint32_t>(network.GetManager<CNode>().Size()), 0};
  for (const CNodeDynamicData& node : NodeGraph::ForNetwork(network).GetNodes())
    for (const std::vector<TLink*>* list : {&node.firstList, &node.secondList})
      for (const TLink* edge : *list)
        if (edge != nullptr) usage.bytes += pathLinkBytes(*edge);
  return usage;
}

// A path: its record, its chain of edges, its shares, counts and
// evaluations and its interval records.
std::size_t pathBytes(const TWeg& path) {
  std::size_t bytes = sizeof(TWeg) + vectorBytes(path.shares) + vectorBytes(path.vehicleTypeCounts) +
                      vectorBytes(path.previousVehicleTypeCounts) + vectorBytes(path.evaluations) +
                      vectorBytes(path.intervals);
  for (const TListeLinks* e = path.edges; e != nullptr; e = e->next) bytes += sizeof(TListeLinks);
  return bytes;
}

// The paths of the run's parking-lot path sets.
Usage parkingLotPaths() {
  Usage usage;
  for (const auto& set : assignment::RunPathSets().lots)
    for (const assignment::TParkpZiel& destination : set->destinations)
      for (const auto& path : destination.paths) {
        ++usage.count;
        usage.bytes += pathBytes(*path);
      }
  return usage;
}

// A parked vehicle: its element, a route record (parked vehicles mostly
// hold none, so its size stands in) and its run-time record.
Usage parkedVehicles(const CNetwork& network) {
  Usage usage;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (!record) continue;
    for (const kernel::TFahrzeug* vehicle : record->parked) {
      ++usage.count;
      usage.bytes += sizeof(kernel::TFahrzeug) + sizeof(TStreckenfolge);
      if (vehicle->simVehicle) usage.bytes += sizeof(kernel::TSimFahrzeug);
    }
  }
  return usage;
}

// A vehicle on a link: its element, its run-time record and the records the
// run-time record owns.
std::size_t vehicleBytes(const kernel::TFahrzeug& element) {
  std::size_t bytes = sizeof(kernel::TFahrzeug);
  const kernel::TSimFahrzeug* r = element.simVehicle;
  if (!r) return bytes;
  bytes += sizeof(kernel::TSimFahrzeug);
  for (const kernel::TLetzteReisezeit* t = r->travelTimeRecords; t; t = t->next) bytes += sizeof(*t);
  for (const kernel::RouteContinuation* c = r->routeContinuation; c; c = c->next) bytes += sizeof(*c);
  bytes += r->segmentPositions.capacity() * sizeof(kernel::SegmentPosition);
  if (r->playback) bytes += sizeof(kernel::PlaybackRecord);
  if (r->ptRun.exists()) bytes += sizeof(kernel::PtRunState);
  if (r->parking.exists()) bytes += sizeof(kernel::ParkingState);
  if (r->speedArea.exists()) bytes += sizeof(kernel::SpeedAreaState);
  if (r->routeChoice.exists()) bytes += sizeof(kernel::RouteChoiceState);
  if (r->name.exists()) bytes += sizeof(std::string) + r->name.view().capacity();
  if (r->accelerationMemos.exists()) bytes += sizeof(r->accelerationMemos.view());
  bytes += r->expectedTrajectory.blockBytes();
  if (r->passedLanes.exists()) bytes += sizeof(r->passedLanes.view());
  return bytes;
}

// The vehicles on the active lanes, and the number of those lanes.
Usage vehiclesOnLinks(uint32_t& activeLanes) {
  Usage usage;
  activeLanes = 0;
  for (const kernel::ActiveLaneNode* node = kernel::activeLanesHead(); node && node->lane; node = node->next) {
    ++activeLanes;
    for (const kernel::TFahrzeug* e = node->lane->head()->next; e && !e->isSentinel(); e = e->next) {
      if (!e->isVehicle()) continue;
      ++usage.count;
      usage.bytes += vehicleBytes(*e);
    }
  }
  return usage;
}

// The bounds of the address space open to the process: the lowest address
// the system lets it map, and the last address of its highest mapping (the
// top of its stack). The kernel's vsyscall page lies outside.
void addressRange(uintptr_t& lowest, uintptr_t& highest) {
  lowest = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  highest = 0;
  std::ifstream minimum("/proc/sys/vm/mmap_min_addr");
  uintptr_t value = 0;
  if (minimum >> value && value > 0) lowest = value;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("[vsyscall]") != std::string::npos) continue;
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2 && end > 0)
      highest = std::max(highest, static_cast<uintptr_t>(end - 1));
  }
}

std::string reportText(const CNetwork& network) {
  std::string text;
  appendf(text, "TFahrzeug:        %zu\n", sizeof(kernel::TFahrzeug));
  appendf(text, "TLink:            %zu\n", sizeof(TLink));
  appendf(text, "TSimFahrzeug:     %zu\n", sizeof(kernel::TSimFahrzeug));
  appendf(text, "TStreckenfolge:   %zu\n", sizeof(TStreckenfolge));
  appendf(text, "TStreckensegment: %zu\n", sizeof(CLinkEvalSegment));
  appendf(text, "TSpurInfo:        %zu\n", sizeof(TSpurInfo));
  appendf(text, "TWeg:             %zu\n", sizeof(TWeg));
  text += "\n";

  appendUsage(text, "Knoten:           ", nodePaths(network));
  appendUsage(text, "Wege:             ", parkingLotPaths());
  appendUsage(text, "Fahrzeuge (PP):   ", parkedVehicles(network));
  uint32_t activeLanes = 0;
  appendUsage(text, "Fahrzeuge (Str):  ", vehiclesOnLinks(activeLanes));
  text += kernel::ReserveStatistics();

  uint32_t links = 0;
  uint32_t lanes = 0;
  double linkMetres = 0.0;
  double laneMetres = 0.0;
  for (const CLink& link : network.GetLinkManager()) {
    const double length = link.GetLength();
    ++links;
    lanes += static_cast<uint32_t>(link.GetLanes().size());
    linkMetres += length;
    laneMetres += length * static_cast<double>(link.GetLanes().size());
  }
  appendf(text, "\n%6" PRIu32 " Links / Link km:      %.1f", links, linkMetres / kMetresPerKilometre);
  appendf(text, "\n%6" PRIu32 " Lanes / Lane km:      %.1f\n", lanes, laneMetres / kMetresPerKilometre);
  appendf(text, "\n%6" PRIu32 " Active Lanes\n", activeLanes);
  text += "\n";

  uintptr_t lowest = 0;
  uintptr_t highest = 0;
  addressRange(lowest, highest);
  appendf(text, "Minimum application address: %p\n", reinterpret_cast<void*>(lowest));
  appendf(text, "Maximum application address: %p\n", reinterpret_cast<void*>(highest));
  return text;
}

}  // namespace

std::filesystem::path SchreibeSpeicherWerte(const CNetwork& network) {
  char name[260];
  std::snprintf(name, sizeof name, "ZOLVAN_Memory_Usage_%d.txt", gNextReportNumber++);
  const std::string failure = ZOs::WriteFileAtomically(name, reportText(network));
  if (failure.empty()) return name;
  LogError(L"The memory report \"%s\" cannot be written (%s).", ZUtils::FileNameToWide(name),
           ZUtils::Utf8ToWide(failure));
  return {};
}

}  // namespace zolvan::evaluation
