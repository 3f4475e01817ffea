/*
 * Reads origin-destination matrix files through FmaFile, in the order kind word, time line,
 * factor, zone count, zone numbers and one row of volumes per origin. PreprocessMatrices collects
 * the intervals and zones of the demands in a process-wide list; SetMatrixWithActiveRelations
 * turns one demand's volumes into whole vehicle counts in a table handed to it. The Matrix_
 * functions deliver the volumes as real numbers instead. Format problems are reported where they
 * are found, and false travels up to the caller, which only cleans up.
 */
#include "demand/matrix.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "core/message.h"
#include "demand/fma_file.h"
#include "simdata/movement_services.h"
#include "platform/msgbus/message.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/message_priority.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace zolvan::demand {
namespace {

// Longest kind word and time line read (the rest of a longer line stays).
constexpr std::size_t kMaxKindWordLength = 12;
constexpr std::size_t kMaxTimeLineLength = 9998;
constexpr int kStatusFieldProgress = 2;
constexpr int kStatusFieldActivity = 3;

const wchar_t* const kDebugPreparing = L"Vorbereitung der FMA-Datei.";
const wchar_t* const kDebugPrepared = L"Ende der Vorbereitung der FMA-Datei.";

// An unset `intervals` means the list is not initialised, which differs from an initialised list
// without entries.
struct MatrixList {
  std::optional<std::vector<assignment::TZeitIntervall>> intervals;
  std::set<uint32_t> zones;
};

MatrixList& matrixList() {
  static MatrixList list;
  return list;
}

// Like the other report functions it returns false, so a caller can report and fail in one
// statement.
bool reportFileNotOpened(const std::wstring& fileName) {
  app::ReportRuntimeError(ZMessaging::TranslatedText(L"Die Matrixdatei %s konnte nicht geöffnet werden.", fileName));
  return false;
}

bool reportNegativeVolume(const std::wstring& fileName) {
  app::ReportRuntimeError(ZMessaging::TranslatedText(L"Die Matrixdatei %s enthält negative Belastungswerte.", fileName));
  return false;
}

bool reportWrongInterval() {
  app::ReportRuntimeError(L"Falsches Zeitintervall.");
  return false;
}

// Opens the file for reading; false (after its message) when it is missing
// or cannot be opened.
bool openMatrixFile(const std::wstring& fileName, std::ifstream& stream) {
  std::error_code error;
  const std::filesystem::path path(fileName);
  // The overload with an error code does not throw; a directory is refused like a file that does
  // not exist.
  if (fileName.empty() || !std::filesystem::is_regular_file(path, error)) return reportFileNotOpened(fileName);
  // Binary mode leaves carriage returns in the text, and the reader treats them as blanks.
  stream.open(path, std::ios::binary);
  if (!stream) return reportFileNotOpened(fileName);
  return true;
}

void showReading(const std::wstring& fileName) {
  app::statusln_show_message(ZMessaging::TranslatedText(L"\"%s\" wird gelesen...", fileName), kStatusFieldActivity);
}

void clearStatus() {
  app::statusln_clear(kStatusFieldProgress);
  app::statusln_clear(kStatusFieldActivity);
}

enum class ReadStatus { Ok, Failed };

// The kind word (when the first character is a dollar sign) and the time
// line. Reports its own problem.
ReadStatus readKindAndTime(FmaFile& file, FmaTimeLine& time) {
  const char first = file.SkipComments();
  // SkipComments has already reported the end of the file, so no second message follows.
  if (first == 0) return ReadStatus::Failed;
  if (first == '$') {
    std::string word;
    // SkipComments does not take the dollar sign, so it is word[0] and the required V is word[1].
    // The length test must come before that access.
    if (!file.ReadWord(word, kMaxKindWordLength) || word.size() < 2 || word[1] != 'V') {
      FmaFormatError();
      return ReadStatus::Failed;
    }
    // An M anywhere in the word announces a matrix number, which has to be taken out of the stream
    // before the time line: "$VM" has one, "$V" has none.
    if (word.find_first_of("Mm") != std::string::npos) {
      uint32_t unusedMatrixNumber = 0;
      if (file.SkipComments() == 0) return ReadStatus::Failed;
      if (!file.ReadUnsigned(unusedMatrixNumber)) {
        FmaFormatError();
        return ReadStatus::Failed;
      }
    }
    // Needed because ReadLine skips no white space: it would stop at the line end behind the kind
    // word and fail.
    if (file.SkipComments() == 0) return ReadStatus::Failed;
  }
  std::string line;
  if (!file.ReadLine(line, kMaxTimeLineLength) || !ParseFmaTimeLine(line, time)) {
    FmaFormatError();
    return ReadStatus::Failed;
  }
  // Both times belong to one day: 23 to 1 gives 82800 s and 3600 s and is refused, as is an
  // interval of length zero.
  if (!(time.ToSeconds() > time.FromSeconds())) {
    reportWrongInterval();
    return ReadStatus::Failed;
  }
  return ReadStatus::Ok;
}

// One item after skipping to it; the end of the file is reported there.
bool readUnsignedItem(FmaFile& file, uint32_t& value) {
  if (file.SkipComments() == 0) return false;
  // FmaFormatError returns false, so the expression is false once the message is out.
  return file.ReadUnsigned(value) || FmaFormatError();
}

bool readDoubleItem(FmaFile& file, double& value) {
  if (file.SkipComments() == 0) return false;
  return file.ReadDouble(value) || FmaFormatError();
}

// The factor and the zone count. A negative factor would turn volumes into
// negative vehicle counts; it is malformed like a count beyond the bound.
bool readFactorAndCount(FmaFile& file, double& factor, uint32_t& count) {
  if (!readDoubleItem(file, factor)) return false;
  if (factor < 0.0) return FmaFormatError();
  if (!readUnsignedItem(file, count)) return false;
  // A count of 0 passes here; PreprocessMatrices and Matrix_ReadHeader refuse it themselves.
  if (count > kMaxMatrixZones) return FmaFormatError();
  return true;
}

// One volume: a number of single precision, not negative.
enum class VolumeStatus { Ok, Failed, Negative };
VolumeStatus readVolume(FmaFile& file, float& value) {
  if (file.SkipComments() == 0) return VolumeStatus::Failed;
  if (!file.ReadFloat(value)) {
    FmaFormatError();
    return VolumeStatus::Failed;
  }
  // A negative volume gets no message here, because the callers report it in different ways.
  return value < 0.0f ? VolumeStatus::Negative : VolumeStatus::Ok;
}

void insertInterval(std::vector<assignment::TZeitIntervall>& list, const assignment::TZeitIntervall& interval) {
  // Before the first element that does not sort before the new one.
  auto at = std::find_if(list.begin(), list.end(), [&](const assignment::TZeitIntervall& e) {
    return assignment::ZeitIntervalleComp(&e, &interval) >= 0;
  });
  // Inserted without a check for duplicates: two demands with the same interval leave two entries.
  list.insert(at, interval);
}

// Whole seconds truncated toward zero, wrapped into 32 bits as the seed sum is.
uint32_t truncatedSeconds(double seconds) { return static_cast<uint32_t>(static_cast<int64_t>(seconds)); }

}  // namespace

