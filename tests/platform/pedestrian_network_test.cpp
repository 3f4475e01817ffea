// The pedestrian world in the network file: the concourse example reads,
// writes and reads back unchanged, and broken pedestrian objects are
// refused with the reader's text.

#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One example serves both tests: it is read as it stands in the first and changed as text in the
// second.
const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";

// Binary mode leaves line ends alone, so equal strings mean equal files.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PedestrianNetworkFile, ConcourseWritesAndReadsBackUnchanged) {
  CNetworkBase original;
  original.Read(kExample.string());
  EXPECT_EQ(original.GetManager<CPedestrianArea>().Size(), 9u);
  const CPedestrianRamp* escalator = original.GetManager<CPedestrianRamp>().GetNoThrow(2);
  ASSERT_NE(escalator, nullptr);
  // An escalator is no type of its own here but a ramp for which IsRolling holds.
  EXPECT_TRUE(escalator->IsRolling());
  const auto* decision = original.GetManager<CPedestrianRoutingDecisionStatic>().GetNoThrow(1);
  ASSERT_NE(decision, nullptr);
  // This must stop the test on failure, because the second route is indexed below.
  ASSERT_EQ(decision->routes.size(), 3u);
  const auto& locations = decision->routes[1]->GetRouteLocations();
  ASSERT_EQ(locations.size(), 2u) << "the kiosk, then the lounge";
  EXPECT_EQ(locations[0]->area.key, 5u);
  // The destination is itself the last of the route's locations. Only that one counts as the end;
  // the kiosk in area 5 is a stop on the way.
  EXPECT_FALSE(locations[0]->IsEndOfRoute());
  EXPECT_TRUE(locations[1]->IsEndOfRoute());

  const fs::path written = fs::temp_directory_path() / "zolvan_pedestrians_roundtrip.inpx";
  original.Write(written.string());
  CNetworkBase back;
  back.Read(written.string());
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;
  const fs::path again = fs::temp_directory_path() / "zolvan_pedestrians_roundtrip2.inpx";
  back.Write(again.string());
  // The second file comes from the network that was read back. If the two differ, something was
  // changed or reordered between reading and writing.
  EXPECT_EQ(slurp(written), slurp(again));
  fs::remove(written);
  fs::remove(again);
}

// Each row changes one thing of the example; the reader names the
// attribute and what it expected.
TEST(PedestrianNetworkFile, BrokenPedestrianObjectsAreRefused) {
  // expectationPart is only a piece of the reader's text, so the rest of the message may be
  // reworded without touching the rows.
  struct Row {
    const char* why;
    const char* from;
    const char* to;
    const char* attribute;
    const char* expectationPart;
  };
  // Each replacement keeps the XML well formed, so the reader gets as far as the rule in question.
  // Swapping two neighbouring corners makes the outline cross itself, and the route to nowhere
  // loses its area while its ramp was empty already. Pieces that span two lines must match the
  // example's indentation too.
  const Row rows[] = {
      {"an area whose edges cross", R"(<point x="30" y="0" z="0"/>
        <point x="30" y="20" z="0"/>)",
       R"(<point x="30" y="20" z="0"/>
        <point x="30" y="0" z="0"/>)",
       "points", "edges do not cross"},
      {"an obstacle without area", R"(<point x="10" y="9" z="0"/>)", R"(<point x="9" y="9" z="0"/>)", "points",
       "a polygon"},
      {"a ramp whose destination lies on no level", R"(startLevel="1" destLevel="2" startX="5")",
       R"(startLevel="1" destLevel="0" startX="5")", "destLevel", "the level at the ramp's destination"},
      {"a ramp to a level that does not exist", R"(startLevel="1" destLevel="2" startX="5")",
       R"(startLevel="1" destLevel="9" startX="5")", "destLevel", "an existing"},
      {"a ramp too short for its strips", R"(destX="5" destY="32" width="2")", R"(destX="5" destY="21" width="2")",
       "destX", "longer than its flat parts"},
      {"an input on an area that does not exist", R"(name="West" area="4")", R"(name="West" area="44")", "area",
       "an existing"},
      {"a route to nowhere", R"(destArea="3" destRamp="" relFlow="2")", R"(destArea="" destRamp="" relFlow="2")", "destArea",
       "a destination area or a destination ramp"},
      {"an infinite coordinate", R"(<point x="-5" y="5" z="0"/>)", R"(<point x="inf" y="5" z="0"/>)", "x",
       "a number"},
  };
  const std::string example = slurp(kExample);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string text = example;
    // Only the first match is replaced, so the piece must be long enough to single out the
    // intended object.
    const auto at = text.find(r.from);
    // A piece that is no longer in the example would leave the text unbroken, so the row fails
    // here with its own name in the trace.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(r.from).size(), r.to);
    CNetworkBase net;
    try {
      ReadNetworkText("broken.inpx", text, net);
      ADD_FAILURE() << "read without complaint";
    } catch (const NetworkFileErrors& errors) {
      // One change can raise several errors. It is enough that one of them has both the attribute
      // and the expected wording, wherever it stands in the list.
      bool found = false;
      for (const NetworkFileError& e : errors.GetErrors())
        if (e.GetAttribute() == r.attribute && e.GetExpectation().find(r.expectationPart) != std::string::npos)
          found = true;
      EXPECT_TRUE(found) << errors.what();
    }
  }
}

}  // namespace
