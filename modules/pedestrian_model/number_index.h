#pragma once
// Pedestrian number -> position in the model's arrays. The simulator asks for
// every pedestrian by number in every time step, so a look-up is one probe
// into a flat table (open addressing, linear probing, removal by shifting
// back the entries after the removed one) instead of a walk to a node.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolvan::pedestrian_model {

class NumberIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The position stored for number, kNone when there is none.
  std::size_t find(int32_t number) const {
    if (slots_.empty()) return kNone;
    for (std::size_t s = home(number);; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.position == kEmpty) return kNone;
      if (slot.number == number) return slot.position;
    }
  }

  // Stores position for number (replacing what was stored). The table is
  // at most three quarters full: the hash spreads numbers evenly, so even
  // then most look-ups end at the first or second slot, and a table at
  // most half full would take twice the room.
  void set(int32_t number, std::size_t position) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    for (std::size_t s = home(number);; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.position == kEmpty) {
        slot = Slot{number, static_cast<uint32_t>(position)};
        ++count_;
        return;
      }
      if (slot.number == number) {
        slot.position = static_cast<uint32_t>(position);
        return;
      }
    }
  }

  // Removes number; false when it was not there.
  bool erase(int32_t number) {
    if (slots_.empty()) return false;
    std::size_t s = home(number);
    for (;; s = (s + 1) & mask_) {
      if (slots_[s].position == kEmpty) return false;
      if (slots_[s].number == number) break;
    }
    // Entries after the hole that would no longer be found move into it.
    std::size_t hole = s;
    for (std::size_t t = (s + 1) & mask_; slots_[t].position != kEmpty; t = (t + 1) & mask_) {
      const std::size_t want = home(slots_[t].number);
      // t may move to the hole when its home is not cyclically in (hole, t].
      const bool stays = hole <= t ? (hole < want && want <= t) : (hole < want || want <= t);
      if (!stays) {
        slots_[hole] = slots_[t];
        hole = t;
      }
    }
    slots_[hole].position = kEmpty;
    --count_;
    return true;
  }

  std::size_t size() const { return count_; }

  // Starts to fetch where number's look-up begins (for a look-up soon).
  void prefetch(int32_t number) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(number)]);
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    int32_t number = 0;
    uint32_t position = kEmpty;
  };

  std::size_t home(int32_t number) const {
    // Fibonacci hashing: consecutive numbers spread over the table.
    return static_cast<std::size_t>((static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9e3779b97f4a7c15ull) >>
                                    shift_);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 64 : 2 * old.size();
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<int>(std::countr_zero(capacity));
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.position != kEmpty) set(slot.number, slot.position);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t count_ = 0;
};

}  // namespace zolvan::pedestrian_model
