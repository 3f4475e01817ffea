/*
 * Keeps result-store values in blocks between flushes, so that repeated reads and writes of a
 * sample avoid the store. Get hands out a block, its slots are loaded on first read, and Flush
 * writes the changed ones back.
 */
#include "evaluation/pedestrian/result_blocks.h"

#include "evaluation/result_store.h"

namespace zolvan::evaluation {

CResultBlocks::CResultBlocks(int32_t kind, std::vector<std::string> attributes)
    : kind_(kind), attributes_(std::move(attributes)) {}

// The flush must come first, because it builds the store's keys from run_ and interval_, which
// still name the old interval here.
void CResultBlocks::changeRunAndInterval(uint32_t run, uint32_t interval) {
  Flush();
  used_ = 0;
  index_.clear();
  ++generation_;
  run_ = run;
  interval_ = interval;
}

// Object and class share one 64-bit key: object 3 with class 2 gives 3 * 2^32 + 2.
CResultBlocks::Block& CResultBlocks::Get(uint32_t object, uint32_t vehicleClass) {
  const uint64_t key = (static_cast<uint64_t>(object) << 32) | vehicleClass;
  auto [it, inserted] = index_.try_emplace(key, used_);
  if (!inserted) return blocks_[it->second];
  if (used_ == blocks_.size()) blocks_.emplace_back();
  Block& block = blocks_[used_++];
  block.owner_ = this;
  block.object_ = object;
  block.class_ = vehicleClass;
  block.slots_.assign(attributes_.size(), Block::Slot{});
  return block;
}

// A missing value is remembered as loaded but not present, so the store is asked only once.
void CResultBlocks::Block::load(std::size_t attribute) {
  Slot& slot = slots_[attribute];
  if (slot.loaded) return;
  const std::optional<double> stored = Results().Find(
      {owner_->kind_, object_, owner_->run_, owner_->interval_, class_, owner_->attributes_[attribute]});
  slot.loaded = true;
  slot.present = stored.has_value();
  slot.value = stored.value_or(0.0);
}

// The kept places are used only if the store's forget count is unchanged; otherwise each dirty
// slot is located anew.
void CResultBlocks::Flush() {
  ResultStore& store = Results();
  const uint64_t forgetCount = store.GetForgetCount();
  const bool placesValid = forgetCount == placesForgetCount_;
  placesForgetCount_ = forgetCount;
  for (std::size_t b = 0; b < used_; ++b) {
    Block& block = blocks_[b];
    for (std::size_t a = 0; a < block.slots_.size(); ++a) {
      Block::Slot& slot = block.slots_[a];
      if (!slot.dirty) continue;
      if (placesValid && slot.stored)
        *slot.stored = slot.value;
      else
        slot.stored = store.SetAndLocate({kind_, block.object_, run_, interval_, block.class_, attributes_[a]},
                                         slot.value);
      slot.dirty = false;
    }
  }
}

}  // namespace zolvan::evaluation
