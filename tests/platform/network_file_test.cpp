/*
 * Checks that networks and layouts come back unchanged from their files, and that refused input is
 * reported by file, line, attribute and expectation without altering memory or disk. Tests work in
 * a TempDir or on the data files under kData; buildSmallNetwork supplies the network for most
 * writing tests, and slurp reads files back for byte comparisons. Refused cases mostly stand in
 * tables whose rows run under SCOPED_TRACE, so a failure names its row. A failed read is expected
 * to throw NetworkFileErrors, a collection; a failed write throws that for a network that breaks
 * the reader's rules, but a single NetworkFileError for bad texts and file system failures.
 */
#include "platform/netmodel/network_file.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/simulation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The trailing slash lets tests append a file name directly, as in kData + "two_links.inpx".
const std::string kData = std::string(ZOLVAN_TEST_DATA_DIR) + "/platform/";

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place with a unique suffix and creates the folder for its
    // owner alone, so the template has to be a writable string that ends in them.
    std::string tmpl = (fs::temp_directory_path() / "zolvan_netfile_XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overloads report failures through ec instead of throwing, which a destructor
    // must not do.
    std::error_code ec;
    // A test may have taken away write permission on the folder and left early; without it the
    // entries could not be deleted.
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  // Joins the name to the folder and creates nothing, so it also serves for paths that are meant
  // not to exist.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  // Removed with all its contents by the destructor, so paths from file() are of use only while
  // the TempDir lives.
  fs::path path_;
};

