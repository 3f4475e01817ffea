// The network-model values that the assignment and the static routing made
// from its results read: the parking-lot choice weights of vehicle types,
// the desired speeds with which lots send vehicles off, the relative flows
// of static routes per interval, and the path-results setting.

#include "platform/netmodel/distributions.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The path comes from a macro set at build time, so the tests find the example whatever the
// working directory is.
const std::string kAssignmentExample = std::string(ZOLVAN_SOURCE_DIR) + "/examples/assignment/assignment.inpx";

// The assignment example (vehicle types 100 and 200, class 10 of type 100,
// desired speeds 50, lot 1) with static decision 4 on the from-link of the
// first connector and one route over it, and static-route intervals from 0
// and 600 s.
void buildNetwork(CNetworkBase& net) {
  net.Read(kAssignmentExample);
  CLink* connector = nullptr;
  // The first connector in the manager's order is enough: its from-link carries the decision and
  // its to-link is where the route ends.
  for (CLink& link : net.GetLinkManager())
    if (link.IsConnector()) {
      connector = &link;
      break;
    }
  // Fatal assertions need a function that returns void, which is why the network is filled through
  // a reference instead of being returned.
  ASSERT_NE(connector, nullptr);
  // The decision is filled completely before it is inserted: std::move hands it to the network,
  // and the local pointer must not be used afterwards.
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(4);
  decision->link.Set(connector->GetFromLink());
  decision->pos = 1.0;
  // The 12.0 is the route's plain relative flow. Both tests read it back as the fallback for an
  // interval that has no flow of its own.
  decision->AddRoute(connector->GetToLink(), 5.0, 12.0, {connector->GetNo()});
  net.InsertObject(std::move(decision), "");
  auto set = net.GetTimeIntervalSetManager().New(TimeIntervalSetNoVehicleRouteStatic);
  // The intervals are numbered from 1 in order of their start, so 0 s is interval 1 and 600 s is
  // interval 2. The tests address them by these numbers.
  set->AddInterval(0);
  set->AddInterval(600);
  net.InsertObject(std::move(set), "");
}

// Gives each test a scratch folder that exists before its body runs and is removed with its
// contents afterwards, also when an assertion has ended the body early. Tests reach the folder
// through file(), which only joins the path and creates nothing.
class AssignmentAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running at the same time from deleting each other's
    // files.
    folder_ = fs::temp_directory_path() / ("zolvan_dta_attrs_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string file(const char* name) const { return (folder_ / name).string(); }

 private:
  fs::path folder_;
};

