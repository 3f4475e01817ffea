// Feeds arbitrary bytes to the engine-map reader as the text of a map file,
// then looks the map up as each kind at ordinary, extreme and undefined
// operating points. Any outcome but a map or a refusal is a finding: a
// crash, a sanitizer report, a hang or an exception.

#include "emission/emission_data.h"
#include "emission/gearing.h"
#include "emission/engine_maps.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolvan::emission;
  TKennfeld map;
  if (ParseKennfeldText(std::string_view(reinterpret_cast<const char*>(data), size), map) != MapParseError::None)
    return 0;
  constexpr double kHuge = std::numeric_limits<double>::max();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double points[] = {0.0, 13.9, -5.0, kHuge, -kHuge, kNaN};
  for (MapKind kind : {MapKind::Speed, MapKind::SpeedAndPower, MapKind::RelativePower}) {
    // A speed map keeps one column at most; the reader's caller refuses more.
    if (kind == MapKind::Speed && map.columns != 1) continue;
    map.type = kind;
    for (double x : points) {
      TEmissionData emission;
      emission.relativePower = x;
      emission.relativeEngineSpeed = -x;
      aktualisiere_abgas(DrivingState{x, x, 1000.0, 100.0, 0.0}, emission, map, Schadstoff::CO2);
    }
  }
  return 0;
}