std::string slurp(const std::string& path) {
  // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
  // an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A small network built in code with every kind of value: settings, enums,
// references, owned lanes and points, texts that need escaping.
void buildSmallNetwork(CNetworkBase& net) {
  net.GetSimulation().randSeed = -3;
  // Holds what XML must escape (<, & and quotes) plus newline, tab and carriage return, which a
  // parser turns into blanks when they stand unescaped in an attribute value. The literal &#38;
  // must come back as those five characters, not as an ampersand.
  net.GetSimulation().comment = "Peak <AM> & \"quoted\" – ü\nsecond line\ttab &#38; \r";
  net.GetSimulation().startTm = 25200.125;
  net.GetNetPara().unitSpeed = UnitType::Imperial;
  net.GetNetPara().unitLengthVeryShort = UnitType::Imperial;
  net.GetNetPara().segmentGradients = true;

  auto b = net.GetDrivingBehaviorManager().New(3);
  b->CarFollowingModelType = CarFollowingModelTypeW99;
  // As a double the sum is 0.30000000000000004, so a writer that rounded to 15 digits would store
  // 0.3 and the comparison would fail.
  b->W99cc1 = 0.1 + 0.2;  // not exactly representable: must still read back equal
  b->DesLateralPos = LateralPositionRight;
  // Taken before the move, because b gives up the object to the network; the link behavior type
  // below refers to the behavior through this pointer, so it has to stay valid after insertion.
  CDrivingBehavior* behavior = b.get();
  net.InsertObject(std::move(b), "");
  auto t = net.GetLinkBehaviorTypeManager().New(1);
  t->drivingBehaviorDef.Set(behavior);
  CLinkBehaviorType* type = t.get();
  net.InsertObject(std::move(t), "");

  auto a = net.GetLinkManager().New(1);
  a->name = "Main";
  a->linkBehavType.Set(type);
  // The third coordinate rises from 0 to 3, so heights are part of the comparison too.
  a->polyline.points = {{0, 0, 0}, {150, 0, 1.5}, {300, 20, 3}};
  // AddLane returns the new lane, so its values can be set at once. Lanes count from 1: this one
  // is lane 1 and the 3.25 wide one below is lane 2.
  a->AddLane(3.5).blockedVehClasses = {20, 30};
  a->AddLane(3.25);
  CLink* from = a.get();
  net.InsertObject(std::move(a), "");
  auto c = net.GetLinkManager().New(2);
  c->polyline.points = {{300, 20, 3}, {500, 20, 3}};
  c->AddLane(3.5);
  CLink* to = c.get();
  net.InsertObject(std::move(c), "");
  // A connector is a link too, with isConn set and references to the links it joins. It is built
  // last because it needs pointers to both of them.
  auto con = net.GetLinkManager().New(10001);
  con->isConn = true;
  con->fromLink.Set(from);
  // Lane and positions must exist on the links named: link 1 has two lanes and is about 301 long,
  // so lane 2 and 290.5 fit; link 2 has one lane and is 200 long, so lane 1 and 2.0 fit.
  con->fromLane = 2;
  con->fromPos = 290.5;
  con->toLink.Set(to);
  con->toLane = 1;
  con->toPos = 2.0;
  con->conDir = ConnectorDirectionLeft;
  con->polyline.points = {{290, 20, 3}, {302, 20, 3}};
  con->AddLane(3.25);
  net.InsertObject(std::move(con), "");
}

TEST(NetworkFile, WriteAndReadBackGivesTheSameNetwork) {
  TempDir dir;
  CNetworkBase original;
  buildSmallNetwork(original);
  original.Write(dir.file("small.inpx"));
  // After a successful write the network has to count as unchanged, although it was only just
  // built.
  EXPECT_FALSE(original.IsChanged());

  CNetworkBase back;
  back.Read(dir.file("small.inpx"));
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;
  EXPECT_EQ(back.GetLastFileName(), dir.file("small.inpx"));
  // References point at the objects of the network read, not the original.
  CLink* con = back.GetLinkManager().GetNoThrow(10001);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(con->GetFromLink(), back.GetLinkManager().GetNoThrow(1));
  EXPECT_EQ(con->GetFromLink()->GetNetwork(), &back);
  // Lanes point back to the link that owns them; that pointer must lead to the link read, too.
  EXPECT_EQ(con->GetFromLink()->GetLane(2)->GetLink(), con->GetFromLink());

  // Writing the network read gives the same bytes.
  back.Write(dir.file("again.inpx"));
  // Byte equality asks for more than equal values: the order of objects and the way numbers are
  // formatted must not depend on whether the network was built in code or read.
  EXPECT_EQ(slurp(dir.file("small.inpx")), slurp(dir.file("again.inpx")));

  // A changed value is found by the comparison.
  back.GetLinkManager().GetNoThrow(1)->GetLane(2)->width = 3.0;
  EXPECT_FALSE(NetworksEqual(original, back, &difference));
  // The text gives the object, the path inside it with lanes counted from 1, and both values in
  // the order of the arguments: 3.25 from original, 3 from back.
  EXPECT_EQ(difference, "link 1: lanes[2].width (3.25 / 3)");
}

// A waiting area's boarding location distribution is written and read back
// with the area that names it; locations beyond the vehicle are refused
// with the file's line.
TEST(NetworkFile, LocationDistributionsReadBackAndStayWithinTheVehicle) {
  TempDir dir;
  CNetworkBase original;
  auto d = original.GetManager<CLocationDistribution>().New(4);
  d->name = "Rear half";
  // Each pair is a location and the cumulative share up to it, written as x and fx. Locations run
  // from 0 at the front to 1 at the rear, so this distribution starts at mid-vehicle while its
  // shares climb from 0 to 1.
  d->SetDataPoints({{0.5, 0.0}, {0.75, 0.2}, {1.0, 1.0}});
  CLocationDistribution* rearHalf = d.get();
  original.InsertObject(std::move(d), "");
  // An area has to lie on an existing level, or the write would be refused.
  original.GetManager<CLevel>().Insert(original.GetManager<CLevel>().New(1));
  auto area = original.GetManager<CPedestrianArea>().New(22);
  area->level.Set(&original.GetManager<CLevel>().Get(1));
  area->points = {{0, 0, 0}, {10, 0, 0}, {10, 3, 0}, {0, 3, 0}};
  area->ptUsage = PedestrianAreaPTUsagePTWaiting;
  area->boardLocDistr.Set(rearHalf);
  original.InsertObject(std::move(area), "");
  original.Write(dir.file("waiting.inpx"));

  CNetworkBase back;
  back.Read(dir.file("waiting.inpx"));
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;
  const CPedestrianArea* read = back.GetManager<CPedestrianArea>().GetNoThrow(22);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetBoardingLocationDistribution(), nullptr);
  // Comparing addresses shows that the area refers to the distribution of the network read and not
  // to a copy.
  EXPECT_EQ(read->GetBoardingLocationDistribution(), back.GetManager<CLocationDistribution>().GetNoThrow(4));
  // The share 0.2 belongs to the data point at 0.75, so the expected value needs no interpolation.
  EXPECT_DOUBLE_EQ(read->GetBoardingLocationDistribution()->Quantile(0.2), 0.75);

  std::string text = slurp(dir.file("waiting.inpx"));
  const std::size_t last = text.find("<point x=\"1\" fx=\"1\"/>");
  // Stops here if the writer formats points differently, since replace() throws when given npos as
  // its position.
  ASSERT_NE(last, std::string::npos);
  // The 12 characters replaced are <point x="1" with its closing quote; the fx attribute stays, so
  // the location is the only thing wrong.
  text.replace(last, 12, "<point x=\"1.2\"");
  std::ofstream(dir.file("beyond.inpx"), std::ios::binary) << text;
  CNetworkBase refused;
  try {
    refused.Read(dir.file("beyond.inpx"));
    ADD_FAILURE() << "a location beyond the vehicle's rear was read";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("locations from 0 (the vehicle's front) to 1 (its rear)"),
              std::string::npos)
        << error.what();
  }
}

