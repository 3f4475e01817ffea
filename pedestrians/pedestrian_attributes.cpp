// What automation reads of a running pedestrian.

#include "kernel/step/clock.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "pedestrians/queue_store.h"
#include "platform/zutils/units.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/simulation.h"

#include <boost/format.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace zolvan::pedestrians {
namespace {


// Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 comes out as 0.3, not
// 0.30000000000000004. Very large and very small values switch to exponent form, as %g does.
std::string number(double v) { return (boost::format("%.15g") % v).str(); }
std::string point(const CWorldPoint& p) { return number(p.x) + " " + number(p.y) + " " + number(p.z); }
// For numbers where 0 means that there is no such object: the attribute is then an empty text, not
// "0".
std::string numberOrEmpty(uint32_t n) { return n ? std::to_string(n) : std::string(); }

// The time of day of a simulation second: the run's start time added,
// "hh:mm:ss" with hundredths where there are any; past midnight the next
// day starts at 00:00:00.
std::string timeOfDay(const CNetwork& network, double second) {
  constexpr long long kHundredthsPerDay = 24LL * 3600 * 100;
  // Rounding to whole hundredths comes before the split, so that a carry runs through: 59.999 s
  // becomes 6000 hundredths and reads 00:01:00. The remainder is taken twice because % keeps the
  // sign of a negative time; adding one day brings it back into 0 to 8639999. A start of 86390
  // plus 15.25 s leaves 525 hundredths, hence 00:00:05.25.
  const long long hundredths =
      (std::llround((network.GetSimulation().startTm + second) * 100.0) % kHundredthsPerDay + kHundredthsPerDay) %
      kHundredthsPerDay;
  const long long whole = hundredths / 100;
  const int fraction = static_cast<int>(hundredths % 100);
  char text[32];
  if (fraction == 0)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02d", whole / 3600, whole / 60 % 60, whole % 60,
                  fraction);
  return text;
}

// The result is a reference, so the fallback for a network without a queue handler is a static
// empty store that outlives the call. The queue readers can thus ask without checking for a
// handler first.
const PedQueue::PedQueueDataManager& queueStore(const CPedestrianSimData& p) {
  static const PedQueue::PedQueueDataManager none;
  const PedQueue::PedQueueDataHandler* handler = GetQueueHandler(p.GetNetwork());
  return handler ? handler->GetStore() : none;
}

using Reader = std::function<std::string(const CPedestrianSimDataHandlerImpl&, const CPedestrianSimData&)>;

