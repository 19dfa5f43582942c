// Stands in for AppKit's NSWindow: content and frame rectangles in screen coordinates, style
// masks with fixed title-bar heights, the delegate, key status, the first responder and field
// editor, the key view loop, the keyboard order of dialogs, and the display pass that draws what
// views marked for display into the window's picture.
#pragma once

#include <AppKit/NSResponder.h>
#include <AppKit/NSView.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSNotification.h>

#include <string>

typedef struct _cairo_surface cairo_surface_t;
class NSButton;
class NSScreen;
class NSTextView;
class NSWindow;

typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
  NSWindowStyleMaskBorderless = 0,
  NSWindowStyleMaskTitled = 1,
  NSWindowStyleMaskClosable = 2,
  NSWindowStyleMaskMiniaturizable = 4,
  NSWindowStyleMaskResizable = 8,
  NSWindowStyleMaskUtilityWindow = 16,
  NSTitledWindowMask = NSWindowStyleMaskTitled,
  NSClosableWindowMask = NSWindowStyleMaskClosable,
  NSMiniaturizableWindowMask = NSWindowStyleMaskMiniaturizable,
  NSResizableWindowMask = NSWindowStyleMaskResizable,
  NSUtilityWindowMask = NSWindowStyleMaskUtilityWindow,
};

enum NSBackingStoreType : NSUInteger {
  NSBackingStoreRetained = 0,
  NSBackingStoreNonretained = 1,
  NSBackingStoreBuffered = 2,
};

enum NSWindowButton : NSUInteger {
  NSWindowCloseButton = 0,
  NSWindowMiniaturizeButton = 1,
  NSWindowZoomButton = 2,
};

typedef NSInteger NSWindowLevel;
constexpr NSWindowLevel NSNormalWindowLevel = 0;
constexpr NSWindowLevel NSFloatingWindowLevel = 3;
constexpr NSWindowLevel NSModalPanelWindowLevel = 8;

extern const CFStringRef NSWindowDidBecomeKeyNotification;
extern const CFStringRef NSWindowDidResignKeyNotification;
extern const CFStringRef NSWindowWillCloseNotification;
extern const CFStringRef NSWindowDidResizeNotification;
extern const CFStringRef NSWindowDidMoveNotification;

// The window's delegate; every method is optional.
class NSWindowDelegate {
public:
  virtual ~NSWindowDelegate() = default;
  virtual bool windowShouldClose(NSWindow *sender) {
    (void)sender;
    return true;
  }
  virtual void windowWillClose(NSNotification *notification) { (void)notification; }
  virtual void windowDidBecomeKey(NSNotification *notification) { (void)notification; }
  virtual void windowDidResignKey(NSNotification *notification) { (void)notification; }
  virtual NSSize windowWillResizeToSize(NSWindow *sender, NSSize frameSize) {
    (void)sender;
    return frameSize;
  }
  virtual void windowDidResize(NSNotification *notification) { (void)notification; }
  virtual void windowDidMove(NSNotification *notification) { (void)notification; }
  // The frame zooming makes the window take; the default frame fills the screen.
  virtual NSRect windowWillUseStandardFrame(NSWindow *window, NSRect defaultFrame) {
    (void)window;
    return defaultFrame;
  }
};

class NSWindow : public NSResponder {
public:
  NSWindow(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing, bool defer);
  ~NSWindow() override;

  // Title bars are 22 points high, 16 for utility windows; windows have no other border.
  static CGFloat titleBarHeightForStyleMask(NSWindowStyleMask style);
  static NSRect frameRectForContentRect(NSRect contentRect, NSWindowStyleMask style);
  static NSRect contentRectForFrameRect(NSRect frameRect, NSWindowStyleMask style);
  NSRect frameRectForContentRect(NSRect contentRect) const;
  NSRect contentRectForFrameRect(NSRect frameRect) const;

