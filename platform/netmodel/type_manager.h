#pragma once
// CTypeManager: what the network knows of each object type: type number,
// class name and attribute interface. Looked up by number, by class name
// ("CLink" or "Link") or by the element name of the network file.

#include "platform/attrbase/attribute_if.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CTypeEntry {
  int32_t typeNumber = 0;
  std::string typeName;  // class name, "CLink"
  const CAttributeIFBase* attrIF = nullptr;
  bool keyed = true;  // false for the settings objects
};

class CTypeManager {
 public:
  void Add(CTypeEntry e) { entries_.push_back(std::move(e)); }
  const std::vector<CTypeEntry>& GetEntries() const { return entries_; }
  const CTypeEntry* GetByTypeNumber(int32_t typeNumber) const {
    for (const CTypeEntry& e : entries_)
      if (e.typeNumber == typeNumber && e.keyed) return &e;
    return nullptr;
  }
  const CTypeEntry* GetByName(std::string_view name) const {
    for (const CTypeEntry& e : entries_)
      if (e.typeName == name || (e.typeName.size() > 1 && std::string_view(e.typeName).substr(1) == name)) return &e;
    return nullptr;
  }
  const CTypeEntry* GetByElement(std::string_view element) const {
    for (const CTypeEntry& e : entries_)
      if (e.attrIF && e.attrIF->GetElementName() == element) return &e;
    return nullptr;
  }

 private:
  std::vector<CTypeEntry> entries_;
};
