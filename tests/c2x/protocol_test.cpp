/*
 * Pins the byte layout of the C2X link: the eight-character frame header and the archive bodies of
 * replies and commands. Sizes and offsets are added up by hand from field widths and compared with
 * what the encoders produce, and bodies are decoded back. Many refusals are provoked by changing
 * single bytes of a good body, so a change of layout shifts the offsets used there too.
 */
#include "interfaces/c2x/commands.h"
#include "interfaces/c2x/frame.h"
#include "interfaces/c2x/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zolvan::c2x {
namespace {

using Bytes = std::vector<unsigned char>;

// The text must hold at least eight characters, as the copy takes exactly that many and no
// terminator. UINT32_MAX stands for a refusal; it lies above the frame bound and so cannot be a
// valid length.
std::uint32_t decodeHeader(const std::string& text, std::string& error) {
  char raw[kFrameHeaderBytes];
  std::memcpy(raw, text.data(), kFrameHeaderBytes);
  std::uint32_t length = 0;
  return DecodeFrameHeader(raw, length, error) ? length : UINT32_MAX;
}

TEST(C2XFrame, HeaderIsTheLengthInLowercaseHexRightAlignedWithSpaces) {
  struct Row {
    std::uint32_t length;
    const char* header;
  };
  for (const Row& r : {Row{4096, "    1000"}, Row{171, "      ab"}, Row{300, "     12c"}, Row{0, "       0"}}) {
    SCOPED_TRACE(r.length);
    EXPECT_EQ(EncodeFrameHeader(r.length), r.header);
    std::string error;
    EXPECT_EQ(decodeHeader(r.header, error), r.length);
  }
}

TEST(C2XFrame, HeadersThatAreNoLengthOrTooLongAreRefused) {
  struct Row {
    const char* why;
    const char* header;
  };
  const Row rows[] = {
      {"only blanks", "        "},
      {"a letter beyond f", "      xz"},
      {"a blank after the digits", "     12 "},
      {"a sign", "     -12"},
      {"above the 64 MiB bound", " 4000001"},
      {"the largest 8-digit number", "ffffffff"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string error;
    EXPECT_EQ(decodeHeader(r.header, error), UINT32_MAX);
    // The row ffffffff would itself read as UINT32_MAX, the refusal mark, so the filled error text
    // is what proves that it was refused.
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_EQ(decodeHeader(" 4000000", error), kMaxFrameBodyBytes) << "the bound itself is allowed";
}

TEST(C2XArchive, EmptyStepDataAreThePreamblesTheTimesAndFourEmptyVectors) {
  ZOLVANTimestepData data;
  data.simulationSecond = 1.5;
  data.nextSimulationSecond = 1.6;
  data.timeStepLength = 0.1;
  const Bytes body = EncodeReply(data);
  // 81 is 5 for the preamble, 3 times 8 for the times and 4 times 13 for the vectors. The vectors
  // therefore start at offset 29, and 13 is a preamble of 5, a count of 4 and an item version of
  // 4.
  ASSERT_EQ(body.size(), 81u);
  // Preamble: tracking 0, version 0.
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), Bytes(5, 0));
  double second = 0.0;
  std::memcpy(&second, body.data() + 5, 8);
  EXPECT_EQ(second, 1.5);
  // Each vector: its preamble, count 0, item version 0.
  for (std::size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Bytes(body.begin() + 29 + 13 * v, body.begin() + 42 + 13 * v), Bytes(13, 0));
  }
  EXPECT_EQ(DecodeZOLVANTimestepData(body), data);
}

TEST(C2XArchive, OnlyTheFirstRecordOfAClassCarriesItsPreamble) {
  ZOLVANTimestepData one;
  ZOLVANStructs::Vehicle v;
  v.category = "Car";
  v.number = 7;
  one.vehicles.push_back(v);
  ZOLVANTimestepData two = one;
  v.number = 8;
  two.vehicles.push_back(v);
  // 115 bytes: ten 8-byte members, seven 4-byte ones, a 4-byte length and the three letters of
  // Car. One vehicle makes 81 + 5 + 115 = 201, two make 316, because the second adds its record
  // without another 5.
  const std::size_t recordBytes = 10 * 8 + 7 * 4 + 4 + 3;  // members, category length and text
  EXPECT_EQ(EncodeReply(one).size(), 81u + 5 + recordBytes);
  EXPECT_EQ(EncodeReply(two).size(), 81u + 5 + 2 * recordBytes);
  EXPECT_EQ(DecodeZOLVANTimestepData(EncodeReply(two)), two);
}

