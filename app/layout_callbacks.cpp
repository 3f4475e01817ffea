#include "app/layout_callbacks.h"

#include "platform/netmodel/network.h"
#include "platform/zutils/text_conversion.h"

#include <atomic>

namespace zolvan::app {
namespace {

std::atomic<ILayoutCallbackHandler*> installed{nullptr};

}  // namespace

ILayoutCallbackHandler* ILayoutCallbackHandler::Get() { return installed.load(); }
void ILayoutCallbackHandler::Set(ILayoutCallbackHandler* handler) { installed.store(handler); }

int CLayoutCallbackHandlerImpl::GetTypeNumberByName(const std::wstring& name) const {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) {
    return 0;
  }
  const CTypeEntry* entry = network->GetTypeManager().GetByName(ZUtils::WideToUtf8(name));
  return entry != nullptr && entry->keyed ? entry->typeNumber : 0;
}

const CAttributeIFBase* CLayoutCallbackHandlerImpl::GetTypeAttributeInterface(int typeNumber) const {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) {
    return nullptr;
  }
  const CTypeEntry* entry = network->GetTypeManager().GetByTypeNumber(typeNumber);
  return entry != nullptr ? entry->attrIF : nullptr;
}

}  // namespace zolvan::app
