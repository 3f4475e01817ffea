// Partial routing decisions, partial PT routing decisions and route closures
// in the network file: read, saved and read back the same; bad references
// refused on read and on save, naming the object and the attribute.

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "tests/common/build_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Both tests depend on the content of this example: the first on its object numbers and positions,
// the second on pieces of its text, which must match to the letter.
const std::string kDetour = std::string(ZOLVAN_SOURCE_DIR) + "/examples/detour/detour.inpx";

// A directory of its own for each test, removed by the destructor and therefore also when a failed
// assertion leaves the test early.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "zolvan_partial_XXXXXX").string();
    // mkdtemp fills in the X characters of the string itself, which is why it gets the string's
    // own buffer.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error code keeps remove_all from throwing out of the destructor, which would end the
    // program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Reads in binary mode, so no line ends are converted and comparing two results compares the files
// byte by byte.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PartialRoutesFile, AllThreeKindsReadSaveAndReadBackTheSame) {
  CNetworkBase net;
  net.Read(kDetour);
  const auto& partial = net.GetManager<CVehicleRoutingDecisionPartial>().Get(1);
  ASSERT_EQ(partial.routes.size(), 2u);
  EXPECT_EQ(partial.routes[1]->GetVehicleRoutingDecision(), &partial);
  // The linkSeq attribute holds just the links in between, here 11,3,13. GetLinkSequence adds the
  // start link 1 in front and the destination link 4 behind, which makes five.
  EXPECT_EQ(partial.routes[1]->GetLinkSequence().size(), 5u) << "link 1, 11, 3, 13, 4";
  EXPECT_EQ(partial.GetEndLink(), net.GetLinkManager().GetNoThrow(4));
  EXPECT_DOUBLE_EQ(partial.routes[1]->relFlow, 0.3);
  const auto& pt = net.GetManager<CVehicleRoutingDecisionPartialPT>().Get(1);
  ASSERT_EQ(pt.routes.size(), 1u);
  ASSERT_EQ(pt.routes[0]->partialLineStops.size(), 1u);
  const CPartialPTLineStop& stop = *pt.routes[0]->partialLineStops[0];
  EXPECT_EQ(stop.GetPTStop(), &net.GetManager<CPTStop>().Get(1));
  // The stop has to know its route as well as the route its stop, so the pointer is followed in
  // both directions.
  EXPECT_EQ(stop.GetPartialPTRoute(), pt.routes[0].get());
  EXPECT_EQ(stop.GetCombinedKey().ToString(), "1-1-1");
  EXPECT_TRUE(pt.GetPTLineIsAffected(&net.GetManager<CPTLine>().Get(1)));
  const auto& closure = net.GetManager<CVehicleRouteClosure>().Get(1);
  EXPECT_EQ(closure.GetLinkSequence().size(), 1u) << "start and destination on link 3";

  TempDir dir;
  net.Write(dir.file("a.inpx"));
  CNetworkBase back;
  back.Read(dir.file("a.inpx"));
  std::string difference;
  EXPECT_TRUE(NetworksEqual(net, back, &difference)) << difference;
  back.Write(dir.file("b.inpx"));
  // Equal networks could still be written differently. Equal bytes after a second save show that
  // order and number format also survive the round trip.
  EXPECT_EQ(slurp(dir.file("a.inpx")), slurp(dir.file("b.inpx")));

  // Attribute access by name, as automation uses it.
  EXPECT_EQ(back.GetManager<CVehicleRoutingDecisionPartial>().Get(1).routes[1]->AttValueText("linkSeq"), "11,3,13");
  EXPECT_EQ(back.GetManager<CVehicleRouteClosure>().Get(1).AttValueText("destPos"), "300");
}

