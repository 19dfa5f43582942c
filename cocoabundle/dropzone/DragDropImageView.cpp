// The drop zone's view: its settings and drag types, the highlight while a drag is over it, and
// dropped file URLs turned into the plug-in's CR-separated HFS-style paths.
#include "cocoabundle/dropzone/DragDropImageView.h"

#include "cocoabundle/dropzone/DropPaths.h"
#include "cocoabundle/dropzone/MailDrags.h"

#include <AppKit/NSBezierPath.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <CoreServices/MacErrors.h>
#include <CoreServices/Pasteboard.h>
#include <CoreServices/UTCoreTypes.h>

namespace vn7 {

// These names are matched literally against what the dragging application put on the pasteboard,
// so their spelling cannot change on this side alone.
const CFStringRef kPromisedFileURLPasteboardType = CFSTR("com.apple.pasteboard.promised-file-url");
const CFStringRef kMailMessagesPasteboardType = CFSTR("Super-secret Automator pasteboard type");
const CFStringRef kMailMailboxPasteboardType =
    CFSTR("MV Super-secret message transfer pasteboard type");
const CFStringRef kDropZoneItemPasteboardType = CFSTR("invalid.varnel.dropzone.item");

namespace {

constexpr CGFloat kHighlightLineWidth = 6;

// Asks for a one-element list, so a non-null answer means that very type is present. The array
// comes from a Create call, and adopt takes over that reference without another retain.
bool offersType(NSPasteboard *pasteboard, CFStringRef type) {
  const void *wanted[] = {type};
  NSRef<CFArrayRef> types =
      NSRef<CFArrayRef>::adopt(CFArrayCreate(nullptr, wanted, 1, &kCFTypeArrayCallBacks));
  return static_cast<bool>(pasteboard->availableTypeFromArray(types.get()));
}

} // namespace

// Only a path that never reached the plug-in is still here; performDragOperation empties the
// member when it hands one over.
DragDropImageView::~DragDropImageView() {
  if (promisedFileToDelete_ != nullptr)
    CFRelease(promisedFileToDelete_);
}

// All three pointers are stored as given, without a retain, so the result string and the track
// data have to stay valid for as long as drops can arrive.
void DragDropImageView::setCallback(varnel::DropCallback callback, void *trackData,
                                    CFMutableStringRef resultString) {
  dropCallback_ = callback;
  trackData_ = trackData;
  resultString_ = resultString;
  // The promised file's path belongs to the plug-in once handed over: forgotten, not released.
  promisedFileToDelete_ = nullptr;
}

void DragDropImageView::registerDragTypes() {
  const void *basic[] = {NSFilenamesPboardType, kUTTypeFolder};
  const void *more[] = {NSFilenamesPboardType, kUTTypeFolder, kPromisedFileURLPasteboardType,
                        kUTTypeData};
  // The counts 4 and 2 must match the arrays above, for CFArrayCreate reads exactly that many
  // elements.
  CFArrayRef types = allowMoreDragTypes_ ? CFArrayCreate(nullptr, more, 4, &kCFTypeArrayCallBacks)
                                         : CFArrayCreate(nullptr, basic, 2, &kCFTypeArrayCallBacks);
  registerForDraggedTypes(types);
  CFRelease(types);
}

void DragDropImageView::viewWillMoveToWindow(NSWindow *newWindow) {
  currentTbsWindow_ = newWindow;
}

void DragDropImageView::setHighlight(bool highlight) {
  highlight_ = highlight;
  // The flag shows only when drawRect next runs, so the whole view is marked for redrawing.
  setNeedsDisplay(true);
}

void DragDropImageView::drawRect(NSRect dirtyRect) {
  // The image is drawn first, so that the highlight lies over it.
  NSImageView::drawRect(dirtyRect);
  if (!highlight_)
    return;
  NSColor::grayColor()->set();
  NSRef<NSBezierPath *> frame = NSBezierPath::bezierPathWithRect(dirtyRect);
  // A stroke is centred on its path: of the 6 units, 3 fall inside the rectangle and 3 outside.
  frame->setLineWidth(kHighlightLineWidth);
  frame->stroke();
}

// Lets the click that activates the window reach the view as well, instead of only bringing the
// window forward.
bool DragDropImageView::acceptsFirstMouse(NSEvent *) {
  return true;
}

// There are two ways in: a pasteboard an image can be made from, if its source allows copying, or
// else one offering file names, a promised file or mail messages. Both switch the highlight on and
// return the same operation; anything else is turned away with the highlight untouched.
NSDragOperation DragDropImageView::draggingEntered(NSDraggingInfo *sender) {
  NSPasteboard *pasteboard = sender->draggingPasteboard();
  if (NSImage::canInitWithPasteboard(pasteboard) &&
      (sender->draggingSourceOperationMask() & NSDragOperationCopy) != 0) {
    setHighlight(true);
    sender->enumerateDraggingItems(
        NSDraggingItemEnumerationClearNonenumeratedImages, this,
        [this](NSDraggingItem *item, NSInteger, bool *stop) {
          NSRef<CFArrayRef> types = item->item()->types();
          // Only items carrying the drop zone's own type are resized to the view. The first one
          // without it ends the walk, and its dragging frame stays as it was.
          if (!CFArrayContainsValue(types.get(), CFRangeMake(0, CFArrayGetCount(types.get())),
                                    kDropZoneItemPasteboardType)) {
            *stop = true;
            return;
          }
          // An item may have no image components, in which case the frame is set with null
          // contents.
          NSObject *contents =
              item->imageComponents().empty() ? nullptr : item->imageComponents()[0]->contents();
          item->setDraggingFrameContents(bounds(), contents);
        });
  } else {
    if (!offersType(pasteboard, NSFilenamesPboardType) &&
        !offersType(pasteboard, kPromisedFileURLPasteboardType) &&
        !offersType(pasteboard, kMailMessagesPasteboardType))
      return NSDragOperationNone;
    setHighlight(true);
  }
  return useCopyCursor_ ? NSDragOperationCopy : NSDragOperationLink;
}

void DragDropImageView::draggingExited(NSDraggingInfo *) {
  setHighlight(false);
}

bool DragDropImageView::prepareForDragOperation(NSDraggingInfo *sender) {
  // The hover ends with the drop, so the highlight goes before the types are examined, whether or
  // not the drop is then accepted.
  setHighlight(false);
  NSPasteboard *pasteboard = sender->draggingPasteboard();
  if (offersType(pasteboard, NSFilenamesPboardType))
    return true;
  // Without allowMoreDragTypes_ only file names pass. A promised file or mail drag that
  // draggingEntered let in stops here, and performDragOperation is not called for it.
  return allowMoreDragTypes_ && (offersType(pasteboard, kPromisedFileURLPasteboardType) ||
                                 offersType(pasteboard, kMailMessagesPasteboardType));
}

bool DragDropImageView::appendDroppedFiles(NSPasteboard *pasteboard) {
  bool appended = false;
  // The flag tells appendDropLine whether this drop has already added a line, and a refused URL
  // leaves it alone: with three URLs of which the first is refused, the calls get false, false and
  // true. The temporary holding the text lives until appendDropLine returns.
  for (const NSRef<CFURLRef> &url : pasteboard->readURLs(true))
    if (appendDropLine(resultString_, dropTextOfFileURL(url.get()).get(), appended))
      appended = true;
  return appended;
}

// File URLs are tried first, and mail only if they gave no line and allowMoreDragTypes_ is set.
// The text goes into resultString_ before the callback runs, so the plug-in finds it there. A drag
// that began in this view is accepted without touching the pasteboard or calling back.
bool DragDropImageView::performDragOperation(NSDraggingInfo *sender) {
  if (!alive_)
    return false;
  if (sender->draggingSource() == this)
    return true;
  NSPasteboard *pasteboard = sender->draggingPasteboard();
  if (pasteboard->canReadURLs(false) && appendDroppedFiles(pasteboard)) {
    pasteboard->clearContents();
    // Plain files leave nothing for the plug-in to delete, hence the null second argument. Without
    // a callback the drop still succeeds and the paths stay in resultString_.
    if (dropCallback_ != nullptr)
      dropCallback_(trackData_, nullptr);
    pasteboard->clearContents();
    return true;
  }
  if (allowMoreDragTypes_) {
    handleTheMailDrags(pasteboard);
    if (CFStringGetLength(resultString_) != 0 && dropCallback_ != nullptr) {
      // The promised file's path passes to the plug-in with the callback.
      CFStringRef promisedFile = promisedFileToDelete_;
      // Emptied before the call, so that ownership has already moved when the plug-in runs and the
      // destructor cannot release the same path a second time.
      promisedFileToDelete_ = nullptr;
      dropCallback_(trackData_, promisedFile);
    }
  }
  pasteboard->clearContents();
  return true;
}

// Looks for the message files first. Only if that appends nothing is the optional handleMailDrags_
// hook asked, which works on a Carbon reference to the same pasteboard and may also leave a
// promised file's path.
void DragDropImageView::handleTheMailDrags(NSPasteboard *pasteboard) {
  NSRef<CFArrayRef> types = pasteboard->types();
  if (CFArrayGetCount(types.get()) == 0 || !offersType(pasteboard, kMailMessagesPasteboardType))
    return;
  NSRef<CFStringRef> mailbox = pasteboard->stringForType(kMailMailboxPasteboardType);
  NSRef<CFTypeRef> messages = pasteboard->propertyListForType(kMailMessagesPasteboardType);
  if (appendMailMessageFiles(mailbox.get(), messages.get(), resultString_))
    return;
  if (handleMailDrags_ == nullptr)
    return;
  NSRef<CFStringRef> name = pasteboard->name();
  PasteboardRef carbon = nullptr;
  // Creating by the existing name opens that same pasteboard; a failure leaves the result string
  // as it was.
  if (PasteboardCreate(name.get(), &carbon) != noErr)
    return;
  // A Carbon reference sees the current contents only after synchronizing, so this has to precede
  // the hook.
  PasteboardSynchronize(carbon);
  // A path left from an earlier drag that delivered nothing is ours to give up.
  if (promisedFileToDelete_ != nullptr) {
    CFRelease(promisedFileToDelete_);
    promisedFileToDelete_ = nullptr;
  }
  // The hook writes the path straight into the member, so an older one must be released by now or
  // it would leak. performDragOperation passes the new one on, and failing that the destructor
  // releases it.
  handleMailDrags_("", carbon, resultString_, &promisedFileToDelete_);
  CFRelease(carbon);
}

NSDragOperation
DragDropImageView::draggingSessionSourceOperationMaskForDraggingContext(NSDraggingSession *,
                                                                        NSDraggingContext) {
  return NSDragOperationCopy;
}

// Data is made only when a receiver asks for it, and only in the type asked for: TIFF from the
// image, PDF from the view's own drawing. When there is no image or no data results, the item is
// left without that type.
void DragDropImageView::pasteboardProvideDataForType(NSPasteboard *, NSPasteboardItem *item,
                                                     CFStringRef type) {
  if (CFEqual(type, NSPasteboardTypeTIFF)) {
    if (image() != nullptr)
      if (NSRef<CFDataRef> tiff = image()->TIFFRepresentation())
        item->setDataForType(tiff.get(), type);
  } else if (CFEqual(type, NSPasteboardTypePDF)) {
    if (NSRef<CFDataRef> pdf = dataWithPDFInsideRect(bounds()))
      item->setDataForType(pdf.get(), type);
  }
}

// The zoomed window keeps its origin and takes the image's size as its content, with the title bar
// and borders for its style added. Without an image the content is 0 x 0 and only those remain.
NSRect DragDropImageView::windowWillUseStandardFrame(NSWindow *window, NSRect) {
  const NSSize size = image() != nullptr ? image()->size() : NSSize{0, 0};
  return NSWindow::frameRectForContentRect(NSRect{window->frame().origin, size},
                                           window->styleMask());
}

} // namespace vn7
