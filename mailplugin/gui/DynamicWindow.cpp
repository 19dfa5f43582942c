// The dialog window controller: its fields, building and registering the native window, and the
// window operations that keep the layout tree and the native window in step.
#include "mailplugin/gui/DynamicWindow.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/gui/DW_CocoaWindows.h"
#include "mailplugin/gui/DW_WindowDebug.h"
#include "mailplugin/text/ucstringCFString.h"

// Keeps one dialog's state and connects its layout tree with a native window that it looks up in
// the shared DWCocoaWindows registry, keyed by the controller itself. buildWindow must succeed
// before the window calls have any effect, because until then the lookup gives null and they
// return early. After that the window can be shown, closed, moved, resized and retitled until
// destroyWindow ends its registration. The values entered by the user are saved into the tree
// after a modal run or when the window is closed.
DynamicWindow::DynamicWindow() = default;

DynamicWindow::~DynamicWindow() {
  // The registry entry is keyed by this object's address, so it must be gone before the object is.
  // Without a native window this does nothing except write a debug line.
  destroyWindow();
}

void DynamicWindow::setBuildingWindow(bool building) {
  buildingWindow_ = building;
}
bool DynamicWindow::buildingWindow() const {
  return buildingWindow_;
}
void DynamicWindow::setClosingWindow(bool closing) {
  closingWindow_ = closing;
}
bool DynamicWindow::closingWindow() const {
  return closingWindow_;
}
void DynamicWindow::_setLayout(DWLayout *layout) {
  layout_ = layout;
}
DWLayout *DynamicWindow::layout() const {
  return layout_;
}
void DynamicWindow::setIsOpen(bool open) {
  isOpen_ = open;
}
bool DynamicWindow::isOpen() const {
  return isOpen_;
}
void DynamicWindow::setEventsHandler(DWEvents *handler) {
  eventsHandler_ = handler;
}
DWEvents *DynamicWindow::eventsHandler() const {
  return eventsHandler_;
}
void DynamicWindow::setType(int32_t type) {
  type_ = type;
}
int32_t DynamicWindow::type() const {
  return type_;
}
void DynamicWindow::setFeatures(int16_t features) {
  features_ = features;
}
int16_t DynamicWindow::features() const {
  return features_;
}
void DynamicWindow::setSuppressKeyEvents(bool suppress) {
  suppressKeyEvents_ = suppress;
}
bool DynamicWindow::suppressKeyEvents() const {
  return suppressKeyEvents_;
}
void DynamicWindow::setHandlingEvent(bool handling) {
  handlingEvent_.store(handling);
}
bool DynamicWindow::handlingEvent() const {
  return handlingEvent_.load();
}
void DynamicWindow::setCameraBoxLeft(int32_t left) {
  cameraBoxLeft_ = left;
}
int32_t DynamicWindow::cameraBoxLeft() const {
  return cameraBoxLeft_;
}
void DynamicWindow::setCameraBoxTop(int32_t top) {
  cameraBoxTop_ = top;
}
int32_t DynamicWindow::cameraBoxTop() const {
  return cameraBoxTop_;
}
void DynamicWindow::setCameraBoxWidth(int32_t width) {
  cameraBoxWidth_ = width;
}
int32_t DynamicWindow::cameraBoxWidth() const {
  return cameraBoxWidth_;
}
void DynamicWindow::setCameraBoxHeight(int32_t height) {
  cameraBoxHeight_ = height;
}
int32_t DynamicWindow::cameraBoxHeight() const {
  return cameraBoxHeight_;
}

DWCocoaWindow *DynamicWindow::cocoaWindow() const {
  // Passing false only looks for an existing registry; buildWindow is the one that asks for it to
  // be created. The window is looked up afresh on every call and no pointer is cached here, so a
  // removed window is seen as null at once.
  const DWCocoaWindows *windows = DWCocoaWindows::shared(false);
  if (windows == nullptr) {
    writeWindowDebugLine(__LINE__, "DWCocoaWindows has not been allocated.");
    return nullptr;
  }
  DWCocoaWindow *window = windows->windowFor(this);
  if (window == nullptr)
    writeWindowDebugLine(__LINE__, "Cocoa Window is not allocated.");
  return window;
}

// On false the iterator must not be used: it may be untouched, hold the result of a failed search,
// or point at a node of the wrong kind. Callers therefore test the result first and rely on
// short-circuit evaluation before they dereference the node.
bool DynamicWindow::findNode(int32_t objectID, DWLayoutIterator *node,
                             std::initializer_list<DWLOType> kinds) const {
  if (layout() == nullptr)
    return false;
  bool found = false;
  *node = layout()->findLayoutObjectWithID(objectID, &found);
  if (!found)
    return false;
  if (kinds.size() == 0)
    return true;
  for (DWLOType kind : kinds) {
    if ((*node)->type() == kind)
      return true;
  }
  return false;
}

bool DynamicWindow::buildWindow(DWLayout *layout, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
  // These checks run before any state changes, so a refused second build leaves the existing
  // window, its layout and the building flag as they were.
  DWCocoaWindows *windows = DWCocoaWindows::shared(true);
  if (windows == nullptr) {
    writeWindowDebugLine(__LINE__, "Could not allocate memory for DWCocoaWindows.");
    return false;
  }
  if (windows->windowFor(this) != nullptr) {
    writeWindowDebugLine(__LINE__,
                         "buildWindow called, but cocoaWindow is not nil ... already built??");
    return false;
  }
  if (layout == nullptr) {
    writeWindowDebugLine(__LINE__, "buildWindow called with a NULL layout.");
    return false;
  }
  _setLayout(layout);
  // Each return from here on has to clear this flag again.
  setBuildingWindow(true);
  NSRef<DWCocoaWindow *> window = makeDWCocoaWindow(this);
  if (!window) {
    writeWindowDebugLine(__LINE__, "Could not allocate memory for new Cocoa Window");
    setBuildingWindow(false);
    return false;
  }
  // The raw pointer is taken before the move, which hands the reference to the registry and leaves
  // the local one empty.
  DWCocoaWindow *native = window.get();
  // Registered before it is built, so that cocoaWindow() already finds the window if the build
  // calls back into this controller. A failed build takes the entry out again, which lets a later
  // call try once more.
  windows->add(this, std::move(window));
  const bool built = native->buildWindow(layout, left, top, width, height);
  if (!built)
    windows->remove(this);
  setBuildingWindow(false);
  return built;
}

