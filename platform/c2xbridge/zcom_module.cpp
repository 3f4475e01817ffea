/*
 * Wraps a callback in a heap-allocated module that the caller must destroy, and forwards vicinity
 * questions to it; an empty callback yields a default-constructed answer.
 */
#include "platform/c2xbridge/zcom_module.h"

#include <utility>

struct ZCOMModule {
  VicinityCallback callback;
};

ZCOMModule* CreateZCOMModule(VicinityCallback callback) { return new ZCOMModule{std::move(callback)}; }

void DestroyZCOMModule(ZCOMModule** module) {
  if (!module) return;
  delete *module;
  *module = nullptr;
}

VicinityInformation ZCOMModuleQueryVicinity(ZCOMModule& module, std::uint32_t vehicle, double radius) {
  return module.callback ? module.callback(vehicle, radius) : VicinityInformation{};
}
