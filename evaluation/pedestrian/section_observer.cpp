/*
 * Follows each pedestrian's stay on a section and turns it into one line of raw data for a result
 * file and a database table. Entering opens a record with the running totals of that moment,
 * SamplePedestrian adds the motion of the step, and leaving fills the shared columns_ from the
 * record. The density is added when a sample is committed, from the occupancy at that point. If
 * the hub puts commits off, density sums and finished lines wait for DoPutOffWork. BeginSampling
 * therefore has to precede a step's samples, and StepEventsEnd closes the step by doing whatever
 * work is left.
 */
#include "evaluation/pedestrian/section_observer.h"

#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/section.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "platform/zutils/units.h"
#include "platform/zutils/utf8_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "AreaMeasurementSimData";
constexpr int kLineUnknownAttribute = 1;
constexpr int kLineUnknownFunction = 2;
using ZUtils::kMpsToKmh;

// Describes one output attribute. A unit other than None means that the legend contains a "%s",
// which is replaced by the network's unit symbol; minWidth is a lower limit that a longer name can
// exceed.
struct RawAttribute {
  const wchar_t* name;
  const wchar_t* legend;
  enum class Unit { None, Speed, ShortDistance } unit;
  ColumnType type;
  int16_t decimals;
  int16_t minWidth;
};

// By attribute number - 1.
constexpr RawAttribute kRawAttributes[] = {
    {L"MeasurementAreaNo", L"Section number", RawAttribute::Unit::None, ColumnType::Integer, 0, 6},
    {L"tEnter", L"Time pedestrian entered section(s) [simulation second]", RawAttribute::Unit::None,
     ColumnType::Real, 1, 7},
    {L"tLeave", L"Time pedestrian left section(s) [simulation second]", RawAttribute::Unit::None, ColumnType::Real,
     1, 7},
    {L"PedNo", L"Pedestrian number", RawAttribute::Unit::None, ColumnType::Integer, 0, 6},
    {L"PedType", L"Pedestrian type", RawAttribute::Unit::None, ColumnType::Integer, 0, 6},
    {L"Dwelltime", L"Total time [s] pedestrian spent on section(s)", RawAttribute::Unit::None, ColumnType::Real, 1,
     9},
    {L"vDes", L"Desired speed [%s]", RawAttribute::Unit::Speed, ColumnType::Real, 1, 6},
    {L"vX", L"X component of the speed vector [%s]", RawAttribute::Unit::Speed, ColumnType::Real, 1, 6},
    {L"vY", L"Y component of the speed vector [%s]", RawAttribute::Unit::Speed, ColumnType::Real, 1, 6},
    {L"v", L"Speed [%s]", RawAttribute::Unit::Speed, ColumnType::Real, 1, 6},
    {L"DevSpeed", L"Deviation of pedestrian speed [%s]", RawAttribute::Unit::Speed, ColumnType::Real, 2, 9},
    {L"Density", L"Density of pedestrians on section(s) [ped/m²]", RawAttribute::Unit::None, ColumnType::Real, 2, 9},
    {L"AvgXOri", L"Average of x values of orientation vector", RawAttribute::Unit::None, ColumnType::Real, 4, 11},
    {L"AvgYOri", L"Average of y values of orientation vector", RawAttribute::Unit::None, ColumnType::Real, 4, 11},
    {L"WorldX", L"World coordinate x", RawAttribute::Unit::None, ColumnType::Real, 1, 9},
    {L"WorldY", L"World coordinate y", RawAttribute::Unit::None, ColumnType::Real, 1, 9},
    {L"WorldZ", L"World coordinate z", RawAttribute::Unit::None, ColumnType::Real, 1, 9},
    {L"TimeDelay", L"Time delay [s]", RawAttribute::Unit::None, ColumnType::Real, 1, 9},
    {L"TimeGain", L"Time gain [s]", RawAttribute::Unit::None, ColumnType::Real, 1, 9},
    {L"Dist", L"Distance [%s] pedestrian traveled on section(s)", RawAttribute::Unit::ShortDistance,
     ColumnType::Real, 1, 9},
    {L"DistNetwork", L"Distance [%s] pedestrian traveled in network so far", RawAttribute::Unit::ShortDistance,
     ColumnType::Real, 1, 9},
};

