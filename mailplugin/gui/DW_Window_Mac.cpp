// The native dialog window object: its own main menu, the window or panel built from a layout,
// and the teardown of its controls.
#include "mailplugin/gui/DW_Window_Mac.h"

#include <algorithm>

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DW_WindowSupport.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

// The returned reference takes over the count that the Create call hands out, so callers must not
// release the string themselves. It is null when the bytes are not valid UTF-8.
NSRef<CFStringRef> cfString(const char *utf8) {
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

NSRef<NSMenu *> makeMenu(const char *title) {
  return NSObject::make<NSMenu>(cfString(title).get());
}

void addItem(NSMenu *menu, const char *title, const SEL &action, const char *key) {
  NSRef<NSMenuItem *> item =
      NSObject::make<NSMenuItem>(cfString(title).get(), action, cfString(key).get());
  menu->addItem(item.get());
}

// "Apple Menu" with Quit, and "Edit" with the editing commands, which go to the first responder.
NSRef<NSMenu *> makeOwnMainMenu() {
  NSRef<NSMenu *> mainMenu = makeMenu("Main Menu");
  NSRef<NSMenu *> appleMenu = makeMenu("Apple Menu");
  addItem(appleMenu.get(), "Quit", "", "q");
  NSRef<NSMenu *> editMenu = makeMenu("Edit");
  addItem(editMenu.get(), "Undo", "undo:", "z");
  // An upper-case key equivalent is the key with Shift.
  addItem(editMenu.get(), "Redo", "redo:", "Z");
  editMenu->addItem(NSMenuItem::separatorItem().get());
  addItem(editMenu.get(), "Cut", "cut:", "x");
  addItem(editMenu.get(), "Copy", "copy:", "c");
  addItem(editMenu.get(), "Paste", "paste:", "v");
  editMenu->addItem(NSMenuItem::separatorItem().get());
  addItem(editMenu.get(), "Select All", "selectAll:", "a");
  // A menu bar shows submenus only through items, so each menu gets a holder item with its title,
  // no action and no key. The holders keep the submenus alive once the local references go.
  for (NSMenu *submenu : {appleMenu.get(), editMenu.get()}) {
    NSRef<NSMenuItem *> holder =
        NSObject::make<NSMenuItem>(submenu->title().get(), SEL(), cfString("").get());
    mainMenu->addItem(holder.get());
    mainMenu->setSubmenuForItem(submenu, holder.get());
  }
  return mainMenu;
}

} // namespace

DynamicCocoaWindow_Mailvane_Plus::DynamicCocoaWindow_Mailvane_Plus(DynamicWindow *controller)
    : controller_(controller) {
  dw_window::OperationTrace operation(scope_, debugMode() != debugModeOff, __LINE__,
                                      "initWithController");
  mainMenu_ = makeOwnMainMenu();
}

DynamicCocoaWindow_Mailvane_Plus::~DynamicCocoaWindow_Mailvane_Plus() {
  // No device notification or frame may reach an object that is going away.
  endCameraObservation();
  // The queue is a plain handle, not an NSRef, so its count is given back by hand. The null check
  // is needed because dispatch_release does not accept null.
  if (cameraDispatchQueue_ != nullptr)
    dispatch_release(cameraDispatchQueue_);
  // The window must not call back into an object that is going away.
  if (window_ && window_->delegate() == this)
    window_->setDelegate(nullptr);
}

// The pointer is borrowed: it stays good only while the map, or another owner such as the parent
// view, holds the object.
NSObject *DynamicCocoaWindow_Mailvane_Plus::control(long key) const {
  auto found = controls_.find(key);
  return found == controls_.end() ? nullptr : found->second.get();
}

// An object already stored under the key is replaced and the map's reference to it dropped.
void DynamicCocoaWindow_Mailvane_Plus::addControl(long key, NSObject *object) {
  controls_[key] = NSRef<NSObject *>::retain(object);
}

// Only the map's reference goes; a view still in a parent stays there. An unknown key does
// nothing.
void DynamicCocoaWindow_Mailvane_Plus::removeControl(long key) {
  controls_.erase(key);
}

void DynamicCocoaWindow_Mailvane_Plus::trace(uint32_t lineNumber, const std::string &message) {
  if (scope_ != nullptr)
    scope_->output(lineNumber, message);
}

