/*
 * Records a run as binary animation files, one for each active recording of the network. A file
 * begins with identification, header and block schemes; each whole second then adds one block per
 * vehicle, signal head and pedestrian, preceded by a table of looks (key frames) when that table
 * has grown; an index closes it. The open recordings live in one process-wide list that
 * OpenAnimationRecordings fills, RecordAnimationStep writes to, and CloseAnimationRecordings or
 * AbandonAnimationRecordings empties. Data goes to a temporary name, and only closing a complete
 * file gives it its final name.
 */
#include "evaluation/animation_recorder.h"

#include "core/message_log.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/rear_end.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/ani_records.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/vehicle_sim_data_handler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace zolvan::evaluation {
namespace {

// Each block in the file starts with one of these numbers, which ties it to the field list that
// schemes() declares for it.
constexpr int8_t kVehicleScheme = 1;
constexpr int8_t kSignalHeadScheme = 2;
constexpr int8_t kPedestrianScheme = 3;
constexpr const char* kAniPedestrianPosition = "position";
// Two 32-bit values come first, hence 8. finish() writes the place of the index here, over the
// first eight bytes of the header.
constexpr uint64_t kHeaderPosition = 8;  // after magic and version
constexpr std::size_t kFrontReferencePoint = 3;
constexpr std::size_t kRearReferencePoint = 4;
constexpr uint8_t kIndicatorLeftBit = 1;
constexpr uint8_t kIndicatorRightBit = 2;
constexpr int32_t kDwellingStopState = 2;

// One file being written, with everything its closing index needs held in memory until then.
struct Recording {
  std::string fileName;  // final name
  std::string tempName;  // written under this name until the run ends
  std::ofstream file;
  // Writes through `file`. Being declared after it, it is destroyed before it.
  std::unique_ptr<AniOutput> out;
  std::vector<CAniTimeStepInfo> steps;
  std::vector<CAniKeyFrameInfo> keyFrames;
  // Only ever appended to: blocks already in the file refer to entries by index, so removing or
  // reordering entries would change what those blocks show.
  std::vector<CAniVehicleKeyFrame> vehicleFrames;  // the key-frame table
  std::vector<CAniPedestrianKeyFrame> pedestrianFrames;
  std::size_t framesWritten = 0;  // table entries in the last key-frame block
  std::size_t pedestrianFramesWritten = 0;
  // Once set, the recording gets no further steps, and closing deletes its temporary file.
  bool failed = false;
};

// A function-local static, created at the first call, so all functions here share the same list.
std::vector<std::unique_ptr<Recording>>& recordings() {
  static std::vector<std::unique_ptr<Recording>> open;
  return open;
}

// Null when the network has no registry or one of another type, since dynamic_cast passes a null
// pointer through; callers must check.
const simdata::CVehicleSimDataHandlerImpl* vehicleHandler(const CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  return registry ? registry->GetVehicleSimDataHandler() : nullptr;
}

// The attribute order here is the order in which writeVehicle and the loops of recordSecond write
// their fields. The object's number comes before them and is not listed. A field added, dropped or
// moved must change in both places.
std::vector<CAniBlockScheme> schemes() {
  using A = CAniAttributeDataType;
  return {
      CAniBlockScheme(kVehicleScheme, kNetObjectTypeVehicle,
                      {A(kAniAttrVehicleKeyFrame, {}), A(kAniAttrPlain, kAniVehicleLane),
                       A(kAniAttrPlain, kAniVehiclePosition), A(kAniAttrPlain, kAniVehicleSpeed),
                       A(kAniAttrPlain, kAniVehicleAcceleration), A(kAniAttrPlain, kAniVehicleLateralPosition),
                       A(kAniAttrPlain, kAniVehicleType), A(kAniAttrPlain, kAniVehicleInteractionState),
                       A(kAniAttrVehicleSegments, {}), A(kAniAttrVehicleIndicators, {}),
                       A(kAniAttrVehicleStandstill, {}), A(kAniAttrVehicleStopState, {}),
                       A(kAniAttrPlain, kAniVehiclePTLine)}),
      CAniBlockScheme(kSignalHeadScheme, kNetObjectTypeSignalHead, {A(kAniAttrPlain, kAniSignalHeadState)}),
      CAniBlockScheme(kPedestrianScheme, kNetObjectTypePedestrian,
                      {A(kAniAttrPedestrianKeyFrame, {}), A(kAniAttrPlain, kAniPedestrianPosition),
                       A(kAniAttrPedestrianHeading, {}), A(kAniAttrPedestrianElement, {}),
                       A(kAniAttrPedestrian3DState, {})}),
  };
}

// What a pedestrian looks like: its model segment, body and colours.
CAniPedestrianKeyFrame pedestrianKeyFrame(const CNetwork& network, const pedestrians::CPedestrianSimData& p) {
  CAniPedestrianKeyFrame frame;
  // A segment does not tell its model, so the models are searched for the one that holds this very
  // segment, by address. Without a match the frame keeps its default model and segment.
  if (const CModel2D3DSegment* segment = p.GetModelSegment())
    for (const CModel2D3D& model : network.GetManager<CModel2D3D>())
      for (std::size_t i = 0; i < model.GetSegments().size(); ++i)
        if (&model.GetSegments()[i] == segment) {
          frame.model = model.GetNo();
          frame.segment = static_cast<uint32_t>(i);
        }
  frame.sizes = {p.GetLength(), p.GetWidth(), p.GetHeight()};
  frame.colours = {static_cast<int32_t>(p.GetColor1()), static_cast<int32_t>(p.GetColor2()),
                   static_cast<int32_t>(p.GetColor3()), static_cast<int32_t>(p.GetColor4())};
  return frame;
}

// Reached both while recording and while closing; the flag keeps the message to one per recording.
void giveUp(Recording& r) {
  if (r.failed) return;
  r.failed = true;
  LogError(L"The animation file %s could not be written; the recording is given up.",
           ZUtils::Utf8ToWide(r.fileName));
}

// The header is written before the place of the index is known; finish() fills that in later. A
// false result means the stream failed somewhere along the way.
bool writeStart(Recording& r, const CNetwork& network) {
  AniOutput& out = *r.out;
  out.WriteU32(GetAniFourCC());
  out.WriteU32(kAniFormatVersion);
  CAniHeader header;
  header.stepsPerSecond = network.GetSimulation().simRes;
  header.Serialize(out);
  const std::vector<CAniBlockScheme> all = schemes();
  out.WriteU32(static_cast<uint32_t>(all.size()));
  for (const CAniBlockScheme& scheme : all) scheme.Serialize(out);
  return out.Good();
}

// Returns the index of an equal frame or appends a new one. With A and B in the table, another
// vehicle looking like A gets 0, while a new look C gets 2 and so causes a new table block. The
// search is linear in the number of different looks.
uint32_t keyFrameIndex(Recording& r, const CAniVehicleKeyFrame& frame) {
  for (std::size_t i = 0; i < r.vehicleFrames.size(); ++i)
    if (r.vehicleFrames[i] == frame) return static_cast<uint32_t>(i);
  r.vehicleFrames.push_back(frame);
  return static_cast<uint32_t>(r.vehicleFrames.size() - 1);
}

// Pedestrians have a table and numbering of their own: index 0 here is unrelated to vehicle index
// 0.
uint32_t keyFrameIndex(Recording& r, const CAniPedestrianKeyFrame& frame) {
  for (std::size_t i = 0; i < r.pedestrianFrames.size(); ++i)
    if (r.pedestrianFrames[i] == frame) return static_cast<uint32_t>(i);
  r.pedestrianFrames.push_back(frame);
  return static_cast<uint32_t>(r.pedestrianFrames.size() - 1);
}

// The whole table, whenever it grew since the last block.
void writeKeyFrameBlockIfNeeded(Recording& r) {
  // The first call writes a block even when both tables are empty. recordSecond relies on that, as
  // it takes the number of blocks minus one as the index of the current block.
  if (!r.keyFrames.empty() && r.framesWritten == r.vehicleFrames.size() &&
      r.pedestrianFramesWritten == r.pedestrianFrames.size())
    return;
  AniOutput& out = *r.out;
  // Taken before anything is written, so the index entry points at the start of the block.
  r.keyFrames.push_back({out.Position()});
  out.WriteU32(static_cast<uint32_t>(r.vehicleFrames.size()));
  // Earlier entries are repeated, so the newest block alone resolves each index used up to that
  // point.
  for (std::size_t i = 0; i < r.vehicleFrames.size(); ++i) {
    out.WriteU32(static_cast<uint32_t>(i));
    r.vehicleFrames[i].Serialize(out);
  }
  out.WriteU32(static_cast<uint32_t>(r.pedestrianFrames.size()));
  for (std::size_t i = 0; i < r.pedestrianFrames.size(); ++i) {
    out.WriteU32(static_cast<uint32_t>(i));
    r.pedestrianFrames[i].Serialize(out);
  }
  r.framesWritten = r.vehicleFrames.size();
  r.pedestrianFramesWritten = r.pedestrianFrames.size();
}

// Carries a vehicle and its key-frame index from the collecting pass to the writing pass of the
// same second. The pointer is borrowed and not kept beyond it.
struct VehicleState {
  kernel::TFahrzeug* vehicle;
  uint32_t keyFrame;
};

// Dereferences the vehicle's record, lane and network lane unchecked; recordSecond lets only
// vehicles through that have all three.
void writeVehicle(AniOutput& out, const simdata::CVehicleSimDataHandlerImpl& handler, const VehicleState& state) {
  kernel::TFahrzeug& v = *state.vehicle;
  const kernel::TSimFahrzeug& record = *v.simVehicle;
  const CLane* lane = v.lane->GetLane();
  out.WriteI8(kVehicleScheme);
  out.WriteU32(static_cast<uint32_t>(v.number));
  out.WriteU32(state.keyFrame);
  out.WriteU32(lane->GetLink() ? lane->GetLink()->GetNo() : 0u);
  out.WriteU32(lane->GetNumber());
  out.WriteF64(v.position);
  out.WriteF64(record.speed);
  out.WriteF64(record.acceleration);
  out.WriteF64(record.lateralPosition);
  out.WriteI32(record.vehicleType ? static_cast<int32_t>(record.vehicleType->GetNo()) : 0);
  out.WriteI32(record.interactionState);
  // As many segments as the model has: the replay counts them from the model.
  const std::vector<kernel::SegmentPosition>& segments = handler.GetElementPositions(v, true);
  const std::size_t count = record.model ? record.model->GetSegmentCount() : 0;
  // When fewer positions than segments are known, the rest are filled with default ones. A model
  // of three segments with two positions still writes three, so the fields after them stay where a
  // reader expects them.
  for (std::size_t i = 0; i < count; ++i) {
    const kernel::SegmentPosition segment = i < segments.size() ? segments[i] : kernel::SegmentPosition{};
    for (std::size_t point : {kFrontReferencePoint, kRearReferencePoint})
      for (double coordinate : segment.points[point]) out.WriteF64(coordinate);
  }
  bool left = false;
  bool right = false;
  handler.GetTurningIndicators(v, left, right);
  // Left adds 1 and right adds 2, so both together give 3 and none gives 0.
  out.WriteU8(static_cast<uint8_t>((left ? kIndicatorLeftBit : 0) | (right ? kIndicatorRightBit : 0)));
  out.WriteF64(record.standstillTime);
  out.WriteU8(record.stopState == kDwellingStopState ? 1 : 0);
  const CPTLine* line = handler.GetPTLine(v);
  out.WriteU32(line ? line->GetNo() : 0u);  // 0: serves no line
}

// Works in two passes: first everything to be written is collected and its look registered, then
// the table, the step entry and the blocks go out. The step entry needs the final block count, and
// the table has to be complete before any block refers to it.
void recordSecond(Recording& r, const CNetwork& network, const simdata::CVehicleSimDataHandlerImpl& handler) {
  std::vector<VehicleState> vehicles;
  for (int32_t number : kernel::RegisteredVehicleNumbers()) {
    kernel::TFahrzeug* v = kernel::FindVehicleByNumber(number);
    // Filtered here and not while writing, because the block count of the step is taken from this
    // list.
    if (!v || !v->simVehicle || !v->lane || !v->lane->GetLane()) continue;
    const kernel::TSimFahrzeug& record = *v->simVehicle;
    CAniVehicleKeyFrame frame;
    frame.model = record.model ? record.model->GetNo() : 0u;
    for (std::size_t i = 0; i < frame.colours.size(); ++i) frame.colours[i] = record.colours[i];
    vehicles.push_back({v, keyFrameIndex(r, frame)});
  }
  std::vector<std::pair<uint32_t, int32_t>> heads;
  for (const CSignalHead& head : network.GetManager<CSignalHead>()) {
    const auto* data = head.GetSimDataAs<simdata::CSignalHeadSimData>();
    // Heads without simulation data get no block and are not counted in the step.
    if (data && data->GetElement() && data->GetElement()->simVehicle)
      heads.emplace_back(head.GetNo(), data->GetElement()->simVehicle->signalState);
  }
  std::vector<std::pair<const pedestrians::CPedestrianSimData*, uint32_t>> walkers;
  for (const pedestrians::CPedestrianSimData* p : pedestrians::GetPedestrianRecords(network))
    walkers.emplace_back(p, keyFrameIndex(r, pedestrianKeyFrame(network, *p)));
  // Has to come before the step's position is taken, or that position would point at the table
  // instead of the first vehicle block.
  writeKeyFrameBlockIfNeeded(r);
  AniOutput& out = *r.out;
  CAniTimeStepInfo step;
  step.second = run::SimulationSecond();
  step.filePos = out.Position();
  // For example, 40 vehicles, 6 heads and 4 pedestrians make 50, and exactly that many blocks must
  // follow.
  step.blockCount = static_cast<uint32_t>(vehicles.size() + heads.size() + walkers.size());
  // The newest table block, counted from 0: after three blocks this is 2. Steps between two
  // growths of the table share one block.
  step.keyFrameBlock = static_cast<uint32_t>(r.keyFrames.size() - 1);
  r.steps.push_back(step);
  for (const VehicleState& state : vehicles) writeVehicle(out, handler, state);
  for (const auto& [number, state] : heads) {
    out.WriteI8(kSignalHeadScheme);
    out.WriteU32(number);
    out.WriteI32(state);
  }
  for (const auto& [p, keyFrame] : walkers) {
    out.WriteI8(kPedestrianScheme);
    out.WriteU32(p->GetNumber());
    out.WriteU32(keyFrame);
    for (double c : {p->GetPosition().x, p->GetPosition().y, p->GetPosition().z}) out.WriteF64(c);
    out.WriteF64(p->GetHeading().x);
    out.WriteF64(p->GetHeading().y);
    // The area or ramp it walks on; type 0 and number 0 elsewhere.
    const CNetObjectRef& element = p->GetWalkingObject();
    const bool onAreaOrRamp = element.GetTypeNumber() == kNetObjectTypePedestrianArea ||
                              element.GetTypeNumber() == kNetObjectTypePedestrianRamp;
    // The cast is needed to get a number from the general object reference. If it yields nothing,
    // both type and number are written as 0, never one without the other.
    const auto* object = onAreaOrRamp ? dynamic_cast<const CKeyedNetObject*>(element.GetObject()) : nullptr;
    out.WriteU32(object ? static_cast<uint32_t>(element.GetTypeNumber()) : 0u);
    out.WriteU32(object ? object->GetNo() : 0u);
    out.WriteU32(static_cast<uint32_t>(p->GetWalkingAnimationState()));
  }
}

// Appends the index, steps first and then table blocks, each list led by its count, and then
// stores its place in the header. Until that last write a file has no usable pointer to its index.
bool finish(Recording& r) {
  AniOutput& out = *r.out;
  const uint64_t indexPosition = out.Position();
  out.WriteU32(static_cast<uint32_t>(r.steps.size()));
  for (const CAniTimeStepInfo& step : r.steps) step.Serialize(out);
  out.WriteU32(static_cast<uint32_t>(r.keyFrames.size()));
  for (const CAniKeyFrameInfo& frame : r.keyFrames) frame.Serialize(out);
  // From here on the stream stands inside the header, so nothing more may be appended to the file.
  r.file.seekp(static_cast<std::streamoff>(kHeaderPosition));
  out.WriteU64(indexPosition);
  // Flushed before the final check so that an error in writing out buffered bytes still counts.
  r.file.flush();
  return out.Good();
}

}  // namespace

