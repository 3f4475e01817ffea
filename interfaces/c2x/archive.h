#pragma once
// The body encoding of C2X frames: a binary serialisation archive without
// archive header, written and read by hand to a fixed byte table. Numbers
// are little-endian with the sizes of a 32-bit platform (bool and 8-bit
// values 1 byte, int32/uint32 4, class ids 2, doubles 8 as IEEE binary64);
// a narrow string is a uint32 byte count and the bytes, a wide string a
// uint32 count of UTF-16 code units and 2 bytes per unit.
//
// A class-type value is preceded by its class preamble (tracking flag, 1
// byte, then class version, uint32) only where its class occurs first in
// the body; later values of the same class carry none. Every class version
// is 0.
//
// The reader trusts nothing: every length is checked against what is left
// of the body before anything is allocated for it, a bool byte is 0 or 1, a
// tracking flag 0 or 1, and a class version 0. Every refusal is an
// ArchiveError whose text is the archive error's own ("input stream error",
// "unregistered class", "unsupported class version"), with a detail.

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zolvan::c2x {

// The classes that travel; each has its own preamble state in a body.
enum class ArchiveClass : std::uint8_t {
  ZOLVANData,
  ZOLVANTimestepData,
  DrivingBehaviorParSet,
  DrivingBehaviorParSetVector,
  Link,
  LinkVector,
  SignalController,
  SignalControllerVector,
  Detector,
  DetectorVector,
  RoadsideUnit,
  RoadsideUnitVector,
  SignalGroup,
  SignalGroupVector,
  Vehicle,
  VehicleVector,
  CommandBase,
  Command,
};

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Errors named as the archive names them, with `detail` after " - ".
ArchiveError InputStreamError(const std::string& detail);
ArchiveError UnregisteredClass(const std::string& detail);
ArchiveError UnsupportedClassVersion(const std::string& detail);

class ArchiveWriter {
 public:
  void Bool(bool value);
  void U8(std::uint8_t value);
  void I16(std::int16_t value);
  void I32(std::int32_t value);
  void U32(std::uint32_t value);
  void Double(double value);
  void Narrow(const std::string& text);
  // `text` is UTF-8; it goes out as UTF-16 (invalid sequences as U+FFFD).
  void Wide(const std::string& text);
  // The preamble of `cls` when it occurs first in this body.
  void ClassPreamble(ArchiveClass cls, bool tracking = false);
  // Count and item version of a vector, after its preamble.
  void VectorHeader(ArchiveClass vectorClass, std::size_t count);

  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  std::vector<unsigned char> Take() { return std::move(bytes_); }

 private:
  void raw(const void* data, std::size_t size);
  std::vector<unsigned char> bytes_;
  std::set<ArchiveClass> seen_;
};

class ArchiveReader {
 public:
  ArchiveReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  explicit ArchiveReader(const std::vector<unsigned char>& body) : ArchiveReader(body.data(), body.size()) {}

  bool Bool();
  std::uint8_t U8();
  std::int16_t I16();
  std::int32_t I32();
  std::uint32_t U32();
  double Double();
  // A narrow string of at most `maxBytes` bytes.
  std::string Narrow(std::size_t maxBytes = SIZE_MAX);
  // A wide string, returned as UTF-8 (unpaired surrogates as U+FFFD).
  std::string Wide();
  // Reads the preamble of `cls` when it occurs first in this body and
  // returns its tracking flag (false when there was none to read). A flag of
  // 1 is accepted only where `mayBeTracked`.
  bool ClassPreamble(ArchiveClass cls, bool mayBeTracked = false);
  // The element count of a vector after its preamble, and its item version;
  // a count that `minElementBytes` each could not fit in the rest of the
  // body is refused.
  std::size_t VectorHeader(ArchiveClass vectorClass, std::size_t minElementBytes);
  // Nothing may follow the one top-level value of a body.
  void ExpectEnd() const;

  std::size_t Remaining() const { return size_ - position_; }

 private:
  const unsigned char* take(std::size_t size);
  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::set<ArchiveClass> seen_;
};

// UTF-8 and UTF-16 of the same text; invalid input (a broken sequence, an
// unpaired surrogate) becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace zolvan::c2x
