/*
 * Moves ownership of pedestrians between a number-keyed map and two undoable commands. Do and Undo
 * of a command pass the same heap object to and fro, so its address stays the same and, together
 * with the number, tells the command whether the map still holds that very object. The insert
 * command starts out owning the pedestrian, the remove command gets it only through a successful
 * Do. A step that cannot be carried out leaves the owner as it was.
 */
#include "platform/netmodel/pedestrian.h"

#include <utility>

namespace {

// A command's pedestrian while the command holds it or the manager still
// holds that very pedestrian under its number; null once it is gone.
CPedestrianBase* pedestrianOfCommand(const std::unique_ptr<CPedestrianBase>& held, const CPedestrianManager& manager,
                                     uint32_t number, const CPedestrianBase* pedestrian) {
  // The command's own copy comes first, because the number may meanwhile belong to someone else in
  // the manager. If number 7 was given to another pedestrian, Find returns a different address and
  // the result is null.
  if (held) return held.get();
  CPedestrianBase* inManager = manager.Find(number);
  return inManager == pedestrian ? inManager : nullptr;
}

}  // namespace

CPedestrianBase::CPedestrianBase() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianBase, "pedestrian", "pedestrians") { t.Attr("no", &CPedestrianBase::no, 0u).Key(); }

bool CPedestrianManager::Insert(std::unique_ptr<CPedestrianBase>& pedestrian) {
  if (!pedestrian || pedestrian->no == 0) return false;
  const uint32_t number = pedestrian->no;
  // try_emplace leaves its argument unmoved when the key exists, which is what lets a refused
  // pedestrian stay with the caller. The map key is a copy of the number, so changing no
  // afterwards does not move the entry.
  return pedestrians_.try_emplace(number, std::move(pedestrian)).second;
}

std::unique_ptr<CPedestrianBase> CPedestrianManager::Remove(uint32_t number, const CPedestrianBase* expected) {
  const auto it = pedestrians_.find(number);
  if (it == pedestrians_.end() || !expected || it->second.get() != expected) return nullptr;
  // The pointer must be moved out before the erase, which would otherwise destroy the pedestrian
  // along with its map entry.
  std::unique_ptr<CPedestrianBase> out = std::move(it->second);
  pedestrians_.erase(it);
  return out;
}

CPedestrianBase* CPedestrianManager::Find(uint32_t number) const {
  const auto it = pedestrians_.find(number);
  return it == pedestrians_.end() ? nullptr : it->second.get();
}

std::vector<CPedestrianBase*> CPedestrianManager::GetAll() const {
  std::vector<CPedestrianBase*> all;
  all.reserve(pedestrians_.size());
  for (const auto& [number, pedestrian] : pedestrians_) all.push_back(pedestrian.get());
  return all;
}

// Members are initialised in the order the class declares them, so held_ must stay last: the
// address and the number are read while the parameter still owns the pedestrian.
CPedestrianInsertCmd::CPedestrianInsertCmd(CPedestrianManager& manager, std::unique_ptr<CPedestrianBase> pedestrian)
    : manager_(manager),
      pedestrian_(pedestrian.get()),
      number_(pedestrian ? pedestrian->no : 0),
      held_(std::move(pedestrian)) {}

CPedestrianInsertCmd::~CPedestrianInsertCmd() = default;

std::string CPedestrianInsertCmd::GetDescription() const {
  return "Insert pedestrian " + std::to_string(number_);
}

bool CPedestrianInsertCmd::Do(ICommandHandler&) {
  // A refused insert leaves the pedestrian with the command.
  return held_ && manager_.Insert(held_);
}

void* CPedestrianInsertCmd::GetNetObject(std::size_t index) const {
  return index == 0 ? pedestrianOfCommand(held_, manager_, number_, pedestrian_) : nullptr;
}

void CPedestrianInsertCmd::Undo() {
  // After a refused Do the command still holds the pedestrian and there is nothing to take back.
  if (!held_) held_ = manager_.Remove(number_, pedestrian_);
}

CPedestrianRemoveCmd::CPedestrianRemoveCmd(CPedestrianManager& manager, const CPedestrianBase* pedestrian,
                                           uint32_t number)
    : manager_(manager), pedestrian_(pedestrian), number_(number) {}

CPedestrianRemoveCmd::~CPedestrianRemoveCmd() = default;

std::string CPedestrianRemoveCmd::GetDescription() const {
  return "Remove pedestrian " + std::to_string(number_);
}

bool CPedestrianRemoveCmd::Do(ICommandHandler&) {
  // Without this test a second Do would get null from the manager and, by assigning it to held_,
  // destroy the pedestrian kept for Undo.
  if (held_) return false;
  held_ = manager_.Remove(number_, pedestrian_);
  return held_ != nullptr;
}

void* CPedestrianRemoveCmd::GetNetObject(std::size_t index) const {
  return index == 0 ? pedestrianOfCommand(held_, manager_, number_, pedestrian_) : nullptr;
}

void CPedestrianRemoveCmd::Undo() {
  // If the number has been taken since Do, Insert refuses and the pedestrian stays in held_.
  if (held_) manager_.Insert(held_);
}
