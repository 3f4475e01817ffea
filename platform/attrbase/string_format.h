#pragma once
// CStringFormat: how a value is shown as text: with or without its unit, and
// with a fixed number of decimals (-1: as many as needed to read it back).
// The unit is the one the value is held in ("m", "km/h"); shown with units,
// a converter that knows the user's units may show it in another.

#include <string>
#include <utility>

class CStringFormat {
 public:
  CStringFormat() = default;
  bool GetDisplayUnits() const { return displayUnits_; }
  void SetDisplayUnits(bool on) { displayUnits_ = on; }
  int GetDecimals() const { return decimals_; }
  void SetDecimals(int decimals) { decimals_ = decimals; }
  const std::string& GetUnit() const { return unit_; }
  void SetUnit(std::string unit) { unit_ = std::move(unit); }

 private:
  bool displayUnits_ = false;
  int decimals_ = -1;
  std::string unit_;
};
