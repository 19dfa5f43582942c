// Playing drags over a window: the drag pasteboard filled through its items, the destination
// found under the point among the views registered for one of the drag's types, and the
// dragging info those views are given.
#include <AppKit/driver/TBXDragActions.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

#include <algorithm>

// Plays a drag without a real mouse. The TBXDragOf functions and TBXDragFromView build a TBXDrag
// of pasteboard items, a source and an operation mask; TBXDragDrop and TBXDragHover pass it to
// play, which puts the items on the drag pasteboard, finds the destination view and makes the
// dragging calls on it in order. The named drag pasteboard is shared state: each drag replaces
// what the last one left, and it must be filled before a DraggingInfo is made or a destination
// sought.
const CFStringRef NSDraggingImageComponentIconKey = CFSTR("icon");
const CFStringRef NSDraggingImageComponentLabelKey = CFSTR("label");

NSDraggingImageComponent::NSDraggingImageComponent(CFStringRef key)
    : key_(NSRef<CFStringRef>::retain(key)) {}

NSDraggingItem::NSDraggingItem(NSPasteboardItem *item)
    : item_(NSRef<NSPasteboardItem *>::retain(item)) {}

// Replaces any earlier components with a single icon. The icon's frame is relative to the dragging
// frame, so it starts at 0, 0 and takes only the size.
void NSDraggingItem::setDraggingFrameContents(NSRect frame, NSObject *contents) {
  draggingFrame_ = frame;
  NSRef<NSDraggingImageComponent *> icon =
      NSObject::make<NSDraggingImageComponent>(NSDraggingImageComponentIconKey);
  icon->setContents(contents);
  icon->setFrame(NSRect{NSPoint{0, 0}, frame.size});
  components_ = {icon};
}

namespace {

const CFStringRef kAutomatorType = CFSTR("Super-secret Automator pasteboard type");
const CFStringRef kMessageTransferType = CFSTR("MV Super-secret message transfer pasteboard type");

// The Create call hands over a reference, which adopt takes without retaining again. Text that is
// not valid UTF-8 gives null.
NSRef<CFStringRef> cfString(const std::string &text) {
  return NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// The length is passed explicitly, so zero bytes inside the string survive.
NSRef<CFDataRef> dataOf(const std::string &bytes) {
  return NSRef<CFDataRef>::adopt(CFDataCreate(
      nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size())));
}

// Works in one pass over the input, so the ampersand of an inserted entity is not escaped again.
// Quotes stay as they are, which is enough for element text but not for attribute values.
std::string xmlEscaped(const std::string &text) {
  std::string escaped;
  for (char character : text) {
    if (character == '&')
      escaped += "&amp;";
    else if (character == '<')
      escaped += "&lt;";
    else if (character == '>')
      escaped += "&gt;";
    else
      escaped += character;
  }
  return escaped;
}

// The dragging info handed to destinations. It wraps the pasteboard's items once, at construction,
// so images or frames set on them during one call are still there in the next, while later changes
// to the pasteboard do not show in the items.
class DraggingInfo : public NSDraggingInfo {
public:
  DraggingInfo(TBXDrag drag, NSPoint location)
      : drag_(std::move(drag)), location_(location),
        pasteboard_(NSPasteboard::pasteboardWithName(NSPasteboardNameDrag)) {
    for (NSRef<NSPasteboardItem *> &item : pasteboard_->pasteboardItems())
      items_.push_back(NSObject::make<NSDraggingItem>(item.get()));
  }

  NSPasteboard *draggingPasteboard() const override { return pasteboard_; }
  NSPoint draggingLocation() const override { return location_; }
  NSObject *draggingSource() const override { return drag_.source.get(); }
  NSDragOperation draggingSourceOperationMask() const override { return drag_.sourceOperationMask; }
  void enumerateDraggingItems(
      NSDraggingItemEnumerationOptions options, NSView *,
      const std::function<void(NSDraggingItem *, NSInteger, bool *)> &block) override {
    bool stop = false;
    size_t index = 0;
    // The index moves on before stop is tested, so it ends on the first item the block did not
    // see. With three items and a stop at the first, index is 1 and the option below clears items
    // 1 and 2.
    for (; index < items_.size() && !stop; ++index)
      block(items_[index].get(), static_cast<NSInteger>(index), &stop);
    if (options & NSDraggingItemEnumerationClearNonenumeratedImages)
      for (; index < items_.size(); ++index)
        items_[index]->setImageComponents({});
  }

