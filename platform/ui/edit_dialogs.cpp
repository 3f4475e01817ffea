/*
 * Replaces the edit dialogs and the list window with recorded requests, and takes a dialog's
 * outcome from the installed player or, without one, from the request's answer.
 */
#include "platform/ui/edit_dialogs.h"

#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/text_conversion.h"

#include <utility>

namespace ZUI {
namespace {

EditDialogPlayer& player() {
  static EditDialogPlayer p;
  return p;
}

}  // namespace

// Returning the previous player lets a caller install one for a while and then put the old one
// back.
EditDialogPlayer SetEditDialogPlayer(EditDialogPlayer p) { return std::exchange(player(), std::move(p)); }

EditDialogResult ShowEditDialog(CNetwork& network, CNetObjectBase& object, const std::wstring& typeName) {
  UiRequest request;
  request.kind = RequestKind::Dialog;
  request.name = L"Edit " + typeName;
  request.argument = ZUtils::Utf8ToWide(object.GetCombinedKey().ToString());
  // Requested even when a player is installed, so the dialog is recorded either way; the player's
  // result then takes precedence over this answer.
  const UiAnswer answer = HeadlessUi::Instance().Request(request);
  // Copied: a player may open a nested dialog, which installs its own.
  if (EditDialogPlayer play = player()) return play(network, object);
  return answer.confirmed ? kEditDialogOk : kEditDialogCancel;
}

bool ShowListForObjectAfterCreation(CNetwork&, int32_t typeNumber, void*) {
  UiRequest request;
  request.kind = RequestKind::ListWindow;
  request.name = ZUtils::Utf8ToWide(std::string(NetObjectTypeName(typeNumber)));
  request.detail = L"after creation";
  HeadlessUi::Instance().Request(request);
  return true;
}

}  // namespace ZUI
