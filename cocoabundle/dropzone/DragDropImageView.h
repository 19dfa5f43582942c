// The drop zone's view: an invisible image view over a rectangle of the host's window that holds
// the plug-in's callbacks, track data and result string, takes drops of files, folders and mail
// messages for the plug-in, and can itself be dragged as an image.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <AppKit/NSDragging.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSWindow.h>

namespace vn7 {

class DragDropImageView : public NSImageView,
                          public NSDraggingDestination,
                          public NSDraggingSource,
                          public NSPasteboardItemDataProvider,
                          public NSWindowDelegate {
public:
  using NSImageView::NSImageView;
  ~DragDropImageView() override;

  // The drop callback, the track data handed back to it and the plug-in's result string (not
  // owned); clears the promised file.
  void setCallback(varnel::DropCallback callback, void *trackData, CFMutableStringRef resultString);
  void setUseCopyCursor(bool useCopyCursor) { useCopyCursor_ = useCopyCursor; }
  void setAllowMoreDragTypes(bool allow) { allowMoreDragTypes_ = allow; }
  void setCallbackHandleMailDrags(varnel::ReadDropPasteboardCallback callback) {
    handleMailDrags_ = callback;
  }
  void setAlive(bool alive) { alive_ = alive; }

  bool isAlive() const { return alive_; }
  bool isHighlighted() const { return highlight_; }
  bool useCopyCursor() const { return useCopyCursor_; }
  bool allowMoreDragTypes() const { return allowMoreDragTypes_; }
  void *trackData() const { return trackData_; }
  CFMutableStringRef resultString() const { return resultString_; }
  varnel::DropCallback dropCallback() const { return dropCallback_; }
  varnel::ReadDropPasteboardCallback mailDragCallback() const { return handleMailDrags_; }
  // The window the view last moved to (not retained).
  NSWindow *currentTbsWindow() const { return currentTbsWindow_; }

  // The drag types of the view's settings: file names and folders, and with more drag types
  // allowed promised files and any data.
  void registerDragTypes();
  void updateDisplay() { setNeedsDisplay(true); }

  void viewWillMoveToWindow(NSWindow *newWindow) override;
  void drawRect(NSRect dirtyRect) override;
  bool acceptsFirstMouse(NSEvent *event) override;

  NSDragOperation draggingEntered(NSDraggingInfo *sender) override;
  void draggingExited(NSDraggingInfo *sender) override;
  bool prepareForDragOperation(NSDraggingInfo *sender) override;
  bool performDragOperation(NSDraggingInfo *sender) override;

  NSDragOperation
  draggingSessionSourceOperationMaskForDraggingContext(NSDraggingSession *session,
                                                       NSDraggingContext context) override;
  void pasteboardProvideDataForType(NSPasteboard *pasteboard, NSPasteboardItem *item,
                                    CFStringRef type) override;
  NSRect windowWillUseStandardFrame(NSWindow *window, NSRect defaultFrame) override;

private:
  void setHighlight(bool highlight);
  // Appends the HFS-style paths of the dropped file URLs; false when there were none.
  bool appendDroppedFiles(NSPasteboard *pasteboard);
  void handleTheMailDrags(NSPasteboard *pasteboard);

  bool highlight_ = false;
  bool useCopyCursor_ = false;
  bool allowMoreDragTypes_ = false;
  void *trackData_ = nullptr;
  CFMutableStringRef resultString_ = nullptr;
  CFStringRef promisedFileToDelete_ = nullptr;
  varnel::DropCallback dropCallback_ = nullptr;
  varnel::ReadDropPasteboardCallback handleMailDrags_ = nullptr;
  NSWindow *currentTbsWindow_ = nullptr;
  bool alive_ = false;
};

// The type of a promised file's URL on a drag pasteboard.
extern const CFStringRef kPromisedFileURLPasteboardType;
// Mail's private types: the dragged messages (a property list) and their mailbox's folder path.
extern const CFStringRef kMailMessagesPasteboardType;
extern const CFStringRef kMailMailboxPasteboardType;
// The type that marks the items the view draws itself.
extern const CFStringRef kDropZoneItemPasteboardType;

} // namespace vn7
