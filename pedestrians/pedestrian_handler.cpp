/*
 * Owns the records of the running pedestrians and keeps the network's own list of pedestrians in
 * step with them. Creation puts a record into a list sorted by number and then inserts a network
 * pedestrian that points at it; deletion undoes the two in reverse, network first. Deleted records
 * leave empty places that are closed up later, so places stay valid while a loop deletes. Removal
 * is in two steps: numbers are noted under a lock, then taken as a batch and removed. The
 * remaining methods translate a record's state into the numbers and colours that the attributes
 * show.
 */
#include "pedestrians/pedestrian_handler.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netfoundation/delayed_transaction.h"
#include "platform/netfoundation/not_undoable_scope.h"
#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/pedestrian.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zolvan::pedestrians {
namespace {

// The distance (m) from which a model's answer means that it knows none: it
// sends an endless one as 3.0e38, the largest a float holds.
constexpr float kModelUnknownDistanceM = 3.0e38f;

}  // namespace

// The list owns its records through raw pointers. Empty places are null, which delete accepts.
PedestriansByNumber::~PedestriansByNumber() {
  for (CPedestrianSimData* record : records_) delete record;
}

// Binary search, so numbers_ must stay in ascending order. A miss is reported as the length of the
// list. A number whose record was deleted can still be found here, with a null record at its
// place.
std::size_t PedestriansByNumber::placeOf(uint32_t number) const {
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  return at != numbers_.end() && *at == number ? static_cast<std::size_t>(at - numbers_.begin()) : numbers_.size();
}

CPedestrianSimDataHandlerImpl::~CPedestrianSimDataHandlerImpl() = default;

// Takes ownership and returns the raw pointer, which stays valid until the record is deleted or
// another is inserted under its number. The record enters the sorted list before the network's
// pedestrian is created.
CPedestrianSimData* CPedestrianSimDataHandlerImpl::insert(std::unique_ptr<CPedestrianSimData> record) {
  std::vector<uint32_t>& numbers = pedestrians_.numbers_;
  std::vector<CPedestrianSimData*>& records = pedestrians_.records_;
  CPedestrianSimData* raw = record.get();
  const uint32_t number = raw->GetNumber();
  const auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
  const auto place = static_cast<std::size_t>(at - numbers.begin());
  if (at != numbers.end() && *at == number) {
    // The place of one deleted since the last look (or one replaced).
    if (!records[place]) --gaps_;
    delete records[place];
    records[place] = record.release();
  } else {
    // Numbers are handed out in ascending order: nearly always the last.
    numbers.insert(at, number);
    // `record` still owns the object at this point, so if the second insert throws, it frees the
    // object and the first insert is taken back.
    try {
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(place), raw);
    } catch (...) {
      numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(place));  // the two never differ in length
      throw;
    }
    static_cast<void>(record.release());  // the list owns it now
  }
  // The network's pedestrian, which lists and automation see. Refused when
  // the network still holds one of that number; the run goes on without.
  auto pedestrian = std::make_unique<CPedestrianBase>();
  pedestrian->no = number;
  pedestrian->SetNetwork(&network_);
  // This address is how networkPedestrianOf later recognises the pedestrian as belonging to this
  // record.
  pedestrian->SetSimData(raw);
  runPedestrianCommand(std::make_unique<CPedestrianInsertCmd>(network_.GetPedestrianManager(), std::move(pedestrian)));
  return raw;
}

// Matches by number and by record address. If the insertion was refused because the network held
// another pedestrian of that number, the result is null, and deleting this record does not take
// out the other one.
CPedestrianBase* CPedestrianSimDataHandlerImpl::networkPedestrianOf(const CPedestrianSimData& record) const {
  CPedestrianBase* pedestrian = network_.GetPedestrianManager().Find(record.GetNumber());
  return pedestrian && pedestrian->GetSimData() == &record ? pedestrian : nullptr;
}

bool CPedestrianSimDataHandlerImpl::runPedestrianCommand(std::unique_ptr<CCmdObject> cmd) {
  CCommandProcessor& processor = network_.GetCommandProcessor();
  // Pedestrians are no part of the network file: their coming and going
  // must not mark the network as changed.
  const uint64_t state = processor.GetState();
  bool done = false;
  // ClearSimData has its own transaction open, so the command goes into that one. Otherwise it
  // joins the run's delayed transaction if the network has a registry, and as a last resort runs
  // by itself inside a scope that keeps it from being undone.
  if (clearing_) {
    done = processor.DoCommand(std::move(cmd), kCleanUpTransactionName);
  } else if (INetworkSimDataHandler* registry = network_.GetNetworkSimDataHandler()) {
    done = DoCommandInDelayedTransaction(registry->GetDelayedTransaction(), std::move(cmd));
  } else {
    CNotUndoableScope notUndoable(processor);
    done = processor.DoCommand(std::move(cmd), {});
  }
  processor.SetState(state);
  return done;
}

