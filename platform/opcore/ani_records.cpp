/*
 * Writes and reads the records of an animation file byte by byte, so the result does not depend on
 * the byte order of the machine. Each record's Serialize and Deserialize take the fields in the
 * same order through AniOutput and AniInput, so the two must be changed together, along with the
 * record's byte-size constant. AniInput keeps its own position and a failed flag that stays set
 * once a read, count or seek goes wrong, which lets a chain of reads stop at the first false. The
 * recording switch is a separate flag shared by the whole process.
 */
#include "platform/opcore/ani_records.h"

#include "platform/netmodel/net_object_types.h"

#include <bit>
#include <cstring>

namespace {

// "ZANI" in file order.
constexpr uint32_t kFourCC = 'Z' | ('A' << 8) | ('N' << 16) | (static_cast<uint32_t>('I') << 24);
// The length is stored in one byte, so 255 is the largest that fits.
constexpr std::size_t kMaxNameBytes = 255;

bool gRecording = false;

}  // namespace

uint32_t GetAniFourCC() { return kFourCC; }

void AniOutput::WriteU8(uint8_t v) { out_.put(static_cast<char>(v)); }

void AniOutput::WriteU32(uint32_t v) {
  char bytes[4];
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  out_.write(bytes, sizeof bytes);
}

void AniOutput::WriteU64(uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
  out_.write(bytes, sizeof bytes);
}

// Passes on the bit pattern rather than a converted number, so a double reads back exactly.
void AniOutput::WriteF64(double v) { WriteU64(std::bit_cast<uint64_t>(v)); }

void AniOutput::WriteName(const std::string& name) {
  const std::size_t length = name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes;
  WriteU8(static_cast<uint8_t>(length));
  out_.write(name.data(), static_cast<std::streamsize>(length));
}

uint64_t AniOutput::Position() const {
  // Moving by 0 from the current place reports the position without changing it; a negative
  // result, meaning the stream cannot tell, becomes 0.
  const auto position = out_.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::out);
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool AniInput::readBytes(void* data, std::size_t count) {
  // Checked before reading, so a request longer than the rest of the file touches neither the
  // stream nor position_.
  if (failed_ || count > Remaining()) {
    failed_ = true;
    return false;
  }
  in_.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
  if (!in_ || static_cast<std::size_t>(in_.gcount()) != count) {
    failed_ = true;
    return false;
  }
  // Advances only after a complete read, because Remaining() and with it every later bound is
  // computed from position_.
  position_ += count;
  return true;
}

bool AniInput::ReadU8(uint8_t& v) { return readBytes(&v, 1); }

bool AniInput::ReadI8(int8_t& v) {
  uint8_t byte = 0;
  if (!ReadU8(byte)) return false;
  v = static_cast<int8_t>(byte);
  return true;
}

bool AniInput::ReadU32(uint32_t& v) {
  unsigned char bytes[4];
  if (!readBytes(bytes, sizeof bytes)) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return true;
}

