/*
 * Numbers types without a fixed index from 20000 upwards in order of first request, so an index
 * holds only within one run.
 */
#include "platform/attrbase/type_index.h"

#include <map>
#include <mutex>

int32_t AttrBaseTypes::DynamicTypeIndex(std::type_index type) {
  static std::mutex mutex;
  static std::map<std::type_index, int32_t> indices;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = indices.find(type);
  if (it != indices.end()) return it->second;
  int32_t index = kFirstDynamicIndex + static_cast<int32_t>(indices.size());
  indices.emplace(type, index);
  return index;
}
