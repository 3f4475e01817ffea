/*
 * Holds named byte blocks and the one installed decoder in function-local statics, which are built
 * on first use.
 */
#include "platform/ui/embedded_resources.h"

#include <map>
#include <memory>
#include <utility>

namespace {

std::map<std::string, std::vector<uint8_t>>& resources() {
  static std::map<std::string, std::vector<uint8_t>> r;
  return r;
}

std::unique_ptr<CEmbeddedResourceInterface>& installed() {
  static std::unique_ptr<CEmbeddedResourceInterface> i;
  return i;
}

}  // namespace

namespace ZUILogic {

void RegisterEmbeddedResource(const std::string& name, std::vector<uint8_t> bytes) {
  resources()[name] = std::move(bytes);
}

std::optional<std::vector<uint8_t>> GetEmbeddedResourceData(const std::string& name) {
  const auto found = resources().find(name);
  if (found == resources().end()) return std::nullopt;
  // Returns a copy, so later registrations under the name do not affect it.
  return found->second;
}

}  // namespace ZUILogic

// Takes ownership: a decoder installed earlier is deleted, and pointers to it become invalid.
void InitializeEmbeddedResourceInterface(CEmbeddedResourceInterface* resources) { installed().reset(resources); }
CEmbeddedResourceInterface* GetEmbeddedResourceInterface() { return installed().get(); }