// The one table behind both the list of names and the reading of values: an entry added here turns
// up in both, in table order. It is built at the first call and shared by later ones, so a reader
// must work from its two arguments and hold nothing of a single pedestrian. Names have to be
// unique, as the look-up stops at the first match.
const std::vector<std::pair<std::string, Reader>>& readers() {
  using H = CPedestrianSimDataHandlerImpl;
  using P = CPedestrianSimData;
  static const std::vector<std::pair<std::string, Reader>> table = {
      {"no", [](const H&, const P& p) { return std::to_string(p.GetNumber()); }},
      {"pedType",
       [](const H&, const P& p) { return p.GetPedestrianType() ? std::to_string(p.GetPedestrianType()->GetNo()) : ""; }},
      {"pos", [](const H&, const P& p) { return point(p.GetPosition()); }},
      {"coordFront", [](const H&, const P& p) { return point(p.GetFrontPoint()); }},
      {"coordRear", [](const H&, const P& p) { return point(p.GetRearPoint()); }},
      {"heading", [](const H&, const P& p) { return point(p.GetHeading()); }},
      {"level",
       [](const H&, const P& p) {
         // Empty while the pedestrian has no current level; "displayLevel" further down has
         // fallbacks for that case.
         const CLevel* level = p.GetCurrentLevel();
         return level ? std::to_string(level->GetNo()) : std::string();
       }},
      {"speed", [](const H&, const P& p) { return number(p.GetSpeed() * ZUtils::kMpsToKmh); }},
      {"desiredSpeed", [](const H&, const P& p) { return number(p.GetDesiredSpeed() * ZUtils::kMpsToKmh); }},
      {"area",
       [](const H& h, const P& p) {
         // The number alone does not tell an area from a ramp or a link, so the type decides
         // first: on area 5 this gives "5" while "ramp" stays empty.
         return p.GetWalkingObject().GetTypeNumber() == kNetObjectTypePedestrianArea
                    ? std::to_string(h.GetPedestrianWalkingObjectNo(p))
                    : std::string();
       }},
      {"ramp",
       [](const H& h, const P& p) {
         return p.GetWalkingObject().GetTypeNumber() == kNetObjectTypePedestrianRamp
                    ? std::to_string(h.GetPedestrianWalkingObjectNo(p))
                    : std::string();
       }},
      {"walkingObjectNo", [](const H& h, const P& p) { return numberOrEmpty(h.GetPedestrianWalkingObjectNo(p)); }},
      {"walkingObjectType", [](const H& h, const P& p) { return std::to_string(h.GetPedestrianWalkingObjectType(p)); }},
      {"destination",
       [](const H& h, const P& p) {
         // An area or a ramp may be the target, and the number does not say which; 0 means neither
         // and becomes an empty text.
         const uint32_t n = h.GetPedestrianTargetObjectNo(p);
         return n ? std::to_string(n) : std::string();
       }},
      {"reachedObjectNo", [](const H& h, const P& p) { return numberOrEmpty(h.GetPedestrianReachedObjectNo(p)); }},
      {"reachedObjectType", [](const H& h, const P& p) { return std::to_string(h.GetPedestrianReachedObjectType(p)); }},
      {"partialRoute", [](const H& h, const P& p) { return numberOrEmpty(h.GetPedestrianPartialRouteNo(p)); }},
      {"partialRoutingDecision",
       [](const H& h, const P& p) { return numberOrEmpty(h.GetPedestrianPartialDecisionNo(p)); }},
      {"remainingDistance",
       [](const H& h, const P& p) {
         // Filled by the call in the condition below before it is formatted; when the handler has
         // no distance, the 0.0 is not shown.
         double distance = 0.0;
         return h.GetPedestrianRemainingDistance(p, distance) ? number(distance) : std::string();
       }},
      {"staticRoute",
       [](const H&, const P& p) {
         // The route number is qualified by its decision: route 2 of decision 7 reads "7-2".
         // Without a decision the text is empty, not half a key.
         const CPedestrianRouteStatic* r = p.GetStaticRoute();
         return r && r->GetRoutingDecision() ? std::to_string(r->GetRoutingDecision()->GetNo()) + "-" +
                                                   std::to_string(r->GetNo())
                                             : std::string();
       }},
      {"partition",
       [](const H&, const P& p) {
         const CPartition* partition = p.GetCurrentPartition();
         return partition ? std::to_string(partition->GetId()) : std::string();
       }},
      {"partitionColor", [](const H& h, const P& p) { return std::to_string(h.GetPedestrianPartitionColor(p)); }},
      {"neighbourColor", [](const H& h, const P& p) { return std::to_string(h.GetPedestrianNeighbourColor(p)); }},
      {"displayLevel",
       [](const H& h, const P& p) {
         // Differs from "level" for a pedestrian in a vehicle or on a ramp, where the handler
         // picks the level of the vehicle's link or the ramp's start level.
         const CLevel* level = h.GetPedestrianDisplayLevel(p);
         return level ? std::to_string(level->GetNo()) : std::string();
       }},
      {"modelIndex", [](const H& h, const P& p) { return numberOrEmpty(h.GetPedestrianModelIndex(p)); }},
      {"simSec", [](const H&, const P&) { return number(run::SimulationSecond()); }},
      {"timeOfDay", [](const H&, const P& p) { return timeOfDay(p.GetNetwork(), run::SimulationSecond()); }},
      {"entryTime", [](const H&, const P& p) { return number(p.GetEntryTime()); }},
      {"entryTimeOfDay", [](const H&, const P& p) { return timeOfDay(p.GetNetwork(), p.GetEntryTime()); }},
      {"timeInNetwork", [](const H& h, const P& p) { return number(h.GetPedestrianTimeInNetwork(p)); }},
      {"distanceTravelled", [](const H&, const P& p) { return number(p.GetDistanceTravelled()); }},
      {"timeDelay", [](const H&, const P& p) { return number(p.GetTimeDelay()); }},
      {"timeGain", [](const H&, const P& p) { return number(p.GetTimeGain()); }},
      {"length", [](const H&, const P& p) { return number(p.GetLength()); }},
      {"width", [](const H&, const P& p) { return number(p.GetWidth()); }},
      {"height", [](const H&, const P& p) { return number(p.GetHeight()); }},
      {"color1", [](const H&, const P& p) { return std::to_string(p.GetColor1()); }},
      {"color2", [](const H&, const P& p) { return std::to_string(p.GetColor2()); }},
      {"color3", [](const H&, const P& p) { return std::to_string(p.GetColor3()); }},
      {"color4", [](const H&, const P& p) { return std::to_string(p.GetColor4()); }},
      {"ptState", [](const H& h, const P& p) { return std::to_string(h.GetPedestrianPTState(p)); }},
      {"onEscalator", [](const H&, const P& p) { return std::string(p.HasEscalator() ? "true" : "false"); }},
      // The queue values; empty while the pedestrian is in no queue.
      {"queuingArea",
       [](const H&, const P& p) {
         const uint32_t area = PedQueue::PedQueueGetQueuingAreaNo(queueStore(p), p.GetNumber());
         return area ? std::to_string(area) : std::string();
       }},
      {"distToQueueStart",
       [](const H&, const P& p) {
         // The -1.0 is no result: the text is empty unless the call reports that it found a
         // distance.
         double distance = -1.0;
         return PedQueue::PedQueueGetDistanceToQueueStart(queueStore(p), p.GetNumber(), distance) ? number(distance)
                                                                                                 : std::string();
       }},
      {"timeInQueue",
       [](const H&, const P& p) {
         // A negative time means that there is no current queue, while 0 is a real value and reads
         // "0".
         const double t = PedQueue::PedQueueGetTimeInCurrentQueue(queueStore(p), p.GetNumber());
         return t < 0.0 ? std::string() : number(t);
       }},
      {"totalTimeInQueues",
       [](const H&, const P& p) { return number(PedQueue::PedQueueGetTotalTimeInQueues(queueStore(p), p.GetNumber())); }},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& PedestrianAttributeNames() {
  // Copied from the table once, at the first call, so the returned reference stays valid and the
  // order is that of the table.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [name, reader] : readers()) n.push_back(name);
    return n;
  }();
  return names;
}

// Finds the pedestrian first, then the attribute. Success writes just `value` and failure just
// `error`, so the caller must go by the result and not by whether a text is empty. A network
// without a pedestrian handler is reported like an unknown number. The parameter `number` hides
// the formatting function of the same name in this body.
bool GetPedestrianAttValue(const CNetwork& network, uint32_t number, const std::string& name, std::string& value,
                           std::string& error) {
  const CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  const CPedestrianSimData* p = handler ? handler->Find(number) : nullptr;
  if (!p) {
    error = "The pedestrian " + std::to_string(number) + " does not exist.";
    return false;
  }
  // The names are compared exactly, including case. An empty `value` is still a success: the
  // attribute exists but has nothing to show at the moment.
  for (const auto& [n, reader] : readers())
    if (n == name) {
      value = reader(*handler, *p);
      return true;
    }
  error = "The pedestrian has no attribute \"" + name + "\".";
  return false;
}

// Writes one of the four colours into the running pedestrian's record. The pedestrian, the
// attribute name and the text are checked in that order, and the record is touched only after all
// three have passed, so a failed call changes nothing but `error`.
bool SetPedestrianAttValue(CNetwork& network, uint32_t number, const std::string& name, const std::string& value,
                           std::string& error) {
  CPedestrianSimDataHandlerImpl* handler = GetPedestrianHandler(network);
  CPedestrianSimData* p = handler ? handler->Find(number) : nullptr;
  if (!p) {
    error = "The pedestrian " + std::to_string(number) + " does not exist.";
    return false;
  }
  // This map is the list of what can be set. A name that can be read but is not in it, such as
  // "speed", ends in the error below.
  const std::map<std::string, void (CPedestrianSimData::*)(uint32_t)> setters = {
      {"color1", &CPedestrianSimData::SetColor1},
      {"color2", &CPedestrianSimData::SetColor2},
      {"color3", &CPedestrianSimData::SetColor3},
      {"color4", &CPedestrianSimData::SetColor4}};
  auto it = setters.find(name);
  if (it == setters.end()) {
    error = "The attribute \"" + name + "\" of a pedestrian cannot be set.";
    return false;
  }
  std::size_t used = 0;
  unsigned long long colour = 0;
  try {
    // Base 0 goes by the prefix: "255" and "0xFF" both give 255, and a leading 0 means octal, so
    // "010" gives 8. Text without a number, an empty one included, and numbers beyond 64 bits
    // throw and end up as used = 0.
    colour = std::stoull(value, &used, 0);
  } catch (...) {
    used = 0;
  }
  // The whole text must have been consumed: "12abc" stops at used = 2 of 5 characters and is
  // refused. The 64-bit variable lets 4294967296 be seen as too large here, where the cast below
  // would cut it to 0.
  if (used == 0 || used != value.size() || colour > 0xFFFFFFFFull) {
    error = "A colour is a whole number from 0 to 4294967295, got \"" + value + "\".";
    return false;
  }
  (p->*(it->second))(static_cast<uint32_t>(colour));
  return true;
}

}  // namespace zolvan::pedestrians
