/*
 * Reads and writes simulated vehicles by attribute name, with every value passed as text. A table
 * built once maps each name to a getter and, for settable attributes, a setter; both are handed
 * the handler and the vehicle at call time, so the table holds nothing of a particular run. The
 * functions at the end first find the vehicle, then the table entry, then the handler, and call
 * the entry. Setters parse and range-check their text before they call the handler, so a text
 * refused by a parser changes nothing. Failures leave as CCOMException.
 */
#include "app/com_vehicle_handler.h"

#include "app/com_exception.h"
#include "emission/emission.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_sim_data_handler.h"

#include <array>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <sstream>

namespace zolvan::app {
namespace {

using Handler = simdata::CVehicleSimDataHandlerImpl;
using Vehicle = kernel::TFahrzeug;

// Upper bound for the state3D setter, which narrows the parsed number to uint8_t. Without this
// limit 256 would wrap to 0. The message text of that setter spells out 255 itself, so the two
// have to change together.
constexpr int32_t kMaxState3D = std::numeric_limits<uint8_t>::max();

// Prints at most 15 significant digits (17 less 2 for an IEEE double), so 0.1 comes out as 0.1 and
// not as 0.10000000000000001. The price is that a value read back may differ in its last bits.
// Very large or small values switch to exponent form, such as 1e+20.
std::string formatDouble(double value) {
  std::ostringstream text;
  // A new stream takes the global locale, which could bring in a decimal comma or digit grouping;
  // the classic locale keeps the text the same on each machine.
  text.imbue(std::locale::classic());
  text << std::setprecision(std::numeric_limits<double>::max_digits10 - 2) << value;
  return text.str();
}
std::string formatBool(bool value) { return value ? "true" : "false"; }
// Three numbers parted by single blanks; segmentPositionsText puts two such points in a row, so a
// reader has to split by count.
std::string formatPoint(const CWorldPoint& p) {
  return formatDouble(p.x) + " " + formatDouble(p.y) + " " + formatDouble(p.z);
}
// Empty when the availability rule says the vehicle has no such value.
std::string when(bool available, const std::string& text) { return available ? text : std::string(); }

// Objects by their number; empty for none.
template <class T>
std::string keyText(const T* object) {
  // A null object gives an empty text, which lets the table pass the handler's pointers on without
  // testing them first.
  return object ? std::to_string(object->GetNo()) : std::string();
}
// Lanes give their number through GetNumber, not GetNo. For a lane pointer this plain overload is
// preferred to the equally good template, so the template body is not used for it.
std::string keyText(const CLane* lane) { return lane ? std::to_string(lane->GetNumber()) : std::string(); }
std::string keyText(const CPTLine* line) { return line ? std::to_string(line->GetNo()) : std::string(); }
std::string keyText(const CPTStop* stop) { return stop ? std::to_string(stop->GetNo()) : std::string(); }

// The enumeration counts from 1 and the array from 0, hence the minus 1: value 4 reads index 3,
// "EVC_COM". The index is not checked, so the value must lie in 1 to 4. The names are also what
// parseExtControl accepts, so renaming one changes the input as well as the output.
const char* name(simdata::ExtControl value) {
  static const char* const names[] = {"EVC_NOT", "EVC_DDE", "EVC_EVF", "EVC_COM"};
  return names[static_cast<int32_t>(value) - 1];
}
// Holds names for the values 1 to 13, in the order of the enumeration; a new state needs its name
// at the matching place, or later states are reported under the wrong one.
const char* name(simdata::InteractionState value) {
  static const char* const names[] = {"Free",      "CloseUp",  "Follow", "BrakeAX", "BrakeBX", "BrakeZX", "BrakeLC",
                                      "BrakeCoop", "External", "Pass",   "Sleep",   "Dwell",   "Count"};
  return names[static_cast<int32_t>(value) - 1];
}
// Values 1 to 9, shared by the attributes interactionTargetType and leadTargetType.
const char* name(simdata::TargetType value) {
  static const char* const names[] = {"None",         "Vehicle",          "SignalHead", "PriorityRule", "ConflictArea",
                                      "ReducedSpeedArea", "StopSign",     "PTStop",     "ParkingLot"};
  return names[static_cast<int32_t>(value) - 1];
}
// Values 1 to 3, with "None" as an ordinary value: laneChangeSide therefore never turns into an
// empty text.
const char* name(simdata::Side value) {
  static const char* const names[] = {"None", "Left", "Right"};
  return names[static_cast<int32_t>(value) - 1];
}
// Values 1 to 8, shifted by one as in the other name tables: value 5 gives "Parking".
const char* name(simdata::VehicleRoutingDecisionType value) {
  static const char* const names[] = {"None",    "Static",  "Partial", "PTPartial",
                                      "Parking", "Dynamic", "Closure", "ManagedLanes"};
  return names[static_cast<int32_t>(value) - 1];
}

// Common exit of the parsers, so that each refusal names the attribute, the accepted form and the
// text received. Being noreturn, it lets parseExtControl end on this call without a return
// statement.
[[noreturn]] void refuse(const std::string& attribute, const std::string& expected, const std::string& text) {
  throw CCOMException(
      ZUtils::Utf8ToWide("The attribute " + attribute + " expects " + expected + ", got \"" + text + "\"."));
}

// A finite number in [minimum, maximum].
double parseNumber(const std::string& attribute, const std::string& text, double minimum, double maximum,
                   const std::string& expected) {
  // Leading blanks are skipped by the extraction, but the whole rest must be the number: " 50"
  // passes, while "50 ", "50km" and "1,5" stop short of the end and are refused. An empty text
  // fails at once.
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  // The end-of-text test is what catches trailing characters. The isfinite test is needed beside
  // the range, because both comparisons are false for NaN and would let it through. Both bounds
  // are inclusive.
  if (!(in >> value) || !in.eof() || !std::isfinite(value) || value < minimum || value > maximum)
    refuse(attribute, expected, text);
  return value;
}

// A whole number in [minimum, maximum].
int64_t parseWhole(const std::string& attribute, const std::string& text, int64_t minimum, int64_t maximum,
                   const std::string& expected) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  long long value = 0;
  // Reading stops at a decimal point, so "3.0" is refused although it is whole. Digits beyond the
  // range of long long make the extraction fail and end in the same refusal, so callers can narrow
  // the result to the type whose limits they passed.
  if (!(in >> value) || !in.eof() || value < minimum || value > maximum) refuse(attribute, expected, text);
  return value;
}

// The largest double as upper bound means that only negative and non-finite speeds are refused; 0
// is accepted.
double parseKmh(const std::string& attribute, const std::string& text) {
  return parseNumber(attribute, text, 0.0, std::numeric_limits<double>::max(), "a speed of 0 km/h or more");
}
// The range is that of a signed integer: 4294967295 is refused, and the same 32 bits have to be
// given as -1.
int32_t parseColour(const std::string& attribute, const std::string& text) {
  return static_cast<int32_t>(parseWhole(attribute, text, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max(), "a colour as a 32-bit integer"));
}
// `expected` says what a value above 0 is ("a length above 0 m").
double parsePositive(const std::string& attribute, const std::string& text, const std::string& expected) {
  // parseNumber takes its lower bound as allowed, so 0 gets past it and has to be turned away by
  // the test that follows. Both refusals carry the same wording.
  const double value = parseNumber(attribute, text, 0.0, std::numeric_limits<double>::max(), expected);
  if (value <= 0.0) refuse(attribute, expected, text);
  return value;
}

// Accepts the exact name or its number, so "EVC_EVF" and "3" both match in the third round. The
// comparison is by text: other capitals, " 3" or "03" match nothing and end in the refusal. The
// upper limit 4 must keep to the length of the name table.
simdata::ExtControl parseExtControl(const std::string& text) {
  for (int32_t value = 1; value <= 4; ++value) {
    const auto control = static_cast<simdata::ExtControl>(value);
    if (text == name(control) || text == std::to_string(value)) return control;
  }
  refuse("extControl", "EVC_NOT, EVC_DDE, EVC_EVF or EVC_COM (1 to 4)", text);
}

// The vehicle of the running simulation or replay with that number, in a lane.
Vehicle& requireVehicle(int32_t number) {
  // The condition covers both run states, as || binds tighter than the question mark. Outside a
  // run the number is not looked up at all and counts as not found.
  Vehicle* vehicle =
      run::IsSimulationRunning() || run::IsAnimationRunning() ? kernel::FindVehicleByNumber(number) : nullptr;
  // An unknown number, a vehicle without simVehicle and one without a lane all give the same
  // message. VehicleNumbersInNetwork filters by the same conditions, so keep the two in step: a
  // number listed there should be accepted here.
  if (!vehicle || !vehicle->simVehicle || !vehicle->lane)
    throw CCOMException(ZUtils::Utf8ToWide("The vehicle " + std::to_string(number) + " does not exist."));
  return *vehicle;
}

// The vehicle handler of the running simulation's registry.
const Handler& requireHandler() {
  // Each step may come up empty: no network, a data handler of another class (the cast then gives
  // null), or a registry without a vehicle handler. All of them end in the one exception, so
  // callers get a usable reference or none.
  CNetwork* network = GetGlobalNetwork();
  auto* registry =
      network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler()) : nullptr;
  const Handler* handler = registry ? registry->GetVehicleSimDataHandler() : nullptr;
  if (!handler) throw CCOMException("No simulation run is active.");
  return *handler;
}