CDynAssignDemandSimData* GetDynAssignDemandSimData(const CDynAssignDemand& demand) {
  return demand.GetSimDataAs<CDynAssignDemandSimData>();
}

bool FmaFormatError() {
  app::ReportRuntimeError(L"Die Datei enthält kein gültiges FMA-Format.");
  return false;
}

void FmaMatrixList_Init() {
  // Replaces an existing list, so pointers from FmaMatrixIntervals end here as they do in
  // FmaMatrixList_Free.
  matrixList().intervals.emplace();
  matrixList().zones.clear();
}

void FmaMatrixList_Free() {
  matrixList().intervals.reset();
  matrixList().zones.clear();
}

const std::vector<assignment::TZeitIntervall>* FmaMatrixIntervals() {
  // Null until the list is initialised and again after it is freed or the preprocessing has
  // failed.
  return matrixList().intervals ? &*matrixList().intervals : nullptr;
}

const std::set<uint32_t>& FmaMatrixZones() { return matrixList().zones; }

// Reads each demand's file only up to its zone numbers, not the volumes. Entries are added to a
// list that already exists, so a repeated call without FmaMatrixList_Init adds the intervals
// again. One bad file discards the whole list, including what earlier files gave.
bool PreprocessMatrices(const CNetwork& network) {
  LogDebug(kDebugPreparing);
  MatrixList& list = matrixList();
  if (!list.intervals) list.intervals.emplace();
  auto fail = [&list] {
    list.intervals.reset();
    list.zones.clear();
    return false;
  };
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>()) {
    const std::wstring fileName = demand.GetMatrixFile().GetFullFilename();
    std::ifstream stream;
    if (!openMatrixFile(fileName, stream)) return fail();
    FmaFile file(stream);
    // A file without a single character is reported as a format error, before SkipComments could
    // report an unexpected end.
    if (file.AtEnd()) return FmaFormatError(), fail();
    FmaTimeLine time;
    if (readKindAndTime(file, time) != ReadStatus::Ok) return fail();
    // These are times of day; SetMatrixWithActiveRelations counts from the start of the simulation
    // instead.
    insertInterval(*list.intervals, {time.FromSeconds(), time.ToSeconds()});
    double factor = 1.0;
    uint32_t count = 0;
    if (!readFactorAndCount(file, factor, count)) return fail();
    if (count == 0) return FmaFormatError(), fail();
    std::set<uint32_t> kept;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t zone = 0;
      if (!readUnsignedItem(file, zone)) return fail();
      // `kept` belongs to one file, so a zone shared by two matrices gives no warning. A repeat
      // inside one file is only a warning, and reading goes on.
      if (!kept.insert(zone).second) {
        const std::wstring text =
            ZMessaging::TranslatedText(L"Bezirksnummer %u kommt in der Matrixdatei %s mehrfach vor!", zone, fileName);
        kernel::writeRuntimeWarningText(ZUtils::WideToUtf8(text));
        LogError(text);
      }
    }
    list.zones.insert(kept.begin(), kept.end());
  }
  LogDebug(kDebugPrepared);
  return true;
}

