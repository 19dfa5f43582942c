// The native scroll-view tests' delegate and scroll views.
#include "ScrollViewTestSupport.h"

#include "views/core/CVScrollableContent.h"
#include "views/core/NativeViewCast.h"
#include "views/nativescrolling/PTScrollViewMac.h"

#include <stdexcept>

// Builds the parent that MakeScrollView places scroll views in. The view gets its bounds, then a
// borderless window of the same size whose content view takes the top-level AppKit view. That one
// view serves twice: as this view's native view and, wrapped in a PlatformViewMac, as what
// GetPlatformView hands to native scrollers.
std::shared_ptr<HostWindow> HostWindow::Make(double width, double height) {
  std::shared_ptr<HostWindow> top = IView::Create<HostWindow>();
  top->SetExplicitBounds({0, 0, width, height});
  top->window_ =
      NSObject::make<NSWindow>(NSMakeRect(100, 100, width, height), NSWindowStyleMaskBorderless,
                               NSBackingStoreBuffered, false);
  top->topLevelView_ = NSObject::make<TbDocWindowTopLevelView>(NSMakeRect(0, 0, width, height));
  top->window_->contentView()->addSubview(top->topLevelView_.get());
  top->SetNativeView(static_cast<NSObject *>(top->topLevelView_.get()));
  top->platformView_ = std::make_unique<PlatformViewMac>(top->topLevelView_.get(), false, nullptr);
  return top;
}

std::shared_ptr<IViewScroller>
TestScrollDelegate::CreateScroller(IViewScrollTarget *target,
                                   IViewScroller::Orientation orientation) {
  // An empty function gives no scroller, in step with HasScroller, which answers false in the same
  // case.
  return makeScroller ? makeScroller(target, orientation) : nullptr;
}

std::shared_ptr<IScrollableContentView>
TestScrollDelegate::CreateContentView(IView *document,
                                      IScrollableContentViewDelegate *contentDelegate) {
  // Lets a test see how a scroll view copes when its host makes no content view.
  if (!makesContent)
    return nullptr;
  std::shared_ptr<CVScrollableContent> content = IView::Create<CVScrollableContent>();
  content->Init(document, contentDelegate);
  return content;
}

void TestScrollDelegate::OnScrollPositionChanged() {
  // Noted before the throw, so the list shows the call even when the host fails in it.
  calls->push_back("position");
  if (throwOnPositionChange)
    throw std::runtime_error("the host failed");
}

bool TestScrollDelegate::GetScrollIndicatorInsets(Zenth::CoordRect &horizontal,
                                                  Zenth::CoordRect &vertical) const {
  // Without insets both rectangles are left as the caller had them.
  if (!insets)
    return false;
  horizontal = insets->first;
  vertical = insets->second;
  return true;
}

std::shared_ptr<ScrollView> MakeScrollView(IView &parent, TestScrollDelegate &delegate,
                                           const Zenth::CoordRect &frame, bool wantsNativeView,
                                           const Zenth::CoordRect &document) {
  std::shared_ptr<ScrollView> scrollView = IView::Create<ScrollView>();
  // The callbacks hold their own reference to the list, so it stays valid even if the scroll view
  // outlives the delegate.
  std::shared_ptr<std::vector<std::string>> calls = delegate.calls;
  // Before the frame, whose setting would make the native view the scroll view wants by default.
  scrollView->Init(
      &delegate, false, nullptr, wantsNativeView, [calls] { calls->push_back("will start"); },
      [calls] { calls->push_back("did end"); });
  scrollView->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  parent.AddChild(scrollView);
  scrollView->SetDocumentBounds(document);
  return scrollView;
}

PTScrollViewMac *NativeScrollViewOf(const ScrollView &scrollView) {
  // Null when the native view is of another class.
  return dynamic_cast<PTScrollViewMac *>(AsNSView(scrollView.GetNativeView()));
}