// Attribute numbers start at 1, so 7 gives kRawAttributes[6], "vDes". With 21 entries, 0 and 22
// are both out of range: they post an assert and return null, which the callers have to check.
const RawAttribute* rawAttribute(int32_t attribute) {
  if (attribute < 1 || attribute > static_cast<int32_t>(std::size(kRawAttributes))) {
    ZUtils::PostAssertWithMessage(std::wstring(L"Internal error: unknown area evaluation attribute!"), kSource,
                                  kLineUnknownAttribute, "GetAreaEvalRawAtt");
    return nullptr;
  }
  return &kRawAttributes[attribute - 1];
}

// Replaces the first "%s" only: "Speed [%s]" with the symbol "km/h" becomes "Speed [km/h]". A text
// without the placeholder comes back unchanged.
std::wstring fillIn(const std::wstring& format, const std::string& symbol) {
  std::wstring text = format;
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, ZUtils::Utf8ToWide(symbol));
  return text;
}

using ZUtils::WriteUtf8;

// Right-aligned in `width` characters (not bytes).
std::wstring inField(const std::wstring& text, int width) {
  // "Mean" in a field of 6 gets two leading spaces. A text longer than the field is not cut, so it
  // pushes the rest of the line to the right.
  std::wstring field;
  if (static_cast<int>(text.size()) < width) field.assign(static_cast<std::size_t>(width) - text.size(), L' ');
  return field + text;
}

}  // namespace

// A column without aggregation gets an empty name, which leaves its place blank in the header's
// function line. InitRun also passes this function to the database table, which appends the result
// to repeated column names.
std::wstring GetAreaEvalFuncName(int32_t function) {
  switch (function) {
    case AreaEvalFuncMin:
      return Translator::GetTranslated(std::wstring(L"Min"));
    case AreaEvalFuncMax:
      return Translator::GetTranslated(std::wstring(L"Max"));
    case AreaEvalFuncMean:
      return Translator::GetTranslated(std::wstring(L"Mean"));
    default:
      return {};
  }
}

std::wstring GetAreaEvalRawAttName(int32_t attribute) {
  const RawAttribute* a = rawAttribute(attribute);
  return a ? Translator::GetTranslated(std::wstring(a->name)) : std::wstring();
}

// The legend is translated while it still holds "%s", so the text looked up does not depend on the
// unit; the symbol is filled in afterwards.
std::wstring GetAreaEvalRawAttLegend(int32_t attribute, const CNetPara& netPara) {
  const RawAttribute* a = rawAttribute(attribute);
  if (!a) return {};
  const std::wstring text = Translator::GetTranslated(std::wstring(a->legend));
  switch (a->unit) {
    case RawAttribute::Unit::Speed:
      return fillIn(text, netPara.GetSpeedUnitSymbol());
    case RawAttribute::Unit::ShortDistance:
      return fillIn(text, netPara.GetDistanceShortUnitSymbol());
    default:
      return text;
  }
}

// Stores the attribute as the column's index and the function as its secondIndex, the pair by
// which GetRawDumpData later chooses the value. The width fits the translated name, the minimum
// and the function name: an untranslated "vDes" with "Mean" gives max(4, 6, 4) = 6. An unknown
// attribute yields a default column.
ColumnInfoT GetAreaEvalRawColumnInfo(int32_t attribute, int32_t function) {
  ColumnInfoT column;
  const RawAttribute* a = rawAttribute(attribute);
  if (!a) return column;
  column.Init(GetAreaEvalRawAttName(attribute), a->type, attribute, a->decimals);
  column.secondIndex = function;
  const std::size_t width =
      std::max({column.name.size(), static_cast<std::size_t>(a->minWidth), GetAreaEvalFuncName(function).size()});
  column.width = static_cast<int16_t>(width);
  return column;
}

