#pragma once
// CStringFormat: how a value is shown as text: with or without its unit,
// with a fixed number of decimals (-1: as many as needed to read it back),
// and in which unit system each kind of value is shown (the network's
// display units, filled in by its parameters). The unit is the one the
// value is held in ("m", "km/h"); shown with units, a converter that knows
// the user's units may show it in another.

#include <array>
#include <string>
#include <utility>

class CStringFormat {
 public:
  // Kinds of values shown in a unit system of their own, numbered as the
  // network parameters' unit classes.
  enum UnitKind : int { kLongLength = 1, kAcceleration = 2, kSpeed = 3, kShortLength = 4 };
  enum UnitSystem : int { kMetric = 0, kImperial = 1 };

  CStringFormat() = default;
  bool GetDisplayUnits() const { return displayUnits_; }
  void SetDisplayUnits(bool on) { displayUnits_ = on; }
  int GetDecimals() const { return decimals_; }
  void SetDecimals(int decimals) { decimals_ = decimals; }
  // Metric for a kind outside those above.
  UnitSystem GetUnitSystem(int kind) const { return valid(kind) ? units_[static_cast<std::size_t>(kind)] : kMetric; }
  void SetUnitSystem(int kind, UnitSystem system) {
    if (valid(kind)) units_[static_cast<std::size_t>(kind)] = system;
  }
  const std::string& GetUnit() const { return unit_; }
  void SetUnit(std::string unit) { unit_ = std::move(unit); }

 private:
  static bool valid(int kind) { return kind >= kLongLength && kind <= kShortLength; }
  bool displayUnits_ = false;
  int decimals_ = -1;
  std::array<UnitSystem, kShortLength + 1> units_{kMetric, kMetric, kMetric, kMetric, kMetric};
  std::string unit_;
};
