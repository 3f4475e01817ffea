#pragma once
// The raw data of measurement areas ("merp"): one line per stay of a
// pedestrian on a section, written when it leaves the section inside the
// evaluation window: when it entered and left, who it was, how long it
// stayed and how far it walked there, and the mean, minimum and maximum of
// its speeds, of the section's density and of its position over the stay.
// CPedestrianSectionObserver follows every pedestrian over the sections and
// accumulates these values per stay in a CSectionDynamicData record.

#include "evaluation/pedestrian/area_observer_base.h"
#include "evaluation/pedestrian/raw_data_table.h"
#include "evaluation/pedestrian/section_occupancy.h"
#include "services/result_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CNetPara;
class CSection;

namespace zolvan::evaluation {

// Aggregation function of a column.
enum AreaEvalFuncEnumT : int32_t { AreaEvalFuncNone = 0, AreaEvalFuncMin = 1, AreaEvalFuncMax = 2, AreaEvalFuncMean = 3 };

// Attributes of the raw data file, 1 to 21.
enum AreaEvalRawAttEnumT : int32_t {
  AreaEvalRawMeasurementAreaNo = 1,
  AreaEvalRawTEnter,
  AreaEvalRawTLeave,
  AreaEvalRawPedNo,
  AreaEvalRawPedType,
  AreaEvalRawDwelltime,
  AreaEvalRawVDes,
  AreaEvalRawVX,
  AreaEvalRawVY,
  AreaEvalRawV,
  AreaEvalRawDevSpeed,
  AreaEvalRawDensity,
  AreaEvalRawAvgXOri,
  AreaEvalRawAvgYOri,
  AreaEvalRawWorldX,
  AreaEvalRawWorldY,
  AreaEvalRawWorldZ,
  AreaEvalRawTimeDelay,
  AreaEvalRawTimeGain,
  AreaEvalRawDist,
  AreaEvalRawDistNetwork,
};

// "Min", "Max" or "Mean", translated; empty for none or an unknown value.
std::wstring GetAreaEvalFuncName(int32_t function);
// The column name of an attribute, translated; empty (and an internal
// error reported) for a number outside 1 to 21.
std::wstring GetAreaEvalRawAttName(int32_t attribute);
// The legend text, translated, with the unit symbol of `netPara` filled in.
std::wstring GetAreaEvalRawAttLegend(int32_t attribute, const CNetPara& netPara);
// The column of an attribute with an aggregation function: width the
// largest of the name's length, the attribute's minimum width and the
// function text's length.
ColumnInfoT GetAreaEvalRawColumnInfo(int32_t attribute, int32_t function);
// The 37 columns of the file, in file order.
ColumnList GetAreaEvalRawColumns();

// One pedestrian's stay on one section: only what its line needs (the
// leaving time is the time of the line, the heading's z is not written).
// Speeds in km/h, densities in pedestrians per m², positions in world
// coordinates.
struct CSectionDynamicData {
  struct MinMaxSum {
    double sum = 0.0, min = 0.0, max = 0.0;
    // Adds to the sum; the first sample also sets minimum and maximum.
    void Combine(double value, bool first) {
      sum += value;
      if (first) {
        min = max = value;
      } else {
        min = std::min(min, value);
        max = std::max(max, value);
      }
    }
  };
  // The desired speed and the height rarely change during a stay: while
  // every sample had the same value (bit for bit), only that value is
  // kept, and the sum is rebuilt from it by the same additions in the same
  // order. A stay in which one of them changed keeps both in full.
  struct Varying {
    MinMaxSum desiredSpeed, positionZ;
  };
  uint32_t samples = 0;
  double enteringTime = 0.0;
  double distanceAtEntry = 0.0;   // m
  double timeDelayAtEntry = 0.0;  // s
  double timeGainAtEntry = 0.0;   // s
  double steadyDesiredSpeed = 0.0;
  MinMaxSum velocityX, velocityY, speed;
  double speedDeviationSum = 0.0;
  MinMaxSum density;
  double headingX = 0.0, headingY = 0.0;  // sum of unit vectors
  MinMaxSum positionX, positionY;
  double steadyPositionZ = 0.0;
  std::unique_ptr<Varying> varying;  // null while both are steady