  NSWindowStyleMask styleMask() const { return styleMask_; }
  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame, bool display);
  void setFrameOrigin(NSPoint origin);
  void setFrameTopLeftPoint(NSPoint point);
  // Horizontally centred and a third of the free height from the top of the main screen's
  // visible frame.
  void center();
  NSSize contentMinSize() const { return contentMinSize_; }
  void setContentMinSize(NSSize size) { contentMinSize_ = size; }
  NSSize contentMaxSize() const { return contentMaxSize_; }
  void setContentMaxSize(NSSize size) { contentMaxSize_ = size; }

  NSRect convertRectToScreen(NSRect rect) const;
  NSRect convertRectFromScreen(NSRect rect) const;
  NSPoint convertPointToScreen(NSPoint point) const;
  // The screen holding the largest part of the frame; null when it lies on none.
  NSScreen *screen() const;

  NSView *contentView() const { return contentView_.get(); }
  void setContentView(NSView *view);
  NSRef<CFStringRef> title() const;
  void setTitle(CFStringRef title);
  const std::u16string &titleUnits() const { return title_; }
  NSWindowDelegate *delegate() const { return delegate_; }
  void setDelegate(NSWindowDelegate *delegate) { delegate_ = delegate; }
  // The close, miniaturise and zoom buttons of the title bar; they can be hidden.
  NSButton *standardWindowButton(NSWindowButton which) const;

  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool flag) { hidesOnDeactivate_ = flag; }
  bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
  void setExcludedFromWindowsMenu(bool flag) { excludedFromWindowsMenu_ = flag; }
  // Recorded only: the window object lives as long as its references.
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool flag) { releasedWhenClosed_ = flag; }
  NSWindowLevel level() const { return level_; }
  void setLevel(NSWindowLevel level) { level_ = level; }
  bool showsResizeIndicator() const { return showsResizeIndicator_; }
  void setShowsResizeIndicator(bool flag) { showsResizeIndicator_ = flag; }

  void makeKeyAndOrderFront(NSObject *sender);
  void orderFront(NSObject *sender);
  void orderOut(NSObject *sender);
  void makeKeyWindow();
  virtual bool canBecomeKeyWindow() const { return true; }
  bool isVisible() const { return visible_; }
  bool isKeyWindow() const;
  // A resize by the user: the content size within the content minimum and maximum, the top-left
  // corner kept; false when the window is not resizable.
  bool resizeByUser(NSSize contentSize);
  // The close box: asks the delegate, then closes. False when the window has no usable close box.
  bool performClose(NSObject *sender);
  void close();

  // The event being delivered (the application's current event); null between events.
  NSEvent *currentEvent() const;
  // Pixels per point of the window's screen (of the main screen when it lies on none).
  CGFloat backingScaleFactor() const;
  // The view made first responder when the window first shows; held weakly.
  NSView *initialFirstResponder() const { return initialFirstResponder_; }
  void setInitialFirstResponder(NSView *view) { initialFirstResponder_ = view; }

  // The display pass: lays out the views that need it, then draws every rectangle views marked
  // for display into the window's picture, back to front, each view's drawRect: getting the part
  // of the marks it covers. The main run loop performs it on its next turn after a mark; calling
  // it performs it now. Nothing is drawn while no mark waits.
  void displayIfNeeded();
  // Internal: a view marked itself; the pass is scheduled once.
  void scheduleDisplayPass();
  // The window's picture as the display passes left it: the content area, one pixel a point,
  // made at the first pass; null before.
  cairo_surface_t *backingSurface() const { return backing_; }

  NSResponder *firstResponder() const { return firstResponder_; }
  bool makeFirstResponder(NSResponder *responder);
  // The window's one field editor, which edits the text field that has the focus.
  NSTextView *fieldEditor(bool create, NSObject *forObject);
  // The key view loop: views that take the focus, top to bottom, then left to right.
  std::vector<NSView *> keyViewLoop() const;
  void selectNextKeyView(NSObject *sender);
  void selectPreviousKeyView(NSObject *sender);
  void selectKeyViewFollowingView(NSView *view);
  void selectKeyViewPrecedingView(NSView *view);
  // Performs the enabled, visible button whose key equivalent is that character; false when none.
  bool performButtonWithKeyEquivalent(char16_t character);

  // Delivers a mouse event to a view (making it the first responder when it takes the focus)
  // or a key event through the first responder.
  void sendEvent(NSEvent *event, NSView *target = nullptr);
  void keyDown(NSEvent *event) override;

  // Internal: a view leaves the window or is hidden; the focus leaves it.
  void viewWillLeaveWindow(NSView *view);
  // Internal: the application tells the window it gained or lost key status.
  void becomeKeyWindow();
  void resignKeyWindow();
  // Internal: the application records that the window was shown at least once.
  bool markShown();

private:
  void postDelegateNotification(CFStringRef name);
  void selectKeyView(int direction, NSResponder *from);

  NSWindowStyleMask styleMask_;
  NSRect frame_;
  NSSize contentMinSize_{0, 0};
  NSSize contentMaxSize_{3.4e38, 3.4e38};
  NSRef<NSView *> contentView_;
  std::u16string title_;
  NSWindowDelegate *delegate_ = nullptr;
  NSRef<NSButton *> titleBarButtons_[3];
  NSRef<NSTextView *> fieldEditor_;
  NSResponder *firstResponder_;
  bool visible_ = false;
  bool shownBefore_ = false;
  bool hidesOnDeactivate_ = false;
  bool excludedFromWindowsMenu_ = false;
  bool releasedWhenClosed_ = true;
  bool showsResizeIndicator_ = true;
  NSWindowLevel level_ = NSNormalWindowLevel;
  NSView *initialFirstResponder_ = nullptr;
  cairo_surface_t *backing_ = nullptr;
  bool displayPassScheduled_ = false;
};