void DynamicWindow::destroyWindow() {
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  // The native window is torn down while the registry still holds its reference; after the removal
  // the raw pointer may dangle. The registry needs no null check, since the lookup above has just
  // found the window in it.
  window->destroyWindow();
  DWCocoaWindows::shared(false)->remove(this);
}

void DynamicWindow::positionWindow(int32_t left, int32_t top) {
  if (DWCocoaWindow *window = cocoaWindow())
    window->setWindowPositionLeft(left, top);
}

void DynamicWindow::setWindowSize(int32_t width, int32_t height, bool relative) {
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  if (relative)
    window->setRelativeWindowSize(CGSizeMake(width, height));
  else
    window->setWindowSize(CGSizeMake(width, height));
}

void DynamicWindow::getWindowBounds(int32_t *left, int32_t *top, int32_t *width,
                                    int32_t *height) const {
  // The zeros stand for whatever neither source supplies: without a native window left and top
  // stay 0, and without a layout the size does too.
  int32_t bounds[4] = {0, 0, 0, 0};
  if (DWCocoaWindow *window = cocoaWindow()) {
    bounds[0] = static_cast<int32_t>(window->getWindowPositionLeft());
    bounds[1] = static_cast<int32_t>(window->getWindowPositionTop());
    bounds[2] = static_cast<int32_t>(window->getWindowWidth());
    bounds[3] = static_cast<int32_t>(window->getWindowHeight());
  } else if (layout() != nullptr) {
    bounds[2] = layout()->width();
    bounds[3] = layout()->height();
  }
  int32_t *const outputs[4] = {left, top, width, height};
  for (int index = 0; index < 4; ++index) {
    if (outputs[index] != nullptr)
      *outputs[index] = bounds[index];
  }
}

void DynamicWindow::dwShow() {
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  const bool modal = type() == 1;
  // Holds the window while a modal run may destroy the controller's entry.
  NSRef<DWCocoaWindow *> keep = NSRef<DWCocoaWindow *>::retain(window);
  // With modal set this returns only after the dialog has ended, so the values saved below are the
  // user's final ones. A modeless window returns right away and has its values saved in dwClose.
  window->showWindow(modal);
  if (modal && layout() != nullptr && !layout()->layout().empty())
    window->saveValues(layout()->root());
}

// Closing hides the window but leaves it registered, so its controls can still be read for
// saveValues and the window can be shown again. The tree is checked for being empty first because
// root() needs a node to point at.
void DynamicWindow::dwClose() {
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  window->hideWindow();
  if (layout() != nullptr && !layout()->layout().empty())
    window->saveValues(layout()->root());
}

void DynamicWindow::dwBeginModalSession() {
  if (DWCocoaWindow *window = cocoaWindow())
    window->beginModalSession();
}

void DynamicWindow::dwRunModalSession() {
  if (DWCocoaWindow *window = cocoaWindow())
    window->runModalSession();
}

void DynamicWindow::dwEndModalSession() {
  if (DWCocoaWindow *window = cocoaWindow())
    window->endModalSession();
}

void DynamicWindow::updateWindowTitle(const ucstring &title) {
  // The layout takes the title even when no native window exists.
  if (layout() != nullptr)
    layout()->mutableTitle() = title;
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  // The Create call returns an owned reference, which adopt takes over without retaining it again,
  // so it is released at the end of the scope.
  NSRef<CFStringRef> string = NSRef<CFStringRef>::adopt(ucstringCreateCFStringRef(title));
  if (string)
    window->setWindowTitle(string.get());
}

void DynamicWindow::positionLayoutObject(DWLayoutIterator node) {
  if (DWCocoaWindow *window = cocoaWindow())
    window->positionLayoutObject(node);
}

void DynamicWindow::setBoxCollapsed(int32_t objectID, bool collapsed) {
  DWLayoutIterator box;
  // A box already in the requested state is left alone, so repeated calls do not resize the window
  // twice.
  if (!findNode(objectID, &box, {dwloHBox, dwloVBox}) || box->collapsed() == collapsed)
    return;
  DWCocoaWindow *window = cocoaWindow();
  if (window == nullptr)
    return;
  // A bordered box has a visible control of its own besides its children, so it needs hiding and
  // showing separately. The order is mirrored: the border disappears before the layout collapses
  // and returns only after the layout has expanded.
  const bool bordered = box->hasFeature(dwFeatureBoxBorder);
  if (collapsed) {
    if (bordered) {
      box->setVisible(false);
      window->setControlVisible(box, false);
    }
    layout()->collapseBox(objectID, this);
  } else {
    layout()->expandBox(objectID, this);
    if (bordered) {
      box->setVisible(true);
      window->setControlVisible(box, true);
    }
  }
}

void DynamicWindow::collapseBox(int32_t objectID) {
  setBoxCollapsed(objectID, true);
}

void DynamicWindow::expandBox(int32_t objectID) {
  setBoxCollapsed(objectID, false);
}