// `cells` is a zones x zones table by origin row, with `cellSize` integers per cell. Inside a
// cell, `column` takes this demand's vehicle count, and the blocks `stride` apart take flags for
// the vehicle type sets. After false, the record and possibly some cells are partly filled, so
// both count only after true.
bool SetMatrixWithActiveRelations(const CNetwork& network, const CDynAssignDemand& demand,
                                  CDynAssignDemandSimData& record, std::span<const uint32_t> zones,
                                  std::span<int32_t> cells, std::size_t cellSize, uint32_t column, uint32_t stride) {
  record.from = record.to = 0.0;
  record.vehicleCount = 0;
  record.zones.clear();
  const std::wstring fileName = demand.GetMatrixFile().GetFullFilename();
  showReading(fileName);
  LogDebug(kDebugPreparing);
  auto fail = [] {
    LogDebug(L"Ende Lesen der FMA-Datei.");
    clearStatus();
    return false;
  };

  // Set 0 is left out: its block would begin at 0, and the flag set further down would overwrite
  // the count in cell[column].
  std::set<uint32_t> typeSets;
  if (const CVehicleComposition* composition = demand.GetVehicleComposition())
    for (const auto& flow : composition->relFlows)
      if (const uint32_t set = FahrzeugmengeFztypNr(flow->vehType.key); set != 0) typeSets.insert(set);

  std::ifstream stream;
  if (!openMatrixFile(fileName, stream)) return fail();
  FmaFile file(stream);
  if (file.AtEnd()) return FmaFormatError(), fail();
  FmaTimeLine time;
  if (readKindAndTime(file, time) != ReadStatus::Ok) return fail();

  const double start = network.GetSimulation().startTm;
  record.from = time.FromSeconds() - start;
  record.to = time.ToSeconds() - start;
  // The part of the interval that lies after the simulation start. From -900 s to 2700 s gives
  // -900 / 3600 + 1 = 0.75. An interval that ends by the start would give zero or less and is set
  // to 0 below.
  double share = record.from >= 0.0 ? 1.0 : record.from / (record.to - record.from) + 1.0;
  if (record.to <= 0.0) share = 0.0;

  double factor = 1.0;
  uint32_t count = 0;
  if (!readFactorAndCount(file, factor, count)) return fail();
  // The first position of each zone number in the table's zones.
  std::unordered_map<uint32_t, std::size_t> positionOf;
  // Runs backwards so that, for a repeated number, the first position is written last and stays.
  for (std::size_t p = zones.size(); p-- > 0;) positionOf[zones[p]] = p;
  std::vector<uint32_t> fileZones;
  std::vector<std::size_t> positions;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t zone = 0;
    if (!readUnsignedItem(file, zone)) return fail();
    record.zones.insert(zone);
    const auto at = positionOf.find(zone);
    if (at == positionOf.end()) {
      // Each zone of the file must have a place in the table, since the cell index is computed
      // from it.
      FmaFormatError();
      ZUtils::PostAssert("fmadatei", __LINE__, __func__);
      return fail();
    }
    // Both lists keep the file's order and its repeats, because index i must also fit row and
    // column i of the volumes.
    fileZones.push_back(zone);
    positions.push_back(at->second);
  }

  const uint32_t compositionNumber = demand.vehComp.key;
  // Seeding anew on each call makes the rounding below independent of the demands handled before.
  // The same random seed, composition and interval repeat the same draws; the sum may wrap around
  // in 32 bits.
  record.generator.Reinitialize(static_cast<uint32_t>(network.GetSimulation().randSeed) + compositionNumber +
                                truncatedSeconds(record.to) + truncatedSeconds(record.from));

  // Grows with what the file holds, never with what its count claims.
  std::vector<float> volumes;
  // The square is formed in 64 bits so that it cannot wrap. All volumes are read before the first
  // cell changes, so a short or malformed file leaves the table untouched.
  for (uint64_t i = 0; i < uint64_t{count} * count; ++i) {
    float value = 0.0f;
    switch (readVolume(file, value)) {
      case VolumeStatus::Failed:
        return fail();
      case VolumeStatus::Negative:
        reportNegativeVolume(fileName);
        return fail();
      case VolumeStatus::Ok:
        volumes.push_back(value);
        break;
    }
  }
  stream.close();

  // The demand's own scale on top of the share of all demand: 0 removes it.
  factor *= network.GetDynamicAssignment().scaleTotVolPerc / 100.0 * demand.scale;

  const std::size_t n = zones.size();
  const auto& zoneManager = network.GetManager<CZone>();
  uint64_t lost = 0;
  // The direction decides which random number goes to which relation, so another order would give
  // other counts for the same seed.
  for (std::size_t i = count; i-- > 0;) {
    for (std::size_t j = count; j-- > 0;) {
      // With 3 zones, origin position 1 and destination position 2 give cell 5; at 6 integers per
      // cell this needs a table of at least 36.
      const std::size_t cellIndex = positions[i] * n + positions[j];
      if ((cellIndex + 1) * cellSize > cells.size() || column >= cellSize) {
        ZUtils::PostAssert("fmadatei", __LINE__, __func__);
        return fail();
      }
      int32_t* cell = cells.data() + cellIndex * cellSize;
      const double v = volumes[i * count + j];
      // A relation whose zone the network does not have is marked with -1, even when its volume is
      // 0, and uses no random number.
      if (!zoneManager.GetNoThrow(fileZones[i]) || !zoneManager.GetNoThrow(fileZones[j])) {
        cell[column] = -1;
        continue;
      }
      if (!(v > 0.0)) continue;
      const double scaled = v * factor;
      // Bounded before any conversion: the counts below are whole numbers.
      if (scaled > kMaxMatrixVehicles - record.vehicleCount) return FmaFormatError(), fail();
      // The fraction of q is rounded up by chance, so that evenly spread draws keep the mean. With
      // scaled 10 and share 0.75, q is 7.5 and k is 7; a draw up to 0.5 makes it 8.
      const double q = scaled * share;
      auto k = static_cast<int64_t>(std::floor(q));
      const double u = record.generator.GetRandomDouble();
      const bool raised = u <= q - static_cast<double>(k);
      if (raised) ++k;
      // This estimate feeds only the warning at the end. In the example with scaled 10 it is
      // floor(0.25 x 11) = 2 after rounding up and floor(2.5) = 2 otherwise.
      if (share < 1.0)
        lost += static_cast<uint64_t>(raised ? std::floor((1.0 - share) * (scaled + 1.0))
                                             : std::floor(scaled * (1.0 - share)));
      // Added, not assigned, so that a zone listed twice in the file contributes with both of its
      // rows and columns.
      cell[column] += static_cast<int32_t>(k);
      record.vehicleCount += static_cast<uint32_t>(k);
      for (const uint32_t m : typeSets) {
        // With stride 3, set 1 and column 1 the block begins at 3: cell[4] flags this demand and
        // cell[3] the set as a whole. The flags are set even when the count was rounded to 0; an
        // index outside the cell is skipped.
        const std::size_t block = std::size_t{m} * stride;
        if (column + block < cellSize) cell[column + block] = 1;
        if (block < cellSize) cell[block] = 1;
      }
    }
  }
  if (lost > 0)
    kernel::writeRuntimeWarningText(ZUtils::WideToUtf8(ZMessaging::TranslatedText(
        L"%lu Fahrzeuge der Matrixdatei \"%s\" wurden nicht eingesetzt.", static_cast<unsigned long>(lost), fileName)));
  LogDebug(kDebugPrepared);
  clearStatus();
  return true;
}