TEST(NetworkFile, ReadsCheckedInNetworkWithDefaultsForOmittedAttributes) {
  CNetworkBase net;
  net.Read(kData + "two_links.inpx");
  EXPECT_EQ(net.GetSimulation().randSeed, 7);
  EXPECT_EQ(net.GetSimulation().simRes, 10u) << "not in the file: default";
  // Connectors are kept in the same manager as links: two links and connector 10000 make 3.
  EXPECT_EQ(net.GetLinkManager().Size(), 3u);
  CLink* con = net.GetLinkManager().GetNoThrow(10000);
  ASSERT_NE(con, nullptr);
  EXPECT_TRUE(con->IsConnector());
  EXPECT_EQ(con->GetToLink()->GetNo(), 2u);
  EXPECT_DOUBLE_EQ(con->GetLane(1)->width, 3.5);
  EXPECT_EQ(net.GetLinkManager().GetNoThrow(1)->GetLinkBehaviorType()->GetDefaultDrivingBehavior()->GetNo(), 1u);
  // Reading is not a step the user can undo, so the command history has to be empty after it.
  EXPECT_FALSE(net.GetCommandProcessor().CanUndo());
}

// Each broken file is read into a network that already holds two_links.inpx. A second network read
// from the same file is never touched again and shows what the first must still look like after
// each failure.
TEST(NetworkFile, BrokenFilesReportFileLineAttributeAndLeaveTheNetworkUnchanged) {
  struct Row {
    const char* why;
    const char* file;
    int line;
    const char* attribute;
    const char* expectationPart;
  };
  const Row rows[] = {
      {"unknown element", "unknown_element.inpx", 7, "", "an element known inside <link>, got unknown <signals>"},
      {"unknown attribute", "unknown_attribute.inpx", 4, "colour", "an attribute known on <link>, got unknown \"colour\""},
      {"negative width", "bad_number.inpx", 5, "width", "a value above 0, got -3.5"},
      {"text for a number", "bad_number.inpx", 6, "y", "a number, got \"zero\""},
      {"reference to a missing link", "dangling_reference.inpx", 8, "toLink", "an existing link, got 7"},
      {"connector from a lane that does not exist", "missing_lane.inpx", 12, "fromLane", "which has 1 lanes"},
      {"unclosed element", "malformed.inpx", 5, "", "well-formed XML"},
      {"number used twice", "duplicate_number.inpx", 5, "no", "not used by another drivingBehavior, got 1"},
      {"object without number", "duplicate_number.inpx", 6, "no", "a number from 1"},
      {"route past the end of its link, at the route's line", "route_beyond_link_end.inpx", 14, "destPos",
       "a position on link 1 (length 200 m), got 250"},
      {"a link of length 0 that nothing refers to", "zero_length_link.inpx", 4, "points",
       "a length above 0 m, got 0 m"},
      {"wrong root", "wrong_root.inpx", 2, "", "the root element <network>"},
      {"missing file", "does_not_exist.inpx", 0, "", "an existing file"},
      {"a folder in place of the file", "directory.inpx", 0, "", "a file, got a directory"},
      {"entities expanding to megabytes: no document type at all", "entity_expansion.inpx", 2, "",
       "no document type declaration, got <!DOCTYPE network>"},
      {"external entity", "external_entity.inpx", 2, "", "no document type declaration"},
      {"a prefixed attribute must not override the plain one", "foreign_namespace_attribute.inpx", 3, "a:comment",
       "an attribute without namespace on <simulation>, got \"a:comment\""},
      {"an element in a default namespace", "foreign_namespace_element.inpx", 3, "",
       "an element without namespace inside <network>, got <links> in namespace \"urn:elsewhere\""},
      {"prefixed root", "prefixed_root.inpx", 2, "", "the root element <network>, got <z:network>"},
      {"root without version", "missing_version.inpx", 2, "version", "file format version 1, got none"},
  };
  CNetworkBase net;
  net.Read(kData + "two_links.inpx");
  CNetworkBase reference;
  reference.Read(kData + "two_links.inpx");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string path = kData + "broken/" + r.file;
    bool matched = false;
    std::string all;
    try {
      net.Read(path);
      // ADD_FAILURE records the failure and goes on, so the remaining rows still run; FAIL would
      // leave the test.
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      all = e.what();
      for (const NetworkFileError& err : e.GetErrors()) {
        EXPECT_EQ(err.GetFile(), path);
        if (err.GetLine() == r.line && err.GetAttribute() == r.attribute &&
            err.GetExpectation().find(r.expectationPart) != std::string::npos)
          matched = true;
      }
    }
    EXPECT_TRUE(matched) << all;
    std::string difference;
    EXPECT_TRUE(NetworksEqual(net, reference, &difference)) << difference;
    // The name of the last file read must not change to that of a file that failed.
    EXPECT_EQ(net.GetLastFileName(), kData + "two_links.inpx");
  }
}