bool AniInput::ReadI32(int32_t& v) {
  uint32_t u = 0;
  if (!ReadU32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool AniInput::ReadU64(uint64_t& v) {
  unsigned char bytes[8];
  if (!readBytes(bytes, sizeof bytes)) return false;
  v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return true;
}

bool AniInput::ReadF64(double& v) {
  uint64_t bits = 0;
  if (!ReadU64(bits)) return false;
  v = std::bit_cast<double>(bits);
  return true;
}

bool AniInput::ReadName(std::string& name) {
  uint8_t length = 0;
  if (!ReadU8(length)) return false;
  // The string gets its full size first because the bytes are read straight into its buffer.
  name.assign(length, '\0');
  return length == 0 || readBytes(name.data(), length);
}

bool AniInput::ReadCount(uint32_t& count, uint64_t minimumRecordBytes) {
  if (!ReadU32(count)) return false;
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
  // left and records of 24, 100 / 24 gives 4, so a count of 5 fails. A minimum of 0 skips the
  // check, which also avoids dividing by zero.
  if (minimumRecordBytes > 0 && static_cast<uint64_t>(count) > Remaining() / minimumRecordBytes) {
    failed_ = true;
    return false;
  }
  return true;
}

bool AniInput::Seek(uint64_t position) {
  if (failed_ || position > size_) {
    failed_ = true;
    return false;
  }
  // seekg does nothing on a stream in a fail state, so old state bits are cleared first.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(position));
  if (!in_) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

void CAniHeader::Serialize(AniOutput& out) const {
  out.WriteU64(timeStepIndexPos);
  out.WriteU32(stepsPerSecond);
}

bool CAniHeader::Deserialize(AniInput& in) { return in.ReadU64(timeStepIndexPos) && in.ReadU32(stepsPerSecond); }

void CAniAttributeDataType::Serialize(AniOutput& out) const {
  out.WriteU8(kind_);
  out.WriteName(id_);
}

bool CAniAttributeDataType::Deserialize(AniInput& in) { return in.ReadU8(kind_) && in.ReadName(id_); }

void CAniBlockScheme::Serialize(AniOutput& out) const {
  out.WriteI8(number_);
  out.WriteI32(typeIdentifier_);
  out.WriteU32(static_cast<uint32_t>(attributes_.size()));
  for (const CAniAttributeDataType& attribute : attributes_) attribute.Serialize(out);
}

bool CAniBlockScheme::Deserialize(AniInput& in) {
  uint32_t count = 0;
  if (!in.ReadI8(number_) || !in.ReadI32(typeIdentifier_) ||
      !in.ReadCount(count, CAniAttributeDataType::kMinimumBytes))
    return false;
  // ReadCount has already limited count to what the remaining bytes can hold at 2 bytes per
  // attribute, so a damaged count cannot ask for more entries than that.
  attributes_.assign(count, {});
  for (CAniAttributeDataType& attribute : attributes_)
    if (!attribute.Deserialize(in)) return false;
  return true;
}

void CAniTimeStepInfo::Serialize(AniOutput& out) const {
  out.WriteF64(second);
  out.WriteU64(filePos);
  out.WriteU32(blockCount);
  out.WriteU32(keyFrameBlock);
}

bool CAniTimeStepInfo::Deserialize(AniInput& in) {
  return in.ReadF64(second) && in.ReadU64(filePos) && in.ReadU32(blockCount) && in.ReadU32(keyFrameBlock);
}

void CAniKeyFrameInfo::Serialize(AniOutput& out) const { out.WriteU64(filePos); }
bool CAniKeyFrameInfo::Deserialize(AniInput& in) { return in.ReadU64(filePos); }

void CAniVehicleKeyFrame::Serialize(AniOutput& out) const {
  out.WriteU32(model);
  for (int32_t colour : colours) out.WriteI32(colour);
}

bool CAniVehicleKeyFrame::Deserialize(AniInput& in) {
  if (!in.ReadU32(model)) return false;
  for (int32_t& colour : colours)
    if (!in.ReadI32(colour)) return false;
  return true;
}

void CAniPedestrianKeyFrame::Serialize(AniOutput& out) const {
  out.WriteU32(model);
  out.WriteU32(segment);
  for (double size : sizes) out.WriteF64(size);
  for (int32_t colour : colours) out.WriteI32(colour);
}

bool CAniPedestrianKeyFrame::Deserialize(AniInput& in) {
  if (!in.ReadU32(model) || !in.ReadU32(segment)) return false;
  for (double& size : sizes)
    if (!in.ReadF64(size)) return false;
  for (int32_t& colour : colours)
    if (!in.ReadI32(colour)) return false;
  return true;
}

// The key has two parts, the model number first and then the segment index.
CNetObjectKey CAniPedestrianKeyFrame::GetModel2D3DSegment() const {
  return CNetObjectKey(kNetObjectTypeModel2D3D, {model, segment});
}

void CANIRecorderManager::SetANIRecording(bool on) { gRecording = on; }
bool CANIRecorderManager::GetANIRecording() { return gRecording; }