  const std::vector<NSRef<NSDraggingItem *>> &items() const { return items_; }

private:
  TBXDrag drag_;
  NSPoint location_;
  NSPasteboard *pasteboard_;
  std::vector<NSRef<NSDraggingItem *>> items_;
};

// Whether a view registered for the type takes it: the same type, or any type for "public.data"
// (every uniform type identifier names data, and every older type name stands for a dynamic
// identifier that does).
bool takesType(CFArrayRef registered, CFStringRef type) {
  // A null array registers nothing. Only the registered side is widened: a view registered for
  // another type does not take a dragged "public.data".
  for (CFIndex index = 0; registered != nullptr && index < CFArrayGetCount(registered); ++index) {
    auto wanted = static_cast<CFStringRef>(CFArrayGetValueAtIndex(registered, index));
    if (CFEqual(wanted, type))
      return true;
    if (CFEqual(wanted, CFSTR("public.data")))
      return true;
  }
  return false;
}

// The innermost view under the point, or an ancestor of it, that adopts the destination calls
// and is registered for one of the pasteboard's types.
NSView *destinationAt(NSWindow *window, NSPoint point, CFArrayRef types) {
  NSView *content = window != nullptr ? window->contentView() : nullptr;
  if (content == nullptr)
    return nullptr;
  for (NSView *view = content->hitTest(point); view != nullptr; view = view->superview()) {
    // The cast goes from the view to a separate interface, so a view that does not implement it is
    // passed over and the climb goes on to its superview.
    if (dynamic_cast<NSDraggingDestination *>(view) == nullptr)
      continue;
    for (CFIndex index = 0; index < CFArrayGetCount(types); ++index)
      if (takesType(view->registeredDraggedTypes(),
                    static_cast<CFStringRef>(CFArrayGetValueAtIndex(types, index))))
        return view;
  }
  return nullptr;
}

NSPasteboard *putOnDragPasteboard(const TBXDrag &drag) {
  NSPasteboard *pasteboard = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
  // Clearing first keeps items of an earlier drag from being matched or handed to the destination.
  pasteboard->clearContents();
  std::vector<NSPasteboardItem *> items;
  for (const NSRef<NSPasteboardItem *> &item : drag.items)
    items.push_back(item.get());
  pasteboard->writeObjects(items);
  return pasteboard;
}

// Runs one drag from entering to its end. With no destination, none of the calls are made,
// whileOver included, and only the items are reported.
TBXDragOutcome play(NSWindow *window, NSPoint point, const TBXDrag &drag, bool release,
                    const std::function<void()> &whileOver) {
  NSPasteboard *pasteboard = putOnDragPasteboard(drag);
  TBXDragOutcome outcome;
  DraggingInfo info(drag, point);
  outcome.destination = destinationAt(window, point, pasteboard->types().get());
  auto *destination = dynamic_cast<NSDraggingDestination *>(outcome.destination);
  if (destination != nullptr) {
    outcome.entered = destination->draggingEntered(&info);
    // Runs even when the destination answered with no operation, before the exit or drop that
    // follows.
    if (whileOver)
      whileOver();
    // A refused drag ends with an exit even when released; a drop that goes ahead gets no exit
    // call.
    if (outcome.entered == NSDragOperationNone || !release) {
      destination->draggingExited(&info);
    } else {
      outcome.prepared = destination->prepareForDragOperation(&info);
      // Performing is tried only after a successful prepare, and concluding only after a
      // successful perform.
      outcome.performed = outcome.prepared && destination->performDragOperation(&info);
      if (outcome.performed)
        destination->concludeDragOperation(&info);
    }
  }
  outcome.draggingItems = info.items();
  return outcome;
}

} // namespace

