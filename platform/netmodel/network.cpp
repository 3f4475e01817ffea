/*
 * Holds a network as a few settings objects plus one manager for each keyed object type, and
 * offers lookup, editing, reading and writing on top of them. Edits run as commands through the
 * command processor; the commands come back here to find the manager and to notify the listeners,
 * on undo as well. References between objects are found by walking the attribute descriptions, not
 * by code for each class. Reading and clearing fill a second network and swap its contents in, so
 * this network, its managers and its listeners stay where they are. One global network is kept
 * here too, with events when it changes.
 */
#include "platform/netmodel/network.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/net_object_cmds.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"

#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/display_type.h"

#include <algorithm>

CNetworkBase::CNetworkBase()
    : simulation_(std::make_unique<CSimulation>()),
      netPara_(std::make_unique<CNetPara>()),
      evaluation_(std::make_unique<CEvaluation>()),
      dynamicAssignment_(std::make_unique<CDynamicAssignment>()),
      anmDefaults_(std::make_unique<CANMDefaults>()) {
  // Lengths and speeds in messages are shown in the user's units.
  RegisterDisplayUnitConverter();
  // The settings classes are registered with type number 0 and get no manager. They are reached
  // through GetSettingsObjects instead of FindManager.
  typeManager_.Add({0, "CSimulation", &CSimulation::GetAttrIF(), false});
  typeManager_.Add({0, "CNetPara", &CNetPara::GetAttrIF(), false});
  typeManager_.Add({0, "CEvaluation", &CEvaluation::GetAttrIF(), false});
  typeManager_.Add({0, "CDynamicAssignment", &CDynamicAssignment::GetAttrIF(), false});
  typeManager_.Add({0, "CANMDefaults", &CANMDefaults::GetAttrIF(), false});
  // One line per keyed object type, in the order of the network file:
  // referenced types before the types that refer to them.
  addManager<CTimeIntervalSet, CTimeIntervalSetManager>();
  addManager<CModel2D3D>();
  addManager<CModel2D3DDistribution>();
  addManager<CColorDistribution>();
  addManager<CPowerDistribution>();
  addManager<CWeightDistribution>();
  addManager<COccupancyDistribution>();
  addManager<CLocationDistribution>();
  addManager<CDesSpeedDistribution, CDesSpeedDistributionManager>();
  addManager<CTimeDistribution>();
  addManager<CMaxAccelerationFunction>();
  addManager<CDesAccelerationFunction>();
  addManager<CMaxDecelerationFunction>();
  addManager<CDesDecelerationFunction>();
  addManager<CVehicleType, CVehicleTypeManager>();
  addManager<CVehicleClass, CVehicleClassManager>();
  addManager<CDrivingBehavior>();
  addManager<CLinkBehaviorType>();
  addManager<CLink>();
  addManager<CVehicleComposition>();
  addManager<CVehicleInput>();
  addManager<CVehicleRoutingDecisionStatic>();
  addManager<CVehicleRoutingDecisionPartial>();
  addManager<CTollPricingCalculationModel>();
  addManager<CManagedLanesFacility>();
  addManager<CVehicleRoutingDecisionManagedLanes>();
  addManager<CZone>();
  addManager<CDynAssignDemand>();
  addManager<CParkingLot>();
  addManager<CVehicleRoutingDecisionParking>();
  addManager<CVehicleRoutingDecisionDynamic>();
  addManager<CAlternativePathSearch>();
  addManager<CVehicleRouteClosure>();
  addManager<CDesSpeedDecision>();
  addManager<CReducedSpeedArea>();
  addManager<CSignalController>();
  addManager<CSCCommunication>();
  addManager<CSignalHead>();
  addManager<CDetector>();
  addManager<CStopSign>();
  addManager<CPTStop>();
  addManager<CPTLine>();
  addManager<CVehicleRoutingDecisionPartialPT>();
  addManager<CConflictArea>();
  addManager<CPriorityRule>();
  addManager<CDataCollectionPoint>();
  addManager<CDataCollectionMeasurement>();
  addManager<CVehicleTravelTimeMeasurement>();
  addManager<CDelayMeasurement>();
  addManager<CQueueCounter>();
  addManager<CNode>();
  addManager<CLevel>();
  addManager<CDisplayType>();
  addManager<CWalkingBehavior>();
  addManager<CPedestrianType>();
  addManager<CPedestrianClass>();
  addManager<CPedestrianComposition>();
  addManager<CAreaBehaviorType>();
  addManager<CPedestrianArea>();
  addManager<CPedestrianObstacle>();
  addManager<CPedestrianRamp>();
  addManager<CPedestrianInput>();
  addManager<CPedestrianRoutingDecisionStatic>();
  addManager<CPedestrianRoutingDecisionPartial>();
  addManager<CSection>();
  addManager<CPedestrianAreaMeasurement>();
  addManager<CPedestrianTravelTimeMeasurement>();
  addManager<CSimulationRun>();
  addManager<CANIRecording>();
  commandProcessor_.SetObserver(nullptr);
}