// One row of the attribute table. Since the setter defaults to an empty function, a row that lists
// a getter alone is read-only without saying so.
struct VehicleAttribute {
  std::function<std::string(const Handler&, Vehicle&)> get;
  // Empty for a read-only attribute.
  std::function<void(const Handler&, Vehicle&, const std::string&)> set = {};
};

// Colour n (1 to 4), settable.
VehicleAttribute colourAttribute(int index) {
  // The index counts from 0 and the public name from 1: index 0 serves "color1". The setter keeps
  // its own copy of the name for error messages, because it outlives this call.
  const std::string attribute = "color" + std::to_string(index + 1);
  return {[index](const Handler& h, Vehicle& v) { return std::to_string(h.GetColor(v, index)); },
          [index, attribute](const Handler& h, Vehicle& v, const std::string& text) {
            const int32_t colour = parseColour(attribute, text);
            // Reading takes the index as an argument, but writing has a separate method for each
            // colour. The table passes 0 to 3 only, so the default branch stands for index 3.
            switch (index) {
              case 0: h.SetColor1(v, colour); break;
              case 1: h.SetColor2(v, colour); break;
              case 2: h.SetColor3(v, colour); break;
              default: h.SetColor4(v, colour); break;
            }
          }};
}

// Gives six numbers per segment, front point then rear point, with "; " between segments. Two
// segments read "x y z x y z; x y z x y z".
std::string segmentPositionsText(const Handler& h, Vehicle& v) {
  std::string text;
  for (const kernel::SegmentPosition& segment : h.GetElementPositions(v, true)) {
    const auto& front = segment.points[3];
    const auto& rear = segment.points[4];
    // Putting the separator before each segment but the first avoids a trailing one; a vehicle
    // without segments gives an empty text.
    if (!text.empty()) text += "; ";
    text += formatPoint({front[0], front[1], front[2]}) + " " + formatPoint({rear[0], rear[1], rear[2]});
  }
  return text;
}