TEST(NetworkFile, AllErrorsOfAFileAreReportedTogether) {
  try {
    CNetworkBase net;
    net.Read(kData + "broken/bad_number.inpx");
    FAIL();
  } catch (const NetworkFileErrors& e) {
    EXPECT_EQ(e.GetErrors().size(), 2u);
    // Fixes the layout of a message: file, line, attribute, then the expectation.
    EXPECT_NE(std::string(e.what()).find("bad_number.inpx:5: attribute \"width\": expected a value above 0"),
              std::string::npos)
        << e.what();
  }
}

// Well-formed XML that is still not a network: each gives its message at
// the line where it stands; character references and the predefined
// entities in values expand exactly once.
TEST(NetworkFile, CharacterDataAndEntitiesAreJudgedWhereTheyStand) {
  struct Row {
    const char* why;
    const char* body;  // inside <network>, from line 4
    int line;
    const char* expectationPart;  // empty: the file reads
    const char* comment = "";     // the comment read, when the file reads
  };
  // In the first row &#65; and &#x42; are A and B, given in decimal and in hexadecimal. In the
  // second, &#38;amp; expands once to &amp; and &amp;#38; to &#38;; a second expansion would turn
  // both into a bare ampersand.
  const Row rows[] = {
      {"character references and predefined entities in a value",
       "<simulation comment=\"&lt;&amp;&#65;&#x42;&quot;\"/>", 0, "", "<&AB\""},
      {"an escaped reference stays text", "<simulation comment=\"&#38;amp; &amp;#38;\"/>", 0, "", "&amp; &#38;"},
      {"text between objects", "<links>\n  stray\n</links>", 5, "only <link> inside <links>"},
      {"text in an object", "<simulation>x</simulation>", 4, "only elements inside <simulation>"},
      {"character data section", "<links><![CDATA[<link/>]]></links>", 4, "only <link> inside <links>"},
      {"character reference among elements", "<links>\n&#65;</links>", 5, "only <link> inside <links>"},
      {"comments and blanks are allowed", "<links> <!-- none --> </links>", 0, ""},
  };
  TempDir dir;
  const std::string path = dir.file("odd.inpx");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::ofstream(path, std::ios::trunc) << "<?xml version=\"1.0\"?>\n<!-- no document type -->\n"
                                            "<network version=\"1\">\n"
                                         << r.body << "\n</network>\n";
    CNetworkBase net;
    // Rows without an expectation are those that must read; the line is not looked at for them.
    if (*r.expectationPart == 0) {
      ASSERT_NO_THROW(net.Read(path));
      EXPECT_EQ(net.GetSimulation().comment, r.comment);
      continue;
    }
    try {
      net.Read(path);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      // One misplaced piece of text gives one error, with no further ones following from it.
      ASSERT_EQ(e.GetErrors().size(), 1u) << e.what();
      EXPECT_EQ(e.GetErrors()[0].GetLine(), r.line) << e.what();
      EXPECT_NE(e.GetErrors()[0].GetExpectation().find(r.expectationPart), std::string::npos) << e.what();
    }
  }
}