// The body runs before the members are destroyed, so the objects still exist while the listeners
// are told. The networks that Clear and Read create on the stack have no listeners of their own
// and end silently.
CNetworkBase::~CNetworkBase() {
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetworkCleared();
}

// Creates the manager of T and records it twice: managers_ owns it and keeps the order,
// managerByType_ finds it by number.
template <class T, class M>
void CNetworkBase::addManager() {
  auto m = std::make_unique<M>();
  m->SetNetwork(this);
  // The raw pointer stays valid after the move below and when managers_ grows, because only the
  // unique_ptr moves and not the manager it owns.
  managerByType_[T::kTypeIdentifier] = m.get();
  typeManager_.Add({T::kTypeIdentifier, T::GetAttrIF().GetTypeName(), &T::GetAttrIF(), true});
  managers_.push_back(std::move(m));
}

const CAttributeIF<CSimulation>& CNetworkBase::GetSimulationAttrIF() const { return CSimulation::GetAttrIF(); }
const CAttributeIF<CNetPara>& CNetworkBase::GetNetParaAttrIF() const { return CNetPara::GetAttrIF(); }
const CAttributeIF<CEvaluation>& CNetworkBase::GetEvaluationAttrIF() const { return CEvaluation::GetAttrIF(); }

// The pointers are good until the next SwapContents, Read or Clear, which exchange the settings
// objects themselves. Fetch them again afterwards.
std::vector<CAttrObject*> CNetworkBase::GetSettingsObjects() const {
  return {simulation_.get(), netPara_.get(), evaluation_.get(), dynamicAssignment_.get(), anmDefaults_.get()};
}

CNetObjectManager<CLink>& CNetworkBase::GetLinkManager() const { return GetManager<CLink>(); }
CNetObjectManager<CLinkBehaviorType>& CNetworkBase::GetLinkBehaviorTypeManager() const {
  return GetManager<CLinkBehaviorType>();
}
CNetObjectManager<CDrivingBehavior>& CNetworkBase::GetDrivingBehaviorManager() const {
  return GetManager<CDrivingBehavior>();
}

// The static_cast is right only because the constructor registers CVehicleType with
// CVehicleTypeManager as its second argument. The getters for vehicle classes, time interval sets
// and desired speed distributions depend on their constructor lines in the same way.
CVehicleTypeManager& CNetworkBase::GetVehicleTypeManager() const {
  return static_cast<CVehicleTypeManager&>(GetManager<CVehicleType>());
}
CVehicleClassManager& CNetworkBase::GetVehicleClassManager() const {
  return static_cast<CVehicleClassManager&>(GetManager<CVehicleClass>());
}
CTimeIntervalSetManager& CNetworkBase::GetTimeIntervalSetManager() const {
  return static_cast<CTimeIntervalSetManager&>(GetManager<CTimeIntervalSet>());
}
CDesSpeedDistributionManager& CNetworkBase::GetDesSpeedDistributionManager() const {
  return static_cast<CDesSpeedDistributionManager&>(GetManager<CDesSpeedDistribution>());
}

// Null for a type number without a manager.
CNetObjectManagerBase* CNetworkBase::FindManager(int32_t typeNumber) const {
  auto it = managerByType_.find(typeNumber);
  return it == managerByType_.end() ? nullptr : it->second;
}

// Null both for an unknown type and for a key that is not in use; a caller that must tell them
// apart has to ask FindManager.
CKeyedNetObject* CNetworkBase::FindObject(int32_t typeNumber, uint32_t key) const {
  CNetObjectManagerBase* m = FindManager(typeNumber);
  return m ? m->FindBase(key) : nullptr;
}

// A null object is refused here because the command's constructor reads type and key through the
// pointer. The caller gives up the object in any case, also when the result is false.
bool CNetworkBase::InsertObject(std::unique_ptr<CKeyedNetObject> object, const std::string& undoText) {
  if (!object) return false;
  object->SetNetwork(this);
  return commandProcessor_.DoCommand(std::make_unique<CNetObjectInsertCmd>(*this, std::move(object)), undoText);
}

