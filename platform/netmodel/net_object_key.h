#pragma once
// CNetObjectKey: the key of one network object, made of its type and up to
// five numeric parts (a link is (number), a lane is (link number, lane index)).

#include <array>
#include <compare>
#include <cstdint>
#include <string>

class CNetObjectKey {
 public:
  static constexpr int kMaxParts = 5;

  CNetObjectKey() = default;
  explicit CNetObjectKey(int32_t typeNumber) : typeNumber_(typeNumber) {}
  CNetObjectKey(int32_t typeNumber, std::initializer_list<uint32_t> parts) : typeNumber_(typeNumber) {
    for (uint32_t p : parts) AddPart(p);
  }

  int32_t GetTypeNumber() const { return typeNumber_; }
  void SetTypeNumber(int32_t typeNumber) { typeNumber_ = typeNumber; }
  int GetPartCount() const { return count_; }
  void SetPartCount(int count) { count_ = count < 0 ? 0 : (count > kMaxParts ? kMaxParts : count); }
  uint32_t GetPart(int i) const { return i >= 0 && i < count_ ? parts_[i] : 0u; }
  void SetPart(int i, uint32_t value) {
    if (i >= 0 && i < kMaxParts) {
      parts_[i] = value;
      if (i >= count_) count_ = i + 1;
    }
  }
  void AddPart(uint32_t value) { SetPart(count_, value); }
  bool IsValid() const { return typeNumber_ != 0 && count_ > 0; }

  // "12" or "12-3": the parts joined by '-', as keys are shown to the user.
  std::string ToString() const {
    std::string s;
    for (int i = 0; i < count_; ++i) {
      if (i) s += '-';
      s += std::to_string(parts_[i]);
    }
    return s;
  }

  friend bool operator==(const CNetObjectKey& a, const CNetObjectKey& b) {
    if (a.typeNumber_ != b.typeNumber_ || a.count_ != b.count_) return false;
    for (int i = 0; i < a.count_; ++i)
      if (a.parts_[i] != b.parts_[i]) return false;
    return true;
  }
  friend std::strong_ordering operator<=>(const CNetObjectKey& a, const CNetObjectKey& b) {
    if (auto c = a.typeNumber_ <=> b.typeNumber_; c != 0) return c;
    for (int i = 0; i < kMaxParts; ++i) {
      uint32_t x = a.GetPart(i), y = b.GetPart(i);
      if (auto c = x <=> y; c != 0) return c;
    }
    return a.count_ <=> b.count_;
  }

 private:
  int32_t typeNumber_ = 0;
  int count_ = 0;
  std::array<uint32_t, kMaxParts> parts_{};
};
