#pragma once
// The records of an animation file (".ani") and the byte streams that write
// and read them. The recorder writes a file during a simulation run; the
// replay reads its index and then one recorded second at a time.
//
// Layout, in file order. Every integer and double is little-endian and of
// the fixed width given; "i8" is a signed byte, "u8" an unsigned one.
//
//   magic          u32  GetAniFourCC() ("ZANI" read as a little-endian u32)
//   version        u32  kAniFormatVersion; read, not interpreted
//   header         CAniHeader: u64 position of the time-step index,
//                  u32 time steps per simulation second of the recorded run
//   schemes        u32 count, then count x CAniBlockScheme:
//                    i8 scheme number, i32 network-object type number,
//                    u32 attribute count, then per attribute
//                    (CAniAttributeDataType) u8 kind, u8 name length n,
//                    n bytes of the attribute's name (kind 0; empty otherwise)
//   blocks         per recorded second, at the position its time-step entry
//                  gives, the second's data blocks one after the other:
//                    i8 scheme number, the object's key (one u32 per key part
//                    of the scheme's type: vehicles, signal heads and
//                    pedestrians have one), then per attribute of the scheme,
//                    in the scheme's order, its value:
//                      kind 0  f64 (floating-point attribute) or i32 (integer);
//                              vehicle lane: u32 link, u32 lane;
//                              vehicle PT line: u32 line;
//                              signal-head state: i32;
//                              pedestrian position: 3 x f64;
//                              an attribute of another type that is no number:
//                              no bytes
//                      kind 1  u32 vehicle key-frame index
//                      kind 2  per segment of the vehicle's model: front point
//                              then rear point, 3 x f64 (x, y, z) each
//                      kind 3  u8 indicator bits (bit 0 left, bit 1 right)
//                      kind 4  f64 total standstill time, s
//                      kind 5  u8 stop state (not 0: dwelling)
//                      kind 6  u32 pedestrian key-frame index
//                      kind 7  2 x f64 heading (a, b)
//                      kind 8  u32 object type, u32 number
//                      kind 9  u32 3D state
//   key frames     anywhere, each at the position its key-frame entry gives:
//                    u32 V, V x (u32 table index, CAniVehicleKeyFrame:
//                    u32 model number, 4 x i32 colours),
//                    u32 P, P x (u32 table index, CAniPedestrianKeyFrame:
//                    u32 model number, u32 segment index, 3 x f64 sizes,
//                    4 x i32 colours hair, shirt, shoes, trousers)
//   time-step index  at the header's position: u32 count, then count x
//                  CAniTimeStepInfo: f64 simulation second, u64 position of
//                  its first data block, u32 number of data blocks, u32 index
//                  of the key-frame block that applies
//   key-frame index  directly after: u32 count, then count x
//                  CAniKeyFrameInfo: u64 position of the key-frame block
//
// The reader trusts nothing it reads: every count is bounded by the bytes
// left in the file before anything is allocated for it, and a failed read
// leaves the stream in error, so a damaged file is refused and never read
// past its end.

#include "platform/netmodel/net_object_key.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

inline constexpr uint32_t kAniFormatVersion = 1;

// The magic at the start of every animation file.
uint32_t GetAniFourCC();

// Attribute kinds of a block scheme.
enum AniAttrKind : uint8_t {
  kAniAttrPlain = 0,
  kAniAttrVehicleKeyFrame = 1,
  kAniAttrVehicleSegments = 2,
  kAniAttrVehicleIndicators = 3,
  kAniAttrVehicleStandstill = 4,
  kAniAttrVehicleStopState = 5,
  kAniAttrPedestrianKeyFrame = 6,
  kAniAttrPedestrianHeading = 7,
  kAniAttrPedestrianElement = 8,
  kAniAttrPedestrian3DState = 9,
};

// Little-endian output. Writes go straight to the stream; its error state
// tells whether they all succeeded.
class AniOutput {
 public:
  explicit AniOutput(std::ostream& out) : out_(out) {}
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteU8(uint8_t v);
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU64(uint64_t v);
  void WriteF64(double v);
  // u8 length and the bytes; names longer than 255 bytes are cut.
  void WriteName(const std::string& name);
  uint64_t Position() const;
  bool Good() const { return out_.good(); }
  std::ostream& Stream() { return out_; }