// Runs the command's Check by hand first, so that the reasons for a refusal can be handed out.
// When the object is not in its manager, Check stops before it collects blockers, so false with an
// empty list means that the object is not part of this network. On success the list is left as it
// was, and the command owns the object so that undo can put it back.
bool CNetworkBase::RemoveObject(CKeyedNetObject& object, const std::string& undoText, std::vector<std::string>* blockers) {
  auto cmd = std::make_unique<CNetObjectRemoveCmd>(*this, object);
  // Gives access to GetBlockers, which the base class pointer taken by DoCommand would hide; use
  // it only before cmd is moved away.
  CNetObjectRemoveCmd* raw = cmd.get();
  // The command is destroyed when refused; take the blockers first.
  struct Peek : ICommandHandler {
    void operator()(const std::vector<CCmdObject*>&, bool) override {}
    bool HasErrors() const override { return false; }
  } peek;
  if (!raw->Check(peek)) {
    if (blockers) *blockers = raw->GetBlockers();
    return false;
  }
  return commandProcessor_.DoCommand(std::move(cmd), undoText);
}

// Works in a fixed order: find the attribute, refuse read-only ones, convert the value, turn a
// reference key into an object, check the result, run the command. Each refusal on the way is a
// CannotConvertException thrown before a command exists, so it leaves nothing to undo. The return
// value is that of DoCommand.
bool CNetworkBase::SetAttValue(CAttrObject& object, std::string_view attribute, const CDynAny& value,
                               const std::string& undoText) {
  const CAttributeDesc* d = object.GetAttrIFBase().Find(attribute);
  if (!d)
    throw CannotConvertException(AttributeProblemText(
        std::string(attribute), "an attribute known on <" + object.GetAttrIFBase().GetElementName() + ">"));
  if (d->readOnly && d->inFile) throw CannotConvertException("a changeable attribute; \"" + d->name + "\" is the key");
  // A read-only attribute outside the file is worked out from the object's
  // other data (a link's 2D length from its points).
  if (d->readOnly)
    throw CannotConvertException(
        AttributeProblemText(d->name, "a value that can be set; it follows from the object's other data"));
  // The same limits, references and consistency checks as the file reader,
  // with the same texts, so that no change makes a network it would refuse.
  CDynAny converted;
  // The conversion error is thrown again with the attribute's name worked into its text.
  try {
    converted = d->convert(value);
  } catch (const CannotConvertException& e) {
    throw CannotConvertException(AttributeProblemText(d->name, e.what()));
  }
  // A reference arrives as the number of its target. Key 0 means no object and becomes a null
  // pointer; another key must belong to an existing object of the referenced type. With key 7, for
  // example, the value becomes a pointer to object 7, or an exception when there is none.
  if (d->kind == AttrKind::Ref) {
    if (auto key = converted.TryGet<uint32_t>()) {
      CKeyedNetObject* target = nullptr;
      if (*key != 0) {
        target = FindObject(d->refTypeNumber, *key);
        if (!target) throw CannotConvertException(AttributeProblemText(d->name, ExpectedExistingObject(*this, d->refTypeNumber, *key)));
      }
      // A pointer value of the referenced type, built from its code.
      converted.SetPointer(d->valueCode, target);
    }
  }
  const AttributeProblems problems = ProblemsWithValue(object, *d, converted);
  if (!problems.empty()) {
    std::string text;
    // All problems go into one message, joined by "; ", so the user sees them together instead of
    // one per attempt.
    for (const auto& [attr, expectation] : problems) text += (text.empty() ? "" : "; ") + AttributeProblemText(attr, expectation);
    throw CannotConvertException(text);
  }
  std::string text = undoText.empty() ? "Change " + d->name : undoText;
  // The command keeps references to the object and to the attribute description, so both must live
  // as long as it stays in the undo history.
  return commandProcessor_.DoCommand(std::make_unique<CAttrChangeCmd>(*this, object, *d, std::move(converted)), text);
}