// The order here is the order of the file's columns and the table's. An aggregated attribute takes
// three neighbouring columns, mean, min and max, which share one index; with the numbering of
// kRawAttributes this makes 37 columns in all.
ColumnList GetAreaEvalRawColumns() {
  ColumnList columns;
  auto plain = [&](int32_t attribute) { columns.push_back(GetAreaEvalRawColumnInfo(attribute, AreaEvalFuncNone)); };
  auto aggregated = [&](int32_t attribute) {
    for (int32_t f : {AreaEvalFuncMean, AreaEvalFuncMin, AreaEvalFuncMax})
      columns.push_back(GetAreaEvalRawColumnInfo(attribute, f));
  };
  for (int32_t a = AreaEvalRawMeasurementAreaNo; a <= AreaEvalRawDwelltime; ++a) plain(a);
  for (int32_t a : {AreaEvalRawVDes, AreaEvalRawVX, AreaEvalRawVY, AreaEvalRawV}) aggregated(a);
  plain(AreaEvalRawDevSpeed);
  aggregated(AreaEvalRawDensity);
  plain(AreaEvalRawAvgXOri);
  plain(AreaEvalRawAvgYOri);
  for (int32_t a : {AreaEvalRawWorldX, AreaEvalRawWorldY, AreaEvalRawWorldZ}) aggregated(a);
  for (int32_t a = AreaEvalRawTimeDelay; a <= AreaEvalRawDistNetwork; ++a) plain(a);
  return columns;
}

// Stores desired speed and height as single values while they stay the same, and allocates full
// aggregates only once one of them changes. The caller must have counted the current sample
// already: samples == 1 marks the first. If samples 1 to 3 agree and the fourth differs, the three
// are rebuilt by Steady and the fourth is then combined.
void CSectionDynamicData::CombineDesiredSpeedAndHeight(double desiredKmh, double z) {
  const bool first = samples == 1;
  if (first) {
    steadyDesiredSpeed = desiredKmh;
    steadyPositionZ = z;
    return;
  }
  if (!varying) {
    // Comparing bits rather than values means that 0.0 and -0.0 count as different, while a NaN
    // with the same bits counts as unchanged.
    if (std::bit_cast<uint64_t>(desiredKmh) == std::bit_cast<uint64_t>(steadyDesiredSpeed) &&
        std::bit_cast<uint64_t>(z) == std::bit_cast<uint64_t>(steadyPositionZ))
      return;
    // The samples before this one, as they would have been combined.
    varying = std::make_unique<Varying>(
        Varying{Steady(steadyDesiredSpeed, samples - 1), Steady(steadyPositionZ, samples - 1)});
  }
  varying->desiredSpeed.Combine(desiredKmh, false);
  varying->positionZ.Combine(z, false);
}

// Repeats Combine instead of multiplying, since repeated addition of doubles rounds differently:
// 0.1 added ten times gives 0.9999999999999999, not 1. The rebuilt sum thus matches one that was
// combined sample by sample.
CSectionDynamicData::MinMaxSum CSectionDynamicData::Steady(double value, uint32_t count) {
  MinMaxSum result;
  for (uint32_t i = 0; i < count; ++i) result.Combine(value, i == 0);
  return result;
}

CPedestrianSectionObserver::CPedestrianSectionObserver(CNetwork& network, CSectionOccupancy::AreaFunction area)
    : CPedestrianAreaBasedMeasurementObserverBase(network, network.GetEvaluation().areaMeasRawFromTime,
                                                  network.GetEvaluation().areaMeasRawToTime),
      occupancy_(std::move(area)) {}

