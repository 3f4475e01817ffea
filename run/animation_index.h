#pragma once
// CAnimationFileIndex: an animation file opened for replay and its index
// held in memory: the block schemes by number, the time-step index (one
// entry per recorded second, ascending, with the replay's cursor), the
// key-frame entries, and the key-frame block currently loaded into the
// vehicle and pedestrian key-frame tables.
//
// A damaged file is refused with a message that says what is wrong; counts
// are bounded by the bytes left in the file before anything is allocated,
// and every index read from the file is checked against the count of what
// it indexes, so no read goes past the file or a table.

#include "platform/opcore/ani_records.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::run {

inline constexpr uint32_t kNoKeyFrameBlock = std::numeric_limits<uint32_t>::max();

class CAnimationFileIndex {
 public:
  using TimeStepMap = std::map<double, CAniTimeStepInfo>;
  // Whether the current network has object type `typeNumber`.
  using TypeCheck = std::function<bool(int32_t typeNumber)>;

  // Opens `path` and reads its index. False when the file is missing, cannot
  // be opened or is damaged; Error() says why.
  bool ReadFile(const std::string& path, const TypeCheck& typeExists);
  // The same for a stream (tests and the fuzz target); `name` names it in messages.
  bool Read(std::unique_ptr<std::istream> stream, const std::string& name, const TypeCheck& typeExists);
  // Makes key-frame block `index` current; reads the file only when another
  // block was current. False (Error() says why) for an index beyond the
  // key-frame index or a damaged block; no block is current then.
  bool ReadKeyFrameBlock(uint32_t index);
  // Empties everything and closes the file; the cursor is at the end and the
  // at-start flag set.
  void Release();

  bool IsOpen() const { return input_ != nullptr; }
  const std::wstring& Error() const { return error_; }
  const CAniHeader& Header() const { return header_; }
  const std::map<int8_t, CAniBlockScheme>& Schemes() const { return schemes_; }
  const TimeStepMap& TimeSteps() const { return timeSteps_; }
  const std::vector<CAniKeyFrameInfo>& KeyFrameEntries() const { return keyFrames_; }
  uint32_t CurrentKeyFrameBlock() const { return currentKeyFrameBlock_; }
  const std::vector<CAniVehicleKeyFrame>& VehicleKeyFrames() const { return vehicleFrames_; }
  const std::vector<CAniPedestrianKeyFrame>& PedestrianKeyFrames() const { return pedestrianFrames_; }
  // Reading the data blocks of a second (null when no file is open).
  AniInput* Input() { return input_.get(); }
  // How many times a key-frame block was read from the file (tests).
  int KeyFrameBlockReads() const { return keyFrameBlockReads_; }

  TimeStepMap::const_iterator cursor;
  bool atStart = true;

 private:
  bool fail(std::wstring why);

  std::unique_ptr<std::istream> stream_;
  std::unique_ptr<AniInput> input_;
  std::string name_;
  std::wstring error_;
  CAniHeader header_;
  std::map<int8_t, CAniBlockScheme> schemes_;
  TimeStepMap timeSteps_;
  std::vector<CAniKeyFrameInfo> keyFrames_;
  uint32_t currentKeyFrameBlock_ = kNoKeyFrameBlock;
  std::vector<CAniVehicleKeyFrame> vehicleFrames_;
  std::vector<CAniPedestrianKeyFrame> pedestrianFrames_;
  int keyFrameBlockReads_ = 0;
};

}  // namespace zolvan::run
