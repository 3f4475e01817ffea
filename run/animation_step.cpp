// The replay step of CGlobalAnimationData: moving the cursor one recorded
// second and applying that second's data blocks to the run-time records.

#include "run/animation.h"

#include "core/message_log.h"
#include "evaluation/animation_recorder.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/attrbase/dyn_any.h"
#include "platform/netfoundation/delayed_transaction.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/signal_head_sim_data.h"

#include <cstring>

namespace zolvan::run {
namespace {

// These index a segment's point array. readValue fills just these two points of each segment from
// the file, front first, then rear.
constexpr std::size_t kFrontReferencePoint = 3;
constexpr std::size_t kRearReferencePoint = 4;
constexpr uint8_t kIndicatorLeftBit = 1;
constexpr uint8_t kIndicatorRightBit = 2;
// The codes written to the record differ from the recorded bits: 2 is the right-hand bit in the
// file, but in the record it means both sides.
constexpr int32_t kIndicatorBoth = 2;
constexpr int32_t kIndicatorLeft = 1;
constexpr int32_t kIndicatorRight = -1;
// Stored for any non-zero recorded stop byte; a zero byte is stored as 0.
constexpr int32_t kDwellingStopState = 2;
// The replay record of a vehicle: the scheme it was built from, the
// key-frame block and the key-frame index last applied.
constexpr int kPlaybackScheme = 0;
// The index alone does not identify a key frame, because it counts within the block currently
// loaded. Block and index are therefore stored and compared together.
constexpr int kPlaybackKeyFrameBlock = 1;
constexpr int kPlaybackKeyFrameIndex = 2;

// The element kind of a vehicle category (2 to 6 keep their value).
int32_t kindOfCategory(int32_t category) {
  // A category outside the range falls back to the car kind, so 7 gives kKindCar while 3 stays 3.
  return category >= kernel::kKindHgv && category <= kernel::kKindBike ? category : kernel::kKindCar;
}

// The recorded area or ramp of a pedestrian; other types change nothing.
// A number the network does not have fails the block.
bool applyPedestrianElement(pedestrians::CPedestrianSimData* pedestrian, int32_t type, uint32_t number) {
  // Without a global network there is nothing to resolve the number against, and the block carries
  // on as if the value had been applied.
  CNetwork* network = GetGlobalNetwork();
  if (!network) return true;
  CNetObjectBase* element = nullptr;
  if (type == kNetObjectTypePedestrianArea) {
    element = network->GetManager<CPedestrianArea>().GetNoThrow(number);
    if (!element) {
      LogSystem(L"Can't set construction element attribute on pedestrian. Area %lu doesn't exist in network.",
                static_cast<unsigned long>(number));
      return false;
    }
  } else if (type == kNetObjectTypePedestrianRamp) {
    element = network->GetManager<CPedestrianRamp>().GetNoThrow(number);
    if (!element) {
      LogSystem(L"Can't set construction element attribute on pedestrian. Ramp %lu doesn't exist in network.",
                static_cast<unsigned long>(number));
      return false;
    }
  } else {
    return true;
  }
  // The number has been checked by now even if the pedestrian is missing, so an unknown area or
  // ramp fails the block in either case.
  if (pedestrian) pedestrian->SetWalkingObject(CNetObjectRef(element));
  return true;
}

// These kinds are recorded as one 32-bit integer. bindSchemes maps them to ObjectInteger, which
// takes four bytes from the block, while a double takes eight.
bool isNumberKind(AttrKind kind) {
  return kind == AttrKind::Int32 || kind == AttrKind::UInt32 || kind == AttrKind::Bool || kind == AttrKind::Enum;
}

}  // namespace

// What one block applies to, filled by readAnimationBlock and handed by reference to readValue for
// each attribute. A key frame may delete the vehicle or pedestrian and put a new one here, so code
// must take the pointer from this struct and not hold on to an older copy. With a null pointer the
// values are normally read and dropped; vehicle segments fail instead.
struct CGlobalAnimationData::BlockObject {
  int32_t typeNumber = 0;
  uint32_t number = 0;
  pedestrians::CPedestrianSimData* pedestrian = nullptr;  // blocks of pedestrians
  kernel::TFahrzeug* vehicle = nullptr;  // vehicle blocks
  CKeyedNetObject* object = nullptr;     // blocks of network objects
  simdata::CLaneSimData* lane = nullptr; // the lane the block's lane attribute names
};

// Loads the index, resolves the schemes and sets the clock to the first recorded second, without
// applying that second's data, which is left to AnimationStep. On failure the index's error text
// goes to lastError_ and the clock is not touched.
bool CGlobalAnimationData::readAnimationFileIndex() {
  const CTypeManager& types = network_->GetTypeManager();
  // Vehicles and pedestrians are the replay's own objects; every other type
  // must be one of the network's.
  auto typeExists = [&types](int32_t type) {
    return type == kNetObjectTypeVehicle || type == kNetObjectTypePedestrian || types.GetByTypeNumber(type) != nullptr;
  };
  if (!index_.ReadFile(animationPath_, typeExists) || !bindSchemes()) {
    lastError_ = index_.Error();
    return false;
  }
  SetSimulationSecond(index_.TimeSteps().begin()->first);
  return true;
}

// Resolves the attributes of each scheme to a Binding once, so that readValue can switch on it for
// each block instead of working out the type codes again. An attribute that does not fit its
// object type gets Binding::Fail. That does not reject the file here; it fails the first block
// read with that scheme.
bool CGlobalAnimationData::bindSchemes() {
  // Bindings of an index loaded earlier must go, since scheme numbers can repeat from file to
  // file.
  bound_.clear();
  const CTypeManager& types = network_->GetTypeManager();
  for (const auto& [number, scheme] : index_.Schemes()) {
    BoundScheme& b = bound_[number];
    b.typeNumber = scheme.GetTypeIdentifier();
    const bool vehicle = b.typeNumber == kNetObjectTypeVehicle;
    const bool pedestrian = b.typeNumber == kNetObjectTypePedestrian;
    // Vehicles are matched by attribute name below and need no type entry. For a type without an
    // entry this is null, and its plain attributes then have no descriptor.
    const CTypeEntry* entry = vehicle ? nullptr : types.GetByTypeNumber(b.typeNumber);
    for (const CAniAttributeDataType& type : scheme.GetAttributeDataTypes()) {
      BoundAttribute a;
      a.name = type.GetAttrID();
      switch (type.GetAttrType()) {
        case kAniAttrVehicleKeyFrame: a.binding = vehicle ? Binding::VehicleKeyFrame : Binding::Fail; break;
        case kAniAttrVehicleSegments: a.binding = vehicle ? Binding::VehicleSegments : Binding::Fail; break;
        case kAniAttrVehicleIndicators: a.binding = vehicle ? Binding::VehicleIndicators : Binding::Fail; break;
        case kAniAttrVehicleStandstill: a.binding = vehicle ? Binding::VehicleStandstill : Binding::Fail; break;
        case kAniAttrVehicleStopState: a.binding = vehicle ? Binding::VehicleStopState : Binding::Fail; break;
        case kAniAttrPedestrianKeyFrame: a.binding = pedestrian ? Binding::PedestrianKeyFrame : Binding::Fail; break;
        case kAniAttrPedestrianHeading: a.binding = pedestrian ? Binding::PedestrianHeading : Binding::Fail; break;
        case kAniAttrPedestrianElement: a.binding = pedestrian ? Binding::PedestrianElement : Binding::Fail; break;
        case kAniAttrPedestrian3DState: a.binding = pedestrian ? Binding::Pedestrian3DState : Binding::Fail; break;
        case kAniAttrPlain: {
          using namespace evaluation;
          // Vehicle attributes leave the switch before the descriptor lookup. The names are
          // grouped by how they are stored: the first group as a double, the second as a 32-bit
          // integer, the lane as two numbers and the PT line as one.
          if (vehicle) {
            if (a.name == kAniVehiclePosition || a.name == kAniVehicleSpeed || a.name == kAniVehicleAcceleration ||
                a.name == kAniVehicleLateralPosition)
              a.binding = Binding::VehicleDouble;
            else if (a.name == kAniVehicleType || a.name == kAniVehicleInteractionState)
              a.binding = Binding::VehicleInteger;
            else if (a.name == kAniVehicleLane)
              a.binding = Binding::VehicleLane;
            else if (a.name == kAniVehiclePTLine)
              a.binding = Binding::VehiclePTLine;
            break;
          }
          // The descriptor's kind decides how many bytes are read, and it is asked first: the
          // special names of signal heads and pedestrians count only if there is no numeric
          // attribute of that name. On other types an attribute without a numeric descriptor
          // becomes Skip.
          const CAttributeDesc* desc = entry && entry->attrIF ? entry->attrIF->Find(a.name) : nullptr;
          if (desc && desc->kind == AttrKind::Double)
            a.binding = Binding::ObjectDouble;
          else if (desc && isNumberKind(desc->kind))
            a.binding = Binding::ObjectInteger;
          else if (b.typeNumber == kNetObjectTypeSignalHead)
            a.binding = a.name == kAniSignalHeadState ? Binding::SignalHeadState : Binding::Fail;
          else if (pedestrian)
            a.binding = a.name == "position" ? Binding::PedestrianPosition : Binding::Fail;
          else
            a.binding = Binding::Skip;
          break;
        }
        default: a.binding = Binding::Fail; break;
      }
      // The order must stay that of the scheme, because a block stores bare values with nothing to
      // tell which attribute comes next.
      b.attributes.push_back(std::move(a));
    }
  }
  return true;
}

// Keeps the reason in lastError_ and returns false, so that a caller can record and report a
// failure in one return statement.
bool CGlobalAnimationData::failSecond(std::wstring why) {
  lastError_ = std::move(why);
  return false;
}

// Moves the cursor according to the execution mode and applies the second it then points at. In a
// mode that is neither forward nor backward the cursor stays put and the same second is applied
// again. Once the registry exists, BeginTimeStep and EndTimeStep bracket the work even when the
// second fails.
void CGlobalAnimationData::AnimationStep() {
  if (!registry_) return;
  registry_->BeginTimeStep();
  {
    // The inner scope ends the transaction before EndTimeStep is called. Commit is reached after a
    // failed second too.
    CDelayedScopedTransaction transaction(registry_->GetDelayedTransaction());
    const CAnimationFileIndex::TimeStepMap& steps = index_.TimeSteps();
    auto& cursor = index_.cursor;
    const int32_t mode = GetExecutionMode();
    if (mode == ModeAnimationContinuousForward || mode == ModeAnimationSingleStepForward) {
      // The first forward step applies the first second without moving, as the cursor already
      // stands there. With seconds 10, 11 and 12 the steps give 10, 11, 12 and then end(), where
      // further forward steps stay and apply nothing.
      if (cursor == steps.begin() && index_.atStart)
        index_.atStart = false;
      else if (cursor != steps.end())
        ++cursor;
    } else if (mode == ModeAnimationContinuousBackward || mode == ModeAnimationSingleStepBackward) {
      // Stepping back from the first second parks the cursor at end(), since begin() must not be
      // decremented. At end() there is no second to apply, so the run-time records stay as they
      // were.
      if (cursor == steps.begin())
        cursor = steps.end();
      else
        --cursor;
    }
    // A failed second ends the replay through the idle mode, which the run loop reads after the
    // step. stepFailed_ records that the stop came from an error.
    if (cursor != steps.end() && !ApplyTimeStep()) {
      LogError(L"Could not read Animation file at simulation second %d", static_cast<int32_t>(SimulationSecond()));
      SetExecutionMode(ModeIdle);
      stepFailed_ = true;
    }
    transaction.Commit();
  }
  registry_->EndTimeStep();
}

// Applies the second under the cursor, which must not be end(). File position and key frame block
// are set first, then the blocks are read one after another, and whatever did not occur in them is
// released last. A failure returns before the release, so nothing is removed on the strength of a
// half-read second.
bool CGlobalAnimationData::ApplyTimeStep() {
  const CAniTimeStepInfo& step = index_.cursor->second;
  AniInput* in = index_.Input();
  // Set before anything is read, so that the error messages below already name the second being
  // applied.
  SetSimulationSecond(step.second);
  if (!in || !in->Seek(step.filePos))
    return failSecond(L"The data of second " + std::to_wstring(step.second) + L" lie beyond the end of the file.");
  // Must be loaded before the blocks, whose key-frame numbers are indices into the lists of this
  // block.
  if (!index_.ReadKeyFrameBlock(step.keyFrameBlock)) {
    LogDebug(L"Error reading animation file: could not read key frame block %lu at simulation time %.2lf.",
             static_cast<unsigned long>(step.keyFrameBlock), SimulationSecond());
    return failSecond(index_.Error());
  }
  // Collects the vehicle numbers met in this second, while pedestrians go into the member
  // pedestriansSeen_. Both start empty each time; numbers left from the second before would keep
  // vanished vehicles and pedestrians alive.
  std::set<int32_t> vehicles;
  pedestriansSeen_.clear();
  for (uint32_t block = 0; block < step.blockCount; ++block) {
    // The reader has no block length with which to skip one, so after a failed block the start of
    // the next is unknown and the whole second fails.
    if (!readAnimationBlock(vehicles)) {
      LogDebug(L"Error reading animation file: could not read animation block %lu at simulation time %.2lf.",
               static_cast<unsigned long>(block), SimulationSecond());
      return failSecond(L"Block " + std::to_wstring(block) + L" of second " + std::to_wstring(step.second) +
                        L" cannot be read.");
    }
  }
  // The release has to wait for the last block, because only then are both sets complete,
  // including what the key frames created.
  releaseVehiclesNotIn(vehicles);
  releasePedestriansNotSeen();
  return true;
}

// A block holds the scheme number in one byte, the object number in four and then the values in
// the scheme's order. If the object is missing, its values are still consumed so that the next
// block starts at the right byte; a vehicle or pedestrian may also be created on the way by its
// key frame.
bool CGlobalAnimationData::readAnimationBlock(std::set<int32_t>& vehicles) {
  AniInput& in = *index_.Input();
  int8_t schemeNumber = 0;
  if (!in.ReadI8(schemeNumber)) return false;
  const auto found = bound_.find(schemeNumber);
  if (found == bound_.end()) {
    // The cast through uint8_t keeps a negative number readable: -1 is logged as 255 and not as a
    // huge value.
    LogDebug(L"Error reading animation file: block scheme with number %lu not found.",
             static_cast<unsigned long>(static_cast<uint8_t>(schemeNumber)));
    return false;
  }
  const BoundScheme& scheme = found->second;
  BlockObject object;
  object.typeNumber = scheme.typeNumber;
  // Every type the replay meets is keyed by one number.
  if (!in.ReadU32(object.number)) return false;
  if (scheme.typeNumber == kNetObjectTypeVehicle) {
    // The kernel's vehicle numbers are signed. A number above INT32_MAX could turn negative in the
    // cast, so it counts as not found, and applyVehicleKeyFrame refuses to create it.
    object.vehicle = object.number <= static_cast<uint32_t>(INT32_MAX)
                         ? kernel::FindVehicleByNumber(static_cast<int32_t>(object.number))
                         : nullptr;
    // A vehicle not found here is entered by applyVehicleKeyFrame once it has been created.
    if (object.vehicle) vehicles.insert(object.vehicle->number);
  } else if (scheme.typeNumber == kNetObjectTypePedestrian) {
    pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(*network_);
    object.pedestrian = handler ? handler->Find(object.number) : nullptr;
    // Entered even if the pedestrian does not exist yet, so that one created by this block's key
    // frame is not released at the end of the second.
    pedestriansSeen_.insert(object.number);
  } else {
    object.object = network_->FindObject(scheme.typeNumber, object.number);
    if (!object.object && scheme.typeNumber == kNetObjectTypeSignalHead)
      LogSystem(L"Signal Head %s in animation file doesn't exist in current network.",
                std::to_wstring(object.number));
  }
  // The object may change along the way, when a key frame fills in the vehicle or pedestrian that
  // the following attributes write to. The first failing attribute ends the block, with the
  // earlier ones already applied.
  for (const BoundAttribute& attribute : scheme.attributes)
    if (!readValue(attribute, object, schemeNumber, vehicles)) return false;
  // The vehicle takes its place in its lane's list by its position.
  if (kernel::TFahrzeug* v = object.vehicle) {
    // Done after all attributes, since lane and position are separate values and both must be
    // known. Without a lane in the block the vehicle is sorted into its present lane again,
    // because its position may have changed.
    simdata::CLaneSimData* lane = object.lane ? object.lane : v->lane;
    if (lane) {
      // Taken out of its old place first, so that the vehicle is not linked twice.
      v->Unlink();
      lane->InsertSorted(v);
    }
  }
  return true;
}

// Reads one value and applies it. Apart from the vehicle segments, a case that reads takes its
// bytes from the stream before it checks whether the target exists, because leaving earlier would
// shift all later values of the second.
bool CGlobalAnimationData::readValue(const BoundAttribute& attribute, BlockObject& object, int8_t scheme,
                                     std::set<int32_t>& vehicles) {
  AniInput& in = *index_.Input();
  kernel::TFahrzeug* v = object.vehicle;
  // Fetched anew for each attribute, so that a vehicle created by the key frame is seen by the
  // attributes after it.
  kernel::TSimFahrzeug* record = v ? v->simVehicle : nullptr;
  double d = 0.0;
  int32_t i = 0;
  uint32_t u = 0;
  uint8_t byte = 0;
  switch (attribute.binding) {
    case Binding::VehicleKeyFrame: return applyVehicleKeyFrame(object, scheme, vehicles);
    case Binding::VehicleSegments: {
      // The count comes from the vehicle's model: without vehicle the
      // values cannot be told apart from the next block.
      if (!record) return false;
      // For a vehicle new in this second the key frame has to precede the segments in the scheme,
      // as it creates the record and sets the model.
      for (kernel::SegmentPosition& segment : record->segmentPositions)
        for (std::size_t point : {kFrontReferencePoint, kRearReferencePoint})
          for (double& coordinate : segment.points[point])
            if (!in.ReadF64(coordinate)) return false;
      record->segmentsOutOfDate = false;
      return true;
    }
    case Binding::VehicleIndicators:
      if (!in.ReadU8(byte)) return false;
      if (record) {
        const bool left = (byte & kIndicatorLeftBit) != 0;
        const bool right = (byte & kIndicatorRightBit) != 0;
        // Both bits are tested together before either one alone. Byte 1 gives 1, byte 2 gives -1,
        // byte 3 gives 2 and byte 0 gives 0; higher bits are ignored.
        record->turningIndicator = left && right ? kIndicatorBoth : left ? kIndicatorLeft : right ? kIndicatorRight : 0;
      }
      return true;
    case Binding::VehicleStandstill:
      if (!in.ReadF64(d)) return false;
      if (record) record->standstillTime = d;
      return true;
    case Binding::VehicleStopState:
      if (!in.ReadU8(byte)) return false;
      if (record) record->stopState = byte != 0 ? kDwellingStopState : 0;
      return true;
    case Binding::PedestrianKeyFrame: return applyPedestrianKeyFrame(object);
    case Binding::PedestrianHeading: {
      double a = 0.0, b = 0.0;
      if (!in.ReadF64(a) || !in.ReadF64(b)) return false;
      if (object.pedestrian) object.pedestrian->SetDirection(CWorldPoint(a, b, 0.0));
      return true;
    }
    case Binding::PedestrianElement: {
      uint32_t type = 0;
      if (!in.ReadU32(type) || !in.ReadU32(u)) return false;
      return applyPedestrianElement(object.pedestrian, static_cast<int32_t>(type), u);
    }
    case Binding::Pedestrian3DState:
      if (!in.ReadU32(u)) return false;
      if (object.pedestrian) object.pedestrian->SetWalkingAnimationState(static_cast<int32_t>(u));
      return true;
    case Binding::PedestrianPosition: {
      double x = 0.0, y = 0.0, z = 0.0;
      if (!in.ReadF64(x) || !in.ReadF64(y) || !in.ReadF64(z)) return false;
      if (pedestrians::CPedestrianSimData* p = object.pedestrian) {
        // This value holds just the position, so the present heading is passed back in to keep it.
        // PedestrianHeading sets the direction separately.
        p->MoveTo(x, y, p->GetHeading().x, p->GetHeading().y);
        p->SetElevation(z);
      }
      return true;
    }
    case Binding::VehicleDouble:
      if (!in.ReadF64(d)) return false;
      // A missing vehicle counts as success, as the value is already consumed. With a vehicle, a
      // name the function does not know fails the block.
      return !v || applyVehicleDouble(*v, attribute.name, d);
    case Binding::VehicleInteger:
      if (!in.ReadI32(i)) return false;
      return !v || applyVehicleInteger(*v, attribute.name, i);
    case Binding::VehicleLane: {
      uint32_t linkNumber = 0;
      uint32_t laneNumber = 0;
      if (!in.ReadU32(linkNumber) || !in.ReadU32(laneNumber)) return false;
      // The lane is resolved whether or not the vehicle exists, and a missing link, lane or lane
      // record fails the block.
      const CLink* link = network_->GetLinkManager().GetNoThrow(linkNumber);
      const CLane* lane = link ? link->GetLane(laneNumber) : nullptr;
      simdata::CLaneSimData* data = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
      if (!data) {
        LogSystem(L"Can't set lane attribute on vehicle. Lane doesn't exist in network.");
        return false;
      }
      // Only noted here; readAnimationBlock uses it after the last attribute.
      object.lane = data;
      return true;
    }
    case Binding::VehiclePTLine:
      if (!in.ReadU32(u)) return false;
      // A number without a PT line in the network clears the record's line and does not fail the
      // block.
      if (record) record->ptLine = network_->GetManager<CPTLine>().GetNoThrow(u);
      return true;
    case Binding::SignalHeadState: {
      if (!in.ReadI32(i)) return false;
      // The state reaches the signal head's run-time element through several pointers. If one of
      // them is null, the value is dropped and the block goes on.
      const auto* head = dynamic_cast<const CSignalHead*>(object.object);
      const auto* data = head ? head->GetSimDataAs<simdata::CSignalHeadSimData>() : nullptr;
      if (data && data->GetElement() && data->GetElement()->simVehicle) data->GetElement()->simVehicle->signalState = i;
      return true;
    }
    case Binding::ObjectDouble:
    case Binding::ObjectInteger: {
      CDynAny value;
      if (attribute.binding == Binding::ObjectDouble) {
        if (!in.ReadF64(d)) return false;
        value = CDynAny::Of(d);
      } else {
        if (!in.ReadI32(i)) return false;
        value = CDynAny::Of(i);
      }
      if (!object.object) return true;
      const CAttributeDesc* desc = object.object->GetAttrIFBase().Find(attribute.name);
      try {
        // Read-only attributes are left alone although they were recorded, and so is a name the
        // object does not offer.
        if (desc && !desc->readOnly) desc->set(object.object, value);
      } catch (const CannotConvertException&) {
        // A recorded value the attribute refuses leaves the attribute as it was.
      }
      return true;
    }
    // No bytes are taken, so the next attribute is read from the same position.
    case Binding::Skip: return true;
    case Binding::Fail: return false;
  }
  return false;
}

// Makes the vehicle match its key frame. If scheme, block and index agree, it is left as it is; if
// only the frame differs, it gets the new model and colours; if it is missing or comes from
// another scheme, it is created. Afterwards object.vehicle is the one the following attributes
// write to.
bool CGlobalAnimationData::applyVehicleKeyFrame(BlockObject& object, int8_t scheme, std::set<int32_t>& vehicles) {
  AniInput& in = *index_.Input();
  uint32_t keyFrame = 0;
  if (!in.ReadU32(keyFrame) || keyFrame >= index_.VehicleKeyFrames().size()) return false;
  const uint32_t block = index_.CurrentKeyFrameBlock();
  kernel::TFahrzeug* v = object.vehicle;
  // A vehicle built from another scheme is built anew.
  if (v && v->simVehicle->hasPlaybackRecord() && v->simVehicle->playbackValue(kPlaybackScheme) != scheme) {
    // The number is taken out while the vehicle still exists, and entered again once the
    // replacement is created. object.vehicle is cleared too, so that nothing reaches the freed
    // vehicle.
    vehicles.erase(v->number);
    v->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(v, true);
    v = object.vehicle = nullptr;
  }
  // Index 5 of block 1 and index 5 of block 2 are different frames, so both values must agree. The
  // early return spares setting model and colours again in each second.
  if (v && v->simVehicle->hasPlaybackRecord() &&
      v->simVehicle->playbackValue(kPlaybackKeyFrameIndex) == static_cast<int32_t>(keyFrame) &&
      v->simVehicle->playbackValue(kPlaybackKeyFrameBlock) == static_cast<int32_t>(block))
    return true;
  if (!v) {
    if (object.number == 0 || object.number > static_cast<uint32_t>(INT32_MAX)) return false;
    // The car kind is a start value; applyVehicleInteger replaces it when the block brings a known
    // vehicle type.
    v = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, static_cast<int32_t>(object.number));
    if (!v) return false;
    v->simVehicle->createPlaybackRecord();
    v->simVehicle->setPlaybackValue(kPlaybackScheme, scheme);
    object.vehicle = v;
    vehicles.insert(v->number);
  }
  const CAniVehicleKeyFrame& frame = index_.VehicleKeyFrames()[keyFrame];
  // The number of segment values in a block depends on the model, so an unknown model fails the
  // block.
  CModel2D3D* model = network_->GetManager<CModel2D3D>().GetNoThrow(frame.model);
  if (!model) {
    LogSystem(L"Can't set model attribute on vehicle. Model2D3D doesn't exist in network.");
    return false;
  }
  kernel::TSimFahrzeug& record = *v->simVehicle;
  kernel::SetModel2D3D(record, model);
  for (std::size_t c = 0; c < frame.colours.size(); ++c) record.colours[c] = frame.colours[c];
  // Written after model and colours, so that a frame whose model was not found is not recorded as
  // applied.
  record.setPlaybackValue(kPlaybackKeyFrameBlock, static_cast<int32_t>(block));
  record.setPlaybackValue(kPlaybackKeyFrameIndex, static_cast<int32_t>(keyFrame));
  return true;
}