// Lines still kept, from a step whose put-off work was not fetched, are written before the file
// closes. Lines handed out earlier count as written and are dropped by handOutKeptLines.
CPedestrianSectionObserver::~CPedestrianSectionObserver() {
  for (std::size_t g = 0, n = handOutKeptLines(); g < n; ++g) writeKeptLines(g);
  CloseEvaluationFile(file_, fileName_);
}

// Without raw data output the run goes on with no columns, file or table. The header needs an open
// file, but the table depends only on goOn, so rows can still reach the database when file_ is
// null.
bool CPedestrianSectionObserver::InitRun(unsigned run) {
  if (!GetNetwork().GetEvaluation().GetAreaMeasurementRawDataWriteFile()) return true;
  columns_ = GetAreaEvalRawColumns();
  fileName_ = GetEvaluationFileName(L"merp", run);
  const bool goOn = OpenEvaluationFile(file_, fileName_, false);
  if (file_) writeHeader();
  if (goOn) table_.Open(GetNetwork(), run, L"PedestrianAreaMeasurementRawData", columns_, GetAreaEvalFuncName);
  return goOn;
}

// Writes the legend, then the line of column names, then a line with the aggregation functions
// beneath them. The columns must be set up before, as widths and legend are taken from them.
void CPedestrianSectionObserver::writeHeader() {
  WriteEvaluationFileHeader(file_, L"Measurement area (raw data)");
  const int longest = static_cast<int>(GetMaxColumnNameLength(columns_));
  const CNetPara& netPara = GetNetwork().GetNetPara();
  std::vector<int32_t> legendDone;
  for (const ColumnInfoT& column : columns_) {
    // The three columns of an aggregated attribute share their index, so only the first of them
    // gets a legend line.
    if (std::find(legendDone.begin(), legendDone.end(), column.index) != legendDone.end()) continue;
    legendDone.push_back(column.index);
    // Pads the names so that the colons line up: with a longest name of 17 characters, "v" gets 17
    // spaces and the longest itself gets 1.
    const int pad = std::max(1, longest - static_cast<int>(column.name.size()) + 1);
    WriteUtf8(file_, column.name + std::wstring(static_cast<std::size_t>(pad), L' ') + L": " +
                         GetAreaEvalRawAttLegend(column.index, netPara) + L"\n");
  }
  WriteUtf8(file_, L"\n");
  WriteColumnNamesLine(file_, columns_);
  std::wstring functions;
  for (const ColumnInfoT& column : columns_)
    functions += inField(GetAreaEvalFuncName(column.secondIndex), column.width) + L"; ";
  WriteUtf8(file_, functions + L"\n");
}

// Entries are handled before exits. A record is opened without asking WindowTest, but a line is
// written only if WindowTest passes when the pedestrian leaves.
void CPedestrianSectionObserver::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                             const pedestrians::NetObjectSet& entered,
                                                             const pedestrians::NetObjectSet& left) {
  if (!EndTest()) return;
  const double now = run::SimulationSecond();
  for (const CNetObjectRef& object : entered) {
    const CSection* section = object.Get<CSection>();
    if (!section) continue;
    // The occupancy counts this pedestrian even if nothing is written or a record exists already,
    // because the density of the others on the section depends on it.
    occupancy_.AddPedestrian(*section);
    if (!Writes() || FindRecord(pedestrian, *section)) continue;
    CSectionDynamicData& record = GetOrCreateRecord(pedestrian, *section);
    // Starts the stay from a blank record. The totals at entry are subtracted on leaving, so that
    // only this stay is reported: a distance travelled of 120 at entry and 150 at the end gives
    // 30.
    record = CSectionDynamicData{};
    record.enteringTime = now;
    record.distanceAtEntry = pedestrian.GetDistanceTravelled();
    record.timeDelayAtEntry = pedestrian.GetTimeDelay();
    record.timeGainAtEntry = pedestrian.GetTimeGain();
  }
  for (const CNetObjectRef& object : left) {
    const CSection* section = object.Get<CSection>();
    if (!section) continue;
    occupancy_.RemovePedestrian(*section);
    if (!FindRecord(pedestrian, *section) || !WindowTest()) continue;
    // Fills columns_ from the record, and the line is then written or kept from columns_. The
    // record may be erased only after that.
    GetRawDumpData(pedestrian, *section);
    if (keepsLines_)
      keepLine();
    else
      writeLine();
    EraseRecord(pedestrian, *section);
  }
}

