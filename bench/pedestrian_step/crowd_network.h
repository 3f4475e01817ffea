#pragma once
// Generated pedestrian networks for the whole-program pedestrian benchmark
// and the thread-count checks, written as network files:
//
// - a concourse: a square hall (about 1 pedestrian per m² at the size
//   asked for) with four pillars and an entrance strip 3 m deep along each
//   side. Each strip lets in a quarter of the crowd in the first seconds;
//   everyone crosses to the opposite strip, back to its own and over again,
//   so the four streams keep meeting in the middle;
// - a bottleneck room: a square room (about 2 pedestrians per m²) whose
//   crowd, let in over its whole floor in the first seconds, leaves through
//   a 2 m door on the east side into an exit area;
// - a dense room: the same at about 5 pedestrians per m² (20 m x 20 m for
//   2,000) with a door of 0.8 m, so that the crowd stays pressed together
//   for minutes: every body touches its neighbours, and what a tight press
//   costs (the shoulders' turns, the press, the separation) is measured.
//
// Every pedestrian evaluation is on: sections with measurement areas and
// their raw file, travel times with their raw file, area and ramp results,
// the density grid, and the evaluation database.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench::crowd {

enum class Layout { Concourse, Bottleneck, Dense };

struct CrowdOptions {
  Layout layout = Layout::Concourse;
  uint32_t pedestrians = 2000;  // let in during the first fillS seconds
  int32_t fillS = 20;           // s
  int32_t periodS = 120;        // simulated s of the run
  uint32_t seed = 42;
  bool evaluations = true;
};

inline constexpr double kConcourseDensity = 1.0;   // pedestrians per m² of hall
inline constexpr double kBottleneckDensity = 2.0;  // pedestrians per m² of room
inline constexpr double kStripM = 3.0;             // depth of a concourse entrance strip
inline constexpr double kDenseDensity = 5.0;       // pedestrians per m² of room
inline constexpr double kDoorWidthM = 2.0;
inline constexpr double kDenseDoorWidthM = 0.8;
inline constexpr double kDoorDepthM = 0.5;
inline constexpr double kExitDepthM = 10.0;
inline constexpr double kPillarM = 1.0;
inline constexpr double kSmallestSideM = 12.0;
inline constexpr double kSecondsPerHour = 3600.0;
// An input takes at most this volume; a crowd let in faster has several.
inline constexpr double kMostPedestriansPerHour = 900000.0;