// False comes only from the three checks at the top, before any state changes; past them the
// result is true, even for a type that has no window.
bool DynamicCocoaWindow_Mailvane_Plus::buildWindow(DWLayout *layout, int32_t left, int32_t top,
                                                   int32_t width, int32_t height) {
  dw_window::OperationTrace operation(scope_, debugMode() != debugModeOff, __LINE__, "buildWindow");

  if (window_) {
    trace(__LINE__, "buildWindow called, but window is not NULL .. already built?");
    return false;
  }
  if (controller_ == nullptr) {
    trace(__LINE__, "buildWindow called but controller is NULL.");
    return false;
  }
  if (layout == nullptr) {
    trace(__LINE__, "buildWindow called with a NULL layout.");
    return false;
  }
  // Kept as a plain pointer, so the layout must outlive its use in destroyWindow.
  layout_ = layout;
  buildingWindow_ = true;
  layout->layoutWindow(controller_);
  trace(__LINE__, "creating window");

  // One free direction is enough for a resizable frame; the other is held still by the equal
  // minimum and maximum below.
  const bool resizable = layout->resizableRight() || layout->resizableDown();
  const NSWindowStyleMask base =
      resizable ? (NSTitledWindowMask | NSResizableWindowMask) : NSTitledWindowMask;
  // The same bit works in opposite ways: it takes the close button away from type 0 but gives one
  // to types 1 and 2.
  const bool windowFeature1 = (controller_->features() & 1) != 0;
  const NSRect contentRect = NSMakeRect(100, 100, layout->width(), layout->height());
  switch (controller_->type()) {
  case 0:
    window_ =
        TBXMake<NSWindow>("NSWindow", contentRect,
                          base | (windowFeature1 ? NSWindowStyleMask(0) : NSClosableWindowMask),
                          NSBackingStoreBuffered, true);
    break;
  case 1:
    window_ =
        TBXMake<NSWindow>("NSWindow", contentRect,
                          base | (windowFeature1 ? NSClosableWindowMask : NSWindowStyleMask(0)),
                          NSBackingStoreBuffered, true);
    break;
  case 2: {
    NSRef<NSPanel *> panel = TBXMake<NSPanel>(
        "NSPanel", contentRect,
        base | (windowFeature1 ? NSClosableWindowMask : NSWindowStyleMask(0)) | NSUtilityWindowMask,
        NSBackingStoreBuffered, true);
    if (panel) {
      panel->setFloatingPanel(true);
      panel->setWorksWhenModal(true);
      panel->setBecomesKeyOnlyIfNeeded(true);
    }
    window_ = std::move(panel);
    break;
  }
  default:
    // Other types have no window; the remaining steps do nothing visible.
    break;
  }

  NSWindow *window = window_.get();
  if (window != nullptr && layout->hideTitlebarButtons()) {
    for (NSWindowButton which :
         {NSWindowCloseButton, NSWindowMiniaturizeButton, NSWindowZoomButton}) {
      if (NSButton *button = window->standardWindowButton(which))
        button->setHidden(true);
    }
  }
  // A 400 by 300 layout that may only grow to the right gets a minimum of 400 by 300 and a maximum
  // of 2000 by 300.
  const NSSize minimum = NSMakeSize(layout->width(), layout->height());
  const NSSize maximum = NSMakeSize(layout->resizableRight() ? 2000 : layout->width(),
                                    layout->resizableDown() ? 2000 : layout->height());
  if (window != nullptr) {
    window->setContentMinSize(minimum);
    window->setContentMaxSize(maximum);
    window->setDelegate(this);
  }
  trace(__LINE__, "creating the main view");
  // The rectangle's 100, 100 origin does not matter here, since the window fits its content view
  // to the content area.
  view_ = TBXMake<FlippedNSView_Mailvane_Plus>("FlippedNSView_Mailvane_Plus", contentRect);
  if (window != nullptr && view_) {
    window->setContentView(view_.get());
    view_->setAutoresizesSubviews(true);
  }
  trace(__LINE__, "setting up the window");
  if (window != nullptr) {
    window->setHidesOnDeactivate(true);
    window->setExcludedFromWindowsMenu(true);
    // window_ holds its own reference; a release on close as well would leave it dangling.
    window->setReleasedWhenClosed(false);
    window->setLevel(NSFloatingWindowLevel);
    window->setShowsResizeIndicator(true);
    if (NSRef<CFStringRef> title =
            NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(layout->title())))
      window->setTitle(title.get());
  }

  // Controls come first because the masks are set on views that must already exist.
  if (view_ && !layout->layout().empty()) {
    createControls(layout->root(), view_.get());
    setResizingMask(layout->root());
  }

  // A remembered frame size, applied once the controls exist so that they follow their masks.
  if (window != nullptr && (width > 0 || height > 0)) {
    NSRect frame = window->frame();
    const NSRect content = window->contentRectForFrameRect(frame);
    NSSize wanted = content.size;
    // The height passed in includes the title bar, while the limits are for content. With a frame
    // of 322 and content of 300, the bar is 22, so a height of 422 asks for 400 of content.
    const CGFloat titleBar = frame.size.height - content.size.height;
    if (width > 0)
      wanted.width = width;
    if (height > 0)
      wanted.height = height - titleBar;
    // setFrame does not apply the window's content limits itself, so an out-of-range size has to
    // be cut here.
    wanted.width = std::clamp(wanted.width, minimum.width, maximum.width);
    wanted.height = std::clamp(wanted.height, minimum.height, maximum.height);
    const NSRect newFrame = window->frameRectForContentRect(NSRect{content.origin, wanted});
    // Screen coordinates grow upwards from the bottom, so the origin moves to keep the top edge in
    // place. Growing from 322 to 422 at y 500 gives y 400, and the top stays at 822.
    frame.origin.y += frame.size.height - newFrame.size.height;
    frame.size = newFrame.size;
    window->setFrame(frame, true);
  }

  // Zero in either coordinate counts as no position, so 0, 50 centres the window too. This comes
  // after resizing so that the final size is what gets placed.
  if (left != 0 && top != 0)
    setWindowPositionLeft(left, top);
  else if (window != nullptr)
    window->center();
  return true;
}

// layout_ is null until buildWindow passes its checks, so a call before that does nothing.
void DynamicCocoaWindow_Mailvane_Plus::destroyWindow() {
  if (layout_ != nullptr && !layout_->layout().empty())
    disposeLayoutObjects(layout_->root());
}

void installDynamicCocoaWindows() {
  setDWCocoaWindowMaker([](DynamicWindow *controller) -> NSRef<DWCocoaWindow *> {
    return TBXMake<DynamicCocoaWindow_Mailvane_Plus>("DynamicCocoaWindow_Mailvane_Plus",
                                                     controller);
  });
}
