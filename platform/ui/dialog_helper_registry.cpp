/*
 * Appends helpers to one list and finds them by name or edited type number, scanning from the
 * newest entry back so that the latest match wins.
 */
#include "platform/ui/dialog_helper_registry.h"

namespace {

std::vector<DialogHelperRegistration>& registrations() {
  static std::vector<DialogHelperRegistration> r;
  return r;
}

}  // namespace

void RegisterDialogHelper(const std::wstring& typeName, INetObjectRelatedListUtilsBase* helper) {
  registrations().push_back({typeName, helper});
}

const std::vector<DialogHelperRegistration>& GetDialogHelperRegistrations() { return registrations(); }

INetObjectRelatedListUtilsBase* FindDialogHelper(const std::wstring& typeName) {
  const auto& all = registrations();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->typeName == typeName) return it->helper;
  return nullptr;
}

INetObjectRelatedListUtilsBase* FindDialogHelperForType(int32_t typeNumber) {
  // Several helpers may report 0, so it identifies none of them.
  if (typeNumber == 0) return nullptr;
  const auto& all = registrations();
  // Entries with a null helper are passed over and the search goes on to older ones.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->helper && it->helper->GetEditedTypeNumber() == typeNumber) return it->helper;
  return nullptr;
}
