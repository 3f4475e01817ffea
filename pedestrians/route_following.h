#pragma once
// Route choice at inputs and on static routing decisions.

#include <cstdint>

class CNetwork;
class CPedestrianInput;
class CPedestrianRouteStatic;
class CPedestrianType;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::pedestrians {

// The route a new pedestrian of `type` takes at the input: the static
// decisions on the input's area that affect the type, by ascending number,
// each drawing with `generator` for the current interval of set 11 (the
// routes' own relative flows when the network has no such set); the first
// route drawn. Null, with the run's abort flag raised, when none gives one.
CPedestrianRouteStatic* ChooseStaticRouteAtInput(CNetwork& network, const CPedestrianInput& input,
                                                 const CPedestrianType* type,
                                                 ZUtils::CSimpleRandomNumberGenerator& generator);

}  // namespace zolvan::pedestrians
