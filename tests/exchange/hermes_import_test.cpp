/*
 * Feeds trajectory XML to the Hermes reader and checks the frames, records, header values and
 * bounds that the content handler collects. The input comes as text in memory, as direct calls of
 * the handler's events, or as a file through the import task. The handler keeps the result, so it
 * is read after parsing, even after a parse that failed. The last test covers two helpers that
 * split names at underscores and need no handler.
 */
#include "exchange/hermes_import.h"

#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace zolvan::exchange {
namespace {

bool parse(const std::string& xml, CXmlHermesContentHandler& handler) {
  return ParseHermesXml(xml.data(), xml.size(), handler);
}

// The caller ends each line with its own newline. A record is agent, x and y, separated by tabs.
std::string frame(int number, const std::string& lines) {
  return "<frame ID=\"" + std::to_string(number) + "\">\n" + lines + "</frame>\n";
}

TEST(HermesImport, FramesInTheOrderOfTheirNumbers) {
  CXmlHermesContentHandler handler;
  // Frame 5 comes first and gets index 0, so 6 and 7 get 1 and 2, and the second 6 finds index 1
  // again. Number 3 lies before the first frame and 40 leaves a gap, so neither can be placed by
  // its difference to 5. The tabbed text outside the frame elements adds no record.
  ASSERT_TRUE(parse("<trajectories><header><agents>2</agents><frameRate>16</frameRate></header>\n" +
                        frame(5, "1\t10\t20\n") + frame(6, "1\t11\t21\n") + frame(7, "1\t12\t22\n") +
                        frame(6, "2\t-5\t0\n") + "between frames\t1\t2\n" + frame(3, "9\t1\t1\n") +
                        frame(40, "9\t2\t2\n") + "</trajectories>",
                    handler));
  EXPECT_EQ(handler.AgentCount(), 2u);
  EXPECT_EQ(handler.FrameRate(), 16u);
  // The first frame read sets this number, not the lowest one, which is 3.
  EXPECT_EQ(handler.FirstFrameNumber(), 5u);
  const auto& frames = handler.Frames();
  ASSERT_EQ(frames.size(), 5u) << "5, 6, 7, then 3 and 40 appended as the next lists";
  ASSERT_EQ(frames[1].size(), 2u) << "the second frame 6 adds to the list of index 1";
  EXPECT_EQ(frames[1][1].agent, 2u);
  EXPECT_EQ(frames[1][1].x, -5);
  EXPECT_EQ(frames[3][0].agent, 9u);
  EXPECT_EQ(frames[4][0].x, 2);
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  handler.GetBounds(minX, minY, maxX, maxY);
  // Coordinates are stored as whole numbers and the bounds are scaled by 0.01: the lowest x of -5
  // gives -0.05, the highest y of 22 gives 0.22.
  EXPECT_DOUBLE_EQ(minX, -0.05);
  EXPECT_DOUBLE_EQ(maxY, 0.22);
}

TEST(HermesImport, OneRecordAndItsBounds) {
  CXmlHermesContentHandler handler;
  // The second line holds no numbers and the third only two, so both are skipped without failing
  // the parse.
  ASSERT_TRUE(parse("<t>" + frame(1, "17\t-250\t1200\nnot a record\n1\t2\n") + "</t>", handler));
  ASSERT_EQ(handler.Frames().size(), 1u);
  ASSERT_EQ(handler.Frames()[0].size(), 1u);
  EXPECT_EQ(handler.Frames()[0][0].agent, 17u);
  EXPECT_EQ(handler.Frames()[0][0].y, 1200);
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  handler.GetBounds(minX, minY, maxX, maxY);
  // A single record is both minimum and maximum: -250 * 0.01 = -2.5 and 1200 * 0.01 = 12.
  EXPECT_DOUBLE_EQ(minX, -2.5);
  EXPECT_DOUBLE_EQ(minY, 12.0);
  EXPECT_DOUBLE_EQ(maxX, -2.5);
  EXPECT_DOUBLE_EQ(maxY, 12.0);
  CXmlHermesContentHandler empty;
  ASSERT_TRUE(parse("<t/>", empty));
  empty.GetBounds(minX, minY, maxX, maxY);
  // Without records the bounds keep their starting values, the minimum above the maximum. Code
  // that uses them must first know that there is a record.
  EXPECT_DOUBLE_EQ(minX, std::numeric_limits<int32_t>::max() * 0.01);
  EXPECT_DOUBLE_EQ(maxY, std::numeric_limits<int32_t>::min() * 0.01);
}

// The reader may hand a line over in pieces: the record is read once the
// line is complete, not lost.
TEST(HermesImport, LineInPieces) {
  CXmlHermesContentHandler handler;
  handler.startDocument();
  ASSERT_TRUE(handler.startElement("frame", "1"));
  // The cuts fall inside numbers: "-2" and "50" must join to -250. The last line has no newline,
  // so it is the end of the element that completes it.
  for (const char* piece : {"17\t-2", "50\t12", "00\n18\t1\t", "2"}) handler.characters(piece, std::strlen(piece));
  handler.endElement();
  ASSERT_EQ(handler.Frames()[0].size(), 2u);
  EXPECT_EQ(handler.Frames()[0][0].x, -250);
  EXPECT_EQ(handler.Frames()[0][1].y, 2);
}

// Bad input: an answer, never a crash; what was read before stays. A
// count of agents beyond memory reserves no memory for them.
TEST(HermesImport, BadInput) {
  struct Row {
    const char* why;
    std::string xml;
    bool parsed;
    std::size_t records;
  };
  // A failed parse keeps the records of completed lines: in the truncated row frame 1 stays, while
  // "4\t5" lacks its third value. A value too large for 32 bits drops only its own record, and the
  // parse still succeeds.
  const Row rows[] = {
      {"empty", "", false, 0},
      {"garbage", "\x01\x02 not xml at all <<<", false, 0},
      {"truncated", "<t>" + frame(1, "1\t2\t3\n") + "<frame ID=\"2\">\n4\t5", false, 1},
      {"huge agent count", "<t><agents>4294967295</agents>" + frame(1, "1\t2\t3\n") + "</t>", true, 1},
      {"values beyond 32 bits", "<t>" + frame(1, "1\t99999999999\t3\n") + "</t>", true, 0},
      {"external entity: not fetched, refused", "<!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><t>" +
                                                      frame(1, "&e;") + "</t>",
       false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CXmlHermesContentHandler handler;
    EXPECT_EQ(parse(r.xml, handler), r.parsed);
    std::size_t records = 0;
    // Records are summed over all frames, because a frame without a valid record may still have a
    // list.
    for (const auto& f : handler.Frames()) records += f.size();
    EXPECT_EQ(records, r.records);
  }
}

TEST(HermesImport, FileTaskAndCancel) {
  testing::TempFolder folder;
  const std::string path = folder.Write("t.xml", "<t>" + frame(1, "1\t2\t3\n") + frame(2, "1\t2\t3\n") + "</t>");
  CHermesImportTask task;
  EXPECT_TRUE(task.ImportFile(ZUtils::FilePath(ZUtils::Utf8ToWide(path))));
  EXPECT_EQ(task.Handler().Frames().size(), 2u);
  CHermesImportTask cancelled;
  // Cancelling before the start must hold: ImportFile does not reset the request, so the file that
  // was just read successfully now gives false.
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.ImportFile(ZUtils::FilePath(ZUtils::Utf8ToWide(path))));
  testing::MessageCapture messages;
  CHermesImportTask missing;
  EXPECT_FALSE(missing.ImportFile(ZUtils::FilePath(ZUtils::Utf8ToWide(path + ".missing"))));
  EXPECT_TRUE(messages.Has(L"Importing Hermes file failed"));
}

// The prefix is the text before the first underscore, the number the text between the first and
// the second. "area_12" has no second underscore, "area__b" nothing between them and "area_x_b" no
// digits there, so all three are refused. A refused name leaves the caller's prefix as it was.
TEST(HermesImport, NameParts) {
  std::string prefix = "unchanged";
  EXPECT_FALSE(GetNamePrefix("plain", prefix));
  EXPECT_EQ(prefix, "unchanged");
  EXPECT_TRUE(GetNamePrefix("area_12_b", prefix));
  EXPECT_EQ(prefix, "area");
  uint32_t number = 0;
  EXPECT_TRUE(GetNameNumber("area_12_b", number));
  EXPECT_EQ(number, 12u);
  EXPECT_FALSE(GetNameNumber("area_12", number));
  EXPECT_FALSE(GetNameNumber("area__b", number));
  EXPECT_FALSE(GetNameNumber("area_x_b", number));
}

}  // namespace
}  // namespace zolvan::exchange