TEST(C2XArchive, CategoryNamesAreNarrowAndBehaviourNamesWide) {
  ZOLVANTimestepData step;
  ZOLVANStructs::Vehicle v;
  v.category = "Fußgänger";  // 9 characters, 11 bytes of UTF-8
  step.vehicles.push_back(v);
  const Bytes stepBody = EncodeReply(step);
  // Vehicles are the last of the four vectors, so their first item begins right behind the 81
  // bytes of an empty body.
  const std::size_t categoryAt = 81 + 5 + 8;  // after the vehicle preamble and the acceleration
  EXPECT_EQ(stepBody[categoryAt], 11);
  EXPECT_EQ(std::string(stepBody.begin() + categoryAt + 4, stepBody.begin() + categoryAt + 15), "Fußgänger");

  ZOLVANData data;
  ZOLVANStructs::DrivingBehaviorParSet set;
  set.name = "Füße 😀";  // 7 UTF-16 units: the emoji is a surrogate pair
  data.drivingBehaviors.push_back(set);
  const Bytes dataBody = EncodeReply(data);
  // Offset 181 holds the 4-byte count of UTF-16 units, not of characters or bytes. The units
  // follow from 185, two bytes each with the low byte first.
  const std::size_t nameAt = 5 + 13 + 5 + 17 * 8 + 5 * 4 + 2;  // the members before the name
  EXPECT_EQ(dataBody[nameAt], 7);
  EXPECT_EQ(dataBody[nameAt + 4], 'F');
  EXPECT_EQ(dataBody[nameAt + 5], 0);
  EXPECT_EQ(dataBody[nameAt + 6], 0xFC);  // ü as one UTF-16 unit
  EXPECT_EQ(DecodeZOLVANData(dataBody), data);
}

// One command of each class, with members that differ from their defaults.
std::vector<Command> everyCommand() {
  ZOLVANStructs::DrivingBehaviorParSet set;
  set.number = 3;
  set.name = "Urban";
  set.w99cc[9] = 1.5;
  set.diamondQueuing = true;
  // The last entry is also the one that the truncation check cuts at each length, taken with
  // back(), so the order matters there.
  return {OperationsFinishedCommand{},
          InitFromZolvanCommand{},
          InitTimestepFromZolvanCommand{},
          GetDrivingBehaviorCommand{12, 10},
          GetLaneIndexCommand{5},
          GetLeadingVehicleIDCommand{-5},
          GetTrailingVehicleIDCommand{6},
          SetAccelerationCommand{7, -2.5},
          SetColorCommand{8, 255, 0, 1},
          SetCurrentRouteCommand{9, 2},
          SetDesiredLaneIndexCommand{10, 2},
          SetDesiredSafetyDistanceCommand{11, 3.25},
          SetDesiredSpeedCommand{12, 8.5},
          SetDesiredSpeedDistributionForSpeedDecisionCommand{1, 10, 80},
          SetSpeedCommand{13, 4.0},
          SetSpeedDistributionCommand{14, 50},
          SetVehicleTypeCommand{15, 200},
          SetDrivingBehaviorParSetCommand{set}};
}

TEST(C2XArchive, EveryCommandComesBackAsItWentOut) {
  const std::vector<Command> commands = everyCommand();
  ASSERT_EQ(commands.size(), 18u);
  for (const Command& command : commands) {
    SCOPED_TRACE(std::string(ExportKey(command)));
    const Bytes body = EncodeCommand(command);
    const Command back = DecodeCommand(body);
    ASSERT_EQ(back.index(), command.index());
    // Comparing the re-encoded bytes catches a member lost in decoding, since it would come back
    // as its default.
    EXPECT_EQ(EncodeCommand(back), body);
  }
}