// A file with one bad reference: read refuses it naming line and attribute;
// the same network built by reading a good file and breaking it is refused
// on save naming the object, and the file there is kept.
TEST(PartialRoutesFile, BadReferencesAreRefusedOnReadAndOnSave) {
  // The text in good is searched in the example and replaced by bad, and attribute is the one that
  // the first reported error must name.
  struct Row {
    const char* why;
    const char* good;
    const char* bad;
    const char* attribute;
  };
  // The end of a piece can decide which element is hit. The vehicle route closes with
  // linkSeq="11,3,13"/> while the PT route, which has its stops inside, goes on with
  // linkSeq="11,3,13">. Where a row puts flows into the vehicle route, it also adds the closing
  // tag, so the XML stays well formed and only the repeated interval is wrong.
  const Row rows[] = {
      {"a partial route ending where the decision's other routes do not",
       R"(destLink="4" destPos="100" relFlow="0.3" linkSeq="11,3,13")",
       R"(destLink="3" destPos="300" relFlow="0.3" linkSeq="11")", "destLink"},
      {"a partial route ending elsewhere on the common destination link", R"(destPos="100" relFlow="0.3")",
       R"(destPos="120" relFlow="0.3")", "destPos"},
      {"a closure of a link that does not exist", R"(name="Detour closed" link="3")",
       R"(name="Detour closed" link="33")", "link"},
      {"a closure over a link sequence naming a missing link", R"(destLink="3" destPos="300"/>)",
       R"(destLink="4" destPos="300" linkSeq="77"/>)", "linkSeq"},
      {"a partial PT decision for a line that does not exist", R"(ptLines="1")", R"(ptLines="9")", "ptLines"},
      {"a partial line stop at a stop off the route", R"(linkSeq="11,3,13">)", R"(linkSeq="10,2,12">)",
       "partialLineStops"},
      {"a partial route with two relative flows for one interval", R"(relFlow="0.3" linkSeq="11,3,13"/>)",
       R"(relFlow="0.3" linkSeq="11,3,13"><timeIntRelFlows><timeIntRelFlow timeInt="1" relFlow="1"/>)"
       R"(<timeIntRelFlow timeInt="1" relFlow="2"/></timeIntRelFlows></vehicleRoutePartial>)",
       "timeIntRelFlows"},
      {"a partial PT route with two relative flows for one interval", "<partialLineStops>",
       R"(<timeIntRelFlows><timeIntRelFlow timeInt="1" relFlow="1"/><timeIntRelFlow timeInt="1" relFlow="2"/>)"
       R"(</timeIntRelFlows><partialLineStops>)",
       "timeIntRelFlows"},
  };
  const std::string text = slurp(kDetour);
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string broken = text;
    // The search runs from the end, so of several matches the last one is replaced. A new row must
    // be written with that in mind.
    const std::size_t at = broken.rfind(r.good);
    // Without a match the row would read the unbroken example and prove nothing, so a changed
    // example stops the test here.
    ASSERT_NE(at, std::string::npos) << r.good;
    broken.replace(at, std::string(r.good).size(), r.bad);
    CNetworkBase net;
    try {
      ReadNetworkText("broken.inpx", broken, net);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      // A fault may bring further errors after it, so only the first is compared. The list must
      // not be empty before it is indexed.
      ASSERT_FALSE(e.GetErrors().empty());
      EXPECT_EQ(e.GetErrors()[0].GetAttribute(), r.attribute) << e.what();
      EXPECT_GT(e.GetErrors()[0].GetLine(), 0) << e.what();
    }
  }
  // On save: a read network broken afterwards.
  const std::string path = dir.file("net.inpx");
  CNetworkBase net;
  net.Read(kDetour);
  net.Write(path);
  const std::string before = slurp(path);
  // Key and pointer are set by hand because no link 33 exists that could be passed to Set.
  // Together they form a reference that names an object but leads to none.
  net.GetManager<CVehicleRouteClosure>().Get(1).link.key = 33;
  net.GetManager<CVehicleRouteClosure>().Get(1).link.ptr = nullptr;
  try {
    net.Write(path);
    ADD_FAILURE() << "write did not fail";
  } catch (const NetworkFileErrors& e) {
    ASSERT_EQ(e.GetErrors().size(), 1u) << e.what();
    EXPECT_EQ(e.GetErrors()[0].GetAttribute(), "link");
    EXPECT_NE(std::string(e.what()).find("vehicleRouteClosure 1"), std::string::npos) << e.what();
  }
  // The refused save must leave the earlier file as it was, so the references have to be checked
  // before the file is replaced.
  EXPECT_EQ(slurp(path), before);
  // The closure gets its link back, otherwise the next save would report two errors instead of
  // one.
  net.GetManager<CVehicleRouteClosure>().Get(1).link.Set(net.GetLinkManager().GetNoThrow(3));
  // The decision's routes share the destination position 100, so 120 on one of them breaks the
  // same rule as the second row of the table above, this time on save.
  net.GetManager<CVehicleRoutingDecisionPartial>().Get(1).routes[1]->destPos = 120;
  try {
    net.Write(path);
    ADD_FAILURE() << "write did not fail";
  } catch (const NetworkFileErrors& e) {
    ASSERT_EQ(e.GetErrors().size(), 1u) << e.what();
    EXPECT_EQ(e.GetErrors()[0].GetAttribute(), "destPos");
    EXPECT_NE(std::string(e.what()).find("vehicleRoutingDecisionPartial 1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(slurp(path), before);
}

}  // namespace
