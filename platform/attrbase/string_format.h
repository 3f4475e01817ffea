#pragma once
// CStringFormat: how a value is shown as text: with or without its unit, and
// with a fixed number of decimals (-1: as many as needed to read it back).

class CStringFormat {
 public:
  CStringFormat() = default;
  bool GetDisplayUnits() const { return displayUnits_; }
  void SetDisplayUnits(bool on) { displayUnits_ = on; }
  int GetDecimals() const { return decimals_; }
  void SetDecimals(int decimals) { decimals_ = decimals; }

 private:
  bool displayUnits_ = false;
  int decimals_ = -1;
};
