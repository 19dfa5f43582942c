// The host's window and views, matched by exact class name: a subclass of a named class is not
// taken.
#include "cocoabundle/dropzone/HostViews.h"

#include <AppKit/NSApplication.h>

#include <string_view>

namespace vn7 {

namespace {

// Looks at direct subviews only and takes the first match. A null view gives null, which lets the
// lookups be chained without a check after each step.
NSView *subviewOfClass(NSView *view, std::string_view className) {
  if (view == nullptr)
    return nullptr;
  for (const NSRef<NSView *> &subview : view->subviews())
    if (subview->className() == className)
      return subview.get();
  return nullptr;
}

bool namesVersionWithScrolledContent(int32_t versionCode) {
  return versionCode == 16000 || versionCode == 17000 || versionCode == 18000;
}

} // namespace

NSWindow *findHostDocumentWindow() {
  for (NSWindow *window : NSApp->windows())
    if (window->className() == "TbDocWindowCocoa")
      return window;
  return nullptr;
}

NSWindow *findDropZoneWindow() {
  // The main window is taken whatever its class; the class name matters only when the application
  // has no main window.
  NSWindow *main = NSApp->mainWindow();
  return main != nullptr ? main : findHostDocumentWindow();
}

NSView *findDropZoneHostView(NSWindow *window, int32_t versionCode, bool insideScrolledContent) {
  if (window == nullptr)
    return nullptr;
  NSView *container = window->contentView();
  // For these two codes the panel view is a required extra level: without it the container becomes
  // null, and so does the final answer.
  if (versionCode == 17000 || versionCode == 18000)
    container = subviewOfClass(container, "Tabrix_Studio_Plus.ThreePanelView");
  NSView *topLevel = subviewOfClass(container, "TbDocWindowTopLevelView");
  // The scrolled-content flag is ignored for other version codes, so they get the top-level view
  // even when it is set.
  if (!insideScrolledContent || !namesVersionWithScrolledContent(versionCode))
    return topLevel;
  NSView *scrollView = subviewOfClass(topLevel, "PTScrollViewMac");
  NSView *clipView = subviewOfClass(scrollView, "NSClipView");
  return subviewOfClass(clipView, "FlippedViewForScrollView");
}

} // namespace vn7
