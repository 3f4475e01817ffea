/*
 * Builds one demand matrix for each group of vehicle types from the demand files of a network and
 * writes each to its own file. InternalExportMervoMatrices creates an empty MatrixHandler per
 * group, reads every demand file into a temporary handler, splits its volumes by the relative
 * flows of the vehicle composition and adds the parts to the groups' handlers. Writing starts only
 * after all demands are read, because every group file lists the zones gathered from the network
 * and from all demands used. The export factor sits in the group handlers and is applied when
 * values are taken out, so it counts once.
 */
#include "exchange/mervo_export_matrix.h"

#include "core/message.h"
#include "core/message_log.h"
#include "demand/fma_file.h"
#include "demand/matrix.h"
#include "exchange/export_text_file.h"
#include "exchange/mervo_export.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExportMatrix";
constexpr std::size_t kValuesPerLine = 10;
constexpr const wchar_t* kNoFileName = L"Kein Dateiname für Matrix angegeben!";
constexpr const wchar_t* kFileMissing = L"Die Matrixdatei %s existiert nicht.";

std::string translatedUtf8(const ZMessaging::Message& message) { return ZUtils::WideToUtf8(message.Get()); }

// Seconds of the day as an unsigned number; the interval of a matrix file
// is never negative, a simulation start may be (clamped to 0).
uint32_t secondsOfDay(double seconds) {
  // Written as a negation so that NaN gives 0 as well. The limit below keeps the cast in range,
  // since converting a double too large for uint32_t is undefined.
  if (!(seconds > 0.0)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

// The numbers, ten a line, a line end after the last (an empty line when the
// count is a multiple of ten, or zero).
template <class Value, class Write>
void writeLines(ExportTextFile& file, const std::vector<Value>& values, Write write) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    write(values[i]);
    if ((i + 1) % kValuesPerLine == 0) file.Printf("\n");
  }
  file.Printf("\n");
}

}  // namespace

// The factor is only stored here. AddValue and ReadMatrix leave it out of the stored values;
// GetRowSum and GetValue multiply by it on the way out.
MatrixHandler::MatrixHandler(std::wstring fileName, uint32_t from, uint32_t to, double factor)
    : fileName_(std::move(fileName)), from_(from), to_(to), factor_(factor), context_(true) {
  if (from_ >= to_)
    ZUtils::PostAssertWithMessage(L"Internal error MatrixHandler: to time >= from time ?", kModule, __LINE__,
                                  __PRETTY_FUNCTION__);
}

bool MatrixHandler::ReadMatrix() {
  if (fileName_.empty()) {
    LogCritical(kNoFileName);
    return false;
  }
  if (!ZUtils::FileExists(fileName_)) {
    LogCritical(kFileMissing, fileName_);
    return false;
  }
  std::ifstream stream(ZUtils::WideToFileName(fileName_), std::ios::binary);
  if (!stream) return false;
  demand::FmaFile file(stream);
  demand::MatrixHeader header;
  if (!demand::Matrix_ReadHeader(file, header)) return false;
  // Zones are taken over before the interval is tested, so a matrix outside the export interval
  // still knows its zones but holds no values.
  zones_.insert(header.zones.begin(), header.zones.end());
  const uint32_t mFrom = secondsOfDay(header.from);
  const uint32_t mTo = secondsOfDay(header.to);
  const std::wstring name = ZUtils::FilePath(fileName_).GetFileNameWithExtension();
  // Intervals that merely touch count as separate: a matrix ending at 28800 gives nothing to an
  // export starting at 28800. The result is still true, because a demand without a share in the
  // export is no failure.
  if (mTo <= from_ || to_ <= mFrom) {
    LogWarningInContext(context_, L"Matrix file %s not exported: matrix time interval outside export time interval!",
                        name);
    return true;
  }
  double factor = header.factor;
  if (mFrom < from_ || to_ < mTo) {
    LogWarningInContext(context_,
                        L"Matrix file %s partially exported: matrix time interval not completely in export time "
                        L"interval!",
                        name);
    // Both ends are converted to double before subtracting, as an unsigned difference would wrap
    // round instead of going negative.
    const double inside = static_cast<double>(std::min(to_, mTo)) - static_cast<double>(std::max(from_, mFrom));
    // The volumes are taken as spread evenly over the matrix interval. For a matrix from 21600 to
    // 36000 and an export from 25200 to 28800 the share is 3600 / 14400 = 0.25. The divisor cannot
    // be zero here: the tests above leave an export limit strictly between mFrom and mTo.
    factor *= std::max(inside, 0.0) / (static_cast<double>(mTo) - static_cast<double>(mFrom));
  }
  return demand::Matrix_ReadVolumes(file, factor, header.zones, values_);
}

