// The native scroll view's delegate: AppKit moved the clip view, and the tree follows.
#include "views/nativescrolling/ScrollViewDelegate_Mac.h"

#include "views/core/NativeViewCast.h"
#include "views/core/ScrollView.h"
#include "views/nativescrolling/PTScrollViewMac.h"

#include "host/support/CoordNative.h"

#include <functional>

namespace {

// Calls the callback when it goes, also when the steps before throw.
class CallOnExit {
public:
  explicit CallOnExit(std::function<void()> callback) : callback_(std::move(callback)) {}
  ~CallOnExit() {
    if (callback_)
      callback_();
  }
  CallOnExit(const CallOnExit &) = delete;
  CallOnExit &operator=(const CallOnExit &) = delete;

private:
  std::function<void()> callback_;
};

} // namespace

void ScrollViewDelegate_Mac::boundsDidChange(NSNotification *notification) {
  (void)notification;
  ScrollView *view = scrollView_;
  if (view == nullptr || view->GetContentView() == nullptr)
    return;
  auto *nativeView = dynamic_cast<PTScrollViewMac *>(AsNSView(view->GetNativeView()));
  // AppKit's own layout moves the clip view too; the model is pushed to AppKit after it instead.
  if (nativeView != nullptr && nativeView->isTiling())
    return;
  const Zenth::CoordPoint position =
      nativeView != nullptr ? Zenth::MakeCoordPoint(nativeView->contentView()->bounds().origin)
                            : Zenth::CoordPoint{0.0, 0.0};
  if (position != view->GetCurScrollPos())
    view->OnAboutToScrollInteractively();
  // Copies: the callbacks stay whole whatever the steps do to the scroll view.
  const std::function<void()> willStart = view->GetWillStartLiveScrollCallback();
  if (willStart)
    willStart();
  CallOnExit didEnd(view->GetDidEndLiveScrollCallback());
  view->ScrollTo(position, false);
  view->OnEndedInteractiveScrolling();
}
