#pragma once
// Looks up a signal group of a signal controller by its number.

#include "platform/netfoundation/key_relation_container.h"

#include <cstdint>

// The signal group stored under number, or null when there is none.
template <class SignalGroup>
SignalGroup* FindSignalGroupRecord(const CKeyRelationContainer<SignalGroup, uint32_t>& groups, uint32_t number) {
  auto it = groups.GetMap().find(number);
  return it == groups.GetMap().end() ? nullptr : it->second;
}