// Adds one sample to the record of each section the pedestrian is on; sections without a record
// are skipped. Returns true if at least one density sample was stored, which still has to be
// committed.
bool CPedestrianSectionObserver::SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                                                  pedestrians::CPedestrianSimData& pedestrian) {
  if (!WindowTest()) return false;
  bool kept = false;
  for (const CNetObjectRef& object : objects) {
    const CSection* section = object.Get<CSection>();
    CSectionDynamicData* record = section ? FindRecord(pedestrian, *section) : nullptr;
    if (!record) continue;
    // Read before the count goes up, so that the first sample starts the minima, maxima and sums
    // instead of being merged with their defaults.
    const bool first = record->samples == 0;
    ++record->samples;
    const double desired = pedestrian.GetDesiredSpeed();
    const double speed = pedestrian.GetSpeed();
    // The absolute value is taken per sample, so being too fast and being too slow do not cancel
    // out: 1.2 m/s against a desired 1.5 m/s adds 0.3 * 3.6 = 1.08 km/h.
    record->speedDeviationSum += std::abs(speed - desired) * kMpsToKmh;
    record->velocityX.Combine(pedestrian.GetVelocityX() * kMpsToKmh, first);
    record->velocityY.Combine(pedestrian.GetVelocityY() * kMpsToKmh, first);
    record->speed.Combine(speed * kMpsToKmh, first);
    // The density stays open until the commit, which reads the occupancy valid then. The sample
    // holds a pointer to the record, so the record has to outlive the sample's last use.
    densities_.Add(slot) = DensitySample{record, 0.0, section->GetNo(), first, false};
    kept = true;
    const CWorldPoint& heading = pedestrian.GetHeading();
    record->headingX += heading.x;
    record->headingY += heading.y;
    const CWorldPoint& position = pedestrian.GetPosition();
    record->positionX.Combine(position.x, first);
    record->positionY.Combine(position.y, first);
    // Must follow the increment of samples above, by which it recognises the first sample.
    record->CombineDesiredSpeedAndHeight(desired * kMpsToKmh, position.z);
  }
  return kept;
}

void CPedestrianSectionObserver::writeLine() {
  if (file_) WriteColumnValuesLine(file_, columns_, true);
  table_.Write(columns_);
}

// Appends the values of columns_ as one flat row of doubles, so columns_ can be refilled for the
// next pedestrian. A double holds any 32-bit whole number exactly, so integer columns lose
// nothing; strings are not kept, as no column here has that type.
void CPedestrianSectionObserver::keepLine() {
  for (const ColumnInfoT& column : columns_)
    keptValues_.push_back(column.type == ColumnType::Integer ? static_cast<double>(column.valueLong)
                                                             : column.valueDouble);
  ++keptLines_;
}

void CPedestrianSectionObserver::takeKeptLine(std::size_t line, ColumnList& columns) const {
  std::size_t at = line * columns.size();
  for (ColumnInfoT& column : columns) {
    if (column.type == ColumnType::Integer)
      column.valueLong = static_cast<uint32_t>(keptValues_[at++]);
    else
      column.valueDouble = keptValues_[at++];
  }
}