// Closes whatever is still open first, so the list holds only this run's files. One file that
// cannot be created ends them all and returns false; having no active recording is a success.
bool OpenAnimationRecordings(const CNetwork& network) {
  CloseAnimationRecordings();
  // With recording switched off, or in a test run, the list stays empty and later step calls
  // return at once.
  if (!CANIRecorderManager::GetANIRecording() || network.GetSimulation().IsTestRun()) return true;
  for (const CANIRecording& recording : network.GetManager<CANIRecording>()) {
    if (!recording.active) continue;
    auto r = std::make_unique<Recording>();
    r->fileName = recording.GetFullFileName(network.GetLastFileName());
    r->tempName = r->fileName + ".tmp";
    r->file.open(r->tempName, std::ios::binary | std::ios::trunc);
    // Bound to the stream inside the heap-allocated Recording, whose address stays the same when
    // the list grows.
    r->out = std::make_unique<AniOutput>(r->file);
    if (!r->file || !writeStart(*r, network)) {
      LogError(L"The animation file %s could not be created.", ZUtils::Utf8ToWide(r->fileName));
      r->file.close();
      // This recording is not in the list yet, so the closing call below would not remove its
      // temporary file.
      std::remove(r->tempName.c_str());
      CloseAnimationRecordings();
      return false;
    }
    recordings().push_back(std::move(r));
  }
  return true;
}

