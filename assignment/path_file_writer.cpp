/*
 * Turns the path sets of a run into the text of the path file and puts it in place of the old one.
 * WegeDateiSchreiben opens the target, collects the text in a memory stream and commits it only
 * when the steps before have succeeded. The order in the stream is fixed: the edge structure, the
 * parking-lot section, the decision section, with the detour rows of a section ahead of its path
 * rows. writeRows picks the paths of one origin and FormatPathRow makes the line of each; a stream
 * error ends the loops early.
 */
#include "assignment/path_file_writer.h"

#include "services/status_text.h"
#include "assignment/edge_structure.h"
#include "assignment/path_volumes.h"
#include "core/message_log.h"
#include "demand/path_set_rows.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/os/atomic_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace zolvan::assignment {
namespace {

// Closes a stream that is still owned when the scope ends. The writer takes the pointer back with
// release() to see the result of fclose, so the stream is not closed twice.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The write progress shown last; it carries over from one write to the next.
uint32_t g_lastWritePercent = 0;

// The percent is cut, not rounded: 1 of 3 gives 33. A percent equal to the last one sends no
// message, so with 1000 origins about one call in ten reaches the status line.
void showWriteProgress(uint32_t done, uint32_t total) {
  const uint32_t percent =
      total == 0 ? 0 : static_cast<uint32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  if (percent == g_lastWritePercent) return;
  g_lastWritePercent = percent;
  app::statusln_show_message(std::to_wstring(percent) + L"%", 2);
}

// The value is passed as 64 bits, so the format must be a PRIu64 one. A space and at most 20
// digits fit the buffer; the widths in the formats are minimums, so a longer number is written in
// full and only shifts the columns.
void appendNumber(std::string& row, const char* format, uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  row += buffer;
}

// %.1f writes out all digits before the point, up to 309 for the largest double, hence the big
// buffer.
void appendValue(std::string& row, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, " %.1f", value);
  row += buffer;
}

// The detour registry writes to a C++ stream while the file is a C stream, so its rows pass
// through a string.
std::string detourRows(const demand::NetworkPathSets* detours, int32_t objectType) {
  if (detours == nullptr) return {};
  std::ostringstream out;
  detours->NSPFileWritePaths(out, objectType);
  return out.str();
}

// The rows of one origin's path set; false when the stream failed.
bool writeRows(std::FILE* file, const CPathDynamicData& set, uint32_t origin, bool decision, double smoothingFactor,
               uint32_t& rows) {
  for (const TParkpZiel& destination : set.destinations) {
    if (destination.lot == nullptr) continue;
    for (const auto& path : destination.paths) {
      if (decision ? path->originType != kPathOriginDynamicDecision
                   : (path->originType != kPathOriginParkingLot || path->markedForRemoval))
        continue;
      // One time per interval record, in the order of the records, because FormatPathRow pairs
      // volumes and times by index.
      std::vector<double> times;
      times.reserve(path->intervals.size());
      for (uint32_t i = 0; i < path->intervals.size(); ++i)
        times.push_back(decision ? path->intervals[i].travelTime : PathTravelTime(*path, i, smoothingFactor));
      const std::string row = FormatPathRow(origin, destination.lot->GetNo(), *path, times);
      std::fputs(row.c_str(), file);
      // The error flag of a stream stays set, so this also catches a failure from before this row.
      if (std::ferror(file) != 0) return false;
      ++rows;
    }
  }
  return true;
}

}  // namespace