namespace detail {

struct Point {
  double x, y;
};

inline std::string points(const std::vector<Point>& corners) {
  std::ostringstream out;
  out << "      <points>\n";
  for (const Point& p : corners) out << "        <point x=\"" << p.x << "\" y=\"" << p.y << "\" z=\"0\"/>\n";
  out << "      </points>\n";
  return out.str();
}

inline std::vector<Point> rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline std::string area(uint32_t no, const char* name, const std::vector<Point>& corners) {
  std::ostringstream out;
  out << "    <pedestrianArea no=\"" << no << "\" name=\"" << name
      << "\" level=\"1\" areaBehavType=\"1\" dwellTmDistr=\"\" ptUsage=\"3\">\n"
      << points(corners) << "    </pedestrianArea>\n";
  return out.str();
}

inline std::string section(uint32_t no, const char* name, const std::vector<Point>& corners) {
  std::ostringstream out;
  out << "    <section no=\"" << no << "\" name=\"" << name << "\" level=\"1\">\n"
      << points(corners) << "    </section>\n";
  return out.str();
}

// An input of `count` pedestrians over the first `fillS` seconds, none after.
inline std::string input(uint32_t no, uint32_t area, uint32_t count, int32_t fillS) {
  std::ostringstream out;
  out << "    <pedestrianInput no=\"" << no << "\" name=\"\" area=\"" << area << "\">\n"
      << "      <timeIntPedVols>\n"
      << "        <timeIntPedVol timeInt=\"1\" volume=\"" << count * kSecondsPerHour / fillS
      << "\" volType=\"exact\" pedComp=\"1\"/>\n"
      << "        <timeIntPedVol timeInt=\"2\" volume=\"0\" volType=\"exact\" pedComp=\"1\"/>\n"
      << "      </timeIntPedVols>\n"
      << "    </pedestrianInput>\n";
  return out.str();
}

// Inputs numbered from `no` on that let `count` pedestrians onto `area`
// over the first `fillS` seconds, as many as keep each under the largest
// volume an input takes.
inline std::string inputs(uint32_t& no, uint32_t area, uint32_t count, int32_t fillS) {
  const double perHour = count * kSecondsPerHour / std::max(fillS, 1);
  const uint32_t n = std::max(1u, static_cast<uint32_t>(std::ceil(perHour / kMostPedestriansPerHour)));
  std::string text;
  for (uint32_t i = 0; i < n; ++i) text += input(no++, area, count / n + (i == 0 ? count % n : 0), fillS);
  return text;
}

inline std::string header(const CrowdOptions& o) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<network version=\"1\">\n"
      << "  <simulation randSeed=\"" << o.seed << "\" simRes=\"10\" simPeriod=\"" << o.periodS
      << "\" useAllCores=\"false\" numCores=\"1\" useMaxSimSpeed=\"true\"/>\n";
  const char* on = o.evaluations ? "true" : "false";
  out << "  <evaluation databaseActive=\"" << on << "\" sectionActive=\"" << on << "\" areaMeasRawWriteFile=\"" << on
      << "\" areaMeasResActive=\"" << on << "\" pedTravelTimeActive=\"" << on << "\" pedTravelTimeRawWriteFile=\"" << on
      << "\" pedAreaResActive=\"" << on << "\" pedAreaGridActive=\"" << on
      << "\" pedAreaCellSize=\"1\" pedAreaRangeOfInfluence=\"2\" pedClasses=\"1\" memUsageReport=\"false\"/>\n";
  out << "  <timeIntervalSets>\n"
      << "    <timeIntervalSet no=\"5\" name=\"Pedestrian inputs\">\n      <timeInts>\n"
      << "        <timeInterval start=\"0\"/>\n        <timeInterval start=\"" << o.fillS << "\"/>\n"
      << "      </timeInts>\n    </timeIntervalSet>\n";
  for (const auto& [no, name] : {std::pair{107, "Pedestrian travel times"}, std::pair{108, "Pedestrian areas"},
                                 std::pair{109, "Ramps"}, std::pair{110, "Area measurements"}})
    out << "    <timeIntervalSet no=\"" << no << "\" name=\"" << name << "\">\n      <timeInts>\n"
        << "        <timeInterval start=\"0\"/>\n        <timeInterval start=\"60\"/>\n"
        << "      </timeInts>\n    </timeIntervalSet>\n";
  out << "  </timeIntervalSets>\n";
  // Bodies, speeds (4 to 6 km/h), the social-force walking behaviour and one
  // pedestrian class of two types.
  out << R"xml(  <models2D3D>
    <model2D3D no="1" name="Pedestrian">
      <segments>
        <segment length="0.3" width="0.5" height="1.75" file3D="" distA="0" distB="0" distC="0" distD="0" distE="0" distF="0"/>
      </segments>
    </model2D3D>
  </models2D3D>
  <model2D3DDistributions>
    <model2D3DDistribution no="1" name="Pedestrian">
      <elements>
        <element model2D3D="1" share="1"/>
      </elements>
    </model2D3DDistribution>
  </model2D3DDistributions>
  <desSpeedDistributions>
    <desSpeedDistribution no="1" name="Walking">
      <points>
        <point x="4" fx="0"/>
        <point x="6" fx="1"/>
      </points>
    </desSpeedDistribution>
  </desSpeedDistributions>
  <levels>
    <level no="1" name="Ground" zCoord="0"/>
  </levels>
  <walkingBehaviors>
    <walkingBehavior no="1" name="Normal" tau="0.4" reactToN="8" ASocIso="2.72" BSocIso="0.2" lambda="0.176" ASocMean="0.4" BSocMean="2.8" VD="3" noise="1.2" sidePref="1"/>
  </walkingBehaviors>
  <pedestrianTypes>
    <pedestrianType no="1" name="Man" model2D3DDistr="1" lengthVariance="0.2" widthVariance="0.2" heightVariance="0" walkingBehavior="1"/>
    <pedestrianType no="2" name="Woman" model2D3DDistr="1" lengthVariance="0.2" widthVariance="0.1" heightVariance="0" walkingBehavior="1"/>
  </pedestrianTypes>
  <pedestrianClasses>
    <pedestrianClass no="1" name="Pedestrians" pedTypes="1,2" color="0" useColor="false"/>
  </pedestrianClasses>
  <pedestrianCompositions>
    <pedestrianComposition no="1" name="Travellers">
      <relFlows>
        <pedestrianCompositionRelativeFlow pedType="1" desSpeedDistr="1" relFlow="1"/>
        <pedestrianCompositionRelativeFlow pedType="2" desSpeedDistr="1" relFlow="1"/>
      </relFlows>
    </pedestrianComposition>
  </pedestrianCompositions>
  <areaBehaviorTypes>
    <areaBehaviorType no="1" name="Normal">
      <elements>
        <areaBehaviorTypeElement pedClass="1" timeInt="0" walkingBehavior="1" desSpeedDistr=""/>
      </elements>
    </areaBehaviorType>
  </areaBehaviorTypes>
)xml";
  return out.str();
}

