// Stands in for AppKit's NSView: frames in the superview's coordinates, bounds apart from the
// frame, flipped views, hiding, tags, tool tips, cursor rectangles, autoresizing, coordinate
// conversion, layout, display requests gathered into the window's display pass, and the view's
// side of accessibility.
#pragma once

#include <AppKit/NSAccessibility.h>
#include <AppKit/NSResponder.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

#include <string>
#include <vector>

class NSWindow;
class NSMenu;
class NSCursor;
class CALayer;
class NSTrackingArea;

// Posted by a view whose bounds changed, when it posts bounds-changed notifications.
extern const CFStringRef NSViewBoundsDidChangeNotification;

typedef NSUInteger NSAutoresizingMaskOptions;
enum : NSAutoresizingMaskOptions {
  NSViewNotSizable = 0,
  NSViewMinXMargin = 1,
  NSViewWidthSizable = 2,
  NSViewMaxXMargin = 4,
  NSViewMinYMargin = 8,
  NSViewHeightSizable = 16,
  NSViewMaxYMargin = 32,
};

// Where addSubview:positioned:relativeTo: puts a view among its siblings.
enum NSWindowOrderingMode : NSInteger {
  NSWindowBelow = -1,
  NSWindowOut = 0,
  NSWindowAbove = 1,
};

struct NSCursorRect {
  NSRect rect;
  NSCursor *cursor;
};

class NSView : public NSResponder, public NSAccessibility {
public:
  explicit NSView(NSRect frame = NSRect{});
  ~NSView() override;

  NSRect frame() const { return frame_; }
  virtual void setFrame(NSRect frame);
  void setFrameOrigin(NSPoint origin);
  void setFrameSize(NSSize size);
  // The view's own coordinates: the origin and size its frame shows. Unless set, the origin is
  // zero and the size the frame's; once set, a new frame size keeps the scale between the two.
  NSRect bounds() const;
  void setBounds(NSRect bounds);
  // Keeps the bounds origin; the new size sets the scale between bounds and frame.
  void setBoundsSize(NSSize size);
  // Scales the view's coordinates so that one unit covers the size in the old units: the bounds
  // (origin and size) are divided by it and the frame stays. A factor that is not positive leaves
  // its axis as it was.
  void scaleUnitSquareToSize(NSSize newUnitSize);
  // Moves the bounds origin, keeping the size; posts NSViewBoundsDidChangeNotification when the
  // view posts bounds changes and the origin moved.
  void setBoundsOrigin(NSPoint origin);
  bool postsBoundsChangedNotifications() const { return postsBoundsChangedNotifications_; }
  void setPostsBoundsChangedNotifications(bool flag) { postsBoundsChangedNotifications_ = flag; }
  // The part of the bounds that the superviews leave showing (all of it without a superview).
  NSRect visibleRect() const;
  // Degrees anticlockwise in the superview's coordinates, about the frame's origin; the frame
  // keeps its origin and size. Conversions and hit tests follow it; drawing ignores it.
  CGFloat frameRotation() const { return frameRotation_; }
  void setFrameRotation(CGFloat degrees) { frameRotation_ = degrees; }

  NSView *superview() const { return superview_; }
  const std::vector<NSRef<NSView *>> &subviews() const { return subviews_; }
  void addSubview(NSView *view);
  // Adds the view just above or below the sibling, or above or below all siblings when there is
  // no sibling (or it is not a subview).
  void addSubview(NSView *view, NSWindowOrderingMode place, NSView *relativeTo);
  virtual void removeFromSuperview();
  void removeFromSuperviewWithoutNeedingDisplay();
  bool isDescendantOf(const NSView *view) const;
  NSWindow *window() const { return window_; }
  // The first view with that tag in this view and its descendants (depth first).
  NSView *viewWithTag(NSInteger tag);

  virtual bool isFlipped() const { return false; }
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool isHiddenOrHasHiddenAncestor() const;
  // Sent to a view that is not hidden itself when it or an ancestor is hidden, and when that is
  // undone.
  virtual void viewDidHide() {}
  virtual void viewDidUnhide() {}
  // Views answer -1; controls and views that keep a tag override this.
  virtual NSInteger tag() const { return -1; }
  NSRef<CFStringRef> toolTip() const;
  void setToolTip(CFStringRef toolTip);
  NSMenu *menu() const { return menu_.get(); }
  void setMenu(NSMenu *menu);
  virtual NSMenu *menuForEvent(NSEvent *event);
  // Whether a click that makes the window key also acts on the view.
  virtual bool acceptsFirstMouse(NSEvent *event) {
    (void)event;
    return false;
  }

