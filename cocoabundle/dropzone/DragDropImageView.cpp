// The drop zone's view: its settings and the drag types it registers.
#include "cocoabundle/dropzone/DragDropImageView.h"

#include <AppKit/NSPasteboard.h>
#include <CoreServices/UTCoreTypes.h>

namespace vn7 {

const CFStringRef kPromisedFileURLPasteboardType = CFSTR("com.apple.pasteboard.promised-file-url");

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
  CFArrayRef types = allowMoreDragTypes_ ? CFArrayCreate(nullptr, more, 4, &kCFTypeArrayCallBacks)
                                         : CFArrayCreate(nullptr, basic, 2, &kCFTypeArrayCallBacks);
  registerForDraggedTypes(types);
  CFRelease(types);
}

void DragDropImageView::viewWillMoveToWindow(NSWindow *newWindow) {
  currentTbsWindow_ = newWindow;
}

} // namespace vn7