  // Adds the sample's desired speed and height (the sample already counted
  // in `samples`).
  void CombineDesiredSpeedAndHeight(double desiredKmh, double z);
  MinMaxSum DesiredSpeed() const { return varying ? varying->desiredSpeed : Steady(steadyDesiredSpeed, samples); }
  MinMaxSum PositionZ() const { return varying ? varying->positionZ : Steady(steadyPositionZ, samples); }
  // As Combine leaves it after `count` samples of `value`.
  static MinMaxSum Steady(double value, uint32_t count);
};

class CPedestrianSectionObserver : public CPedestrianAreaBasedMeasurementObserverBase<CSection, CSectionDynamicData> {
 public:
  explicit CPedestrianSectionObserver(CNetwork& network,
                                      CSectionOccupancy::AreaFunction area = ComputeSectionWalkableArea);
  ~CPedestrianSectionObserver() override;

  // Opens the file "merp" of the run and writes its header, and the table
  // "PedestrianAreaMeasurementRawData" when the database is on; false only
  // when the user refused to go on without the file.
  bool InitRun(unsigned run) override;
  // Adds the step to each of the pedestrian's open stays; the section's
  // density, which depends on who else stands there, in the commit.
  void BeginSampling(std::size_t chunks) override;
  bool SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                        pedestrians::CPedestrianSimData& pedestrian) override;
  void CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData& pedestrian) override;
  // The commit needs no more than the density samples of its list.
  bool CommitsFromItsLists() const override { return true; }
  void CommitSamplesBefore(uint32_t upTo) override;
  // Its raw file and table are its own.
  bool GathersResultsOnly() const override { return true; }
  // The lines of the stays that ended in the step's sampling, written in
  // order (the first group); then a few chunks of the step each: the
  // densities their commits found, added to the stays (each stay has one
  // sample a step at most).
  std::size_t PutOffWorkGroups() override;
  void DoPutOffWork(std::size_t group) override;
  void StepEventsEnd() override;
  void PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                   const pedestrians::NetObjectSet& entered,
                                   const pedestrians::NetObjectSet& left) override;

  // Fills the column values for the pedestrian's stay on the section.
  void GetRawDumpData(const pedestrians::CPedestrianSimData& pedestrian, const CSection& section);
  // 0 without samples; the value for Min and Max, value / samples for Mean.
  static double GetValue(int32_t function, double value, uint32_t samples);

  const ColumnList& GetColumns() const { return columns_; }
  const std::wstring& GetFileName() const { return fileName_; }
  CSectionOccupancy& GetOccupancy() { return occupancy_; }

 private:
  void writeHeader();

  std::FILE* file_ = nullptr;
  std::wstring fileName_;
  ColumnList columns_;
  CSectionOccupancy occupancy_;
  PedestrianRawDataTable table_;
  // Lines are written (to the file or the database): without, only the
  // sections' counts are kept, and no stays.
  bool Writes() const { return file_ != nullptr || table_.IsOpen(); }
  // A stay whose density sample waits for the commit.
  struct DensitySample {
    CSectionDynamicData* record = nullptr;
    double density = 0.0;  // found by the commit
    uint32_t section = 0;  // its number: 24 bytes in all, not 32
    bool first = false;
    bool committed = false;  // density holds
  };
  pedestrians::CSampleLists<DensitySample> densities_;
  // Finds the sample's density; adds it to the stay at once for a sample
  // taken and committed at once, or when nothing is put off.
  void commitDensity(DensitySample& d, bool now);
  // The step's chunks whose densities wait to be added to their stays.
  std::size_t putOffChunks_ = 0;
  std::size_t handedOutChunks_ = 0;
  // From the step's sampling to the end of its events, the lines of stays
  // that end are kept (their values by column, in columns_ order) and
  // written among the put-off work, or at the end, in the order they came:
  // writing a line costs more than all else of a stay's end.
  // The file's lines and the table's rows are written apart, at once.
  bool keepsLines_ = false;
  std::size_t keptLines_ = 0;
  std::vector<double> keptValues_;  // an integer column's value as a double (exact)
  // The first so many kept lines are handed out to the put-off work, in
  // this many groups (the file's, the table's).
  std::size_t handedOutLines_ = 0;
  std::size_t lineGroups_ = 0;
  ColumnList tableColumns_;  // the table's row while the file's line is written
  void writeLine();
  void keepLine();
  // Kept line `line` into `columns`.
  void takeKeptLine(std::size_t line, ColumnList& columns) const;
  std::size_t handOutKeptLines();
  void writeKeptLines(std::size_t group);
  void dropHandedOutLines();
  // The density last found, of which section (by number) at which
  // occupancy version.
  bool densityFound_ = false;
  uint32_t densityOf_ = 0;
  uint64_t densityVersion_ = 0;
  double density_ = 0.0;
};

}  // namespace zolvan::evaluation
