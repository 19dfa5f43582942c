// Fake host windows for the drop-zone tests: AppKit stand-in classes named as the host's window
// and view classes (and the view library's scroll-view classes, looked up by name only), laid out
// as the host lays out a document window.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSWindow.h>

#include <string>

namespace tbx_test {

class TbDocWindowCocoa : public NSWindow {
public:
  using NSWindow::NSWindow;
};
class TbDocWindowTopLevelView : public NSView {
public:
  using NSView::NSView;
};
// A subclass of a named class is not the named class.
class CustomTopLevelView : public TbDocWindowTopLevelView {
public:
  using TbDocWindowTopLevelView::TbDocWindowTopLevelView;
};
class ThreePanelView : public NSView {
public:
  using NSView::NSView;
  std::string className() const override { return "Tabrix_Studio_Plus.ThreePanelView"; }
};
class PTScrollViewMac : public NSView {
public:
  using NSView::NSView;
};
class FlippedViewForScrollView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

constexpr NSRect kTopLevelFrame{NSPoint{0, 0}, NSSize{700, 500}};
constexpr NSRect kFlippedFrame{NSPoint{0, 0}, NSSize{640, 1200}};

struct HostWindow {
  NSRef<NSWindow *> window;
  NSView *topLevel = nullptr;
  NSView *flipped = nullptr;
};

enum class Layout { plain, threePanels };

// A host window: its content view holds the top-level view (inside a three-panel view when
// asked), and with a scroll view the top-level view holds the scroll view's flipped content.
template <typename Window, typename TopLevel = TbDocWindowTopLevelView>
HostWindow makeHostWindow(Layout layout, bool withScrollView) {
  HostWindow host;
  host.window = NSObject::make<Window>(NSRect{NSPoint{0, 0}, NSSize{800, 600}},
                                       NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  NSView *container = host.window->contentView();
  if (layout == Layout::threePanels) {
    NSRef<NSView *> panels =
        NSObject::make<ThreePanelView>(NSRect{NSPoint{0, 0}, NSSize{800, 600}});
    container->addSubview(panels.get());
    container = panels.get();
  }
  NSRef<NSView *> topLevel = NSObject::make<TopLevel>(kTopLevelFrame);
  container->addSubview(topLevel.get());
  host.topLevel = topLevel.get();
  if (withScrollView) {
    NSRef<NSView *> scroll = NSObject::make<PTScrollViewMac>(kTopLevelFrame);
    NSRef<NSView *> clip = NSObject::make<NSClipView>(kTopLevelFrame);
    NSRef<NSView *> flipped = NSObject::make<FlippedViewForScrollView>(kFlippedFrame);
    host.topLevel->addSubview(scroll.get());
    scroll->addSubview(clip.get());
    clip->addSubview(flipped.get());
    host.flipped = flipped.get();
  }
  return host;
}

} // namespace tbx_test