bool MatrixHandler::IsAllZero() const {
  for (const auto& [origin, row] : values_)
    for (const auto& [destination, value] : row)
      if (value > 0.0) return false;
  return true;
}

void MatrixHandler::AddValue(uint32_t origin, uint32_t destination, double value) {
  // A missing row or cell is created as 0.0 before the addition. The zones are not recorded here,
  // so AddZones has to supply them before WriteMatrix, which prints only cells between known
  // zones.
  values_[origin][destination] += value;
}

double MatrixHandler::GetRowSum(uint32_t origin) const {
  const auto row = values_.find(origin);
  if (row == values_.end()) return 0.0;
  double sum = 0.0;
  // Adds up all stored destinations, whether or not they are among the known zones.
  for (const auto& [destination, value] : row->second) sum += value;
  return factor_ * sum;
}

double MatrixHandler::GetValue(uint32_t origin, uint32_t destination) const {
  // Uses find because operator[] would insert empty rows and is not available in a const method.
  const auto row = values_.find(origin);
  if (row == values_.end()) return 0.0;
  const auto cell = row->second.find(destination);
  return cell == row->second.end() ? 0.0 : factor_ * cell->second;
}

bool MatrixHandler::WriteMatrix() {
  if (fileName_.empty()) {
    LogCritical(kNoFileName);
    return false;
  }
  ExportTextFile file;
  if (!file.Open(fileName_)) {
    LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", fileName_);
    return false;
  }
  // This one ascending list fixes the rows and the columns, so the matrix is square and an origin
  // without volumes still gets its row of zeros.
  const std::vector<uint32_t> zones = GetZones();
  file.Printf("$VN;D3;Y5\n");
  file.Printf("*\n");
  file.Printf("%s", ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(L"* Number of Zones\n"))).c_str());
  file.Printf("  %lu\n", static_cast<unsigned long>(zones.size()));
  file.Printf("*\n");
  writeLines(file, zones, [&](uint32_t zone) { file.Printf(" %10lu", static_cast<unsigned long>(zone)); });
  double total = 0.0;
  for (const uint32_t origin : zones) {
    const double rowSum = GetRowSum(origin);
    // The finished text goes through "%s" rather than serving as the format itself, so a percent
    // sign in a translation is not taken for a placeholder.
    file.Printf("%s", translatedUtf8(ZMessaging::Message2<unsigned long, double>(
                                         true, L"* Zone %lu  = %.3f\n", static_cast<unsigned long>(origin), rowSum))
                          .c_str());
    total += rowSum;
    writeLines(file, zones, [&](uint32_t destination) { file.Printf(" %14.3f", GetValue(origin, destination)); });
  }
  file.Printf("*\n");
  file.Printf("%s\n", translatedUtf8(ZMessaging::Message1<double>(true, L"* Total  = %.3f", total)).c_str());
  file.Printf("*\n");
  file.Printf("\n");
  // The target file is replaced only on a complete close, so success is not known before this
  // point.
  if (!file.Close()) {
    LogError(L"Fehler beim Öffnen der Datei\n\"%s\"!", fileName_);
    return false;
  }
  return true;
}