void RecordAnimationStep(const CNetwork& network) {
  // May be called at each simulation step; at ten steps per second, nine of ten calls end here.
  if (recordings().empty() || !run::IsWholeSecond()) return;
  const simdata::CVehicleSimDataHandlerImpl* handler = vehicleHandler(network);
  if (!handler) return;
  for (const auto& r : recordings()) {
    if (r->failed) continue;
    recordSecond(*r, network, *handler);
    // A failure is noted for this file only; the other recordings go on.
    if (!r->out->Good()) giveUp(*r);
  }
}

void CloseAnimationRecordings() {
  for (const auto& r : recordings()) {
    // A recording that already failed gets no index; it goes straight to the removal below.
    const bool complete = !r->failed && finish(*r);
    r->file.close();
    std::error_code error;
    // Checked again after closing, since close() itself can report a write error.
    if (complete && !r->file.fail()) {
      std::filesystem::rename(r->tempName, r->fileName, error);
      // The file now has its final name, so the failure handling below must be skipped.
      if (!error) continue;
    }
    // Also covers a failed rename. The recording is in the list until the end of the loop, and a
    // failure reported earlier is not logged again.
    giveUp(*r);
    std::filesystem::remove(r->tempName, error);
  }
  recordings().clear();
}

// Drops the recordings without an index, a rename or a message. A file already standing under a
// final name is left untouched.
void AbandonAnimationRecordings() {
  for (const auto& r : recordings()) {
    r->file.close();
    std::error_code error;
    std::filesystem::remove(r->tempName, error);
  }
  recordings().clear();
}

// Gives the final names, not the temporary ones, and includes recordings that have failed. Closing
// or abandoning empties the list, so the names must be fetched before that.
std::vector<std::string> AnimationRecordingFiles() {
  std::vector<std::string> names;
  for (const auto& r : recordings()) names.push_back(r->fileName);
  return names;
}

}  // namespace zolvan::evaluation
