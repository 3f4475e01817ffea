#pragma once
// CNetworkBase / CNetwork: one traffic network: its settings objects
// (simulation, network parameters, evaluation), one manager per object type,
// the type manager, the command processor through which every undoable
// change runs, and its listeners.
//
// The process has at most one global network (GetGlobalNetwork); the program
// sets it when it loads a network, tests set their own.
//
// Adding a keyed object class (see link_behavior_type.h/.cpp as the model):
//  1. Declare it, deriving from CKeyedNetObject, with
//     ZOLVAN_NET_OBJECT_CLASS(CFoo, kNetObjectTypeFoo) and public members;
//     its constructor calls GetAttrIF().ApplyDefaults(this).
//  2. In its .cpp, ZOLVAN_DEFINE_ATTR_TABLE(CFoo, "foo", "foos") { ... }:
//     t.Attr("no", &CFoo::no, 0u).Key(); then one line per attribute (see
//     attribute_table.h). Element "foo", container "foos" in the file.
//  3. Add addManager<CFoo>() to the CNetworkBase constructor, after the
//     types CFoo refers to (this order is the file's order).
// Adding an attribute is one more line in the class's table; the reader,
// writer, comparison, AttValue and undoable changes follow from it.
// Objects owned by another (lanes of a link) are not keyed: give them
// ZOLVAN_NET_OBJECT_CLASS with their own GetCombinedKey, an optional
// SetOwner(Owner*), and a t.Children(...) line in the owner's table.

#include "platform/attrbase/attribute_if.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/type_manager.h"
#include "platform/netmodel/pedestrian.h"
#include "platform/netmodel/vehicle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CSimulation;
class CNetPara;
class CEvaluation;
class CDynamicAssignment;
class CANMDefaults;
class CLink;
class CLinkBehaviorType;
class CDrivingBehavior;
class CVehicleTypeManager;
class CVehicleClassManager;
class CTimeIntervalSetManager;
class CDesSpeedDistributionManager;
class INetworkSimDataHandler;

// Called for a reference attribute of an object or of an item it owns.
// holder is the object or item whose member the attribute is (what the
// attribute's functions take); object is the network object that names it
// to the user: holder itself when that is a network object, else its
// nearest owner that is one.
using ReferenceVisitor = std::function<void(void* holder, CNetObjectBase& object, const CAttributeDesc& attribute)>;

// Visits every reference attribute of object and of the items it owns, at
// any depth.
void ForEachReference(CNetObjectBase& object, const ReferenceVisitor& f);

class CNetworkBase {
 public:
  CNetworkBase();
  CNetworkBase(const CNetworkBase&) = delete;
  CNetworkBase& operator=(const CNetworkBase&) = delete;
  virtual ~CNetworkBase();

  CCommandProcessor& GetCommandProcessor() { return commandProcessor_; }
  const CTypeManager& GetTypeManager() const { return typeManager_; }

  CSimulation& GetSimulation() const { return *simulation_; }
  CNetPara& GetNetPara() const { return *netPara_; }
  CEvaluation& GetEvaluation() const { return *evaluation_; }
  CDynamicAssignment& GetDynamicAssignment() const { return *dynamicAssignment_; }
  CANMDefaults& GetANMDefaults() const { return *anmDefaults_; }
  const CAttributeIF<CSimulation>& GetSimulationAttrIF() const;
  const CAttributeIF<CNetPara>& GetNetParaAttrIF() const;
  const CAttributeIF<CEvaluation>& GetEvaluationAttrIF() const;
  // The settings objects in file order.
  std::vector<CAttrObject*> GetSettingsObjects() const;

  // The manager of the keyed type T (T::kTypeIdentifier).
  template <class T>
  CNetObjectManager<T>& GetManager() const {
    return static_cast<CNetObjectManager<T>&>(*managerByType_.at(T::kTypeIdentifier));
  }
  CNetObjectManager<CLink>& GetLinkManager() const;
  CNetObjectManager<CLinkBehaviorType>& GetLinkBehaviorTypeManager() const;
  CNetObjectManager<CDrivingBehavior>& GetDrivingBehaviorManager() const;
  CVehicleTypeManager& GetVehicleTypeManager() const;
  CVehicleClassManager& GetVehicleClassManager() const;
  CTimeIntervalSetManager& GetTimeIntervalSetManager() const;
  CDesSpeedDistributionManager& GetDesSpeedDistributionManager() const;
  // Every manager, in the order of the network file.
  const std::vector<std::unique_ptr<CNetObjectManagerBase>>& GetManagers() const { return managers_; }
  CNetObjectManagerBase* FindManager(int32_t typeNumber) const;
  // The keyed object of that type and number, or null.
  CKeyedNetObject* FindObject(int32_t typeNumber, uint32_t key) const;