  NSAutoresizingMaskOptions autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(NSAutoresizingMaskOptions mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool flag) { autoresizesSubviews_ = flag; }
  // Called on every subview when this view's size changed and it resizes its subviews.
  virtual void resizeSubviewsWithOldSize(NSSize oldSize);
  // Applies the autoresizing mask on the frame values for the superview's size change.
  virtual void resizeWithOldSuperviewSize(NSSize oldSize);

  // Asked of every view after each event; true when the view wants to be redrawn.
  virtual bool needsDisplay() { return needsDisplay_; }
  // Marks the whole view (or a rectangle of it) for the window's next display pass, which the
  // main run loop performs on its next turn; marks made elsewhere than on the main thread are
  // reported by the main-thread checker.
  virtual void setNeedsDisplay(bool flag);
  virtual void setNeedsDisplayInRect(NSRect rect);
  void setKeyboardFocusRingNeedsDisplayInRect(NSRect rect);
  // The rectangles marked since the last display pass, in the view's coordinates.
  const std::vector<NSRect> &dirtyRects() const { return dirtyRects_; }
  // Internal: the display pass takes the marks.
  std::vector<NSRect> takeDirtyRects();
  // Draws the view into the current graphics context, in its own coordinates.
  virtual void drawRect(NSRect dirtyRect);

  // Printing (NSPrintOperation runs it): whether the view knows its pages, setting the range
  // (first page, count); the view's rectangle of a page (empty ends an open-ended range); where a
  // page's rectangle goes on the paper; and the brackets around the document and each page. The
  // view's own versions do nothing, know no range and place nothing.
  virtual bool knowsPageRange(NSRange *range) {
    (void)range;
    return false;
  }
  virtual NSRect rectForPage(NSInteger page) {
    (void)page;
    return NSRect{};
  }
  virtual NSPoint locationOfPrintRect(NSRect rect) {
    (void)rect;
    return NSPoint{};
  }
  virtual void beginDocument() {}
  virtual void endDocument() {}
  virtual void beginPageInRect(NSRect rect, NSPoint location) {
    (void)rect;
    (void)location;
  }
  virtual void endPage() {}

  // Lays out the subviews; called by the display pass on views that need layout, before drawing.
  virtual void layout() {}
  bool needsLayout() const { return needsLayout_; }
  virtual void setNeedsLayout(bool flag);
  // Internal: the display pass lays out the views that need it, parents first.
  void layoutSubtreeIfNeeded();

  // A layer-backed view whose subviews without layers of their own draw into its layer.
  bool canDrawSubviewsIntoLayer() const { return canDrawSubviewsIntoLayer_; }
  void setCanDrawSubviewsIntoLayer(bool flag) { canDrawSubviewsIntoLayer_ = flag; }
  // A one-page PDF of the rectangle (in the view's coordinates) as the view draws it.
  NSRef<CFDataRef> dataWithPDFInsideRect(NSRect rect);

  NSPoint convertPointToView(NSPoint point, const NSView *view) const;
  NSPoint convertPointFromView(NSPoint point, const NSView *view) const;
  NSRect convertRectToView(NSRect rect, const NSView *view) const;
  NSRect convertRectFromView(NSRect rect, const NSView *view) const;
  // The size's extent in the other view (the window for none), unsigned.
  NSSize convertSizeToView(NSSize size, const NSView *view) const;
  // The deepest visible view under a point given in the superview's coordinates.
  virtual NSView *hitTest(NSPoint pointInSuperview);

  virtual void resetCursorRects() {}
  void addCursorRect(NSRect rect, NSCursor *cursor);
  void discardCursorRects() { cursorRects_.clear(); }
  const std::vector<NSCursorRect> &cursorRects() const { return cursorRects_; }

  // Tracking areas: their owners hear of the pointer entering and leaving them. AppKit asks a
  // view to renew its areas (updateTrackingAreas) when its size changes and when it arrives in a
  // window.
  void addTrackingArea(NSTrackingArea *area);
  void removeTrackingArea(NSTrackingArea *area);
  const std::vector<NSRef<NSTrackingArea *>> &trackingAreas() const { return trackingAreas_; }
  virtual void updateTrackingAreas() {}