// Leaves the stream before the first volume, so Matrix_ReadVolumes can go on with the header's
// factor and zones. The zones keep the file's order and repeats, which the rows of volumes rely
// on.
bool Matrix_ReadHeader(FmaFile& file, MatrixHeader& header) {
  header = MatrixHeader{};
  FmaTimeLine time;
  if (readKindAndTime(file, time) != ReadStatus::Ok) return false;
  header.from = time.FromSeconds();
  header.to = time.ToSeconds();
  uint32_t count = 0;
  if (!readFactorAndCount(file, header.factor, count)) return false;
  if (count == 0) return FmaFormatError();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t zone = 0;
    if (!readUnsignedItem(file, zone)) return false;
    header.zones.push_back(zone);
  }
  return true;
}

bool Matrix_ReadZonesOriginVolumes(const std::wstring& fileName, double& from, double& to,
                                   std::map<uint32_t, double>& totals) {
  totals.clear();
  showReading(fileName);
  LogDebug(kDebugPreparing);
  // Each way out goes through here, so that the status line does not keep the reading message.
  auto finish = [](bool result) {
    LogDebug(L"Ende ReadZonesOriginVolumes.");
    clearStatus();
    return result;
  };
  std::ifstream stream;
  if (!openMatrixFile(fileName, stream)) return finish(false);
  FmaFile file(stream);
  MatrixHeader header;
  if (!Matrix_ReadHeader(file, header)) return finish(false);
  // Both times are written only once the whole header has been read; after an earlier failure they
  // keep the caller's values.
  from = header.from;
  to = header.to;
  for (const uint32_t zone : header.zones) {
    // One row holds the volumes of one origin to each destination. A row of 1, 2.5 and 0 with
    // factor 2 gives a total of 7; an origin whose total is 0 gets no entry.
    double sum = 0.0;
    for (std::size_t j = 0; j < header.zones.size(); ++j) {
      float value = 0.0f;
      switch (readVolume(file, value)) {
        case VolumeStatus::Failed:
          return finish(false);
        case VolumeStatus::Negative:
          return finish(reportNegativeVolume(fileName));
        case VolumeStatus::Ok:
          sum += value;
          break;
      }
    }
    if (sum * header.factor > 0.0) totals.emplace(zone, sum * header.factor);
  }
  return finish(true);
}

