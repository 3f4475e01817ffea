/*
 * Keeps one set of actions per object type in a single process-wide manager and logs the changes
 * callers make to those sets. An action moves by unique_ptr from the caller through the manager
 * into the set of its type, so the raw pointers that look-ups return are borrowed: they dangle
 * once their action or set is replaced or Reset runs. The standard sets enter without a log entry
 * and overwrite what the type had, so they have to be set up before further actions are added.
 */
#include "platform/ui/action_manager.h"

#include <algorithm>
#include <utility>

namespace {
// The distributions' types in the editor's numbering.
constexpr TypeIdentifierT kTimeDistributionEditorType = 10160;
constexpr TypeIdentifierT kOccupancyDistributionEditorType = 10210;
}  // namespace

const std::vector<TypeIdentifierT>& NetEditorObjectTypes() {
  static const std::vector<TypeIdentifierT> types = {
      10380, 10390, 10400, 10410, 10420, 10430, 10440, 10450, 10460, 10480, 10500, 10510, 10530, 10540,
      10550, 10560, 10570, 10575, 10580, 10590, 10600, 10630, 10640, 10670, 10680, 10690, 10700, 10710,
      10950, 10951, 10969, 10970, 11060, 11100, 11110, 11113, 11130, 11140, 11145, 11147, 11160, 11170,
      11180, 11190, 11200, 11220, 11230, 11270, 11280, 11370, 11640, 11660, 11700, 11880};
  return types;
}

CAction::CAction(std::string className, TypeIdentifierT type, std::vector<std::string> arguments,
                 NetObjActionsT kind)
    : className_(std::move(className)), type_(type), arguments_(std::move(arguments)), kind_(kind) {}

void CActionSet::AddAction(std::unique_ptr<CAction> action) {
  // Null is dropped here and refused by ReplaceAction, so every stored action can be dereferenced
  // without a check.
  if (action) actions_.push_back(std::move(action));
}

CAction* CActionSet::GetAction(NetObjActionsT kind) const {
  for (const auto& action : actions_)
    if (action->GetActionType() == kind) return action.get();
  return nullptr;
}

bool CActionSet::ReplaceAction(const CAction* old, std::unique_ptr<CAction> replacement) {
  // `old` is compared by address only. A match keeps its position, so the menu order survives, but
  // the old action is destroyed and `old` must not be used after success.
  const auto found = std::find_if(actions_.begin(), actions_.end(), [old](const auto& a) { return a.get() == old; });
  if (found == actions_.end() || !replacement) return false;
  *found = std::move(replacement);
  return true;
}

CActionManager& CActionManager::GetActionManager() {
  static CActionManager manager;
  return manager;
}

void CActionManager::AddAction(std::unique_ptr<CAction> action) {
  if (!action) return;
  CActionManager& manager = GetActionManager();
  // Type, class name and arguments are taken before the move below leaves `action` null.
  const TypeIdentifierT type = action->GetTypeIdentifier();
  manager.registrations_.push_back(
      {ActionRegistration::Operation::Add, action->GetClassName(), action->GetArguments(), type});
  std::unique_ptr<CActionSet>& set = manager.sets_[type];
  // operator[] has just made a null entry for a new type; filling it at once keeps
  // HasActionsForType, which tests only the key, in step with GetActionsForType.
  if (!set) set = std::make_unique<CActionSet>(type);
  set->AddAction(std::move(action));
}

bool CActionManager::HasActionsForType(TypeIdentifierT type) { return GetActionManager().sets_.contains(type); }

CActionSet* CActionManager::GetActionsForType(TypeIdentifierT type) {
  const auto found = sets_.find(type);
  return found != sets_.end() ? found->second.get() : nullptr;
}

void CActionManager::RegisterActionSet(std::unique_ptr<CActionSet> set) {
  if (!set) return;
  ActionRegistration registration{ActionRegistration::Operation::RegisterSet, {}, {}, set->GetType()};
  // An empty set is logged with an empty class name, since front() needs at least one element.
  if (!set->GetActions().empty()) {
    registration.className = set->GetActions().front()->GetClassName();
    registration.arguments = set->GetActions().front()->GetArguments();
  }
  registrations_.push_back(std::move(registration));
  sets_[set->GetType()] = std::move(set);
}

bool CActionManager::ReplaceAction(TypeIdentifierT type, const CAction* old, std::unique_ptr<CAction> replacement) {
  CActionSet* set = GetActionsForType(type);
  if (!set || !replacement) return false;
  // Built while `replacement` still holds the action, but appended only after the set accepted it,
  // so a failed replacement leaves no trace in the log.
  ActionRegistration registration{ActionRegistration::Operation::Replace, replacement->GetClassName(),
                                  replacement->GetArguments(), type};
  if (!set->ReplaceAction(old, std::move(replacement))) return false;
  registrations_.push_back(std::move(registration));
  return true;
}

void CActionManager::RegisterStandardActionSet(TypeIdentifierT type) {
  auto set = std::make_unique<CActionSet>(type);
  set->AddAction(std::make_unique<CAction>("CEditNetObjectAction", type, std::vector<std::string>{}, kActionEdit));
  set->AddAction(std::make_unique<CAction>("CInsertNetObjectAction", type, std::vector<std::string>{}, kActionInsert));
  set->AddAction(std::make_unique<CAction>("CDeleteNetObjectAction", type, std::vector<std::string>{}, kActionDelete));
  set->AddAction(
      std::make_unique<CAction>("CDuplicateNetObjectAction", type, std::vector<std::string>{}, kActionDuplicate));
  // The standard sets are the editor's own, not registrations of a module.
  sets_[type] = std::move(set);
}

void CActionManager::InitializeStandardActionSets() {
  for (TypeIdentifierT type : NetEditorObjectTypes()) RegisterStandardActionSet(type);
  // The two distribution types are not in NetEditorObjectTypes, so the loop does not reach them.
  RegisterStandardActionSet(kTimeDistributionEditorType);
  RegisterStandardActionSet(kOccupancyDistributionEditorType);
}

void CActionManager::Reset() {
  sets_.clear();
  registrations_.clear();
}