// Sets values in one network, writes it, reads the file into a second network and compares. The
// comparison of whole networks finds differences anywhere, while the rows check against literal
// numbers and so do not depend on what NetworksEqual looks at.
TEST_F(AssignmentAttributesTest, EachValueSurvivesWritingAndReading) {
  CNetworkBase original;
  buildNetwork(original);
  CVehicleType& type = *original.GetVehicleTypeManager().GetNoThrow(100);
  // The five weights all differ, so two coefficients swapped in writing or reading would show up
  // in the rows. Their order is cost, attraction, destination distance, route, availability.
  type.SetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot, -0.5, 1.25, -0.002, -1.0, 3.0);
  // A second key with just the route weight set shows that the sets of one vehicle type are kept
  // apart.
  type.SetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision, 0.0, 0.0, 0.0, -7.5, 0.0);
  CParkingLot& lot = *original.GetManager<CParkingLot>().GetNoThrow(1);
  // Class 10 holds type 100 but not type 200, so after reading the lot must give a distribution
  // for the first type and null for the second.
  lot.AddVehClassDesSpeed(original.GetVehicleClassManager().GetNoThrow(10),
                          original.GetDesSpeedDistributionManager().GetNoThrow(50));
  lot.initOccVehComp.Set(original.GetManager<CVehicleComposition>().GetNoThrow(1));
  CVehicleRouteStatic& route = *original.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(4)->routes[0];
  route.SetRelativeFlow(1, 3.0);
  // An explicit 0 must survive as an entry. If it were dropped as a default, interval 2 would fall
  // back to the plain flow and read 12 instead of 0.
  route.SetRelativeFlow(2, 0.0);
  original.GetEvaluation().pathResActive = true;
  auto search = original.GetManager<CAlternativePathSearch>().New(3);
  search->fromZone = 1;
  search->toZone = 2;
  search->factor = 2.5;
  search->searches = 4;
  original.GetManager<CAlternativePathSearch>().Insert(std::move(search));
  original.Write(file("dta.inpx"));

  CNetworkBase back;
  back.Read(file("dta.inpx"));
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;

  const CVehicleType* type100 = back.GetVehicleTypeManager().GetNoThrow(100);
  const CVehicleType* type200 = back.GetVehicleTypeManager().GetNoThrow(200);
  const CParkingLot* lotBack = back.GetManager<CParkingLot>().GetNoThrow(1);
  const CVehicleRouteStatic* routeBack = back.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(4)->routes[0].get();
  const CTimeIntervalSet* intervals = back.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoVehicleRouteStatic);
  // The table below dereferences these pointers while it is being built, so a missing object has
  // to end the test here.
  ASSERT_TRUE(type100 && type200 && lotBack && routeBack && intervals);
  // Flags and whole numbers are turned into double so that one table and one comparison serve
  // every value; a flag counts as 1.0 or 0.0.
  struct Row {
    const char* why;
    double got;
    double expected;
  };
  const auto& departure = type100->GetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot);
  const auto& atDecision = type100->GetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision);
  // Relative flows are asked for by interval object or by number. Number 3 lies beyond the two
  // intervals of the set and gives the plain 12.0, while the sum takes just the two entries, 3.0 +
  // 0.0 = 3.0, and leaves the plain flow out.
  const Row rows[] = {
      {"cost weight on leaving a lot", departure.costCoeff, -0.5},
      {"attraction weight on leaving a lot", departure.attractionCoeff, 1.25},
      {"destination-distance weight on leaving a lot", departure.destDistCoeff, -0.002},
      {"route weight on leaving a lot", departure.routeCoeff, -1.0},
      {"availability weight on leaving a lot", departure.availabilityCoeff, 3.0},
      {"route weight at a dynamic decision", atDecision.routeCoeff, -7.5},
      {"a type without weights weighs the route 0",
       type200->GetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision).routeCoeff, 0.0},
      {"relative flow in the first interval", routeBack->GetRelativeFlow(*intervals->GetTimeInterval(1)), 3.0},
      {"relative flow 0 in the second interval", routeBack->GetRelativeFlow(*intervals->GetTimeInterval(2)), 0.0},
      {"an interval without an entry takes the plain relative flow", routeBack->GetRelativeFlow(3), 12.0},
      {"the sum runs over the set's intervals", routeBack->GetSumOfRelativeFlows(), 3.0},
      {"path results are collected", back.GetEvaluation().GetPathResultsCollectData() ? 1.0 : 0.0, 1.0},
      {"an alternative path search's factor", back.GetManager<CAlternativePathSearch>().GetNoThrow(3)
                                                     ? back.GetManager<CAlternativePathSearch>().GetNoThrow(3)->factor
                                                     : 0.0,
       2.5},
      {"and its number of searches", back.GetManager<CAlternativePathSearch>().GetNoThrow(3)
                                         ? back.GetManager<CAlternativePathSearch>().GetNoThrow(3)->searches
                                         : 0.0,
       4.0},
      {"the lot's initial vehicles come from composition 1",
       lotBack->initOccVehComp.get() ? static_cast<double>(lotBack->initOccVehComp.get()->GetNo()) : 0.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_DOUBLE_EQ(r.got, r.expected);
  }
  // Compares pointers, not values: the lot read back must refer to the distribution object owned
  // by its own network.
  EXPECT_EQ(lotBack->GetDesSpeedDistrForVehicleType(type100), back.GetDesSpeedDistributionManager().GetNoThrow(50));
  EXPECT_EQ(lotBack->GetDesSpeedDistrForVehicleType(type200), nullptr) << "type 200 is in no class of the lot";
  EXPECT_TRUE(departure.Equals(departure));
  EXPECT_FALSE(departure.Equals(atDecision));
}