namespace {
// Calls f for each reference attribute of holder, then descends into its child collections. The
// holder is what f reads or writes the attribute on; object is the network object that names it in
// messages. The two differ for items that are not network objects themselves.
void visitReferences(void* holder, const CAttributeIFBase& aif, CNetObjectBase& object, const ReferenceVisitor& f) {
  for (const CAttributeDesc& d : aif.GetAttributes())
    if (d.kind == AttrKind::Ref) f(holder, object, d);
  for (const CChildCollectionDesc& c : aif.GetChildren()) {
    const CAttributeIFBase& itemIF = c.itemIF();
    bool itemHasRefs = std::any_of(itemIF.GetAttributes().begin(), itemIF.GetAttributes().end(),
                                   [](const CAttributeDesc& d) { return d.kind == AttrKind::Ref; });
    // A collection is skipped only if its items have neither references nor children. Items
    // without references of their own must still be entered when they have children, since a
    // reference may sit further down.
    if (!itemHasRefs && itemIF.GetChildren().empty()) continue;
    // The count is taken once, so f must not add or remove items of the collection being walked.
    const std::size_t n = c.count(holder);
    for (std::size_t i = 0; i < n; ++i) {
      void* item = c.at(holder, i);
      // An item class with a type number is a network object (declared with
      // ZOLVAN_NET_OBJECT_CLASS) and names itself; any other item is named
      // through its owner, but its attributes are still its own.
      CNetObjectBase* itemObject =
          itemIF.GetTypeNumber() != 0 ? static_cast<CNetObjectBase*>(static_cast<CAttrObject*>(item)) : nullptr;
      visitReferences(item, itemIF, itemObject ? *itemObject : object, f);
    }
  }
}
}  // namespace

void ForEachReference(CNetObjectBase& object, const ReferenceVisitor& f) {
  visitReferences(&object, object.GetAttrIFBase(), object, f);
}

// Searches the objects of all managers and compares type number and key, not pointers, so
// references that are not resolved yet are found too. Each referring attribute gives one entry
// made of element name, key and attribute name, so an object with two references to the target
// appears twice. A reference from the target to itself counts as well.
std::vector<std::string> CNetworkBase::FindReferencesTo(const CKeyedNetObject& target) const {
  std::vector<std::string> out;
  const ReferenceVisitor collect = [&](void* holder, CNetObjectBase& o, const CAttributeDesc& d) {
    if (d.refTypeNumber == target.GetTypeNumber() && d.refKey(holder) == target.GetNo())
      out.push_back(o.GetAttrIFBase().GetElementName() + " " + o.GetKeyString() + " " + d.name);
  };
  for (const auto& m : managers_) m->ForEach([&](CKeyedNetObject& o) { ForEachReference(o, collect); });
  return out;
}

// Turns the stored keys into pointers. All objects must be in their managers before the call,
// because a key whose target is still to come counts as dangling. Key 0 sets a null target. For a
// missing object the target is left alone and dangling is called, if one was given.
void CNetworkBase::ResolveReferences(const ReferenceVisitor& dangling) {
  const ReferenceVisitor resolve = [&](void* holder, CNetObjectBase& o, const CAttributeDesc& d) {
    uint32_t key = d.refKey(holder);
    if (key == 0) {
      d.setRefTarget(holder, nullptr);
      return;
    }
    CKeyedNetObject* target = FindObject(d.refTypeNumber, key);
    if (target)
      d.setRefTarget(holder, target);
    else if (dangling)
      dangling(holder, o, d);
  };
  for (const auto& m : managers_) m->ForEach([&](CKeyedNetObject& o) { ForEachReference(o, resolve); });
}