// Marks the lines kept so far as ready to write and returns the number of groups: 0 without lines,
// otherwise one each for an open file and an open table. Lines handed out by the previous call are
// dropped first, so their writing must be finished.
std::size_t CPedestrianSectionObserver::handOutKeptLines() {
  dropHandedOutLines();
  handedOutLines_ = keptLines_;
  lineGroups_ = handedOutLines_ == 0 ? 0 : (file_ ? 1 : 0) + (table_.IsOpen() ? 1 : 0);
  return lineGroups_;
}

// Group 0 writes the file's lines when there is a file, the other the
// table's rows.
void CPedestrianSectionObserver::writeKeptLines(std::size_t group) {
  if (file_ && group == 0) {
    for (std::size_t line = 0; line < handedOutLines_; ++line) {
      takeKeptLine(line, columns_);
      WriteColumnValuesLine(file_, columns_, true);
    }
    return;
  }
  // The table's rows use a list of their own, copied when its size differs from that of columns_,
  // so that this group does not touch the list the file's group is filling.
  if (tableColumns_.size() != columns_.size()) tableColumns_ = columns_;
  for (std::size_t line = 0; line < handedOutLines_; ++line) {
    takeKeptLine(line, tableColumns_);
    table_.Write(tableColumns_);
  }
}

// Removes the handed-out lines from the front and leaves later ones in place: with 3 of 5 lines
// handed out and 37 columns, 111 values go and 2 lines remain. With nothing handed out, nothing is
// erased.
void CPedestrianSectionObserver::dropHandedOutLines() {
  const std::size_t values = handedOutLines_ * columns_.size();
  keptValues_.erase(keptValues_.begin(), keptValues_.begin() + static_cast<std::ptrdiff_t>(values));
  // A step's lines are few: their storage is not kept for the next.
  if (keptValues_.empty()) std::vector<double>().swap(keptValues_);
  keptLines_ -= handedOutLines_;
  handedOutLines_ = 0;
  lineGroups_ = 0;
}

// Sets the mode for the step. If there is no hub, or it does not put commits off, putOffChunks_ is
// 0: densities are then combined at their commit and lines are written at once. Lines are kept
// only if there is also something to write.
void CPedestrianSectionObserver::BeginSampling(std::size_t chunks) {
  densities_.Begin(chunks);
  const pedestrians::CPedestrianObserverSimDataHandlerImpl* hub = pedestrians::GetObserverHandler(GetNetwork());
  putOffChunks_ = hub && hub->PutsOffCommits() ? chunks : 0;
  keepsLines_ = putOffChunks_ > 0 && Writes();
}

// A sample taken for a chunk of the step gets its density here, in order,
// and adds it to its stay later: nothing reads the stay's density before
// (a stay that ends in the step is sampled Now, and that at once).
void CPedestrianSectionObserver::CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData&) {
  densities_.Take(slot, [&](DensitySample& d) { commitDensity(d, slot.IsNow()); });
}

// Commits in the same way as CommitSamples, but treats none of these samples as taken Now, so in a
// step with put-off work their densities wait for DoPutOffWork.
void CPedestrianSectionObserver::CommitSamplesBefore(uint32_t upTo) {
  densities_.TakeBefore(upTo, [&](DensitySample& d) { commitDensity(d, false); });
}

// Gives the sample the density of its section under the current occupancy. The last result is
// reused while both the section and the occupancy's version stay the same, so any change of
// occupancy forces a new calculation.
void CPedestrianSectionObserver::commitDensity(DensitySample& d, bool now) {
  // Most of a step's samples are of a few sections, between few changes.
  if (!densityFound_ || d.section != densityOf_ || occupancy_.GetVersion() != densityVersion_) {
    densityFound_ = true;
    densityOf_ = d.section;
    densityVersion_ = occupancy_.GetVersion();
    // The sample knows its section by number only; if the network no longer finds it, the density
    // counts as 0.
    const CSection* section = GetNetwork().GetManager<CSection>().GetNoThrow(d.section);
    density_ = section ? occupancy_.GetDensity(*section) : 0.0;
  }
  d.density = density_;
  d.committed = true;
  // A sample taken Now is combined at once, since its stay is about to be written out. Others wait
  // if work is put off, and then only the density in the sample is set.
  if (now || putOffChunks_ == 0) d.record->density.Combine(d.density, d.first);
}

