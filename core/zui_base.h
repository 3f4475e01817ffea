#pragma once
// ZUI::CZUIBase: the base of the classes that hold the parameters of one
// dialog. Each derived class reads, saves, deletes, creates and copies the
// item (by its number) that its dialog edits; what the two int results mean
// is the derived class's.

#include <cstdint>

namespace ZUI {

class CZUIBase {
 public:
  CZUIBase() = default;
  CZUIBase(const CZUIBase&) = default;
  CZUIBase& operator=(const CZUIBase&) = default;

  virtual void Read(std::uint32_t item) = 0;
  virtual int Save(std::uint32_t item) = 0;
  virtual int DeleteItem(std::uint32_t item) = 0;
  virtual void New() = 0;
  virtual void Copy(std::uint32_t item) = 0;
  // Lets a dialog-parameter object be deleted through the base.
  virtual ~CZUIBase() = default;
};

}  // namespace ZUI