// Lines past 65535 are counted exactly (large generated networks).
TEST(NetworkFile, ErrorsInLongFilesNameTheirExactLine) {
  TempDir dir;
  const std::string path = dir.file("long.inpx");
  // More than 65535, where a 16-bit line counter would start again from 0.
  constexpr int kBlankLines = 70000;
  {
    // The stream lives in a block of its own, so it is flushed and closed before the file is read.
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<network version=\"1\">\n";
    for (int i = 0; i < kBlankLines; ++i) out << "\n";
    out << "<simulation colour=\"red\"/>\n</network>\n";
  }
  CNetworkBase net;
  try {
    net.Read(path);
    FAIL();
  } catch (const NetworkFileErrors& e) {
    ASSERT_EQ(e.GetErrors().size(), 1u);
    EXPECT_EQ(e.GetErrors()[0].GetLine(), 2 + kBlankLines + 1);
    EXPECT_EQ(e.GetErrors()[0].GetAttribute(), "colour");
  }
}

TEST(NetworkFile, ExternalEntitiesAreRefused) {
  CNetworkBase net;
  EXPECT_THROW(net.Read(kData + "broken/external_entity.inpx"), NetworkFileErrors);
  // Beyond the exception, no text from the file may have reached the network.
  EXPECT_TRUE(net.GetSimulation().comment.empty());
}

// A file that cannot be opened gives exactly one error, which says why.
TEST(NetworkFile, FilesThatCannotBeOpenedSayWhyOnce) {
  struct Row {
    const char* why;
    // Sets up the obstacle inside the row's own folder, so no row sees what another one left.
    std::function<std::string(const TempDir&)> make;  // returns the path to read
    const char* expectationPart;
  };
  // The quoted reasons are the system's own texts for ELOOP, ENOTDIR and EACCES; a folder is told
  // apart by a message of its own.
  const std::vector<Row> rows = {
      {"a folder", [](const TempDir& d) { fs::create_directory(d.file("net.inpx")); return d.file("net.inpx"); },
       "a file, got a directory"},
      {"a link that points to itself",
       [](const TempDir& d) { fs::create_symlink(d.file("loop.inpx"), d.file("loop.inpx")); return d.file("loop.inpx"); },
       "a readable file, got \"Too many levels of symbolic links\""},
      {"a file name used as a folder",
       [](const TempDir& d) { std::ofstream(d.file("plain")) << "x"; return d.file("plain/net.inpx"); },
       "a readable file, got \"Not a directory\""},
      {"a file without read permission",
       [](const TempDir& d) {
         std::ofstream(d.file("secret.inpx")) << "<network version=\"1\"/>";
         // Replaces the whole mode, which leaves the owner write permission alone; opening for
         // reading then fails.
         fs::permissions(d.file("secret.inpx"), fs::perms::owner_write);
         return d.file("secret.inpx");
       },
       "a readable file, got \"Permission denied\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The super-user reads any file.
    if (geteuid() == 0 && std::string(r.expectationPart).find("Permission") != std::string::npos) continue;
    TempDir dir;
    const std::string path = r.make(dir);
    CNetworkBase net;
    try {
      net.Read(path);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      ASSERT_EQ(e.GetErrors().size(), 1u) << e.what();
      EXPECT_EQ(e.GetErrors()[0].GetFile(), path);
      // Compared in full, not in part, since the reason has to stand there once and with nothing
      // added.
      EXPECT_EQ(e.GetErrors()[0].GetExpectation(), r.expectationPart);
    }
  }
}

// Any byte sequence the system takes as a file name opens and is named in
// messages as it is.
TEST(NetworkFile, FileNamesOutsideAsciiAndUtf8Open) {
  TempDir dir;
  CNetworkBase net;
  buildSmallNetwork(net);
  // The letter ß is C3 9F in UTF-8 and DF in Latin-1, and a lone DF before e is not valid UTF-8.
  // The literals are split because e is a hexadecimal digit and would otherwise become part of the
  // escape.
  for (const std::string& name : {std::string("stra\xC3\x9F" "e.inpx"), std::string("stra\xDF" "e.inpx")}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    ASSERT_NO_THROW(net.Write(path));
    CNetworkBase back;
    ASSERT_NO_THROW(back.Read(path));
    EXPECT_EQ(back.GetLastFileName(), path);
    // Without a version the root is refused, which gives an error whose file name can be checked.
    std::ofstream(path, std::ios::trunc) << "<network/>";
    try {
      back.Read(path);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      EXPECT_EQ(e.GetErrors().at(0).GetFile(), path);
    }
  }
}

// A saved file keeps the permissions of the file it replaces; a new one gets
// what the umask leaves, as any program's new file would.
TEST(NetworkFile, WritingKeepsTheReplacedFilesModeAndHonoursTheUmask) {
  // The umask holds only during the writes; existingMode is set beforehand and independently of
  // it.
  struct Row {
    const char* why;
    mode_t umask;
    int existingMode;  // -1: no file yet
    mode_t expected;
  };
  // A new file starts from 0666: less 022 that is 0644, less 077 it is 0600. The replaced files
  // differ from that on purpose: 0644 under umask 077 and 0664 under 022 show that the old mode
  // wins over the umask.
  const Row rows[] = {
      {"new file, usual umask", 022, -1, 0644},
      {"new file, private umask", 077, -1, 0600},
      {"replaced file readable by all", 077, 0644, 0644},
      {"replaced file that is group-writable", 022, 0664, 0664},
  };
  CNetworkBase net;
  buildSmallNetwork(net);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TempDir dir;
    const std::string path = dir.file("net.inpx");
    if (r.existingMode >= 0) {
      std::ofstream(path) << "old";
      // chmod sets the mode exactly, whereas the stream that created the file was subject to the
      // umask then in force.
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(r.existingMode)), 0);
    }
    // The umask belongs to the whole process, so the previous one is kept and put back right after
    // the two writes; otherwise later tests would create files under the row's umask.
    const mode_t previous = ::umask(r.umask);
    net.Write(path);
    WriteLayoutFile(CLayout(), dir.file("net.layx"));
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, r.expected);
    // The layout file is new in each row, so its mode follows the umask and matches the expected
    // one only where the network file is new as well.
    if (r.existingMode < 0) {
      ASSERT_EQ(::stat(dir.file("net.layx").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, r.expected) << "layout";
    }
  }
}