// Walks the edge chain twice, since the count must stand before the numbers. Origin 3, destination
// 12, edges 7 and 20 and one interval with volume 4 and time 35.27 give the fields 3, 12, 2, 7,
// 20, 1, 4.0, 35.3. A chain element without an edge is written as 0, which keeps the count right.
std::string FormatPathRow(uint32_t origin, uint32_t destination, const TWeg& path,
                          const std::vector<double>& travelTimes) {
  std::string row;
  appendNumber(row, " %10" PRIu64, origin);
  appendNumber(row, " %10" PRIu64, destination);
  uint64_t edgeCount = 0;
  for (const TListeLinks* e = path.edges; e != nullptr; e = e->next) ++edgeCount;
  appendNumber(row, " %5" PRIu64, edgeCount);
  for (const TListeLinks* e = path.edges; e != nullptr; e = e->next)
    appendNumber(row, " %5" PRIu64, e->pathLink ? static_cast<uint32_t>(e->pathLink->number) : 0u);
  appendNumber(row, " %10" PRIu64, path.intervals.size());
  for (const TWegIntervall& interval : path.intervals) appendValue(row, interval.volume);
  // Always as many times as volumes: where `travelTimes` is too short, -1.0 fills the place.
  for (std::size_t i = 0; i < path.intervals.size(); ++i)
    appendValue(row, i < travelTimes.size() ? travelTimes[i] : -1.0);
  row += '\n';
  return row;
}

bool WegeDateiSchreiben(const CNetworkBase& network, const PathSets& sets, const demand::NetworkPathSets* detours,
                        const std::wstring& fileName, double smoothingFactor) {
  // The file is made in memory and then replaces the old one in one step:
  // a write that fails half way (a full disk) leaves the paths the next run
  // starts from as they were, not cut off.
  ZOs::AtomicFile target(std::filesystem::path(fileName).string());
  // Open, Write and Commit give an empty result on success. An empty name is caught before Open is
  // called.
  if (fileName.empty() || !target.Open().empty()) {
    LogCritical(L"Die Wegedatei %s konnte zum Schreiben nicht geöffnet werden.", fileName);
    return false;
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  FilePtr file(open_memstream(&buffer, &size));
  if (!file) {
    LogCritical(L"Die Wegedatei %s konnte zum Schreiben nicht geöffnet werden.", fileName);
    return false;
  }
  app::statusln_show_message(Translator::GetTranslated(std::wstring(L"Wege schreiben...")), 3);
  const uint32_t origins = static_cast<uint32_t>(sets.lots.size() + sets.decisions.size());
  showWriteProgress(0, origins);
  LogDebug(L"Die Wegedatei %s wird geschrieben.", fileName);
  Edges_WriteEdgeStructure(network, file.get());

  uint32_t rows = 0;
  uint32_t done = 0;
  bool ok = true;
  std::fprintf(file.get(), "\n%s\n", kPathFileLotSection);
  std::fputs(detourRows(detours, kPathOriginParkingLot).c_str(), file.get());
  for (const auto& lot : sets.lots) {
    if (!(ok = writeRows(file.get(), *lot, lot->lot ? lot->lot->GetNo() : 0, false, smoothingFactor, rows))) break;
    showWriteProgress(done++, origins);
  }
  if (ok) {
    std::fprintf(file.get(), "\n%s\n", kPathFileDecisionSection);
    std::fputs(detourRows(detours, kPathOriginDynamicDecision).c_str(), file.get());
    for (const auto& decision : sets.decisions) {
      if (!(ok = writeRows(file.get(), *decision, decision->decisionNumber, true, smoothingFactor, rows))) break;
      showWriteProgress(done++, origins);
    }
  }
  // Flushing brings out write errors that buffering has held back; the sections may have ended
  // without one.
  if (ok && (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0)) ok = false;
  // Closing the stream makes its buffer final.
  ok = std::fclose(file.release()) == 0 && ok;
  // The && chain stops at the first failure, so Commit is not reached after a bad stream or a
  // failed Write.
  ok = ok && target.Write(std::string_view(buffer, size)).empty() && target.Commit().empty();
  // The memory of open_memstream belongs to the caller and is released with free, on success and
  // failure alike, but only after the stream is closed and the text written out.
  std::free(buffer);
  if (!ok) {
    LogCritical(L"Die Wegedatei %s konnte nicht geschrieben werden.", fileName);
    app::statusln_clear(3);
    return false;
  }
  SetPathVolumesFromFile(false);
  LogDebug(L"%s Wege wurden geschrieben.", std::to_wstring(rows));
  app::statusln_clear(3);
  app::statusln_clear(2);
  return true;
}

}  // namespace zolvan::assignment
