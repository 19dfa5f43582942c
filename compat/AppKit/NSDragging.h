// Stands in for AppKit's drag and drop: operations, the dragging info a destination is given, the
// destination and source protocols (abstract classes a view adopts besides NSView), and dragging
// items with their image components.
#pragma once

#include <AppKit/NSPasteboard.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <functional>
#include <vector>

class NSView;

typedef NSUInteger NSDragOperation;
enum : NSDragOperation {
  NSDragOperationNone = 0,
  NSDragOperationCopy = 1,
  NSDragOperationLink = 2,
  NSDragOperationGeneric = 4,
  NSDragOperationPrivate = 8,
  NSDragOperationMove = 16,
  NSDragOperationDelete = 32,
  NSDragOperationEvery = static_cast<NSUInteger>(-1),
};

enum NSDraggingContext : NSInteger {
  NSDraggingContextOutsideApplication = 0,
  NSDraggingContextWithinApplication = 1,
};

typedef NSUInteger NSDraggingItemEnumerationOptions;
enum : NSDraggingItemEnumerationOptions {
  NSDraggingItemEnumerationConcurrent = 1 << 0,
  NSDraggingItemEnumerationClearNonenumeratedImages = 1 << 16,
};

extern const CFStringRef NSDraggingImageComponentIconKey;
extern const CFStringRef NSDraggingImageComponentLabelKey;

// One layer of a dragging item's image: its contents (an NSImage, retained) and frame.
class NSDraggingImageComponent : public NSObject {
public:
  explicit NSDraggingImageComponent(CFStringRef key);
  CFStringRef key() const { return key_.get(); }
  NSObject *contents() const { return contents_.get(); }
  void setContents(NSObject *contents) { contents_ = NSRef<NSObject *>::retain(contents); }
  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame) { frame_ = frame; }

private:
  NSRef<CFStringRef> key_;
  NSRef<NSObject *> contents_;
  NSRect frame_{};
};

// A dragged item: its pasteboard item, the frame it is drawn in and the image components.
class NSDraggingItem : public NSObject {
public:
  explicit NSDraggingItem(NSPasteboardItem *item);
  NSPasteboardItem *item() const { return item_.get(); }
  NSRect draggingFrame() const { return draggingFrame_; }
  void setDraggingFrame(NSRect frame) { draggingFrame_ = frame; }
  // setDraggingFrame:contents: — one icon component filling the frame.
  void setDraggingFrameContents(NSRect frame, NSObject *contents);
  const std::vector<NSRef<NSDraggingImageComponent *>> &imageComponents() const {
    return components_;
  }
  void setImageComponents(std::vector<NSRef<NSDraggingImageComponent *>> components) {
    components_ = std::move(components);
  }

private:
  NSRef<NSPasteboardItem *> item_;
  NSRect draggingFrame_{};
  std::vector<NSRef<NSDraggingImageComponent *>> components_;
};

// What a destination is told of the drag over it.
class NSDraggingInfo {
public:
  virtual ~NSDraggingInfo() = default;
  virtual NSPasteboard *draggingPasteboard() const = 0;
  // In the window's base coordinates.
  virtual NSPoint draggingLocation() const = 0;
  // The view or object the drag started from within this application, or null.
  virtual NSObject *draggingSource() const = 0;
  virtual NSDragOperation draggingSourceOperationMask() const = 0;
  // enumerateDraggingItemsWithOptions:forView:classes:searchOptions:usingBlock: over the items of
  // class NSPasteboardItem; the block may set *stop. With
  // NSDraggingItemEnumerationClearNonenumeratedImages the items not enumerated lose their images.
  virtual void enumerateDraggingItems(
      NSDraggingItemEnumerationOptions options, NSView *view,
      const std::function<void(NSDraggingItem *item, NSInteger index, bool *stop)> &block) = 0;
};

// A view that accepts drops adopts this besides NSView; every method but entering is optional.
class NSDraggingDestination {
public:
  virtual ~NSDraggingDestination() = default;
  virtual NSDragOperation draggingEntered(NSDraggingInfo *sender) = 0;
  virtual NSDragOperation draggingUpdated(NSDraggingInfo *sender) {
    return draggingEntered(sender);
  }
  virtual void draggingExited(NSDraggingInfo *sender) { (void)sender; }
  virtual bool prepareForDragOperation(NSDraggingInfo *sender) {
    (void)sender;
    return true;
  }
  virtual bool performDragOperation(NSDraggingInfo *sender) = 0;
  virtual void concludeDragOperation(NSDraggingInfo *sender) { (void)sender; }
};

// The session of a drag started in this application.
class NSDraggingSession : public NSObject {
public:
  NSDraggingSession() = default;
};

// A view a drag starts from adopts this.
class NSDraggingSource {
public:
  virtual ~NSDraggingSource() = default;
  virtual NSDragOperation
  draggingSessionSourceOperationMaskForDraggingContext(NSDraggingSession *session,
                                                       NSDraggingContext context) = 0;
};
