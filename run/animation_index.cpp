/*
 * Loads the index of a recorded animation into memory and, on demand, one block of key frames at a
 * time. ReadFile checks the path and hands an open stream to Read, which takes in the mark,
 * header, block schemes, time-step index and key-frame entries in that order. ReadKeyFrameBlock
 * later uses those entries to fill the two frame tables, so it needs a successful Read first.
 * Refusals go through fail(), which leaves the reason in error_.
 */
#include "run/animation_index.h"

#include "platform/zutils/text_conversion.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace zolvan::run {
namespace {

// The smallest key-frame entry of a block: its table index and the record.
constexpr uint64_t kVehicleKeyFrameEntryBytes = 4 + CAniVehicleKeyFrame::kBytes;
constexpr uint64_t kPedestrianKeyFrameEntryBytes = 4 + CAniPedestrianKeyFrame::kBytes;

std::wstring number(uint64_t value) { return std::to_wstring(value); }

}  // namespace

// Returns false so that a caller can refuse in one statement. name_ must be set first: "a.ani" and
// "does not exist." give "The animation file a.ani does not exist."
bool CAnimationFileIndex::fail(std::wstring why) {
  error_ = L"The animation file " + ZUtils::Utf8ToWide(name_) + L" " + std::move(why);
  return false;
}

bool CAnimationFileIndex::ReadFile(const std::string& path, const TypeCheck& typeExists) {
  // Read releases too, but the two refusals below return before reaching it and must not leave an
  // earlier file's index behind.
  Release();
  name_ = path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return fail(L"does not exist.");
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*file) return fail(L"cannot be opened.");
  return Read(std::move(file), path, typeExists);
}

bool CAnimationFileIndex::Read(std::unique_ptr<std::istream> stream, const std::string& name,
                               const TypeCheck& typeExists) {
  Release();
  name_ = name;
  error_.clear();
  if (!stream || !*stream) return fail(L"cannot be read.");
  stream->seekg(0, std::ios::end);
  const std::streamoff size = stream->tellg();
  stream->seekg(0, std::ios::beg);
  // tellg gives -1 when the stream cannot seek, so the sign is tested before the size becomes
  // unsigned.
  if (size < 0 || !*stream) return fail(L"cannot be read.");
  stream_ = std::move(stream);
  input_ = std::make_unique<AniInput>(*stream_, static_cast<uint64_t>(size));
  AniInput& in = *input_;

  uint32_t magic = 0;
  uint32_t version = 0;
  if (!in.ReadU32(magic)) return fail(L"is too short to be an animation file.");
  if (magic != GetAniFourCC()) return fail(L"is not an animation file: it does not start with the animation mark.");
  if (!in.ReadU32(version) || !header_.Deserialize(in)) return fail(L"is truncated: its header is incomplete.");

  uint32_t schemeCount = 0;
  if (!in.ReadCount(schemeCount, CAniBlockScheme::kMinimumBytes))
    return fail(L"is damaged: its block schemes do not fit in the file.");
  for (uint32_t i = 0; i < schemeCount; ++i) {
    CAniBlockScheme scheme;
    if (!scheme.Deserialize(in)) return fail(L"is damaged: block scheme " + number(i) + L" is incomplete.");
    if (!typeExists || !typeExists(scheme.GetTypeIdentifier()))
      return fail(L"describes objects of type " + std::to_wstring(scheme.GetTypeIdentifier()) +
                  L", which the current network does not have.");
    // emplace keeps the first scheme when a number occurs twice; std::move is only a cast, so
    // GetType() still reads an intact scheme.
    schemes_.emplace(scheme.GetType(), std::move(scheme));
  }

  if (!in.Seek(header_.GetTimeStepIndexFilePos()))
    return fail(L"is damaged: its time-step index lies beyond the end of the file.");
  uint32_t stepCount = 0;
  if (!in.ReadU32(stepCount)) return fail(L"is truncated: its time-step index is missing.");
  // Dividing rounds down and cannot overflow: with room for three and a half entries the quotient
  // is 3, so a claim of 4 is refused.
  if (static_cast<uint64_t>(stepCount) > in.Remaining() / CAniTimeStepInfo::kBytes)
    return fail(L"is truncated or damaged: its time-step index claims " + number(stepCount) +
                L" entries, more than the rest of the file can hold.");
  for (uint32_t i = 0; i < stepCount; ++i) {
    CAniTimeStepInfo step;
    if (!step.Deserialize(in)) return fail(L"is truncated: its time-step index is incomplete.");
    // The index is ordered by second: a value without order would break it.
    if (!std::isfinite(step.second)) return fail(L"is damaged: a recorded second is not a number.");
    if (step.filePos > in.Size())
      return fail(L"is damaged: the data of second " + std::to_wstring(step.second) +
                  L" lie beyond the end of the file.");
    timeSteps_.emplace(step.second, step);
  }
  if (timeSteps_.empty()) return fail(L"holds no recorded second.");
  cursor = timeSteps_.begin();
  atStart = true;

  // A damaged key-frame index shows when a second needs one of its blocks.
  uint32_t keyFrameCount = 0;
  if (in.ReadCount(keyFrameCount, CAniKeyFrameInfo::kBytes)) {
    keyFrames_.reserve(keyFrameCount);
    for (uint32_t i = 0; i < keyFrameCount; ++i) {
      CAniKeyFrameInfo entry;
      // A short entry ends the list but not the reading: the entries before it stay usable, and
      // ReadKeyFrameBlock refuses an index beyond them.
      if (!entry.Deserialize(in)) break;
      keyFrames_.push_back(entry);
    }
  }
  currentKeyFrameBlock_ = kNoKeyFrameBlock;
  return true;
}