// The vehicle's pollutants of the current step in g/s, read-only; empty
// for a vehicle without emission record (created while emissions were off)
// and for a pollutant not computed for it (no engine map of its layer, not
// answered by the external model).
std::map<std::string, VehicleAttribute> withEmissionAttributes(std::map<std::string, VehicleAttribute> table) {
  // Position i here names the values computed[i] and pollutants[i], so the order must follow those
  // arrays; swapping two names would mislabel the values without any error. The list needs exactly
  // kSchadstoffCount names: more do not compile, and fewer leave null pointers that the loop would
  // use as keys.
  static constexpr std::array<const char*, emission::kSchadstoffCount> kNames = {
      "emissionBenzene", "emissionCO",   "emissionCO2", "emissionHC",           "emissionFuel", "emissionNMOG",
      "emissionNMHC",    "emissionNOx",  "emissionParticulates", "emissionSoot", "emissionSO2",  "emissionEvaporation"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // Adds the entry, or replaces one of the same name already in the table. The index is captured
    // by value, as the function runs long after the loop has ended.
    table[kNames[i]] = {[i](const Handler&, Vehicle& v) {
      const emission::TEmissionData* data = v.simVehicle ? v.simVehicle->emissionData : nullptr;
      const bool computed = data != nullptr && data->computed[i] != 0;
      // The inner condition looks redundant but is needed: the text argument is evaluated before
      // when() is entered, so without it a null data would be dereferenced.
      return when(computed, computed ? formatDouble(data->pollutants[i]) : std::string());
    }};
  }
  return table;
}

