#pragma once
// The text export of the network's ground plan for 3D modelling: the
// outline of every link, then the outlines of the pedestrian areas, ramps,
// obstacles and of the links that serve as pedestrian areas, each as a named
// record of points:
//
//   [0.00000,0.00000,0.0]
//   Links
//   "1:Main",[x,y,z],[x,y,z],...      one record per link, "g" between them
//   g
//   EndLinks
//   PedestrianAreas
//   "3",[x,y,z],...                   each record followed by "g"
//   g
//   EndPedestrianAreas
//
// A link's outline runs along its right side and back along its left; an
// area lies at the height of its level plus its offset, an obstacle's
// points at the height of its bottom; a ramp is its four corners at the
// heights of its ends. The file is UTF-8 with line feeds.

#include "exchange/export_text_file.h"

#include <cstdint>

#include <string>

class CNetworkBase;
class CLink;

namespace zolvan::exchange {

class C3dsMaxExportWriter {
 public:
  // Opens the file; when it cannot be, logs "Error opening file '%s' for
  // writing." and writes nothing.
  explicit C3dsMaxExportWriter(const std::wstring& fileName);
  void WriteNetwork(const CNetworkBase& network);
  // Writes the file; 0 when it was written or none was open.
  int Close();
  bool IsOpen() const { return file_.IsOpen(); }

  void WritePoint(double x, double y, double z);
  void WriteLinkRecord(const CLink& link);

 private:
  void header(uint32_t number, const std::string& name);

  ExportTextFile file_;
  std::wstring fileName_;
  bool holeWarningGiven_ = false;
};

}  // namespace zolvan::exchange