bool CAnimationFileIndex::ReadKeyFrameBlock(uint32_t index) {
  // The second test matters for kNoKeyFrameBlock itself: with no block loaded it equals the
  // current value and would pass as already loaded.
  if (currentKeyFrameBlock_ == index && index < keyFrames_.size()) return true;
  // Reset before loading, so that a failure midway leaves no half-filled table marked as current.
  currentKeyFrameBlock_ = kNoKeyFrameBlock;
  vehicleFrames_.clear();
  pedestrianFrames_.clear();
  if (!input_) return fail(L"is not open.");
  if (index >= keyFrames_.size())
    return fail(L"is damaged: key-frame block " + number(index) + L" is not in its key-frame index of " +
                number(keyFrames_.size()) + L" blocks.");
  AniInput& in = *input_;
  // Data blocks are read through the same input, so its place is kept here and restored once both
  // tables are filled.
  const uint64_t back = in.Position();
  ++keyFrameBlockReads_;
  uint32_t count = 0;
  if (!in.Seek(keyFrames_[index].filePos) || !in.ReadCount(count, kVehicleKeyFrameEntryBytes))
    return fail(L"is damaged: key-frame block " + number(index) + L" does not fit in the file.");
  vehicleFrames_.assign(count, {});
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    CAniVehicleKeyFrame frame;
    if (!in.ReadU32(at) || !frame.Deserialize(in))
      return fail(L"is truncated: key-frame block " + number(index) + L" is incomplete.");
    if (at >= count)
      return fail(L"is damaged: key-frame block " + number(index) + L" names vehicle key frame " + number(at) +
                  L" of " + number(count) + L".");
    // Entries may come in any order: with a count of 3, slots 2, 0 and 1 fill the table. A
    // repeated slot overwrites; an unnamed one keeps its default frame.
    vehicleFrames_[at] = frame;
  }
  if (!in.ReadCount(count, kPedestrianKeyFrameEntryBytes))
    return fail(L"is damaged: key-frame block " + number(index) + L" does not fit in the file.");
  pedestrianFrames_.assign(count, {});
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    CAniPedestrianKeyFrame frame;
    if (!in.ReadU32(at) || !frame.Deserialize(in))
      return fail(L"is truncated: key-frame block " + number(index) + L" is incomplete.");
    if (at >= count)
      return fail(L"is damaged: key-frame block " + number(index) + L" names pedestrian key frame " +
                  number(at) + L" of " + number(count) + L".");
    pedestrianFrames_[at] = frame;
  }
  if (!in.Seek(back)) return fail(L"cannot be read.");
  currentKeyFrameBlock_ = index;
  return true;
}

// Leaves name_, error_ and header_ alone, so Error() still gives the reason after a refused file
// is released.
void CAnimationFileIndex::Release() {
  // The reader was built on the stream, so it goes first.
  input_.reset();
  stream_.reset();
  schemes_.clear();
  timeSteps_.clear();
  cursor = timeSteps_.end();
  atStart = true;
  keyFrames_.clear();
  currentKeyFrameBlock_ = kNoKeyFrameBlock;
  vehicleFrames_.clear();
  pedestrianFrames_.clear();
}

}  // namespace zolvan::run