// Built on the first call and kept until the program ends, so references to its entries stay
// valid. To add an attribute, add a row: a getter alone makes it read-only, a second function
// makes it settable. Of two rows with the same name only one would be kept, without an error.
const std::map<std::string, VehicleAttribute>& vehicleAttributes() {
  using H = Handler;
  using V = Vehicle;
  using S = std::string;
  // The emission attributes are added to the finished list, so they are found by the same lookup
  // as the rows written here.
  static const std::map<std::string, VehicleAttribute> attributes = withEmissionAttributes({
      {"no", {[](const H& h, V& v) { return std::to_string(h.GetNumber(v)); }}},
      {"speed",
       {[](const H& h, V& v) { return formatDouble(h.GetSpeed(v)); },
        [](const H& h, V& v, const S& text) { h.SetSpeed(v, parseKmh("speed", text)); }}},
      {"desiredSpeed",
       {[](const H& h, V& v) { return formatDouble(h.GetDesiredSpeed(v)); },
        [](const H& h, V& v, const S& text) { h.SetDesiredSpeed(v, parseKmh("desiredSpeed", text)); }}},
      {"desSpeedQuantile",
       {[](const H& h, V& v) { return formatDouble(h.GetDesiredSpeedQuantile(v)); },
        [](const H& h, V& v, const S& text) {
          h.SetDesiredSpeedQuantile(v, parseNumber("desSpeedQuantile", text, 0.0, 1.0, "a share from 0 to 1"));
        }}},
      {"acceleration", {[](const H& h, V& v) { return formatDouble(h.GetAcceleration(v)); }}},
      {"color1", colourAttribute(0)},
      {"color2", colourAttribute(1)},
      {"color3", colourAttribute(2)},
      {"color4", colourAttribute(3)},
      {"state3D",
       {[](const H& h, V& v) { return std::to_string(h.GetCurrent3DState(v)); },
        [](const H& h, V& v, const S& text) {
          h.SetCurrent3DState(v, static_cast<uint8_t>(parseWhole("state3D", text, 0, kMaxState3D, "0 to 255")));
        }}},
      {"curParkLot", {[](const H& h, V& v) { return keyText(h.GetCurrentParkingLot(v)); }}},
      {"delayTime", {[](const H& h, V& v) { return formatDouble(h.GetDelayTime(v)); }}},
      // "none" clears the wish; a lane number sets it.
      {"desiredLane",
       {[](const H& h, V& v) { return when(h.HasDesiredLane(v), std::to_string(h.GetDesiredLane(v))); },
        [](const H& h, V& v, const S& text) {
          // Has to come before the number parser, which would refuse the word.
          if (text == "none") return h.ClearDesiredLane(v);
          // The upper bound stops one below kNoDesiredLane, so the value that marks the absence of
          // a wish cannot be set as a lane number. 0 is refused as well.
          h.SetDesiredLane(v, static_cast<int32_t>(parseWhole("desiredLane", text, 1, kernel::kNoDesiredLane - 1,
                                                              "a lane number from 1 or none")));
        }}},
      {"isChangingLane", {[](const H& h, V& v) { return formatBool(h.IsChangingLane(v)); }}},
      {"targetLane", {[](const H& h, V& v) { return std::to_string(h.GetTargetLane(v)); }}},
      {"destParkLot", {[](const H& h, V& v) { return keyText(h.GetDestinationParkingLot(v)); }}},
      {"destZone", {[](const H& h, V& v) { return keyText(h.GetDestinationZone(v)); }}},
      {"dwellTime",
       {[](const H& h, V& v) { return formatDouble(h.GetDwellTime(v)); },
        [](const H& h, V& v, const S& text) {
          h.SetDwellTime(v, parseNumber("dwellTime", text, 0.0, std::numeric_limits<double>::max(),
                                        "a time of 0 s or more"));
        }}},
      {"extControl",
       {[](const H& h, V& v) { return S(name(h.GetExternalControl(v))); },
        [](const H& h, V& v, const S& text) { h.SetExternalControl(v, parseExtControl(text)); }}},
      {"gap", {[](const H& h, V& v) { return formatDouble(h.GetGap(v)); }}},
      {"distToFrontElement", {[](const H& h, V& v) { return formatDouble(h.GetDistanceToFrontElement(v)); }}},
      {"height", {[](const H& h, V& v) { return formatDouble(h.GetHeight(v)); }}},
      {"interactionState", {[](const H& h, V& v) { return S(name(h.GetInteractionState(v))); }}},
      {"interactionTargetNo",
       {[](const H& h, V& v) {
         // Both arguments are evaluated before when() chooses, so the number is also fetched for a
         // vehicle without a target and then dropped. The same holds for the other rows that pass
         // a handler call as the text.
         return when(h.HasInteractionTargetNumber(v), std::to_string(h.GetInteractionTargetNumber(v)));
       }}},
      {"interactionTargetType",
       {[](const H& h, V& v) { return when(h.HasInteractionTargetType(v), name(h.GetInteractionTargetType(v))); }}},
      {"inQueue", {[](const H& h, V& v) { return formatBool(h.IsInQueue(v) != 0); }}},
      {"link", {[](const H& h, V& v) { return h.HasLane(v) ? keyText(h.GetLane(v)->GetLink()) : S(); }}},
      {"lane", {[](const H& h, V& v) { return keyText(h.GetLane(v)); }}},
      {"laneChangeSide", {[](const H& h, V& v) { return S(name(h.GetLaneChangeSide(v))); }}},
      {"lateralPos", {[](const H& h, V& v) { return formatDouble(h.GetLateralPosition(v)); }}},
      {"leadTargetNo",
       {[](const H& h, V& v) {
         return when(h.HasLeadingTargetNumber(v), std::to_string(h.GetLeadingTargetNumber(v)));
       }}},
      {"leadTargetType",
       {[](const H& h, V& v) { return when(h.HasLeadingTargetType(v), name(h.GetLeadingTargetType(v))); }}},
      {"length",
       {[](const H& h, V& v) { return formatDouble(h.GetLength(v)); },
        [](const H& h, V& v, const S& text) { h.SetLength(v, parsePositive("length", text, "a length above 0 m")); }}},
      {"model2D3D", {[](const H& h, V& v) { return keyText(h.GetModel2D3D(v)); }}},
      {"name",
       {[](const H& h, V& v) { return h.GetName(v); },
        [](const H& h, V& v, const S& text) { h.SetName(v, text); }}},
      {"nextLink", {[](const H& h, V& v) { return keyText(h.GetNextLink(v)); }}},
      {"nextNodeNo", {[](const H& h, V& v) { return std::to_string(h.GetNextNodeNumber(v)); }}},
      {"nextTripActivity",
       {[](const H& h, V& v) { return when(h.HasNextTripActivity(v), std::to_string(h.GetNextTripActivity(v))); }}},
      {"nextTripMinDuration",
       {[](const H& h, V& v) {
         return when(h.HasNextTripMinimumDuration(v), formatDouble(h.GetNextTripMinimumDuration(v)));
       }}},
      {"nextTripDepartureTime",
       {[](const H& h, V& v) {
         return when(h.HasNextTripDepartureTime(v), formatDouble(h.GetNextTripDepartureTime(v)));
       }}},
      {"nextTripDestZone", {[](const H& h, V& v) { return keyText(h.GetNextTripDestinationZone(v)); }}},
      {"numStops", {[](const H& h, V& v) { return std::to_string(h.GetNumberOfStops(v)); }}},
      {"occupancy",
       {[](const H& h, V& v) { return std::to_string(h.GetOccupancy(v)); },
        [](const H& h, V& v, const S& text) {
          h.SetOccupancy(v, static_cast<int32_t>(parseWhole("occupancy", text, 0, std::numeric_limits<int32_t>::max(),
                                                             "a number of persons from 0")));
        }}},
      {"origParkLot", {[](const H& h, V& v) { return keyText(h.GetOriginParkingLot(v)); }}},
      {"origZone", {[](const H& h, V& v) { return keyText(h.GetOriginZone(v)); }}},
      {"pathNo", {[](const H& h, V& v) { return std::to_string(h.GetPathNumber(v)); }}},
      {"inNetwork", {[](const H& h, V& v) { return formatBool(h.IsInNetwork(v)); }}},
      {"pos", {[](const H& h, V& v) { return formatDouble(h.GetPosition(v)); }}},
      {"power", {[](const H& h, V& v) { return formatDouble(h.GetPower(v)); }}},
      {"prevNodeNo", {[](const H& h, V& v) { return std::to_string(h.GetPreviousNodeNumber(v)); }}},
      {"ptAlighting",
       {[](const H& h, V& v) { return when(h.HasPTAlightingCount(v), std::to_string(h.GetPTAlightingCount(v))); }}},
      {"ptMeanWaitTime",
       {[](const H& h, V& v) { return when(h.HasPTMeanWaitingTime(v), formatDouble(h.GetPTMeanWaitingTime(v))); }}},
      {"ptBoarding",
       {[](const H& h, V& v) { return when(h.HasPTBoardingCount(v), std::to_string(h.GetPTBoardingCount(v))); }}},
      {"ptCourse", {[](const H& h, V& v) { return when(h.HasPTCourse(v), std::to_string(h.GetPTCourse(v))); }}},
      {"ptRemainingDwellTime",
       {[](const H& h, V& v) {
         return when(h.HasPTRemainingDwellTime(v), formatDouble(h.GetPTRemainingDwellTime(v)));
       }}},
      {"ptDelay", {[](const H& h, V& v) { return when(h.HasPTDelay(v), formatDouble(h.GetPTDelay(v))); }}},
      {"ptLine", {[](const H& h, V& v) { return keyText(h.GetPTLine(v)); }}},
      {"ptStopDwellTime",
       {[](const H& h, V& v) { return when(h.HasPTStopDwellTime(v), formatDouble(h.GetPTStopDwellTime(v))); }}},
      {"ptStop", {[](const H& h, V& v) { return keyText(h.GetPTStop(v)); }}},
      {"isPT", {[](const H& h, V& v) { return formatBool(h.IsPublicTransportVehicle(v)); }}},
      {"ptTotalDwellTime", {[](const H& h, V& v) { return formatDouble(h.GetPTTotalDwellTime(v)); }}},
      {"ptWaiting",
       {[](const H& h, V& v) {
         return when(h.HasPTWaitingPassengerCount(v), std::to_string(h.GetPTWaitingPassengerCount(v)));
       }}},
      {"queueEncounters", {[](const H& h, V& v) { return std::to_string(h.GetNumberOfQueueEncounters(v)); }}},
      {"queueTime", {[](const H& h, V& v) { return formatDouble(h.GetQueueTime(v)); }}},
      {"destPos",
       {[](const H& h, V& v) { return when(h.HasDestinationPosition(v), formatDouble(h.GetDestinationPosition(v))); }}},
      {"onFixedRoute", {[](const H& h, V& v) { return formatBool(h.IsOnFixedRoute(v)); }}},
      {"routeNo", {[](const H& h, V& v) { return std::to_string(h.GetRouteNumber(v)); }}},
      {"onRoute", {[](const H& h, V& v) { return formatBool(h.IsOnRoute(v)); }}},
      {"routingDecisionNo", {[](const H& h, V& v) { return std::to_string(h.GetRoutingDecisionNumber(v)); }}},
      {"routingDecisionType",
       {[](const H& h, V& v) { return when(h.HasRoutingDecisionType(v), name(h.GetRoutingDecisionType(v))); }}},
      {"relationThirdValue", {[](const H& h, V& v) { return formatDouble(h.GetRelationThirdValue(v)); }}},
      {"simSec", {[](const H& h, V& v) { return formatDouble(h.GetSimulationSecond(v)); }}},
      {"simTimeOfDay", {[](const H& h, V& v) { return h.GetSimulationTimeOfDay(v); }}},
      {"speedDifference", {[](const H& h, V& v) { return formatDouble(h.GetSpeedDifference(v)); }}},
      {"entryTime", {[](const H& h, V& v) { return formatDouble(h.GetEntryTime(v)); }}},
      {"entryTimeOfDay", {[](const H& h, V& v) { return h.GetEntryTimeOfDay(v); }}},
      {"theoreticalSpeed", {[](const H& h, V& v) { return formatDouble(h.GetTheoreticalSpeed(v)); }}},
      {"timeSinceLastLaneChange",
       {[](const H& h, V& v) { return when(h.HasChangedLane(v), formatDouble(h.GetTimeSinceLastLaneChange(v))); }}},
      {"costs", {[](const H& h, V& v) { return formatDouble(h.GetCosts(v)); }}},
      {"odometer", {[](const H& h, V& v) { return formatDouble(h.GetOdometer(v)); }}},
      {"timeInNetwork", {[](const H& h, V& v) { return formatDouble(h.GetTimeInNetwork(v)); }}},
      {"vehicleType",
       {[](const H& h, V& v) { return keyText(h.GetVehicleType(v)); },
        [](const H& h, V& v, const S& text) {
          // Parsed as a 64-bit number, so the full unsigned range up to 4294967295 can be checked
          // before narrowing.
          const auto number = static_cast<uint32_t>(
              parseWhole("vehicleType", text, 1, std::numeric_limits<uint32_t>::max(), "a vehicle type number"));
          // A well-formed number may still belong to no vehicle type. The handler reports that by
          // returning false, and the exception keeps the caller from taking the change as made.
          if (!h.SetVehicleType(v, number))
            throw CCOMException(ZUtils::Utf8ToWide("The vehicle type " + text + " does not exist."));
        }}},
      {"weight",
       {[](const H& h, V& v) { return formatDouble(h.GetWeight(v)); },
        [](const H& h, V& v, const S& text) { h.SetWeight(v, parsePositive("weight", text, "a weight above 0")); }}},
      {"width", {[](const H& h, V& v) { return formatDouble(h.GetWidth(v)); }}},
      // Laid out by every step; a vehicle moved since (MoveToLinkCoordinate)
      // has them laid out where it stands now.
      {"coordFront",
       {[](const H& h, V& v) {
         // The returned positions are dropped; the call is made to bring the layout up to date and
         // has to precede both coordinate calls below.
         h.GetElementPositions(v, true);
         return when(h.HasFrontCoordinate(v), formatPoint(h.GetFrontCoordinate(v)));
       }}},
      {"coordRear",
       {[](const H& h, V& v) {
         // Repeated here because each attribute is read on its own: coordRear cannot count on
         // coordFront having been asked before.
         h.GetElementPositions(v, true);
         return when(h.HasRearCoordinate(v), formatPoint(h.GetRearCoordinate(v)));
       }}},
      {"segmentPositions", {segmentPositionsText}},
      {"parkedOutsideRealSpaces",
       {[](const H& h, V& v) { return formatBool(h.IsParkedOutsideRealParkingSpaces(v)); }}},
      {"stopStates", {[](const H& h, V& v) { return std::to_string(h.GetStopStates(v).to_ulong()); }}},
      {"stateColor", {[](const H& h, V& v) { return std::to_string(h.GetStateColor(v)); }}},
      {"nextPTStopPos", {[](const H& h, V& v) { return formatDouble(h.GetNextPTStopPosition(v)); }}},
      {"standstillTime", {[](const H& h, V& v) { return formatDouble(h.GetStandstillTime(v)); }}},
      {"isCar", {[](const H& h, V& v) { return formatBool(h.IsCar(v)); }}},
      {"isHGV", {[](const H& h, V& v) { return formatBool(h.IsHGV(v)); }}},
      {"isBus", {[](const H& h, V& v) { return formatBool(h.IsBus(v)); }}},
      {"isTram", {[](const H& h, V& v) { return formatBool(h.IsTram(v)); }}},
      {"isPedestrian", {[](const H& h, V& v) { return formatBool(h.IsPedestrian(v)); }}},
      {"isBike", {[](const H& h, V& v) { return formatBool(h.IsBike(v)); }}},
      {"isMoving", {[](const H& h, V& v) { return formatBool(h.IsMoving(v)); }}},
      {"ptDwelling", {[](const H& h, V& v) { return formatBool(h.IsPublicTransportVehicleDwelling(v)); }}},
      {"turnIndicator",
       {[](const H& h, V& v) {
         bool left = false;
         bool right = false;
         h.GetTurningIndicators(v, left, right);
         // Left is tested first, so a vehicle with both indicators on is reported as "Left".
         return S(left ? "Left" : right ? "Right" : "None");
       }}},
      {"arrivedThisStep", {[](const H& h, V& v) { return formatBool(h.HasArrivedThisStep(v)); }}},
      {"parked", {[](const H& h, V& v) { return formatBool(h.IsParked(v)); }}},
      {"departedThisStep", {[](const H& h, V& v) { return formatBool(h.HasDepartedThisStep(v)); }}},
  });
  return attributes;
}