TEST(C2XArchive, ACommandIsAPointerWithItsClassNameAndTwoPreambles) {
  const Bytes body = EncodeCommand(SetSpeedCommand{0x01020304, 2.0});
  const std::string key = "SetSpeedCommand";
  Bytes expected = {0, 0, static_cast<unsigned char>(key.size()), 0, 0, 0};
  expected.insert(expected.end(), key.begin(), key.end());
  for (unsigned char b : {1, 0, 0, 0, 0,  // tracked command class, version 0
                          0, 0, 0, 0,     // object id 0
                          0, 0, 0, 0, 0,  // the base part's preamble
                          4, 3, 2, 1})    // the vehicle
    expected.push_back(b);
  const double speed = 2.0;
  const auto* p = reinterpret_cast<const unsigned char*>(&speed);
  expected.insert(expected.end(), p, p + 8);
  EXPECT_EQ(body, expected);

  // An untracked command class carries no object id.
  Bytes untracked(body.begin(), body.begin() + 6 + key.size());
  // The ten zeros are the class preamble with tracking off and the base part's preamble, five
  // bytes each. The last 12 bytes of body are the vehicle and the speed, so the object id is what
  // drops out.
  untracked.insert(untracked.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  untracked.insert(untracked.end(), body.end() - 12, body.end());
  const Command back = DecodeCommand(untracked);
  ASSERT_TRUE(std::holds_alternative<SetSpeedCommand>(back));
  EXPECT_EQ(std::get<SetSpeedCommand>(back).vehicle, 0x01020304);
}

TEST(C2XArchive, BodiesThatAreNoCommandOfOursAreRefused) {
  const Bytes good = EncodeCommand(SetColorCommand{1, 2, 3, 4});
  auto with = [&good](std::size_t at, unsigned char value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes unknown = EncodeCommand(SetSpeedCommand{1, 2.0});
  unknown[6] = 'X';  // "XetSpeedCommand"
  Bytes trailing = good;
  trailing.push_back(0);
  struct Row {
    const char* why;
    Bytes body;
    const char* error;
  };
  // This is 21, the offset of the tracking flag. The class version starts one byte later and the
  // object id five bytes later.
  const std::size_t preamble = 6 + std::string("SetColorCommand").size();
  const Row rows[] = {
      {"an empty body", {}, "input stream error"},
      {"an unknown class name", unknown, "unregistered class - \"XetSpeedCommand\""},
      {"a null pointer", with(0, 0xFF) /* class id 0x00FF */, "input stream error"},
      {"class id -1", [&] { Bytes b = good; b[0] = b[1] = 0xFF; return b; }(), "a null command"},
      {"a tracking flag of 2", with(preamble, 2), "tracking flag of 2"},
      {"a class version of 1", with(preamble + 1, 1), "unsupported class version"},
      {"an object id of 5", with(preamble + 5, 5), "object id 5"},
      {"a byte after the command", trailing, "after the value"},
      {"a class name longer than 127 bytes", with(2, 0xFF), "at most 127"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    try {
      DecodeCommand(r.body);
      ADD_FAILURE() << "accepted";
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
    }
  }
  // Every truncation of a good command fails cleanly.
  const Bytes set = EncodeCommand(everyCommand().back());
  // The full buffer stays behind the pointer, so a decoder that read past n would find the right
  // bytes, succeed and fail the test.
  for (std::size_t n = 0; n < set.size(); ++n)
    EXPECT_THROW(DecodeCommand(set.data(), n), ArchiveError) << n << " bytes";
}

TEST(C2XArchive, CountsTheBodyCannotHoldAreRefusedBeforeAnyAllocation) {
  Bytes body = EncodeReply(ZOLVANTimestepData{});
  // Offset 73 is the low byte of the fourth vector's count. Just the 4-byte item version follows
  // it, while a single vehicle already takes over 100 bytes.
  body[29 + 13 * 3 + 5] = 0xFF;  // 255 vehicles announced in no bytes
  EXPECT_THROW(DecodeZOLVANTimestepData(body), ArchiveError);
  Bytes flag = EncodeReply(true);
  // A bool reply has no preamble, so its first byte is the value.
  flag[0] = 2;
  EXPECT_THROW(DecodeBoolReply(flag), ArchiveError) << "a bool byte is 0 or 1";
}

}  // namespace
}  // namespace zolvan::c2x
