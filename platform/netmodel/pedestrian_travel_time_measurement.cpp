/*
 * Defines the attributes of a pedestrian travel time measurement, its display text and the check
 * that both of its areas are set.
 */
#include "platform/netmodel/pedestrian_travel_time_measurement.h"

#include "platform/netmodel/pedestrian_area.h"

CPedestrianTravelTimeMeasurement::CPedestrianTravelTimeMeasurement() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianTravelTimeMeasurement, "pedTravelTimeMeasurement", "pedTravelTimeMeasurements") {
  t.Attr("no", &CPedestrianTravelTimeMeasurement::no, 0u).Key();
  t.Attr("name", &CPedestrianTravelTimeMeasurement::name, std::string());
  t.Ref("startArea", &CPedestrianTravelTimeMeasurement::startArea);
  t.Ref("endArea", &CPedestrianTravelTimeMeasurement::endArea);
}

std::string CPedestrianTravelTimeMeasurement::GetDisplayText() const {
  std::string text = "Pedestrian travel time measurement " + std::to_string(no);
  // The colon appears only with a name: number 2 without one gives "Pedestrian travel time
  // measurement 2".
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianTravelTimeMeasurement::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Each area is judged by its key alone, and both can be reported at once. Using the same area
  // for start and end is not reported.
  if (!startArea.key) problems.push_back({"startArea", "the pedestrian area where the measurement starts"});
  if (!endArea.key) problems.push_back({"endArea", "the pedestrian area where the measurement ends"});
  return problems;
}
