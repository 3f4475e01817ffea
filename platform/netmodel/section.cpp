/*
 * Implements pedestrian sections and the measurement areas built from them. An area stores plain
 * section numbers and looks the sections up in its network at each call, so it holds no pointers
 * that a change of the network could leave dangling. The consistency checks report what the lookup
 * silently skips, such as numbers without a section.
 */
#include "platform/netmodel/section.h"

#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/reference_checks.h"

#include <algorithm>

namespace {

std::string displayText(const char* kind, uint32_t no, const std::string& name) {
  std::string text = std::string(kind) + " " + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

}  // namespace

CSection::CSection() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CSection, "section", "sections") {
  t.Attr("no", &CSection::no, 0u).Key();
  t.Attr("name", &CSection::name, std::string());
  t.Ref("level", &CSection::level);
  t.Children("points", "point", &CSection::points);
}

bool CSection::PointIsInside(double x, double y) const { return PolygonContainsPoint(points, x, y); }

std::string CSection::GetDisplayText() const { return displayText("Section", no, name); }

std::vector<std::pair<std::string, std::string>> CSection::CheckConsistency() const {
  auto problems = CheckPedestrianPolygon(points);
  // Key 0 means that no level was chosen. A key that is set passes here whether or not such a
  // level exists.
  if (!level.key) problems.push_back({"level", "the level the section lies on"});
  return problems;
}

CPedestrianAreaMeasurement::CPedestrianAreaMeasurement() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianAreaMeasurement, "areaMeasurement", "areaMeasurements") {
  t.Attr("no", &CPedestrianAreaMeasurement::no, 0u).Key();
  t.Attr("name", &CPedestrianAreaMeasurement::name, std::string());
  t.List("sections", &CPedestrianAreaMeasurement::sections);
}

// An object outside a network gives an empty list. With sections {3, 5, 3} and no section 5 in the
// network, the result holds section 3 once.
std::vector<const CSection*> CPedestrianAreaMeasurement::GetSections() const {
  std::vector<const CSection*> result;
  const CNetworkBase* network = GetNetwork();
  if (!network) return result;
  for (uint32_t number : sections) {
    const CSection* section = network->GetManager<CSection>().GetNoThrow(number);
    if (section && std::find(result.begin(), result.end(), section) == result.end()) result.push_back(section);
  }
  return result;
}

std::string CPedestrianAreaMeasurement::GetDisplayText() const { return displayText("Area measurement", no, name); }

std::vector<std::pair<std::string, std::string>> CPedestrianAreaMeasurement::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // An empty list needs its own test, because the check of the numbers below finds nothing to
  // report in it.
  if (sections.empty()) problems.push_back({"sections", "at least one section"});
  CheckNumbersExist(*this, "sections", sections, kNetObjectTypeSection, problems);
  return problems;
}