// Reads in binary mode so that the bytes, line ends included, stay as written. A file that cannot
// be opened gives an empty string, which the searches for the frame's markers then report.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the first `what` in `text` by `with`; false when there is none.
bool replaceFirst(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

// Builds one valid network text with four placeholders. Each row fills one of them with a faulty
// piece and empties the rest, so the expected error can be tied to a single cause, its line and
// its attribute.
TEST_F(AssignmentAttributesTest, BadValuesAreReportedAtTheirLine) {
  // The example's text with static decision 4 of buildNetwork, and a
  // placeholder for extra elements in vehicle type 100, in lot 1 and in the
  // decision's route, and for the path-results attribute.
  CNetworkBase built;
  buildNetwork(built);
  built.Write(file("frame.inpx"));
  std::string frame = slurp(file("frame.inpx"));
  // The first match in the text is the one replaced, which has to be vehicle type 100. The
  // self-closing tag becomes an open element so that the placeholder can hold child elements.
  ASSERT_TRUE(replaceFirst(frame, "boardAfterAlight=\"false\"/>", "boardAfterAlight=\"false\">{type}</vehicleType>"));
  // Lot 1's own desired speeds give way to the placeholder.
  const std::size_t lot = frame.find("decisionDist=\"50\">");
  ASSERT_NE(lot, std::string::npos);
  const std::size_t speedsEnd = frame.find("</vehClassDesSpeeds>", lot);
  ASSERT_NE(speedsEnd, std::string::npos);
  // The replaced stretch runs from the end of the lot's opening tag through the closing tag of its
  // desired speeds. Leaving the old list in would put two such lists into the lot when a row
  // brings its own.
  frame.replace(lot, speedsEnd + std::string("</vehClassDesSpeeds>").size() - lot, "decisionDist=\"50\">{lot}");
  const std::size_t route = frame.find("<vehicleRouteStatic ");
  ASSERT_NE(route, std::string::npos);
  const std::size_t routeEnd = frame.find("/>", route);
  // The 2 is the length of the self-closing end, which is exchanged for an opened element with the
  // placeholder and a closing tag.
  frame.replace(routeEnd, 2, ">{route}</vehicleRouteStatic>");
  // This placeholder stands for a whole attribute, not for child elements; emptied, it leaves the
  // attribute out and the setting at its default.
  ASSERT_TRUE(replaceFirst(frame, "pathResActive=\"false\"", "{evaluation}"));
  const char* const placeholders[] = {"{type}", "{lot}", "{route}", "{evaluation}"};

  struct Row {
    const char* why;
    const char* placeholder;
    const char* text;
    const char* attribute;
    const char* expectationPart;
  };
  const Row rows[] = {
      {"a key that names no place of choice", "{type}",
       "<parkLotSelParams><parkLotSelParam key=\"3\"/></parkLotSelParams>", "key", "one of 1"},
      {"a coefficient that is no number", "{type}",
       "<parkLotSelParams><parkLotSelParam key=\"1\" costCoeff=\"cheap\"/></parkLotSelParams>", "costCoeff",
       "a number"},
      {"two sets for one key", "{type}",
       "<parkLotSelParams><parkLotSelParam key=\"2\"/><parkLotSelParam key=\"2\"/></parkLotSelParams>",
       "parkLotSelParams", "one parking-lot selection parameter set per key, got key 2 twice"},
      {"a desired speed of a class that does not exist", "{lot}",
       "<vehClassDesSpeeds><parkingLotVehClass vehClass=\"9\" desSpeedDistr=\"50\"/></vehClassDesSpeeds>",
       "vehClass", "an existing"},
      {"a desired speed without distribution", "{lot}",
       "<vehClassDesSpeeds><parkingLotVehClass vehClass=\"10\"/></vehClassDesSpeeds>", "desSpeedDistr",
       "a desired-speed distribution"},
      {"a negative relative flow of an interval", "{route}",
       "<timeIntRelFlows><timeIntRelFlow timeInt=\"1\" relFlow=\"-2\"/></timeIntRelFlows>", "relFlow", "-2"},
      {"interval number 0", "{route}", "<timeIntRelFlows><timeIntRelFlow timeInt=\"0\"/></timeIntRelFlows>",
       "timeInt", "got 0"},
      {"one interval twice", "{route}",
       "<timeIntRelFlows><timeIntRelFlow timeInt=\"2\"/><timeIntRelFlow timeInt=\"2\"/></timeIntRelFlows>",
       "timeIntRelFlows", "got interval 2 twice"},
      {"path results neither on nor off", "{evaluation}", "pathResActive=\"maybe\"", "pathResActive",
       "true or false"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text = frame;
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find(r.placeholder), '\n'));
    // The choice between faulty text and nothing goes through std::string, so contents are
    // compared and not the addresses of two literals.
    for (const char* placeholder : placeholders)
      replaceFirst(text, placeholder, placeholder == std::string(r.placeholder) ? r.text : "");
    CNetworkBase net;
    bool matched = false;
    std::string all;
    try {
      ReadNetworkText("dta.inpx", text, net);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      all = e.what();
      // The exception can carry several errors. One that agrees in line, attribute and part of the
      // expectation is enough, and further ones do not fail the row.
      for (const NetworkFileError& err : e.GetErrors())
        if (err.GetLine() == line && err.GetAttribute() == r.attribute &&
            err.GetExpectation().find(r.expectationPart) != std::string::npos)
          matched = true;
    }
    EXPECT_TRUE(matched) << "line " << line << ": " << all;
  }
  // Without any of them the frame reads, and everything has its default.
  std::string plain = frame;
  for (const char* placeholder : placeholders) replaceFirst(plain, placeholder, "");
  CNetworkBase net;
  ReadNetworkText("dta.inpx", plain, net);
  EXPECT_FALSE(net.GetEvaluation().GetPathResultsCollectData());
  const CVehicleType* type = net.GetVehicleTypeManager().GetNoThrow(100);
  EXPECT_TRUE(type->GetParkingLotSelectionParameters().empty());
  // Null because the placeholder took the place of the lot's own desired speeds and is now empty.
  EXPECT_EQ(net.GetManager<CParkingLot>().GetNoThrow(1)->GetDesSpeedDistrForVehicleType(type), nullptr);
  EXPECT_DOUBLE_EQ(net.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(4)->routes[0]->GetRelativeFlow(1), 12.0);
}

}  // namespace