namespace {
constexpr std::size_t kChunksPerGroup = 8;
}  // namespace

// Closes the collecting phase and returns the number of groups for DoPutOffWork. Chunks are
// rounded up to groups of 8: 17 chunks give (17 + 7) / 8 = 3. As putOffChunks_ is now 0, densities
// committed later are combined directly, and a second call does not hand out the same chunks
// again.
std::size_t CPedestrianSectionObserver::PutOffWorkGroups() {
  handedOutChunks_ = putOffChunks_;
  putOffChunks_ = 0;
  return handOutKeptLines() + (handedOutChunks_ + kChunksPerGroup - 1) / kChunksPerGroup;
}

// The groups that write lines come first, then those that combine densities. With 2 line groups
// and 17 chunks, group 4 becomes density group 2, which covers chunk 16 alone because the end is
// capped at 17.
void CPedestrianSectionObserver::DoPutOffWork(std::size_t group) {
  if (group < lineGroups_) {
    writeKeptLines(group);
    return;
  }
  group -= lineGroups_;
  const std::size_t end = std::min(handedOutChunks_, (group + 1) * kChunksPerGroup);
  for (std::size_t chunk = group * kChunksPerGroup; chunk < end; ++chunk)
    densities_.ForEachOfChunk(chunk, [](const DensitySample& d) {
      // A sample that was never committed has no density yet and is left out, as its 0.0 would
      // distort the minimum and the sum.
      if (d.committed) d.record->density.Combine(d.density, d.first);
    });
}

// Does the work that nobody has fetched. If PutOffWorkGroups was called earlier in the step, only
// lines kept since then remain, so nothing is combined or written twice; the groups handed out
// earlier must be finished by now, because their lines are dropped.
void CPedestrianSectionObserver::StepEventsEnd() {
  for (std::size_t g = 0, n = PutOffWorkGroups(); g < n; ++g) DoPutOffWork(g);
  handedOutChunks_ = 0;
  dropHandedOutLines();
  keepsLines_ = false;
}

// Takes a minimum or maximum as it is and divides a sum for the mean: 12.6 over 3 samples gives
// 4.2. Without samples the result is 0, which also avoids the division by zero. An unknown
// function posts an assert and gives 0.
double CPedestrianSectionObserver::GetValue(int32_t function, double value, uint32_t samples) {
  if (samples == 0) return 0.0;
  switch (function) {
    case AreaEvalFuncMin:
    case AreaEvalFuncMax:
      return value;
    case AreaEvalFuncMean:
      return value / samples;
    default:
      ZUtils::PostAssert(kSource, kLineUnknownFunction, "CPedestrianSectionObserver::GetValue");
      return 0.0;
  }
}