// Null and repeated listeners are ignored, so each one hears an event once. The list does not own
// them: a listener has to be removed before it is destroyed.
void CNetworkBase::AddNetworkListener(CNetworkListenerBase* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void CNetworkBase::RemoveNetworkListener(CNetworkListenerBase* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Loops over a copy because a listener may add or remove listeners while it is called, which would
// invalidate iterators into listeners_. One added during the call hears only later events, and one
// removed during it may still get this one.
void CNetworkBase::NotifyInserted(CNetObjectBase& object) {
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetObjectInserted(CNetObjectRef(&object));
}

void CNetworkBase::NotifyRemoved(CNetObjectBase& object) {
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetObjectRemoved(CNetObjectRef(&object));
}

// An object that is not a CNetObjectBase is reported with an invalid reference, so listeners have
// to recognise it by the type name.
void CNetworkBase::NotifyAttributeChanged(CAttrObject& object, const std::string& attribute) {
  auto* net = dynamic_cast<CNetObjectBase*>(&object);
  CNetObjectRef ref = net ? CNetObjectRef(net) : CNetObjectRef::GetInvalidRef();
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetObjectAttributeChanged(ref, object.GetAttrIFBase().GetTypeName(), attribute);
}

namespace {
// Tells every owned network object below obj (lanes, routes, signal groups
// ...) its network.
void rebindChildren(void* obj, const CAttributeIFBase& aif, CNetworkBase* net) {
  for (const CChildCollectionDesc& c : aif.GetChildren()) {
    std::size_t n = c.count(obj);
    const CAttributeIFBase& childIF = c.itemIF();
    for (std::size_t i = 0; i < n; ++i) {
      void* child = c.at(obj, i);
      // The void pointer goes back to CAttrObject first and then down to CNetObjectBase. A direct
      // cast from void would skip the address adjustment the compiler may need between the two.
      if (childIF.GetTypeNumber() != 0) static_cast<CNetObjectBase*>(static_cast<CAttrObject*>(child))->SetNetwork(net);
      // Descends also below items that are not network objects, since they may own some.
      rebindChildren(child, childIF, net);
    }
  }
}
}  // namespace

// Needed after a swap: the objects taken over still point to the network they came from, and that
// one may be destroyed soon.
void CNetworkBase::rebindObjects() {
  for (const auto& m : managers_) {
    m->SetNetwork(this);
    m->ForEach([this](CKeyedNetObject& o) {
      o.SetNetwork(this);
      rebindChildren(&o, o.GetAttrIFBase(), this);
    });
  }
}

// Exchanges settings and objects, but not listeners, undo history or file name. The manager
// objects stay in place, so managerByType_ remains right.
void CNetworkBase::SwapContents(CNetworkBase& other) {
  std::swap(simulation_, other.simulation_);
  std::swap(netPara_, other.netPara_);
  std::swap(evaluation_, other.evaluation_);
  std::swap(dynamicAssignment_, other.dynamicAssignment_);
  std::swap(anmDefaults_, other.anmDefaults_);
  // Managers are paired by position, and SwapObjects casts its argument without a check. This
  // works because both networks were built by the same constructor and so have the same types in
  // the same order.
  for (std::size_t i = 0; i < managers_.size(); ++i) managers_[i]->SwapObjects(*other.managers_[i]);
  // Both sides are rebound, since each now holds the other's objects.
  rebindObjects();
  other.rebindObjects();
}

// Listeners are told first, while the old objects still exist. The swap then moves those objects
// into fresh, which destroys them at the end of the function.
void CNetworkBase::Clear() {
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetworkCleared();
  CNetworkBase fresh;
  SwapContents(fresh);
  // The commands in the history point to objects that are about to go, so undoing them later would
  // reach into freed memory.
  commandProcessor_.ClearUndoRedo();
}

// The file is read into a separate network, so an exception from the reader leaves this one as it
// was. Listeners are told last, when contents, history and file name already belong to the new
// file.
void CNetworkBase::Read(const std::string& path) {
  CNetworkBase fresh;
  ReadNetworkFile(path, fresh);
  SwapContents(fresh);
  commandProcessor_.ClearUndoRedo();
  SetUnchanged();
  lastFileName_ = path;
  std::vector<CNetworkListenerBase*> copy = listeners_;
  for (CNetworkListenerBase* l : copy) l->NetworkRead();
}

// The network counts as unchanged, and the path as its last file, only after the writer has
// returned without an exception.
void CNetworkBase::Write(const std::string& path) {
  WriteNetworkFile(*this, path);
  SetUnchanged();
  lastFileName_ = path;
}

namespace {
// A static inside a function is created at first use, so other static objects can ask for the
// network during start-up.
std::unique_ptr<CNetwork>& globalNetwork() {
  static std::unique_ptr<CNetwork> net;
  return net;
}
}  // namespace

// Null while no network is set. The global slot keeps ownership.
CNetwork* GetGlobalNetwork() { return globalNetwork().get(); }

// The old network is moved out before kDestroyed is sent, so receivers can still use the one in
// the event while GetGlobalNetwork already returns null. kCreated follows once the new one is in
// place. A null on either side sends no event for that side. The caller gets the old network and
// decides how long it lives.
std::unique_ptr<CNetwork> SetGlobalNetwork(std::unique_ptr<CNetwork> network) {
  std::unique_ptr<CNetwork> old = std::move(globalNetwork());
  if (old) CNetworkEvents::Broadcast({old.get(), CNetworkEvent::kDestroyed});
  globalNetwork() = std::move(network);
  if (globalNetwork()) CNetworkEvents::Broadcast({globalNetwork().get(), CNetworkEvent::kCreated});
  return old;
}

// The returned network is dropped, so it is destroyed here, after its kDestroyed event.
void ResetGlobalNetwork() { SetGlobalNetwork(nullptr); }
