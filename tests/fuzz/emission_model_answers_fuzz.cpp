// Feeds arbitrary bytes to the taking of an external emission library's
// answers, as the emission step takes them for one vehicle, step after step.
// A refused answer is no finding; a crash, a sanitizer report, an exception,
// or a vehicle left with a value that is no rate (not finite, negative, or
// above kLargestExternalRate g/s) is.
//
// Input layout: one step after another, each a byte whose bit 0 says
// whether the library computes the vehicle (ExecuteCommand 3), then for the
// twelve pollutants in turn a byte whose bit 0 says whether GetValue answers
// and the 8 bytes of its double (little-endian); missing bytes read as 0.

#include "emission/emission_data.h"
#include "emission/external_model.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace zolvan::emission;

constexpr std::size_t kMostSteps = 64;

const uint8_t* gInput = nullptr;
std::size_t gSize = 0;
std::size_t gAt = 0;

uint8_t takeByte() { return gAt < gSize ? gInput[gAt++] : 0; }

double takeDouble() {
  unsigned char bytes[sizeof(double)];
  for (unsigned char& b : bytes) b = takeByte();
  double value = 0.0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

int32_t setValue(int32_t, int32_t, int32_t, int32_t, double, const char*) { return 1; }

int32_t getValue(int32_t, int32_t, int32_t, int32_t*, double* real, const char**) {
  const bool answers = (takeByte() & 1u) != 0;
  const double value = takeDouble();
  if (!answers) return 0;
  *real = value;
  return 1;
}

int32_t executeCommand(int32_t) { return (takeByte() & 1u) != 0 ? 1 : 0; }

bool isRate(double value) { return value >= 0.0 && value <= kLargestExternalRate; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A refused calculation is reported as an assertion, and counted: the
  // line on standard error for each would slow the fuzzer tenfold.
  static const bool quiet = (ZUtils::SetAssertReportHook([](const ZUtils::AssertReport&) {}), true);
  (void)quiet;
  gInput = data;
  gSize = size;
  gAt = 0;
  UseExternalEmissionModel({setValue, getValue, executeCommand});
  CVehicleType type;
  type.no = 300;
  type.extEmissionModel = true;
  TEmissionData emission;
  zolvan::kernel::TSimFahrzeug record(1);
  record.vehicleType = &type;
  record.speed = 13.9;
  record.weight = 1.5;
  record.emissionData = &emission;
  zolvan::kernel::TFahrzeug vehicle;
  vehicle.kind = zolvan::kernel::kKindCar;
  vehicle.number = 7;
  vehicle.simVehicle = &record;
  for (std::size_t step = 0; step < kMostSteps && gAt < gSize; ++step) {
    call_external_emission_model(vehicle, 0.1, 0.1 * static_cast<double>(step + 1));
    for (double value : emission.pollutants)
      if (!isRate(value)) __builtin_trap();
  }
  record.emissionData = nullptr;
  UnloadExternalEmissionModel();
  return 0;
}