// Fills columns_ with the values of a stay that ends now. It has to run while the record exists;
// without a record, columns_ keeps the values of the line before.
void CPedestrianSectionObserver::GetRawDumpData(const pedestrians::CPedestrianSimData& pedestrian,
                                                const CSection& section) {
  CSectionDynamicData* record = FindRecord(pedestrian, section);
  if (!record) return;
  const double now = run::SimulationSecond();
  const uint32_t n = record->samples;
  const CNetPara& netPara = GetNetwork().GetNetPara();
  // Whatever is neither min nor max yields the sum, which GetValue then turns into the mean.
  auto pick = [](const CSectionDynamicData::MinMaxSum& v, int32_t function) {
    return function == AreaEvalFuncMin ? v.min : function == AreaEvalFuncMax ? v.max : v.sum;
  };
  // The record holds km/h; the conversion takes m/s.
  auto speedOut = [&](double kmh) { return netPara.ConvertFromInternalToExternalSpeed(kmh / kMpsToKmh); };
  auto aggregated = [&](const CSectionDynamicData::MinMaxSum& v, int32_t function) {
    return GetValue(function, pick(v, function), n);
  };
  const CPedestrianType* type = pedestrian.GetPedestrianType();
  // Fetched once before the loop, because three columns each use the desired speed and the height.
  const CSectionDynamicData::MinMaxSum desiredSpeed = record->DesiredSpeed();
  const CSectionDynamicData::MinMaxSum positionZ = record->PositionZ();
  for (ColumnInfoT& column : columns_) {
    const int32_t f = column.secondIndex;
    switch (column.index) {
      case AreaEvalRawMeasurementAreaNo: column.SetValueLong(section.GetNo()); break;
      case AreaEvalRawTEnter: column.SetValueDouble(record->enteringTime); break;
      case AreaEvalRawTLeave: column.SetValueDouble(now); break;
      case AreaEvalRawPedNo: column.SetValueLong(pedestrian.GetNumber()); break;
      // A pedestrian without a type is written with type number 0.
      case AreaEvalRawPedType: column.SetValueLong(type ? type->GetNo() : 0u); break;
      case AreaEvalRawDwelltime: column.SetValueDouble(now - record->enteringTime); break;
      case AreaEvalRawVDes: column.SetValueDouble(speedOut(aggregated(desiredSpeed, f))); break;
      case AreaEvalRawVX: column.SetValueDouble(speedOut(aggregated(record->velocityX, f))); break;
      case AreaEvalRawVY: column.SetValueDouble(speedOut(aggregated(record->velocityY, f))); break;
      case AreaEvalRawV: column.SetValueDouble(speedOut(aggregated(record->speed, f))); break;
      case AreaEvalRawDevSpeed:
        // A stay can end before its first sample, so the averages taken here directly need their
        // own check for zero, as those from GetValue have one.
        column.SetValueDouble(speedOut(n == 0 ? 0.0 : record->speedDeviationSum / n));
        break;
      case AreaEvalRawDensity:
        column.SetValueDouble(netPara.ConvertFromInternalToExternalAreaDensity(aggregated(record->density, f)));
        break;
      // The components are averaged separately and not scaled back to length 1: headings (1, 0)
      // and (0, 1) give 0.5 and 0.5, so a short vector shows that the direction varied.
      case AreaEvalRawAvgXOri: column.SetValueDouble(n == 0 ? 0.0 : record->headingX / n); break;
      case AreaEvalRawAvgYOri: column.SetValueDouble(n == 0 ? 0.0 : record->headingY / n); break;
      case AreaEvalRawWorldX: column.SetValueDouble(aggregated(record->positionX, f)); break;
      case AreaEvalRawWorldY: column.SetValueDouble(aggregated(record->positionY, f)); break;
      case AreaEvalRawWorldZ: column.SetValueDouble(aggregated(positionZ, f)); break;
      case AreaEvalRawTimeDelay: column.SetValueDouble(pedestrian.GetTimeDelay() - record->timeDelayAtEntry); break;
      case AreaEvalRawTimeGain: column.SetValueDouble(pedestrian.GetTimeGain() - record->timeGainAtEntry); break;
      case AreaEvalRawDist:
        column.SetValueDouble(
            netPara.ConvertFromInternalToExternalLength(pedestrian.GetDistanceTravelled() - record->distanceAtEntry));
        break;
      // Unlike the distance above, this one is not reduced by the value at entry and so covers the
      // whole way so far.
      case AreaEvalRawDistNetwork:
        column.SetValueDouble(netPara.ConvertFromInternalToExternalLength(pedestrian.GetDistanceTravelled()));
        break;
      default:
        break;
    }
  }
}

}  // namespace zolvan::evaluation