// The names must match those bindSchemes maps to VehicleDouble. A name added there without a
// branch here would fail the block of any existing vehicle.
bool CGlobalAnimationData::applyVehicleDouble(kernel::TFahrzeug& v, const std::string& name, double value) {
  kernel::TSimFahrzeug& record = *v.simVehicle;
  if (name == evaluation::kAniVehiclePosition)
    v.position = value;
  else if (name == evaluation::kAniVehicleSpeed)
    record.speed = value;
  else if (name == evaluation::kAniVehicleAcceleration)
    record.acceleration = value;
  else if (name == evaluation::kAniVehicleLateralPosition)
    record.lateralPosition = value;
  else
    return false;
  return true;
}

bool CGlobalAnimationData::applyVehicleInteger(kernel::TFahrzeug& v, const std::string& name, int32_t value) {
  kernel::TSimFahrzeug& record = *v.simVehicle;
  if (name == evaluation::kAniVehicleType) {
    // Zero and negative numbers mean no type and are kept from the cast, where -1 would become
    // 4294967295. Without a type the vehicle's kind keeps its former value.
    record.vehicleType =
        value > 0 ? network_->GetVehicleTypeManager().GetNoThrow(static_cast<uint32_t>(value)) : nullptr;
    if (record.vehicleType) v.kind = kindOfCategory(record.vehicleType->GetCategory());
    return true;
  }
  if (name == evaluation::kAniVehicleInteractionState) {
    record.interactionState = value;
    return true;
  }
  return false;
}

