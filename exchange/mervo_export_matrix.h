#pragma once
// The demand matrices of the export to the planning product: one matrix per
// group of vehicle types, holding the part of every assignment demand that
// falls into the export time interval (the simulation's start time to its
// end), split over the vehicle types of the demand's composition.
// MatrixHandler holds one matrix, reads a demand matrix file and writes a
// group's matrix in the planning product's format:
//
//   $VN;D3;Y5
//   *
//   * Number of Zones
//     N
//   *
//    zone numbers, each " %10lu", ten a line, a line end after the last
//   per origin: "* Zone o  = rowsum" and the row, each " %14.3f", ten a line
//   *
//   * Total  = sum
//   *
//   (empty line)
//
// A matrix whose interval lies partly outside the export interval keeps the
// share of its volumes that lies inside (a matrix from 7:00 to 9:00 in an
// export from 8:00 to 10:00 keeps half), one wholly outside gives nothing.

#include "platform/msgbus/message_context.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CNetwork;

namespace zolvan::exchange {

// Group code -> (vehicle-type numbers, matrix file name).
using MervoMatrixGroups = std::map<std::wstring, std::pair<std::set<uint32_t>, std::wstring>>;

class MatrixHandler {
 public:
  // from < to, both seconds of the day (otherwise an internal error).
  MatrixHandler(std::wstring fileName, uint32_t from, uint32_t to, double factor);

  bool ReadMatrix();
  bool WriteMatrix();
  bool IsAllZero() const;
  void AddValue(uint32_t origin, uint32_t destination, double value);
  // factor x the row's sum; 0 without a row.
  double GetRowSum(uint32_t origin) const;
  // factor x the stored value; 0 when absent.
  double GetValue(uint32_t origin, uint32_t destination) const;
  std::vector<uint32_t> GetZones() const { return {zones_.begin(), zones_.end()}; }
  void AddZones(const std::set<uint32_t>& zones) { zones_.insert(zones.begin(), zones.end()); }
  const std::set<uint32_t>& Zones() const { return zones_; }
  const std::map<uint32_t, std::map<uint32_t, double>>& Values() const { return values_; }
  double GetFactor() const { return factor_; }

 private:
  std::wstring fileName_;
  uint32_t from_;
  uint32_t to_;
  double factor_;
  std::map<uint32_t, std::map<uint32_t, double>> values_;
  std::set<uint32_t> zones_;
  ZMessaging::MessageContext context_;
};

// Builds and writes the matrices of `groups` from the assignment demands of
// `network`, every value times `factor`. True when all were written or
// there are no groups; false after the first demand that cannot be read or
// group file that cannot be written (the groups after it are not written).
bool InternalExportMervoMatrices(const CNetwork& network, const MervoMatrixGroups& groups, double factor);

}  // namespace zolvan::exchange
