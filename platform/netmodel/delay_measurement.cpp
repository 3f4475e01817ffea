/*
 * Registers the attributes of a delay measurement and turns the stored measurement numbers into
 * objects of the network, looking them up anew on each call.
 */
#include "platform/netmodel/delay_measurement.h"

#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"

CDelayMeasurement::CDelayMeasurement() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CDelayMeasurement, "delayMeasurement", "delayMeasurements") {
  t.Attr("no", &CDelayMeasurement::no, 0u).Key();
  t.Attr("name", &CDelayMeasurement::name, std::string());
  t.List("vehicleTravelTimeMeasurements", &CDelayMeasurement::vehicleTravelTimeMeasurements);
}

std::vector<CVehicleTravelTimeMeasurement*> CDelayMeasurement::GetVehicleTravelTimeMeasurements() const {
  std::vector<CVehicleTravelTimeMeasurement*> out;
  // Without a network the result is empty, and a number that has no measurement is skipped, so
  // indices here need not match those of the stored list.
  if (const CNetworkBase* net = GetNetwork())
    for (uint32_t n : vehicleTravelTimeMeasurements)
      if (auto* m = net->GetManager<CVehicleTravelTimeMeasurement>().GetNoThrow(n)) out.push_back(m);
  return out;
}

std::vector<std::pair<std::string, std::string>> CDelayMeasurement::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // The getter drops unknown numbers silently; this check is where they can come to light.
  CheckNumbersExist(*this, "vehicleTravelTimeMeasurements", vehicleTravelTimeMeasurements,
                    kNetObjectTypeVehicleTravelTimeMeasurement, problems);
  return problems;
}