// A pedestrian is built anew whenever its key frame changes: its body and
// colours are those of the frame.
bool CGlobalAnimationData::applyPedestrianKeyFrame(BlockObject& object) {
  AniInput& in = *index_.Input();
  uint32_t keyFrame = 0;
  if (!in.ReadU32(keyFrame) || keyFrame >= index_.PedestrianKeyFrames().size()) return false;
  pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(*network_);
  if (!handler || object.number == 0) return false;
  const auto block = static_cast<int32_t>(index_.CurrentKeyFrameBlock());
  if (pedestrians::CPedestrianSimData* p = object.pedestrian) {
    std::array<int32_t, 3>& replay = p->EnsureReplayValues();
    if (replay[kPlaybackKeyFrameIndex] == static_cast<int32_t>(keyFrame) && replay[kPlaybackKeyFrameBlock] == block)
      return true;
    handler->DeletePedestrian(*p);
    object.pedestrian = nullptr;
  }
  const CAniPedestrianKeyFrame& frame = index_.PedestrianKeyFrames()[keyFrame];
  pedestrians::BasicPedData data;
  // Unlike for vehicles, a missing model or a segment number out of range does not fail the block;
  // modelSegment is then simply not set here.
  if (const CModel2D3D* model = network_->GetManager<CModel2D3D>().GetNoThrow(frame.model))
    if (frame.segment < model->GetSegments().size()) data.modelSegment = &model->GetSegments()[frame.segment];
  data.length = frame.sizes[0];
  data.width = frame.sizes[1];
  data.height = frame.sizes[2];
  for (int32_t colour : frame.colours) data.colors.push_back(static_cast<uint32_t>(colour));
  pedestrians::CPedestrianSimData* p = handler->CreateReplayedPedestrian(object.number, data);
  if (!p) return false;
  std::array<int32_t, 3>& replay = p->EnsureReplayValues();
  replay[kPlaybackKeyFrameBlock] = block;
  replay[kPlaybackKeyFrameIndex] = static_cast<int32_t>(keyFrame);
  object.pedestrian = p;
  return true;
}

// Removes the pedestrians whose number did not occur in the second just read. They are gathered
// first and deleted afterwards, so that the handler's container does not change while it is
// walked.
void CGlobalAnimationData::releasePedestriansNotSeen() {
  pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(*network_);
  if (!handler) return;
  std::vector<pedestrians::CPedestrianSimData*> gone;
  for (const auto& [number, p] : handler->GetPedestrians())
    if (!pedestriansSeen_.count(number)) gone.push_back(p);
  for (pedestrians::CPedestrianSimData* p : gone) handler->DeletePedestrian(*p);
}

void CGlobalAnimationData::releaseVehiclesNotIn(const std::set<int32_t>& vehicles) {
  for (int32_t number : kernel::RegisteredVehicleNumbers()) {
    if (vehicles.count(number)) continue;
    kernel::TFahrzeug* v = kernel::FindVehicleByNumber(number);
    if (!v) continue;
    // As in applyVehicleKeyFrame, the vehicle leaves its list before it is freed, so that no
    // neighbour stays linked to it.
    v->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(v, true);
  }
}

}  // namespace zolvan::run
