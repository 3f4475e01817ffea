#pragma once
// CPedestrianBase: a pedestrian of the running simulation as the network
// model knows it, keyed by its number; its run-time record is attached with
// SetSimData. CPedestrianManager keeps the pedestrians of the network's
// current run. Unlike vehicles, pedestrians come and go through commands
// (CPedestrianInsertCmd, CPedestrianRemoveCmd), which the simulation runs in
// its run's delayed transaction. Pedestrians are no part of the network
// file.

#include "platform/attrbase/attribute_table.h"
#include "platform/netfoundation/cmd_object.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CNetworkBase;

class CPedestrianBase : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianBase, kNetObjectTypePedestrian)

 public:
  CPedestrianBase();
};

class CPedestrianManager {
 public:
  CPedestrianManager() = default;
  CPedestrianManager(const CPedestrianManager&) = delete;
  CPedestrianManager& operator=(const CPedestrianManager&) = delete;

  // Takes the pedestrian in; false (and the pedestrian stays the caller's)
  // when its number is 0 or taken.
  bool Insert(std::unique_ptr<CPedestrianBase>& pedestrian);
  // Hands the pedestrian `expected`, held under `number`, back to the
  // caller; null when the manager does not hold it (removed before, or of
  // another network). `expected` is compared, never read: it may be gone.
  std::unique_ptr<CPedestrianBase> Remove(uint32_t number, const CPedestrianBase* expected);
  // The pedestrian of that number, or null.
  CPedestrianBase* Find(uint32_t number) const;
  std::size_t Count() const { return pedestrians_.size(); }
  // Every pedestrian by ascending number.
  std::vector<CPedestrianBase*> GetAll() const;

 private:
  std::map<uint32_t, std::unique_ptr<CPedestrianBase>> pedestrians_;
};

// Puts a new pedestrian into the network's pedestrian manager; refused when
// its number is 0 or taken. Undo takes it out again.
class CPedestrianInsertCmd : public CCmdObject {
 public:
  CPedestrianInsertCmd(CPedestrianManager& manager, std::unique_ptr<CPedestrianBase> pedestrian);
  ~CPedestrianInsertCmd() override;

  bool IsInsertCmd() const override { return true; }
  bool ChangesNetObjects() const override { return false; }
  int GetFileModificationMask() const override { return 0; }
  std::string GetDescription() const override;
  bool Do(ICommandHandler& handler) override;
  void Undo() override;
  // The pedestrian while it is the command's or the manager's; null once
  // it is gone.
  void* GetNetObject(std::size_t index) const override;
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CPedestrianManager& manager_;
  CPedestrianBase* pedestrian_;
  uint32_t number_;
  // Held while the pedestrian is not in the manager (before Do, after Undo).
  std::unique_ptr<CPedestrianBase> held_;
};

// Takes a pedestrian out of the network's pedestrian manager; fails when the
// manager does not hold it (gone already). Undo puts it back.
class CPedestrianRemoveCmd : public CCmdObject {
 public:
  // `number` is the pedestrian's number as its owner knows it: the command
  // never reads the pedestrian, which may be gone already.
  CPedestrianRemoveCmd(CPedestrianManager& manager, const CPedestrianBase* pedestrian, uint32_t number);
  ~CPedestrianRemoveCmd() override;

  bool IsRemoveCmd() const override { return true; }
  bool ChangesNetObjects() const override { return false; }
  int GetFileModificationMask() const override { return 0; }
  std::string GetDescription() const override;
  bool Do(ICommandHandler& handler) override;
  void Undo() override;
  // The pedestrian while it is the command's or the manager's; null once
  // it is gone.
  void* GetNetObject(std::size_t index) const override;
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CPedestrianManager& manager_;
  const CPedestrianBase* pedestrian_;  // compared, never read: it may be gone
  uint32_t number_;
  // Held while the pedestrian is out of the manager (after Do).
  std::unique_ptr<CPedestrianBase> held_;
};
