/*
 * Answers the layout side's questions by looking up the global network anew at each call, so no
 * pointer to an earlier network is kept. Without a network the lookups give 0 or null.
 */
#include "app/layout_callbacks.h"

#include "platform/attrbase/string_format.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/ui/sidebar_configuration.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::app {

int CLayoutCallbackHandlerImpl::GetTypeNumberByName(const std::wstring& name) const {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) {
    return 0;
  }
  const CTypeEntry* entry = network->GetTypeManager().GetByName(ZUtils::WideToUtf8(name));
  // A type that is unknown or not keyed gives 0, the same answer as without a network, so callers
  // cannot tell these cases apart.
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

void CLayoutCallbackHandlerImpl::EnableDefaultAttributes(CNetworkEditorLayout& layout) const {
  CSidebarConfiguration::EnableDefaultAttributes(layout);
}

void CLayoutCallbackHandlerImpl::UpdateStringFormat(CStringFormat& format) const {
  // Without a network the format is left as the caller passed it.
  if (const CNetwork* network = GetGlobalNetwork()) network->GetNetPara().UpdateStringFormat(format);
}

}  // namespace zolvan::app