 private:
  std::ostream& out_;
};

// Little-endian input from a seekable stream of known size. A read past the
// end fails and leaves the input failed; every later read fails too.
class AniInput {
 public:
  // `size`: the stream's length in bytes.
  AniInput(std::istream& in, uint64_t size) : in_(in), size_(size) {}
  bool ReadI8(int8_t& v);
  bool ReadU8(uint8_t& v);
  bool ReadU32(uint32_t& v);
  bool ReadI32(int32_t& v);
  bool ReadU64(uint64_t& v);
  bool ReadF64(double& v);
  bool ReadName(std::string& name);
  // Reads a u32 count of records of at least `minimumRecordBytes` each; fails
  // when that many records cannot fit in the bytes left.
  bool ReadCount(uint32_t& count, uint64_t minimumRecordBytes);
  // Fails for a position beyond the end of the file.
  bool Seek(uint64_t position);
  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return position_ <= size_ ? size_ - position_ : 0; }
  bool Failed() const { return failed_; }

 private:
  bool readBytes(void* data, std::size_t count);

  std::istream& in_;
  uint64_t size_;
  uint64_t position_ = 0;
  bool failed_ = false;
};

class CAniHeader {
 public:
  static constexpr uint64_t kBytes = 12;
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);
  uint64_t GetTimeStepIndexFilePos() const { return timeStepIndexPos; }

  uint64_t timeStepIndexPos = 0;
  uint32_t stepsPerSecond = 1;
};

class CAniAttributeDataType {
 public:
  static constexpr uint64_t kMinimumBytes = 2;
  CAniAttributeDataType() = default;
  CAniAttributeDataType(AniAttrKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);
  uint8_t GetAttrType() const { return kind_; }
  const std::string& GetAttrID() const { return id_; }

 private:
  uint8_t kind_ = kAniAttrPlain;
  std::string id_;
};

class CAniBlockScheme {
 public:
  static constexpr uint64_t kMinimumBytes = 9;
  CAniBlockScheme() = default;
  CAniBlockScheme(int8_t number, int32_t typeIdentifier, std::vector<CAniAttributeDataType> attributes)
      : number_(number), typeIdentifier_(typeIdentifier), attributes_(std::move(attributes)) {}
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);
  int8_t GetType() const { return number_; }
  int32_t GetTypeIdentifier() const { return typeIdentifier_; }
  const std::vector<CAniAttributeDataType>& GetAttributeDataTypes() const { return attributes_; }

 private:
  int8_t number_ = 0;
  int32_t typeIdentifier_ = 0;
  std::vector<CAniAttributeDataType> attributes_;
};

class CAniTimeStepInfo {
 public:
  static constexpr uint64_t kBytes = 24;
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);

  double second = 0.0;          // simulation second, s
  uint64_t filePos = 0;         // position of the second's first data block
  uint32_t blockCount = 0;
  uint32_t keyFrameBlock = 0;   // index into the key-frame index
};

class CAniKeyFrameInfo {
 public:
  static constexpr uint64_t kBytes = 8;
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);

  uint64_t filePos = 0;
};

class CAniVehicleKeyFrame {
 public:
  static constexpr uint64_t kBytes = 20;
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);
  friend bool operator==(const CAniVehicleKeyFrame&, const CAniVehicleKeyFrame&) = default;

  uint32_t model = 0;  // number of the 2D/3D model
  std::array<int32_t, 4> colours{};
};

class CAniPedestrianKeyFrame {
 public:
  static constexpr uint64_t kBytes = 48;
  void Serialize(AniOutput& out) const;
  bool Deserialize(AniInput& in);
  CNetObjectKey GetModel2D3DSegment() const;
  friend bool operator==(const CAniPedestrianKeyFrame&, const CAniPedestrianKeyFrame&) = default;

  uint32_t model = 0;
  uint32_t segment = 0;
  std::array<double, 3> sizes{};        // first, second, third size value, m
  std::array<int32_t, 4> colours{};     // hair, shirt, shoes, trousers
};

// The animation recorder's switch: whether runs write their animation
// recordings. Off at program start.
class CANIRecorderManager {
 public:
  static void SetANIRecording(bool on);
  static bool GetANIRecording();
};
