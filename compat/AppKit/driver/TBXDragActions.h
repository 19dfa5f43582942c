// The driver's drags: what a user drags from another application (files and folders, an image,
// text, messages from the mail application) or from a view of this one, played over a window's
// views through the dragging-destination calls.
#pragma once

#include <AppKit/NSDragging.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSWindow;

// A drag's contents and where it comes from.
struct TBXDrag {
  std::vector<NSRef<NSPasteboardItem *>> items;
  // A view of this application the drag started from (retained), or null for another
  // application.
  NSRef<NSObject *> source;
  NSDragOperation sourceOperationMask = NSDragOperationEvery;
};

// Files and folders by POSIX path, one file URL each (a folder's ending in "/"), as the file
// manager drags them.
TBXDrag TBXDragOfFiles(const std::vector<std::string> &paths);
// An image's data of the type (NSPasteboardTypeTIFF or NSPasteboardTypePNG).
TBXDrag TBXDragOfImage(CFDataRef data, CFStringRef type, NSDragOperation sourceOperationMask);
TBXDrag TBXDragOfText(const std::string &text);
// Messages dragged from the mail application: a property list of one dictionary a message with
// its "id" under the Automator type, and the mailbox's folder path under the message-transfer
// type.
TBXDrag TBXDragOfMailMessages(const std::string &mailboxPath, const std::vector<std::string> &ids);
// A drag the view starts: one item whose data provider is the view (when it is one) for the types,
// plus the view's own marker type when given; the mask is the view's answer as a source within
// this application.
TBXDrag TBXDragFromView(NSView *view, CFArrayRef providedTypes, CFStringRef markerType = nullptr);

struct TBXDragOutcome {
  // The view that took the drag (registered for one of its types, adopting the destination
  // calls), or null.
  NSView *destination = nullptr;
  NSDragOperation entered = NSDragOperationNone;
  bool prepared = false;
  bool performed = false;
  // The dragging items after the destination enumerated them.
  std::vector<NSRef<NSDraggingItem *>> draggingItems;
};

// Puts the drag on the drag pasteboard and moves it over the window's content to the point (in
// the content view's coordinates), then releases it there: entering, preparing, performing and
// concluding as the destination answers. A destination that answers none is left (exited).
TBXDragOutcome TBXDragDrop(NSWindow *window, NSPoint point, const TBXDrag &drag);
// Moves the drag over the point and away again without dropping it; `whileOver` runs while it is
// over the destination (to look at the window then).
TBXDragOutcome TBXDragHover(NSWindow *window, NSPoint point, const TBXDrag &drag,
                            const std::function<void()> &whileOver = {});
// Puts the drag on the drag pasteboard and answers the dragging info a destination at the point
// would be given, for calling a destination directly.
std::unique_ptr<NSDraggingInfo> TBXDragInfoFor(const TBXDrag &drag, NSPoint point);
// The middle of the window's content view.
NSPoint TBXDragCentreOf(NSWindow *window);