inline std::string concourse(const CrowdOptions& o) {
  const double side = std::max(kSmallestSideM, std::round(std::sqrt(o.pedestrians / kConcourseDensity)));
  const double s = kStripM;
  std::ostringstream out;
  out << header(o) << "  <pedestrianAreas>\n"
      << area(1, "Hall", rectangle(0, 0, side, side)) << area(2, "West", rectangle(-s, 0, 0, side))
      << area(3, "East", rectangle(side, 0, side + s, side)) << area(4, "South", rectangle(0, -s, side, 0))
      << area(5, "North", rectangle(0, side, side, side + s)) << "  </pedestrianAreas>\n";
  out << "  <obstacles>\n";
  uint32_t pillar = 0;
  for (double fx : {1.0 / 3.0, 2.0 / 3.0})
    for (double fy : {1.0 / 3.0, 2.0 / 3.0}) {
      const double x = std::round(side * fx), y = std::round(side * fy);
      out << "    <obstacle no=\"" << ++pillar << "\" name=\"Pillar\" level=\"1\">\n"
          << points(rectangle(x, y, x + kPillarM, y + kPillarM)) << "    </obstacle>\n";
    }
  out << "  </obstacles>\n  <pedestrianInputs>\n";
  const uint32_t quarter = o.pedestrians / 4;
  uint32_t no = 1;
  for (uint32_t strip = 2; strip <= 5; ++strip)
    out << inputs(no, strip, quarter + (strip == 2 ? o.pedestrians % 4 : 0), o.fillS);
  out << "  </pedestrianInputs>\n  <pedestrianRoutingDecisionsStatic>\n";
  // West <-> east, south <-> north: over, back, over again.
  const uint32_t opposite[6] = {0, 0, 3, 2, 5, 4};
  for (uint32_t strip = 2; strip <= 5; ++strip)
    out << "    <pedestrianRoutingDecisionStatic no=\"" << strip - 1 << "\" name=\"\" area=\"" << strip
        << "\" allPedTypes=\"true\" pedClasses=\"\">\n      <pedRoutSta>\n"
        << "        <pedestrianRouteStatic no=\"1\" name=\"Across and back\" destArea=\"" << opposite[strip]
        << "\" destRamp=\"\" relFlow=\"1\">\n          <intermediatePoints>\n"
        << "            <intermediatePoint area=\"" << opposite[strip] << "\" ramp=\"\" mode=\"1\" x=\"0\" y=\"0\"/>\n"
        << "            <intermediatePoint area=\"" << strip << "\" ramp=\"\" mode=\"1\" x=\"0\" y=\"0\"/>\n"
        << "          </intermediatePoints>\n        </pedestrianRouteStatic>\n      </pedRoutSta>\n"
        << "    </pedestrianRoutingDecisionStatic>\n";
  out << "  </pedestrianRoutingDecisionsStatic>\n  <sections>\n"
      << section(1, "Middle", rectangle(side / 4, side / 4, 3 * side / 4, 3 * side / 4))
      << section(2, "Before the east strip", rectangle(side - 5, 0, side, side))
      << section(3, "West strip", rectangle(-s, 0, 0, side)) << "  </sections>\n"
      << "  <areaMeasurements>\n"
      << "    <areaMeasurement no=\"1\" name=\"Middle\" sections=\"1\"/>\n"
      << "    <areaMeasurement no=\"2\" name=\"East\" sections=\"2\"/>\n"
      << "    <areaMeasurement no=\"3\" name=\"Middle and east\" sections=\"1,2\"/>\n"
      << "    <areaMeasurement no=\"4\" name=\"West strip\" sections=\"3\"/>\n"
      << "  </areaMeasurements>\n  <pedTravelTimeMeasurements>\n"
      << "    <pedTravelTimeMeasurement no=\"1\" name=\"West to east\" startArea=\"2\" endArea=\"3\"/>\n"
      << "    <pedTravelTimeMeasurement no=\"2\" name=\"South to north\" startArea=\"4\" endArea=\"5\"/>\n"
      << "  </pedTravelTimeMeasurements>\n</network>\n";
  return out.str();
}

