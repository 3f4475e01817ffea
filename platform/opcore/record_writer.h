#pragma once
// CRecordWriter: the per-step writer of a record file, one for the vehicle
// record and one for the pedestrian record. Every recorded step writes one
// line per recorded object, with the columns the record configuration names,
// in that order, separated by semicolons:
//
//   <column names, ';'-separated>
//   <values of object 1 in step 1>
//   ...
//
// The objects and their values come from the record's source (the vehicles
// on the links that collect data for the record, the pedestrians on the areas
// and ramps that do), in the source's fixed order, so the file does not
// depend on the number of threads. The caller opens and closes the file and
// writes whatever precedes the column line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Which objects a writer records, and where to.
enum RecordSource : int32_t { RecordSourcePedestrians = 0, RecordSourceVehicles = 1 };
enum RecordTarget : int32_t { RecordTargetFile = 0 };

// One column a source can give: its name as the configuration and the
// column line give it, and what it holds with its unit.
struct RecordColumn {
  std::string name;
  std::string meaning;
};

// The objects of one record and their values.
class IRecordSource {
 public:
  virtual ~IRecordSource() = default;
  // Every column the source can give.
  virtual const std::vector<RecordColumn>& Columns() const = 0;
  // The columns of a configuration that names none.
  virtual const std::vector<std::string>& DefaultColumns() const = 0;
  // Calls `row` once for every object recorded now, in a fixed order, with
  // the values of `columns` (indexes into Columns()).
  virtual void ForEachObject(const std::vector<std::size_t>& columns,
                             const std::function<void(const std::vector<std::string>&)>& row) = 0;
};

// What the evaluation configures for a record.
struct RecordConfiguration {
  std::string columns;          // column names separated by ';' (blanks ignored); empty: the default set
  int32_t resolutionSteps = 1;  // time steps from one recorded step to the next; below 1 taken as 1
  double fromS = 0.0;           // simulation s, first second recorded
  double toS = 0.0;             // simulation s, last second recorded
};

class CRecordWriter {
 public:
  CRecordWriter(RecordSource source, RecordTarget target, RecordConfiguration configuration, uint32_t runNumber,
                std::unique_ptr<IRecordSource> objects);

  RecordSource GetSource() const { return source_; }
  uint32_t GetRunNumber() const { return runNumber_; }
  // The configured names that the source does not know, in their order;
  // empty when every name is known. Unknown names are left out of the file.
  const std::vector<std::string>& GetUnknownColumns() const { return unknown_; }
  // The names of the columns written, in file order.
  std::vector<std::string> GetColumnNames() const;

  // Writes the column line to `file`, which stays the caller's and must stay
  // open until the writer is done with it. False when writing fails.
  bool Begin(std::FILE* file);
  // The record of the step that ends at `simulationSecond`: the first step in
  // the time window and every resolution-th step after it. Nothing before
  // Begin. False when writing fails.
  bool WriteStep(double simulationSecond);

 private:
  RecordSource source_;
  RecordTarget target_;
  RecordConfiguration configuration_;
  uint32_t runNumber_;
  std::unique_ptr<IRecordSource> objects_;
  std::vector<std::size_t> columns_;
  std::vector<std::string> unknown_;
  std::FILE* file_ = nullptr;
  int64_t stepsInWindow_ = 0;
  std::string line_;  // reused for every row
};
