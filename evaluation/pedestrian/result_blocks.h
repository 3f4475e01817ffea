#pragma once
// CResultBlocks: the result-store slots of one evaluation kind, run and
// interval that an observer reads and writes many times in a step (a
// running mean per pedestrian sample, say), kept here as one block of
// attributes per object and class and written to the store when Flush is
// called. Find and Set answer exactly as the store's own would: a slot is
// read from the store the first time it is used in the interval (the
// slots of an interval are initialised before anything samples in it), so
// an initialised sum reads 0 and a slot never set stays empty. Nothing else
// may write the store's slots of the kept blocks while the run and
// interval stay, and readers of the store see the values only after a
// Flush.

#include <cstddef>
#include <deque>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zolvan::evaluation {

class CResultBlocks {
 public:
  // Attribute i of a block is `attributes[i]`.
  CResultBlocks(int32_t kind, std::vector<std::string> attributes);

  // The run and interval of the blocks: when they change, the blocks kept
  // so far are flushed and dropped.
  void SetRunAndInterval(uint32_t run, uint32_t interval) {
    // Asked once per sample: the check stays inline.
    if (run != run_ || interval != interval_) changeRunAndInterval(run, interval);
  }

  class Block {
   public:
    std::optional<double> Find(std::size_t attribute) {
      Slot& slot = slots_[attribute];
      if (!slot.loaded) load(attribute);
      return slot.present ? std::optional<double>(slot.value) : std::nullopt;
    }
    void Set(std::size_t attribute, double value) {
      Slot& slot = slots_[attribute];
      slot.loaded = slot.present = slot.dirty = true;
      slot.value = value;
    }

   private:
    friend class CResultBlocks;
    struct Slot {
      double value = 0.0;
      // Where a flush wrote the value to in the store, so that the next
      // flush writes there without a look-up; null before the first.
      double* stored = nullptr;
      bool loaded = false;
      bool present = false;
      bool dirty = false;
    };
    void load(std::size_t attribute);
    const CResultBlocks* owner_ = nullptr;
    uint32_t object_ = 0;
    uint32_t class_ = 0;
    std::vector<Slot> slots_;
  };
  // The block of an object (its number) and a class; stays valid until the
  // run or interval changes.
  Block& Get(uint32_t object, uint32_t vehicleClass);
  // Counts the changes of run or interval: a block pointer kept with the
  // generation it was got in is valid while the generation stays.
  uint64_t Generation() const { return generation_; }
  // Writes every slot changed since the last Flush to the store: the
  // first time in the interval through the store's look-up, then straight
  // to where it keeps the value (each step flushes the same few slots).
  void Flush();

 private:
  void changeRunAndInterval(uint32_t run, uint32_t interval);
  int32_t kind_;
  std::vector<std::string> attributes_;
  uint32_t run_ = 0;
  uint32_t interval_ = 0;
  std::unordered_map<uint64_t, std::size_t> index_;
  // Blocks stay where they are while more are added (references to them
  // stay valid); [0, used_) are in use, the rest keep their storage.
  std::deque<Block> blocks_;
  std::size_t used_ = 0;
  uint64_t generation_ = 1;
  // The store's forget count at the last flush: the places the slots keep
  // are valid while it stays.
  uint64_t placesForgetCount_ = 0;
};

}  // namespace zolvan::evaluation
