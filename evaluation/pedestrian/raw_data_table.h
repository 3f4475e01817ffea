#pragma once
// The database table beside a pedestrian raw-data file: the run number
// "SimRunID" first, then the file's columns, one row per line of the file.
// The table of a network's first run replaces an older one of that name;
// later runs append their rows.

#include "services/result_file.h"

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::evaluation {

class PedestrianRawDataTable {
 public:
  // Starts the table when the network's evaluation database is on; the
  // column names are the file's, with the aggregation function appended
  // where a name repeats ("vDesMean"). False when no table is written.
  bool Open(const CNetwork& network, uint32_t run, const std::wstring& tableName, const ColumnList& fileColumns,
            std::wstring (*functionName)(int32_t) = nullptr);
  // One row with the current values of the file's columns.
  void Write(const ColumnList& fileColumns);
  bool IsOpen() const { return handle_ > 0; }

 private:
  int32_t handle_ = -1;
  uint32_t run_ = 0;
  std::wstring name_;
  ColumnList columns_;
};

}  // namespace zolvan::evaluation