TBXDrag TBXDragOfFiles(const std::vector<std::string> &paths) {
  TBXDrag drag;
  drag.sourceOperationMask = NSDragOperationCopy | NSDragOperationLink | NSDragOperationGeneric |
                             NSDragOperationMove | NSDragOperationDelete;
  for (const std::string &path : paths) {
    NSRef<CFStringRef> text = cfString(path);
    // The last argument says whether the path is a directory, judged by its trailing slash alone:
    // "/tmp/a/" counts as one, "/tmp/a" does not, and the disk is not consulted.
    NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(CFURLCreateWithFileSystemPath(
        nullptr, text.get(), kCFURLPOSIXPathStyle, !path.empty() && path.back() == '/'));
    NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
    item->setStringForType(CFURLGetString(url.get()), NSPasteboardTypeFileURL);
    drag.items.push_back(std::move(item));
  }
  return drag;
}

TBXDrag TBXDragOfImage(CFDataRef data, CFStringRef type, NSDragOperation sourceOperationMask) {
  TBXDrag drag;
  drag.sourceOperationMask = sourceOperationMask;
  NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
  item->setDataForType(data, type);
  drag.items.push_back(std::move(item));
  return drag;
}

// Leaves the source operation mask at the default TBXDrag gives it.
TBXDrag TBXDragOfText(const std::string &text) {
  TBXDrag drag;
  NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
  item->setStringForType(cfString(text).get(), NSPasteboardTypeString);
  drag.items.push_back(std::move(item));
  return drag;
}

// All messages travel in one pasteboard item: a property list with one dictionary per id, in the
// order given, and the mailbox path under a second type. No ids gives an empty array.
TBXDrag TBXDragOfMailMessages(const std::string &mailboxPath, const std::vector<std::string> &ids) {
  std::string messages =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
  for (const std::string &id : ids)
    messages +=
        "\t<dict>\n\t\t<key>id</key>\n\t\t<string>" + xmlEscaped(id) + "</string>\n\t</dict>\n";
  messages += "</array>\n</plist>\n";
  TBXDrag drag;
  drag.sourceOperationMask = NSDragOperationCopy | NSDragOperationMove | NSDragOperationGeneric;
  NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
  item->setDataForType(dataOf(messages).get(), kAutomatorType);
  item->setStringForType(cfString(mailboxPath).get(), kMessageTransferType);
  drag.items.push_back(std::move(item));
  return drag;
}

TBXDrag TBXDragFromView(NSView *view, CFArrayRef providedTypes, CFStringRef markerType) {
  TBXDrag drag;
  drag.source = NSRef<NSObject *>::retain(view);
  NSRef<NSPasteboardItem *> item = NSObject::make<NSPasteboardItem>();
  // The view is registered as provider instead of being asked for data here. A view that is no
  // provider adds none of the provided types.
  if (auto *provider = dynamic_cast<NSPasteboardItemDataProvider *>(view))
    item->setDataProviderForTypes(provider, providedTypes);
  if (markerType != nullptr)
    item->setDataForType(dataOf("").get(), markerType);
  drag.items.push_back(std::move(item));
  // Stays at no operation unless the view is a dragging source, which is then asked for its mask
  // as for a drag within the application.
  drag.sourceOperationMask = NSDragOperationNone;
  if (auto *source = dynamic_cast<NSDraggingSource *>(view)) {
    NSRef<NSDraggingSession *> session = NSObject::make<NSDraggingSession>();
    drag.sourceOperationMask = source->draggingSessionSourceOperationMaskForDraggingContext(
        session.get(), NSDraggingContextWithinApplication);
  }
  return drag;
}

TBXDragOutcome TBXDragDrop(NSWindow *window, NSPoint point, const TBXDrag &drag) {
  return play(window, point, drag, true, {});
}

// The drag is not released, so a destination that was entered gets an exit after whileOver.
TBXDragOutcome TBXDragHover(NSWindow *window, NSPoint point, const TBXDrag &drag,
                            const std::function<void()> &whileOver) {
  return play(window, point, drag, false, whileOver);
}

// Fills the pasteboard first because the constructor reads its items. The caller owns the info,
// for making dragging calls itself; a later drag refills the pasteboard it points to.
std::unique_ptr<NSDraggingInfo> TBXDragInfoFor(const TBXDrag &drag, NSPoint point) {
  putOnDragPasteboard(drag);
  return std::make_unique<DraggingInfo>(drag, point);
}

// The window must have a content view. A frame at 0, 0 of 200 by 100 gives 100, 50.
NSPoint TBXDragCentreOf(NSWindow *window) {
  const NSRect frame = window->contentView()->frame();
  return NSPoint{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
}