inline std::string bottleneck(const CrowdOptions& o) {
  const bool dense = o.layout == Layout::Dense;
  const double density = dense ? kDenseDensity : kBottleneckDensity;
  const double door = dense ? kDenseDoorWidthM : kDoorWidthM;
  const double side = std::max(kSmallestSideM, std::round(std::sqrt(o.pedestrians / density)));
  const double door0 = side / 2 - door / 2, door1 = side / 2 + door / 2;
  const double exit0 = side + kDoorDepthM, exit1 = exit0 + kExitDepthM;
  std::ostringstream out;
  out << header(o) << "  <pedestrianAreas>\n"
      << area(1, "Room", rectangle(0, 0, side, side)) << area(2, "Door", rectangle(side, door0, exit0, door1))
      << area(3, "Exit", rectangle(exit0, 0, exit1, side)) << "  </pedestrianAreas>\n"
      << "  <pedestrianInputs>\n";
  uint32_t no = 1;
  out << inputs(no, 1, o.pedestrians, o.fillS) << "  </pedestrianInputs>\n"
      << "  <pedestrianRoutingDecisionsStatic>\n"
      << "    <pedestrianRoutingDecisionStatic no=\"1\" name=\"\" area=\"1\" allPedTypes=\"true\" pedClasses=\"\">\n"
      << "      <pedRoutSta>\n"
      << "        <pedestrianRouteStatic no=\"1\" name=\"Out\" destArea=\"3\" destRamp=\"\" relFlow=\"1\"/>\n"
      << "      </pedRoutSta>\n    </pedestrianRoutingDecisionStatic>\n  </pedestrianRoutingDecisionsStatic>\n"
      << "  <sections>\n"
      << section(1, "Before the door", rectangle(side - 6, side / 2 - 4, side, side / 2 + 4))
      << section(2, "Back half", rectangle(0, 0, side / 2, side))
      << section(3, "Exit", rectangle(exit0, 0, exit1, side))
      << "  </sections>\n  <areaMeasurements>\n"
      << "    <areaMeasurement no=\"1\" name=\"Door\" sections=\"1\"/>\n"
      << "    <areaMeasurement no=\"2\" name=\"Back\" sections=\"2\"/>\n"
      << "    <areaMeasurement no=\"3\" name=\"Exit\" sections=\"3\"/>\n"
      << "  </areaMeasurements>\n  <pedTravelTimeMeasurements>\n"
      << "    <pedTravelTimeMeasurement no=\"1\" name=\"Room to exit\" startArea=\"1\" endArea=\"3\"/>\n"
      << "  </pedTravelTimeMeasurements>\n</network>\n";
  return out.str();
}

}  // namespace detail

// Writes the network as `<folder>/crowd.inpx` (the folder is made) and
// returns its path.
inline std::filesystem::path WriteCrowdNetwork(const std::filesystem::path& folder, const CrowdOptions& options) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "crowd.inpx";
  std::ofstream out(file);
  out << (options.layout == Layout::Concourse ? detail::concourse(options) : detail::bottleneck(options));
  return file;
}

}  // namespace bench::crowd
