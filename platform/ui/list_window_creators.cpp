#include "platform/ui/list_window_creators.h"

#include "platform/ui/headless_requests.h"

void CListWindowCreatorBase::Show() {
  (void)network_;  // the list reads its objects from here once it is drawn
  ZUI::UiRequest request;
  request.kind = ZUI::RequestKind::ListWindow;
  request.name = typeName_;
  request.detail = coupled_ ? L"coupled" : L"plain";
  ZUI::HeadlessUi::Instance().Request(request);
}