// Closes up the empty places in one pass, moving number and record together so that both lists
// stay parallel and sorted. With numbers 4, 5, 6 and the record of 5 deleted, 6 moves to place 1
// and both lists shrink to two. Places obtained earlier are invalid afterwards.
void CPedestrianSimDataHandlerImpl::dropGaps() const {
  std::vector<uint32_t>& numbers = pedestrians_.numbers_;
  std::vector<CPedestrianSimData*>& records = pedestrians_.records_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i]) continue;
    numbers[kept] = numbers[i];
    records[kept] = records[i];
    ++kept;
  }
  numbers.resize(kept);
  records.resize(kept);
  gaps_ = 0;
}

// Both checks come before ++counter_, so a call that gives up here uses no number and the next
// pedestrian gets the one that follows the last.
CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreatePedestrian(const BasicPedData& data, double entryTime) {
  if (data.colors.size() < 4) {
    ZMessaging::detail::LogPlain(nullptr, ZMessaging::MessagePriority::Exception, L"Internal error: No colors given.");
    return nullptr;
  }
  ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(network_);
  if (!random) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, ++counter_, data, entryTime, *random));
}

CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreatePedestrianWithRoute(const BasicPedData& data,
                                                                             double entryTime,
                                                                             CPedestrianRouteStatic* route) {
  ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(network_);
  if (!random) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, ++counter_, data, entryTime, *random, route));
}

// The number comes from the caller and counter_ is left alone. A number in use is refused first,
// because insert would otherwise delete the record that has it.
CPedestrianSimData* CPedestrianSimDataHandlerImpl::CreateReplayedPedestrian(uint32_t number, const BasicPedData& data) {
  if (Find(number)) return nullptr;
  return insert(std::make_unique<CPedestrianSimData>(network_, number, data));
}

// Null both for a number that is not listed and for one whose record has been deleted but whose
// place is not closed up yet.
CPedestrianSimData* CPedestrianSimDataHandlerImpl::Find(uint32_t number) const {
  const std::size_t place = pedestrians_.placeOf(number);
  return place < pedestrians_.size() ? pedestrians_.records_[place] : nullptr;
}

// Keeps the number rather than a pointer, so an entry does no harm if its record is deleted before
// the batch is taken. The mutex lets several threads note pedestrians at the same time.
void CPedestrianSimDataHandlerImpl::NoteMarkedForRemoval(uint32_t number) {
  const std::lock_guard<std::mutex> lock(markedMutex_);
  marked_.push_back(number);
}

std::vector<CPedestrianSimData*> CPedestrianSimDataHandlerImpl::TakeMarkedForRemoval() {
  std::vector<uint32_t> numbers;
  {
    // The swap empties the shared list in one short step; sorting and looking up then run without
    // the lock.
    const std::lock_guard<std::mutex> lock(markedMutex_);
    numbers.swap(marked_);
  }
  // Sorting makes the result independent of the order in which threads noted the numbers.
  // Duplicates must go, or the caller would get the same record twice and could use it after
  // deleting it: 7, 3, 7 becomes 3, 7.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<CPedestrianSimData*> marked;
  for (uint32_t number : numbers)
    if (CPedestrianSimData* p = Find(number); p && p->GetRemovalFlag()) marked.push_back(p);
  return marked;
}

// The order matters: the observers are told while the record is complete and still in its model,
// then it leaves the model, and only then is it destroyed. `pedestrian` must not be used after
// this call.
void CPedestrianSimDataHandlerImpl::RemovePedestrian(CPedestrianSimData& pedestrian) {
  if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(network_)) hub->NotifyPedestrianDeleted(pedestrian);
  if (CPartition* partition = pedestrian.GetCurrentPartition()) pedestrian.RemoveFromModel(*partition, 1);
  DeletePedestrian(pedestrian);
}

// Destroys the record but neither tells the observers nor takes it out of its current partition's
// model; RemovePedestrian does both first. Throws CDataException, with the record kept, when the
// network refuses the removal.
void CPedestrianSimDataHandlerImpl::DeletePedestrian(CPedestrianSimData& pedestrian) {
  pedestrian.RemoveAllNeighbourInstances();
  pedestrian.LeaveEscalator();
  const uint32_t number = pedestrian.GetNumber();
  const std::size_t place = pedestrians_.placeOf(number);
  // The address is compared as well as the number, so that a record this list does not hold is not
  // mistaken for the one stored under its number.
  if (place == pedestrians_.size() || pedestrians_.records_[place] != &pedestrian) return;
  CPedestrianBase* inNetwork = networkPedestrianOf(pedestrian);
  // The network's pedestrian outlives the record in the run's transaction
  // (an undo would bring it back): it must not point at the record.
  if (inNetwork) inNetwork->SetSimData(nullptr);
  if (!runPedestrianCommand(
          std::make_unique<CPedestrianRemoveCmd>(network_.GetPedestrianManager(), inNetwork, number))) {
    if (inNetwork) inNetwork->SetSimData(&pedestrian);  // still in the network: refused, not gone
    throw CDataException(ZUtils::WideToUtf8(
        ZMessaging::TranslatedText(L"Der Fußgänger %s konnte nicht entfernt werden.", std::to_wstring(number))));
  }
  dropRecord(place);
}