  // Undoable edits. InsertObject takes the object (made by the manager's
  // New) and inserts it with the undo text; false when its number is 0 or
  // taken. RemoveObject refuses (false) an object that others refer to;
  // blockers, when given, receives their texts ("link 3 fromLink").
  bool InsertObject(std::unique_ptr<CKeyedNetObject> object, const std::string& undoText);
  bool RemoveObject(CKeyedNetObject& object, const std::string& undoText, std::vector<std::string>* blockers = nullptr);
  // Sets one attribute of an object of this network (a network object or a
  // settings object) as an undoable command. A reference attribute also
  // takes the number of the object (or its text); 0 or "" clears it.
  // CannotConvertException when the name is unknown, the attribute is the
  // key, the value does not convert or lies outside its limits, names a
  // missing object, or would make the object (or one referring to it) fail
  // the file reader's consistency checks, such as a position beyond the end
  // of its link; what() then reads as the reader's text without file and
  // line. Nothing changes then.
  bool SetAttValue(CAttrObject& object, std::string_view attribute, const CDynAny& value, const std::string& undoText = {});
  bool SetAttValue(CAttrObject& object, std::string_view attribute, std::string_view text, const std::string& undoText = {}) {
    return SetAttValue(object, attribute, CDynAny::Of(std::string(text)), undoText);
  }
  // Texts of the objects whose reference attributes point at target.
  std::vector<std::string> FindReferencesTo(const CKeyedNetObject& target) const;
  // Resolves every reference attribute from its key; dangling references are
  // reported through the callback and left unresolved.
  void ResolveReferences(const ReferenceVisitor& dangling);

  void AddNetworkListener(CNetworkListenerBase* listener);
  void RemoveNetworkListener(CNetworkListenerBase* listener);
  void NotifyInserted(CNetObjectBase& object);
  void NotifyRemoved(CNetObjectBase& object);
  void NotifyAttributeChanged(CAttrObject& object, const std::string& attribute);

  // True when the network changed since it was read, written or created.
  bool IsChanged() const { return commandProcessor_.GetState() != savedState_; }
  void SetUnchanged() { savedState_ = commandProcessor_.GetState(); }

  // Reads the network file; on any error throws NetworkFileErrors and leaves
  // this network unchanged. Clears the undo steps on success.
  void Read(const std::string& path);
  // Writes the network file (temporary file renamed over the target);
  // NetworkFileError when it cannot, leaving an existing file as it was.
  void Write(const std::string& path);
  const std::string& GetLastFileName() const { return lastFileName_; }
  // A network filled from the user's default network file is not that file:
  // it has no name until it is saved.
  void ForgetFileName() { lastFileName_.clear(); }

  // Exchanges every object and setting with other (the file reader fills a
  // fresh network and swaps it in). Listeners, the command processor and the
  // undo steps stay with each network.
  void SwapContents(CNetworkBase& other);
  // Removes every object and restores the default settings.
  void Clear();

 private:
  // M: the manager class of T when it adds operations of its own.
  template <class T, class M = CNetObjectManager<T>>
  void addManager();
  void rebindObjects();

  CCommandProcessor commandProcessor_;
  CTypeManager typeManager_;
  std::unique_ptr<CSimulation> simulation_;
  std::unique_ptr<CNetPara> netPara_;
  std::unique_ptr<CEvaluation> evaluation_;
  std::unique_ptr<CDynamicAssignment> dynamicAssignment_;
  std::unique_ptr<CANMDefaults> anmDefaults_;
  std::vector<std::unique_ptr<CNetObjectManagerBase>> managers_;
  std::unordered_map<int32_t, CNetObjectManagerBase*> managerByType_;
  std::vector<CNetworkListenerBase*> listeners_;
  uint64_t savedState_ = 0;
  std::string lastFileName_;
};

class CNetwork : public CNetworkBase {
 public:
  CNetwork() : vehicleManager_(*this) {}
  // The vehicles of the current run as network objects.
  CVehicleManager& GetVehicleManager() { return vehicleManager_; }
  const CVehicleManager& GetVehicleManager() const { return vehicleManager_; }
  // The pedestrians of the current run as network objects.
  CPedestrianManager& GetPedestrianManager() { return pedestrianManager_; }
  const CPedestrianManager& GetPedestrianManager() const { return pedestrianManager_; }
  // The simulation-data registry of the current run; null outside a run.
  INetworkSimDataHandler* GetNetworkSimDataHandler() const { return simDataHandler_; }
  void SetNetworkSimDataHandler(INetworkSimDataHandler* handler) { simDataHandler_ = handler; }
  void ClearNetworkSimDataHandler() { simDataHandler_ = nullptr; }

 private:
  INetworkSimDataHandler* simDataHandler_ = nullptr;
  CVehicleManager vehicleManager_;
  CPedestrianManager pedestrianManager_;
};

// The global network, or null when none is loaded.
CNetwork* GetGlobalNetwork();
// Makes network the global network and returns the previous one (the caller
// decides whether it lives on). Broadcasts kDestroyed for the old and
// kCreated for the new one.
std::unique_ptr<CNetwork> SetGlobalNetwork(std::unique_ptr<CNetwork> network);
// Destroys the global network; afterwards GetGlobalNetwork() is null.
void ResetGlobalNetwork();
