// Finding the host's document window and the view in it that carries the drop zone, by exact
// class name, as the host's classes and the view library's scroll-view classes are known only by
// name.
#pragma once

#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <cstdint>

namespace vn7 {

// The first of the application's windows whose class is exactly "TbDocWindowCocoa", or null.
NSWindow *findHostDocumentWindow();
// The main window, or else the host document window.
NSWindow *findDropZoneWindow();

// The view under the window's content view that carries the zone for the host's version code:
// "TbDocWindowTopLevelView" (16000 and other codes), inside "Tabrix_Studio_Plus.ThreePanelView"
// for 17000 and 18000; with the scrolled-content flag (16000, 17000, 18000 only) the
// "FlippedViewForScrollView" inside that view's "PTScrollViewMac" and its "NSClipView". Null when
// a step is missing.
NSView *findDropZoneHostView(NSWindow *window, int32_t versionCode, bool insideScrolledContent);

} // namespace vn7