// The place is emptied before the delete, so a look-up during destruction finds null. The lists
// keep their length, which leaves the places of all other records as they were.
void CPedestrianSimDataHandlerImpl::dropRecord(std::size_t place) {
  CPedestrianSimData* record = pedestrians_.records_[place];
  pedestrians_.records_[place] = nullptr;
  ++gaps_;
  delete record;
}

// Empties the handler for the next run: first by way of the network's pedestrians, then the
// records left over, then gaps, counter and marked numbers. The command processor's state is put
// back, so clearing does not count as a change of the network.
void CPedestrianSimDataHandlerImpl::ClearSimData() {
  CCommandProcessor& processor = network_.GetCommandProcessor();
  const uint64_t state = processor.GetState();
  {
    // The whole list first: the removals change the manager.
    const std::vector<CPedestrianBase*> inNetwork = network_.GetPedestrianManager().GetAll();
    CScopedTransaction transaction(processor, kCleanUpTransactionName);
    // Resets the flag on every way out, exceptions included. Left set, it would send later
    // commands to a clean-up transaction that is no longer open.
    struct Clearing {
      bool& flag;
      explicit Clearing(bool& f) : flag(f) { flag = true; }
      ~Clearing() { flag = false; }
    } clearing(clearing_);
    for (CPedestrianBase* p : inNetwork) {
      // Caught for each pedestrian, so that one refused removal is logged and the others still go.
      // Its record stays in the list and is dropped in the loop further down.
      try {
        if (auto* record = p->GetSimDataAs<CPedestrianSimData>())
          DeletePedestrian(*record);
        else  // brought back by an undo, without its record
          runPedestrianCommand(std::make_unique<CPedestrianRemoveCmd>(network_.GetPedestrianManager(), p, p->no));
      } catch (const CDataException& error) {
        LogException(L"%s", ZUtils::Utf8ToWide(error.what()));
      }
    }
    transaction.Commit();
  }
  processor.SetState(state);
  // Records whose pedestrian the network no longer held (taken out by
  // other means) or could not be taken out of it.
  for (std::size_t place = 0; place < pedestrians_.records_.size(); ++place) {
    // dropRecord empties places without moving any, so the index loop skips nothing.
    if (CPedestrianSimData* p = pedestrians_.records_[place]) {
      p->RemoveAllNeighbourInstances();
      p->LeaveEscalator();
      dropRecord(place);
    }
  }
  tidy();
  // The next created pedestrian is number 1 again.
  counter_ = 0;
  const std::lock_guard<std::mutex> lock(markedMutex_);
  marked_.clear();
}

// Tries the three kinds in turn; 0 means that the pedestrian walks on none of them. Areas, ramps
// and links are numbered separately, so the number needs the type beside it.
uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianWalkingObjectNo(const CPedestrianSimData& p) const {
  const CNetObjectRef& o = p.GetWalkingObject();
  if (auto* area = o.Get<CPedestrianArea>()) return area->GetNo();
  if (auto* ramp = o.Get<CPedestrianRamp>()) return ramp->GetNo();
  if (auto* link = o.Get<CLink>()) return link->GetNo();
  return 0;
}

