// The drop zone's installation and removal. The view's creation reference is kept until the
// plug-in asks for the zone's removal; its superview holds a second one.
#include "cocoabundle/dropzone/DropZone.h"

#include "cocoabundle/dropzone/DragDropImageView.h"
#include "cocoabundle/dropzone/HostViews.h"
#include "cocoabundle/services/ResultCodes.h"

#include <new>

namespace vn7 {

namespace {

// The zone's frame: the field bounds, unless their origin's y is 0; then the host view's frame
// less a margin in width and height.
NSRect dropZoneFrame(varnel::DropZoneBounds bounds, NSView *hostView, int32_t versionCode) {
  if (bounds.y != 0)
    return NSRect{NSPoint{bounds.x, bounds.y}, NSSize{bounds.width, bounds.height}};
  const double margin = versionCode == 16000 || versionCode == 17000 ? 2 : 16;
  NSRect frame = hostView->frame();
  frame.size.width -= margin;
  frame.size.height -= margin;
  return frame;
}

} // namespace

int32_t installDropZone(varnel::DropCallback callback, varnel::DragHandlerInitRecord *record,
                        varnel::DropZoneBounds bounds) {
  if (record == nullptr)
    return kMissingArgumentError;
  NSView *hostView = findDropZoneHostView(findDropZoneWindow(), record->hostVersionCode,
                                          record->insideScrolledContent != 0);
  if (hostView == nullptr)
    return kNoHostViewError;
  auto *view = new (std::nothrow)
      DragDropImageView(dropZoneFrame(bounds, hostView, record->hostVersionCode));
  if (view == nullptr)
    return kOutOfMemoryError;
  view->setAlive(false);
  record->dropZoneView = view;
  view->setCallback(callback, record->trackData, record->resultText);
  view->setUseCopyCursor(record->useCopyCursor != 0);
  view->setAllowMoreDragTypes(record->allowMoreDragTypes != 0);
  view->setCallbackHandleMailDrags(record->readDropPasteboard);
  hostView->addSubview(view);
  view->registerDragTypes();
  view->setAlive(true);
  return kNoError;
}

int32_t removeDropZone(void *dropZoneView) {
  if (dropZoneView == nullptr)
    return kNoError;
  auto *view = static_cast<DragDropImageView *>(dropZoneView);
  view->setAlive(false);
  view->unregisterDraggedTypes();
  if (findDropZoneWindow() != nullptr && view->currentTbsWindow() != nullptr &&
      view->window() != nullptr)
    view->removeFromSuperviewWithoutNeedingDisplay();
  // The creation reference is given up in every case: a view whose window has gone stays where it
  // is, dead, for as long as its superview keeps it, and is not leaked.
  view->release();
  return kNoError;
}

} // namespace vn7
