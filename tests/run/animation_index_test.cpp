/*
 * Feeds an animation file that is built in memory to the index reader, and keeps the seed files of
 * the fuzz target equal to what the builder makes. The first test passes the bytes as a stream
 * together with a filter on object types, then asks for key frame blocks and watches the read
 * counter and the current block. The second test writes the seeds anew on request and, in either
 * case, compares the files on disk with the builder's bytes.
 */
#include "run/animation_index.h"

#include "common/ani_file_builder.h"
#include "platform/zutils/text_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::run {
namespace {

std::unique_ptr<std::istream> streamOf(const std::string& bytes) {
  return std::make_unique<std::istringstream>(bytes, std::ios::binary);
}

bool anyType(int32_t) { return true; }

TEST(AnimationFileIndex, ReadsTheIndexAndLoadsAKeyFrameBlockOnce) {
  const testing::AniFileBytes file = testing::BuildSmallAniFile();
  CAnimationFileIndex index;
  ASSERT_TRUE(index.Read(streamOf(file.bytes), "small.ani", &anyType)) << ZUtils::WideToUtf8(index.Error());
  EXPECT_EQ(index.Schemes().size(), 2u);
  ASSERT_EQ(index.TimeSteps().size(), 2u);
  EXPECT_EQ(index.cursor->first, 1.0);
  EXPECT_TRUE(index.atStart);
  ASSERT_EQ(index.KeyFrameEntries().size(), 1u);
  EXPECT_EQ(index.CurrentKeyFrameBlock(), kNoKeyFrameBlock);

  ASSERT_TRUE(index.ReadKeyFrameBlock(0));
  ASSERT_TRUE(index.ReadKeyFrameBlock(0));
  EXPECT_EQ(index.KeyFrameBlockReads(), 1) << "the current block is not read again";
  ASSERT_EQ(index.VehicleKeyFrames().size(), 1u);
  EXPECT_EQ(index.VehicleKeyFrames()[0].model, 1u);
  EXPECT_EQ(index.VehicleKeyFrames()[0].colours, (std::array<int32_t, 4>{1, 2, 3, 4}));
  // The file has a single key frame entry, so 1 is past the end. The failed call also gives up the
  // block that was current: the index reports kNoKeyFrameBlock afterwards, not 0.
  EXPECT_FALSE(index.ReadKeyFrameBlock(1));
  EXPECT_EQ(index.CurrentKeyFrameBlock(), kNoKeyFrameBlock);

  CAnimationFileIndex refused;
  EXPECT_FALSE(refused.Read(streamOf(file.bytes), "small.ani", [](int32_t type) { return type != 10380; }));
  EXPECT_EQ(ZUtils::WideToUtf8(refused.Error()),
            "The animation file small.ani describes objects of type 10380, which the current network does not have.");
}

// The seeds of the reader's fuzz target are the builder's file and two
// damaged forms of it. ZOLVAN_REGENERATE_FUZZ_SEEDS=1 writes them anew.
TEST(AnimationFileIndex, FuzzSeedsAreTheBuildersFiles) {
  const testing::AniFileBytes file = testing::BuildSmallAniFile();
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"small.ani", file.bytes},
      {"index_beyond_file.ani", testing::WithU32(file.bytes, file.headerIndexPosition, 0xFFFFu)},
      {"key_frame_gap.ani", testing::WithU32(file.bytes, file.firstVehicleTableIndexPosition, 3)},
  };
  const std::filesystem::path folder = std::filesystem::path(ZOLVAN_SOURCE_DIR) / "tests/fuzz/seeds/animation_file";
  const char* regenerate = std::getenv("ZOLVAN_REGENERATE_FUZZ_SEEDS");
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    // getenv returns null for an unset variable, so the pointer is tested before a string is made
    // from it. Values other than exactly "1" leave the files alone.
    if (regenerate && std::string(regenerate) == "1") {
      std::filesystem::create_directories(folder);
      // The temporary stream closes at the end of this statement, so the bytes are on file before
      // the read below.
      std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    std::ifstream in(folder / name, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, bytes) << "run with ZOLVAN_REGENERATE_FUZZ_SEEDS=1 to write the seeds anew";
  }
}

}  // namespace
}  // namespace zolvan::run