// 1 is also the answer when there is no walking object, so it means an area only together with a
// number other than 0.
int32_t CPedestrianSimDataHandlerImpl::GetPedestrianWalkingObjectType(const CPedestrianSimData& p) const {
  switch (p.GetWalkingObject().GetTypeNumber()) {
    case kNetObjectTypeLink: return 3;
    case kNetObjectTypePedestrianRamp: return 2;
    default: return 1;
  }
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianTargetObjectNo(const CPedestrianSimData& p) const {
  const CNetObjectRef o = p.GetFrontRouteLocationObject();
  if (auto* area = o.Get<CPedestrianArea>()) return area->GetNo();
  if (auto* ramp = o.Get<CPedestrianRamp>()) return ramp->GetNo();
  return 0;
}

// Unlike the walking object's type, a missing or different object has its own code here, 4.
int32_t CPedestrianSimDataHandlerImpl::GetPedestrianReachedObjectType(const CPedestrianSimData& p) const {
  switch (p.GetLastReachedObject().GetTypeNumber()) {
    case kNetObjectTypePedestrianArea: return 1;
    case kNetObjectTypePedestrianRamp: return 2;
    default: return 4;
  }
}

// The codes shown differ from the internal phases: phase 1 becomes 4, phase 2 stays 2, phases 3
// and 4 both become 3, and anything else is 1.
int32_t CPedestrianSimDataHandlerImpl::GetPedestrianPTState(const CPedestrianSimData& p) const {
  switch (p.GetPTPhase()) {
    case 2: return 2;
    case 3:
    case 4: return 3;
    case 1: return 4;
    default: return 1;
  }
}

double CPedestrianSimDataHandlerImpl::GetPedestrianTimeInNetwork(const CPedestrianSimData& p) const {
  return run::SimulationSecond() - p.GetEntryTime();
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianReachedObjectNo(const CPedestrianSimData& p) const {
  const CNetObjectRef o = p.GetLastReachedObject();
  if (auto* area = o.Get<CPedestrianArea>()) return area->GetNo();
  if (auto* ramp = o.Get<CPedestrianRamp>()) return ramp->GetNo();
  return 0;
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianPartialRouteNo(const CPedestrianSimData& p) const {
  const CPedestrianRoutePartial* route = p.GetCurrentPartialRoute();
  return route ? route->GetNo() : 0;
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianPartialDecisionNo(const CPedestrianSimData& p) const {
  const CPedestrianRoutePartial* route = p.GetCurrentPartialRoute();
  return route && route->GetRoutingDecision() ? route->GetRoutingDecision()->GetNo() : 0;
}

// `distance` is written only when the result is true. The direction that the model returns along
// with it is not used.
bool CPedestrianSimDataHandlerImpl::GetPedestrianRemainingDistance(const CPedestrianSimData& p,
                                                                   double& distance) const {
  CPedestrianModelWrapper* model = p.GetCurrentModel();
  float d = 0.0f;
  double x = 0.0, y = 0.0;
  if (!model || !model->GetDistanceAndDirection(p.GetNumber(), d, x, y)) return false;
  // A model that knows no way to the target (the steps of an escalator carry
  // the pedestrian) answers the largest distance a float holds: no value.
  if (!(d < kModelUnknownDistanceM)) return false;
  distance = d;
  return true;
}

// In phases 2 and 4 the vehicle decides, so the pedestrian is drawn where the vehicle is; if that
// has no lane or link, the result is null and the pedestrian's own level is not tried. Otherwise
// the current level comes first and a ramp's start level stands in for a missing one.
const CLevel* CPedestrianSimDataHandlerImpl::GetPedestrianDisplayLevel(const CPedestrianSimData& p) const {
  const int32_t phase = p.GetPTPhase();
  if ((phase == 2 || phase == 4) && p.GetPTVehicle()) {
    const kernel::TFahrzeug& vehicle = p.GetPTVehicle()->GetVehicle();
    const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
    const CLink* link = lane ? lane->GetLink() : nullptr;
    return link ? link->GetLevel() : nullptr;
  }
  if (const CLevel* level = p.GetCurrentLevel()) return level;
  if (const auto* ramp = p.GetWalkingObject().Get<CPedestrianRamp>()) return ramp->GetStartLevel();
  return nullptr;
}

// The record knows just its segment, so the model is found by comparing addresses through the
// segments of the network's models. The cost grows with their number at each call.
uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianModelIndex(const CPedestrianSimData& p) const {
  const CModel2D3DSegment* segment = p.GetModelSegment();
  if (!segment) return 0;
  for (const CModel2D3D& model : network_.GetManager<CModel2D3D>())
    for (const CModel2D3DSegment& s : model.GetSegments())
      if (&s == segment) return model.GetNo();
  return 0;
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianPartitionColor(const CPedestrianSimData& p) const {
  const CPartition* partition = p.GetCurrentPartition();
  return partition ? CalcGraduateColor(*partition) : kNoNeighbourColor;
}

uint32_t CPedestrianSimDataHandlerImpl::GetPedestrianNeighbourColor(const CPedestrianSimData& p) const {
  const CPartition* partition = p.GetFirstNeighbourPartition();
  return partition ? CalcGraduateColor(*partition) : kNoNeighbourColor;
}

// Adds to `edges` without clearing it, so the paths of several pedestrians can be gathered in one
// map. A path A, B, C gives A to B and B to C. Testing k + 1 against the size keeps an empty path
// out, where size() - 1 would wrap round.
void CPedestrianSimDataHandlerImpl::CollectPathEdges(const CPedestrianSimData& p, PathEdges& edges) const {
  const PedestrianPath& path = p.GetPath();
  // Colour 2 is the shirt, as the animation records a pedestrian's colours.
  for (std::size_t k = 0; k + 1 < path.size(); ++k) edges[path[k]].emplace(path[k + 1], p.GetColor2());
}

}  // namespace zolvan::pedestrians