// Names must match exactly, capitals included: "speed" is found, "Speed" is not. Reading and
// writing both come through here, so an unknown name gives the same message either way.
const VehicleAttribute& requireAttribute(const std::string& attribute) {
  const auto& attributes = vehicleAttributes();
  const auto it = attributes.find(attribute);
  if (it == attributes.end())
    throw CCOMException(ZUtils::Utf8ToWide("The specified attribute " + attribute + " is unknown."));
  return it->second;
}

}  // namespace

std::vector<int32_t> VehicleNumbersInNetwork() {
  std::vector<int32_t> numbers;
  // Without a run the answer is an empty list, whereas asking for a single vehicle then throws.
  if (!run::IsSimulationRunning() && !run::IsAnimationRunning()) return numbers;
  // Nothing is sorted here: the ascending order promised to callers rests on the order in which
  // the numbers are delivered.
  for (int32_t number : kernel::RegisteredVehicleNumbers()) {
    const Vehicle* vehicle = kernel::FindVehicleByNumber(number);
    if (vehicle && vehicle->simVehicle && vehicle->lane) numbers.push_back(number);
  }
  return numbers;
}

std::string VehicleAttValue(int32_t number, const std::string& attribute) {
  // The vehicle is checked first, so if both the number and the attribute are wrong, the message
  // is about the vehicle.
  Vehicle& vehicle = requireVehicle(number);
  return requireAttribute(attribute).get(requireHandler(), vehicle);
}

void SetVehicleAttValue(int32_t number, const std::string& attribute, const std::string& value) {
  Vehicle& vehicle = requireVehicle(number);
  const VehicleAttribute& entry = requireAttribute(attribute);
  // Calling an empty std::function would throw std::bad_function_call; testing it first gives the
  // caller a message that names the attribute. The value is not parsed in this case.
  if (!entry.set) throw CCOMException(ZUtils::Utf8ToWide("The attribute " + attribute + " of a vehicle is read-only."));
  entry.set(requireHandler(), vehicle, value);
}

}  // namespace zolvan::app