// Adds to `table` without clearing it, so the volumes of several matrices can be summed. After a
// failure, the volumes read up to then remain in it.
bool Matrix_ReadVolumes(FmaFile& file, double factor, const std::vector<uint32_t>& zones,
                        std::map<uint32_t, std::map<uint32_t, double>>& table) {
  if (file.AtEnd()) return FmaFormatError();
  for (const uint32_t origin : zones) {
    for (const uint32_t destination : zones) {
      float value = 0.0f;
      switch (readVolume(file, value)) {
        case VolumeStatus::Failed:
          return false;
        case VolumeStatus::Negative:
          // Only the stream is known here, so the message names no file.
          ZMessaging::MessageBus::Instance().Log(
              ZMessaging::MessagePriority::Critical,
              ZMessaging::Message(true, L"Die Matrixdatei enthält negative Belastungswerte."));
          return false;
        case VolumeStatus::Ok:
          // A relation without volume gets no entry, so readers must take an absent one as 0.
          if (value > 0.0f) table[origin][destination] += value * factor;
          break;
      }
    }
  }
  return true;
}

void CollectDynAssignVehicleTypes(const CNetwork& network, std::set<uint32_t>& types) {
  types.clear();
  // Demands without a composition add nothing, and a type used by several demands appears once.
  for (const CDynAssignDemand& demand : network.GetManager<CDynAssignDemand>())
    if (const CVehicleComposition* composition = demand.GetVehicleComposition())
      for (const auto& flow : composition->relFlows) types.insert(flow->vehType.key);
}

}  // namespace zolvan::demand