bool InternalExportMervoMatrices(const CNetwork& network, const MervoMatrixGroups& groups, double factor) {
  if (groups.empty()) return true;
  const CSimulation& simulation = network.GetSimulation();
  const uint32_t from = secondsOfDay(std::trunc(simulation.startTm));
  // The end is truncated from the full sum, not from truncated parts: a start of 28800.7 and a
  // period of 3600.5 give 32401, not 32400.
  const uint32_t to = secondsOfDay(std::trunc(simulation.startTm + simulation.simPeriod));
  std::map<std::wstring, std::unique_ptr<MatrixHandler>> matrices;
  // These pointers do not own their handlers. They stay valid when the unique_ptr is moved into
  // the matrices map, because the move does not relocate the handler itself.
  std::map<uint32_t, MatrixHandler*> groupOfType;
  for (const auto& [code, group] : groups) {
    auto matrix = std::make_unique<MatrixHandler>(group.second, from, to, factor);
    for (const uint32_t type : group.first) {
      // A vehicle type belongs to one group at most. The first group in code order keeps it, so
      // its volumes are not counted twice.
      if (groupOfType.count(type) != 0) {
        LogError(L"Internal error export matrices: vehicle type mismatch.");
        continue;
      }
      groupOfType[type] = matrix.get();
    }
    matrices[code] = std::move(matrix);
  }
  std::set<uint32_t> allZones;
  for (const CZone& zone : network.GetManager<CZone>()) allZones.insert(zone.GetNo());
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) {
    // Read with factor 1.0, because the group handlers apply the export factor later.
    MatrixHandler matrix(FileBesideNetwork(network, demand.GetMatrixFile().GetFilename()), from, to, 1.0);
    // Leaves before the writing loop, so one unreadable demand means that no group file is written
    // at all.
    if (!matrix.ReadMatrix()) return false;
    if (matrix.IsAllZero()) {
      LogWithPriority<ZMessaging::MessagePriority::System>(
          L"Matrix %s cannot be exported, all values are zero (in export time interval).",
          FileBesideNetwork(network, demand.GetMatrixFile().GetFilename()));
      continue;
    }
    const CVehicleComposition* composition = demand.GetVehicleComposition();
    double sum = 0.0;
    if (composition)
      for (const auto& flow : composition->relFlows) sum += flow->relFlow;
    // Shares of a composition without flows are undefined: its volumes are
    // not split at all rather than written as NaN.
    if (!(sum != 0.0) || !std::isfinite(sum)) {
      ZUtils::PostAssertWithMessage(L"Internal error in matrix: traffic composition relative flows sum is 0.0.",
                                    kModule, __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    allZones.insert(matrix.Zones().begin(), matrix.Zones().end());
    for (const uint32_t o : matrix.Zones())
      for (const uint32_t d : matrix.Zones()) {
        const double v = matrix.GetValue(o, d);
        if (v == 0.0) continue;
        for (const auto& flow : composition->relFlows) {
          const CVehicleType* type = flow->GetVehicleType();
          const auto group = type ? groupOfType.find(type->GetNo()) : groupOfType.end();
          // The sum covers all flows of the composition, including types in no group. With
          // relative flows 3 and 1, a volume of 200 splits into 150 and 50; if the second type has
          // no group, its 50 is dropped and not passed on to the first. Types of the same group
          // add up in one cell.
          if (group != groupOfType.end()) group->second->AddValue(o, d, flow->relFlow / sum * v);
        }
      }
  }
  for (auto& [code, matrix] : matrices) {
    // Has to come before WriteMatrix, and gives all group files the same zones, even a group that
    // received no volumes.
    matrix->AddZones(allZones);
    if (!matrix->WriteMatrix()) return false;
  }
  return true;
}

}  // namespace zolvan::exchange
