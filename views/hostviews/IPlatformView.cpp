// The kinds of platform views, their creation, and the delegate's news of a removal.
#include "views/hostviews/IPlatformView.h"

#include "views/hostviews/PlatformViewMac.h"

#include <AppKit/NSView.h>

const std::string kPlatformViewHScrollerID = "HScrollerView";
const std::string kPlatformViewVScrollerID = "VScrollerView";
const std::string kPlatformViewWebViewerID = "WebViewerView";

IPlatformView *IPlatformView::Create(const std::string &kind) {
  (void)kind;
  NSRef<NSView *> view = NSObject::make<NSView>();
  return new PlatformViewMac(view.get(), true, nullptr);
}

void IPlatformView::RemoveFromSuperview() {
  if (m_delegate)
    m_delegate->PlatformViewRemovedFromSuperview(this);
}