// Texts that an XML file cannot carry are refused when writing, with the
// attribute named, rather than written into a file that cannot be read back.
TEST(NetworkFile, WritingRefusesTextsTheFileCannotHold) {
  struct Row {
    const char* why;
    std::string comment;
  };
  // XML 1.0 does not allow the character 07, not even as a reference. DF announces a second byte
  // that e cannot be, C3 lacks its second byte, and ED A0 80 would decode to D800, a surrogate
  // that UTF-8 excludes.
  const Row rows[] = {
      {"a control character", std::string("bell\x07")},
      {"a byte that is not UTF-8", std::string("stra\xDF" "e")},
      {"a cut-off sequence at the end", std::string("\xC3")},
      {"an encoded surrogate", std::string("\xED\xA0\x80")},
  };
  TempDir dir;
  const std::string path = dir.file("net.inpx");
  CNetworkBase net;
  buildSmallNetwork(net);
  // A good save comes first, so that each refused one has a file it must leave alone.
  net.Write(path);
  const std::string before = slurp(path);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    net.GetSimulation().comment = r.comment;
    try {
      net.Write(path);
      ADD_FAILURE() << "write did not fail";
    } catch (const NetworkFileError& e) {
      EXPECT_EQ(e.GetAttribute(), "comment");
      EXPECT_NE(e.GetExpectation().find("on <simulation>"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(path), before);
  }
  // An object is named by its number, so that the user finds it.
  net.GetSimulation().comment.clear();
  // The bad comment of the last row had to go before this, or it could be reported in place of the
  // name. The expected text uses link.no, so it does not matter which link comes first.
  CLink& link = *net.GetLinkManager().begin();
  link.name = "bell\x07";
  try {
    net.Write(path);
    ADD_FAILURE() << "write did not fail";
  } catch (const NetworkFileError& e) {
    EXPECT_EQ(e.GetAttribute(), "name");
    EXPECT_NE(e.GetExpectation().find("on <link no=\"" + std::to_string(link.no) + "\">"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(slurp(path), before);
}

// What the reader would refuse is not written: the save fails naming the
// object, the attribute and what was expected, and the file keeps the last
// network that reads back.
TEST(NetworkFile, WritingRefusesANetworkTheReaderWouldRefuse) {
  struct Row {
    const char* why;
    uint32_t levelKey;  // 0: none
    const char* expectation;
  };
  const Row rows[] = {
      {"an area without a level", 0, "the level the area lies on (pedestrianArea 5)"},
      {"an area on a level that does not exist", 42, "an existing level, got 42 (pedestrianArea 5)"},
  };
  TempDir dir;
  const std::string path = dir.file("net.inpx");
  CNetworkBase net;
  buildSmallNetwork(net);
  // Level 1 exists during both rows, so having some level in the network is not enough: the area
  // has to name one that exists.
  net.GetManager<CLevel>().Insert(net.GetManager<CLevel>().New(1));
  net.Write(path);
  const std::string before = slurp(path);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto area = net.GetManager<CPedestrianArea>().New(5);
    area->points = {CWorldPoint(0, 0), CWorldPoint(10, 0), CWorldPoint(10, 10)};
    // The key is set directly because Set() takes an object, and there is none for 0 or 42.
    area->level.key = r.levelKey;
    net.GetManager<CPedestrianArea>().Insert(std::move(area));
    try {
      net.Write(path);
      ADD_FAILURE() << "write did not fail";
    } catch (const NetworkFileErrors& e) {
      ASSERT_EQ(e.GetErrors().size(), 1u) << e.what();
      EXPECT_EQ(e.GetErrors()[0].GetFile(), path);
      EXPECT_EQ(e.GetErrors()[0].GetAttribute(), "level");
      EXPECT_EQ(e.GetErrors()[0].GetExpectation(), r.expectation);
    }
    EXPECT_EQ(slurp(path), before);
    // Takes the refused area out again, so the next row can use number 5 and the network is valid
    // once more.
    net.GetManager<CPedestrianArea>().Clear();
  }
  CNetworkBase reread;
  // The file still holds the save made before the rows, which must read without errors.
  EXPECT_NO_THROW(reread.Read(path));
  // With its level the area is written and read back.
  auto area = net.GetManager<CPedestrianArea>().New(5);
  area->points = {CWorldPoint(0, 0), CWorldPoint(10, 0), CWorldPoint(10, 10)};
  area->level.Set(&net.GetManager<CLevel>().Get(1));
  net.GetManager<CPedestrianArea>().Insert(std::move(area));
  net.Write(path);
  CNetworkBase withArea;
  withArea.Read(path);
  EXPECT_EQ(withArea.GetManager<CPedestrianArea>().Size(), 1u);
}

// Every prefix of a valid file either reads or fails with NetworkFileErrors;
// nothing else escapes and nothing crashes.
TEST(NetworkFile, TruncatedFilesNeverCrashTheReader) {
  TempDir dir;
  const std::string text = slurp(kData + "two_links.inpx");
  const std::string path = dir.file("cut.inpx");
  // Cuts after 0, 7, 14 and so on bytes, always short of the full text. Steps of 7 keep the number
  // of reads low while the cuts still fall inside tags, names and values.
  for (std::size_t n = 0; n < text.size(); n += 7) {
    SCOPED_TRACE(n);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, n);
    CNetworkBase net;
    try {
      net.Read(path);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      // An empty file gets a message of its own, not just a complaint about XML.
      if (n == 0) {
        EXPECT_NE(std::string(e.what()).find("a network file, got an empty file"), std::string::npos) << e.what();
      }
    }
    // Links that stood complete before the cut must not remain in the network either.
    EXPECT_EQ(net.GetLinkManager().Size(), 0u);
  }
}

TEST(NetworkFile, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  CNetworkBase net;
  buildSmallNetwork(net);
  const std::string target = dir.file("net.inpx");
  net.Write(target);
  const std::string before = slurp(target);

  // The target is replaced only by a complete file: make the rename fail by
  // putting a non-empty folder where the file would go.
  const std::string blocked = dir.file("blocked.inpx");
  fs::create_directory(blocked);
  std::ofstream(blocked + "/keep") << "x";
  EXPECT_THROW(net.Write(blocked), NetworkFileError);
  // The failed write must not have cleared the folder to make room for the file.
  EXPECT_TRUE(fs::exists(blocked + "/keep"));

  // A folder that does not exist.
  EXPECT_THROW(net.Write(dir.file("missing/net.inpx")), NetworkFileError);

  // A folder without write permission (meaningless for root, who may write anyway).
  if (geteuid() != 0) {
    // Read and execute still allow files in the folder to be opened, but none to be created,
    // renamed or removed there.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Makes the network differ from the saved one, so a write that got through after all would
    // show in the comparison with before.
    net.GetSimulation().randSeed = 1234;
    EXPECT_THROW(net.Write(target), NetworkFileError);
    // Given back here because the folder is listed below.
    fs::permissions(dir.path(), fs::perms::owner_all);
  }
  EXPECT_EQ(slurp(target), before);
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(LayoutFile, WriteAndReadBack) {
  TempDir dir;
  CLayout layout;
  layout.currentView = "Junction";
  CViewSettings v;
  v.name = "Junction";
  v.centerX = 120.5;
  v.scale = 0.25;
  v.showGrid = true;
  layout.views.push_back(v);
  WriteLayoutFile(layout, dir.file("net.layx"));
  CLayout back;
  ReadLayoutFile(dir.file("net.layx"), back);
  std::string where;
  // Compares attribute by attribute; where receives the place of a difference for the failure
  // message.
  EXPECT_TRUE(CLayout::GetAttrIF().Equal(&layout, &back, &where)) << where;

  std::ofstream(dir.file("bad.layx")) << "<layout version=\"1\"><views><view scale=\"0\"/></views></layout>";
  EXPECT_THROW(ReadLayoutFile(dir.file("bad.layx"), back), NetworkFileErrors);
  // ReadLayoutFile fills a layout that already exists. A refused file must leave the earlier
  // content: the one view with scale 0.25, neither an empty list nor the scale 0 of the bad file.
  EXPECT_EQ(back.views.size(), 1u);
  EXPECT_DOUBLE_EQ(back.views[0].scale, 0.25);
}

// The layout file is held to the same form as the network file.
TEST(LayoutFile, HostileFilesAreRefusedAndLeaveTheLayout) {
  // A null text asks for a folder in place of a file; line, attribute and expectation work as in
  // the table for networks.
  struct Row {
    const char* why;
    const char* text;
    int line;
    const char* attribute;
    const char* expectationPart;
  };
  const Row rows[] = {
      {"document type with entities", "<!DOCTYPE layout [ <!ENTITY a \"x\"> ]>\n<layout version=\"1\" currentView=\"&a;\"/>",
       1, "", "no document type declaration, got <!DOCTYPE layout>"},
      {"root without version", "<layout currentView=\"x\"/>", 1, "version", "file format version 1, got none"},
      {"prefixed attribute", "<layout version=\"1\" xmlns:a=\"urn:x\" a:currentView=\"x\"/>", 1, "a:currentView",
       "an attribute without namespace on <layout>"},
      {"root in a namespace", "<layout xmlns=\"urn:x\" version=\"1\"/>", 1, "",
       "the root element <layout>, got <layout> in namespace \"urn:x\""},
      {"a folder", nullptr, 0, "", "a file, got a directory"},
  };
  TempDir dir;
  CLayout layout;
  // Some of the rows carry a currentView of their own, so a value taken over from a refused file
  // would replace this one.
  layout.currentView = "kept";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The folder needs another name, because hostile.layx already exists as a file from the rows
    // before.
    const std::string path = dir.file(r.text ? "hostile.layx" : "folder.layx");
    if (r.text)
      std::ofstream(path, std::ios::trunc) << r.text;
    else
      fs::create_directory(path);
    bool matched = false;
    std::string all;
    try {
      ReadLayoutFile(path, layout);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      all = e.what();
      for (const NetworkFileError& err : e.GetErrors())
        matched |= err.GetLine() == r.line && err.GetAttribute() == r.attribute &&
                   err.GetExpectation().find(r.expectationPart) != std::string::npos;
    }
    EXPECT_TRUE(matched) << all;
    EXPECT_EQ(layout.currentView, "kept");
  }
}

}  // namespace