  // A live resize brackets the user's dragging of the window's size.
  virtual void viewWillStartLiveResize() {}
  virtual void viewDidEndLiveResize() {}
  bool inLiveResize() const;
  // Internal: the driver marks the window whose size the user is dragging (null: none).
  static void TBXSetWindowInLiveResize(NSWindow *window);

  // Responsive scrolling: the rectangle the view has drawn ahead of what shows, and whether the
  // class takes part (a class answer; views do not unless their class says so).
  virtual void prepareContentInRect(NSRect rect) { preparedContentRect_ = rect; }
  NSRect preparedContentRect() const { return preparedContentRect_; }
  virtual bool isCompatibleWithResponsiveScrolling() const { return false; }

  // A view's layer keeps its bounds, with its anchor point at the origin and its position at the
  // frame's origin, as AppKit keeps the layer of a layer-backed view.
  bool wantsLayer() const { return wantsLayer_; }
  void setWantsLayer(bool flag);
  CALayer *layer() const { return layer_.get(); }

  // "<ClassName: 0xADDRESS>", as -description reads.
  virtual std::string description() const;

  // Whether Tab may stop here: the view takes the focus, is enabled where that applies, and is
  // not hidden.
  virtual bool canBecomeKeyView() const;

  // Called before the view (or an ancestor) moves to another window, or out of its window.
  virtual void viewWillMoveToWindow(NSWindow *newWindow) { (void)newWindow; }
  virtual void viewDidMoveToWindow() {}

  // The pasteboard types (CFStrings) of drags the view accepts; registering replaces them.
  void registerForDraggedTypes(CFArrayRef types);
  void unregisterDraggedTypes();
  // Null when none are registered.
  CFArrayRef registeredDraggedTypes() const { return draggedTypes_.get(); }
  // For the user-action driver: whether a part of this view shows that title (a button's title,
  // a box's, a tab's label, a radio choice), and where it lies in this view.
  virtual bool locatePartTitled(const std::u16string &title, NSPoint *point) const {
    (void)title;
    (void)point;
    return false;
  }
  // Offers a key equivalent to the visible subviews, front to back.
  bool performKeyEquivalent(NSEvent *event) override;

  // Accessibility. A view is ignored unless told otherwise (setAccessibilityElement). Its frame
  // is where it lies on screen; unless set, its parent is its superview's nearest unignored
  // ancestor and its children the unignored ones among its subviews. A hit goes to the
  // front-most visible subview whose frame holds the point, else to the view's unignored
  // ancestor.
  NSRect accessibilityFrame() override;
  NSRef<NSObject *> accessibilityParent() override;
  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;

  // Internal: the window places its content view.
  void setWindowForContentView(NSWindow *window);

private:
  void moveToWindow(NSWindow *window);
  // viewDidHide or viewDidUnhide to this view and the descendants not hidden themselves.
  void tellHiddenChange(bool hidden);
  // The area the view covers in its superview's coordinates.
  NSRect frameInSuperviewBounds() const;
  void detachFromSuperview(bool markForDisplay);

  NSRect frame_;
  // Bounds origin, and frame units per bounds unit on each axis.
  NSPoint boundsOrigin_{0, 0};
  NSSize boundsScale_{1, 1};
  CGFloat frameRotation_ = 0;
  NSView *superview_ = nullptr;
  NSWindow *window_ = nullptr;
  std::vector<NSRef<NSView *>> subviews_;
  bool hidden_ = false;
  bool needsDisplay_ = true;
  bool autoresizesSubviews_ = true;
  bool wantsLayer_ = false;
  bool canDrawSubviewsIntoLayer_ = false;
  bool needsLayout_ = false;
  std::vector<NSRect> dirtyRects_;
  NSAutoresizingMaskOptions autoresizingMask_ = NSViewNotSizable;
  std::u16string toolTip_;
  NSRef<NSMenu *> menu_;
  NSRef<CFArrayRef> draggedTypes_;
  NSRef<CALayer *> layer_;
  std::vector<NSCursorRect> cursorRects_;
  std::vector<NSRef<NSTrackingArea *>> trackingAreas_;
  NSRect preparedContentRect_{};
  bool postsBoundsChangedNotifications_ = false;
};
