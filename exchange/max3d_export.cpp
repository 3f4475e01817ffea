/*
 * Writes the outlines of links, pedestrian areas, ramps and obstacles as text records into an
 * ExportTextFile. The constructor opens it, WriteNetwork fills it and Close puts it in place. When
 * opening failed, WriteNetwork does nothing and Close gives 0, so a caller learns of it from
 * IsOpen(). A record is a quoted header followed by points that bring their own leading comma.
 */
#include "exchange/max3d_export.h"

#include "core/message_log.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"

#include <cmath>
#include <vector>

namespace zolvan::exchange {
namespace {

// The two side points of a link at each point of its course: half the
// link's width to the left and to the right of the centre line, across the
// mean direction of the segments that meet there.
void sidePoints(const CLink& link, std::vector<CWorldPoint>& left, std::vector<CWorldPoint>& right) {
  // For a link of width 4 from (0,0) east to (10,0) the left points lie at y = 2 and the right
  // ones at y = -2.
  const auto& points = link.GetPolyLineSegmentList().points;
  const double half = link.GetTotalWidth() / 2.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    double dx = 0.0;
    double dy = 0.0;
    // j stands for the segment from point j-1 to point j: i is the one arriving, i+1 the one
    // leaving, and the ends of the course have just one of them. Unit vectors are added so that a
    // long segment does not outweigh a short one; repeated points add nothing.
    for (const std::size_t j : {i, i + 1}) {
      if (j == 0 || j >= points.size()) continue;
      const double sx = points[j].x - points[j - 1].x;
      const double sy = points[j].y - points[j - 1].y;
      const double length = std::hypot(sx, sy);
      if (length > 0.0) {
        dx += sx / length;
        dy += sy / length;
      }
    }
    // East then north gives the sum (1,1) and the normal (-0.71,0.71). When the directions cancel
    // out or no segment has a length, both side points fall on the centre line and the division by
    // zero is avoided.
    const double length = std::hypot(dx, dy);
    const double nx = length > 0.0 ? -dy / length : 0.0;
    const double ny = length > 0.0 ? dx / length : 0.0;
    left.emplace_back(points[i].x + nx * half, points[i].y + ny * half, points[i].z);
    right.emplace_back(points[i].x - nx * half, points[i].y - ny * half, points[i].z);
  }
}

double levelHeight(const CLevel* level) { return level ? level->GetHeight() : 0.0; }

}  // namespace

C3dsMaxExportWriter::C3dsMaxExportWriter(const std::wstring& fileName) : fileName_(fileName) {
  if (!file_.Open(fileName)) LogError(L"Error opening file '%s' for writing.", fileName);
}

int C3dsMaxExportWriter::Close() {
  if (!file_.IsOpen()) return 0;
  if (file_.Close()) return 0;
  LogError(L"Error opening file '%s' for writing.", fileName_);
  return 1;
}

void C3dsMaxExportWriter::WritePoint(double x, double y, double z) { file_.Printf(",[%.5f,%.5f,%.5f]", x, y, z); }

void C3dsMaxExportWriter::header(uint32_t number, const std::string& name) {
  file_.Printf("\"%d", static_cast<int>(number));
  if (!name.empty()) file_.Printf(":%s", name.c_str());
  file_.Printf("\"");
}

void C3dsMaxExportWriter::WriteLinkRecord(const CLink& link) {
  header(link.GetNo(), link.name);
  std::vector<CWorldPoint> left;
  std::vector<CWorldPoint> right;
  sidePoints(link, left, right);
  // Right side forwards, then left side backwards: the points form one ring around the link.
  for (const CWorldPoint& p : right) WritePoint(p.x, p.y, p.z);
  for (auto p = left.rbegin(); p != left.rend(); ++p) WritePoint(p->x, p->y, p->z);
  file_.Printf("\n");
}

void C3dsMaxExportWriter::WriteNetwork(const CNetworkBase& network) {
  if (!file_.IsOpen()) return;
  holeWarningGiven_ = false;
  file_.Printf("[%.5f,%.5f,0.0]\n", 0.0, 0.0);
  file_.Printf("Links\n");
  bool first = true;
  for (const CLink& link : network.GetLinkManager()) {
    // The separator goes before every link but the first, so none stands ahead of EndLinks; the
    // records further down are each followed by it.
    if (!first) file_.Printf("g\n");
    first = false;
    WriteLinkRecord(link);
  }
  file_.Printf("EndLinks\n");
  file_.Printf("PedestrianAreas\n");
  // Areas are single polygons here (obstacles are objects of their own), so
  // no area has a hole to warn of.
  for (const CPedestrianArea& area : network.GetManager<CPedestrianArea>()) {
    header(area.GetNo(), area.name);
    // One height serves the whole polygon; the z of its points is not used.
    const double z = area.GetAbsoluteTop() + area.zOffset;
    for (const CWorldPoint& p : area.GetPolygon()) WritePoint(p.x, p.y, z);
    file_.Printf("\ng\n");
  }
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    header(ramp.GetNo(), ramp.name);
    const double start = ramp.GetTotalHeightStart();
    const double destination = ramp.GetTotalHeightDestination();
    const CWorldPoint sr = ramp.GetPointStartRight();
    const CWorldPoint dr = ramp.GetPointDestinationRight();
    const CWorldPoint dl = ramp.GetPointDestinationLeft();
    const CWorldPoint sl = ramp.GetPointStartLeft();
    // The same way round as a link: along the right side, back along the left.
    WritePoint(sr.x, sr.y, start);
    WritePoint(dr.x, dr.y, destination);
    WritePoint(dl.x, dl.y, destination);
    WritePoint(sl.x, sl.y, start);
    file_.Printf("\ng\n");
  }
  for (const CPedestrianObstacle& obstacle : network.GetManager<CPedestrianObstacle>()) {
    header(obstacle.GetNo(), obstacle.name);
    // An obstacle without a level counts from height 0.
    const double z = levelHeight(obstacle.GetLevel()) + obstacle.zOffsetBottom;
    for (const CWorldPoint& p : obstacle.GetPolygon()) WritePoint(p.x, p.y, z);
    file_.Printf("\ng\n");
  }
  for (const CLink& link : network.GetLinkManager()) {
    // These links already stand under Links; here they are written a second time.
    if (!link.isPedArea) continue;
    WriteLinkRecord(link);
    file_.Printf("g\n");
  }
  file_.Printf("EndPedestrianAreas\n");
}

}  // namespace zolvan::exchange
