// The core tests' top-level view and probe view.
#include "ViewTestSupport.h"

TestTopLevelView::TestTopLevelView()
    : hostView_(NSObject::make<NSView>(NSMakeRect(0, 0, 100, 100))) {
  // The host's window shows its view: the subtree below it is not orphaned.
  SetOrphaned(false);
  // The view gets only the raw pointer; hostView_ holds the reference for as long as this object
  // lives.
  SetNativeView(hostView_.get());
}

// The bounds go to the view alone: the host NSView stays 100 x 100 whatever is passed.
std::shared_ptr<TestTopLevelView> TestTopLevelView::Make(const Zenth::CoordRect &bounds) {
  std::shared_ptr<TestTopLevelView> view = IView::Create<TestTopLevelView>();
  view->SetExplicitBounds(bounds);
  return view;
}

Zenth::CoordPoint
TestTopLevelView::GetScreenCoordinatesFromLocal(const Zenth::CoordPoint &point) const {
  // A plain shift with no flip of y: with screenOrigin (100, 50), local (5, 5) becomes (105, 55).
  return point + screenOrigin;
}

Zenth::CoordPoint
TestTopLevelView::GetLocalCoordinatesFromScreen(const Zenth::CoordPoint &point) const {
  return point - screenOrigin;
}

bool TestTopLevelView::BeginDragForView(IView *view, const IMouseEvent *, XInternalDragReference *&,
                                        const Zenth::CoordPoint &, IImage *) {
  // The drag reference is left as the caller set it, and the result is true with or without a
  // callback.
  if (onBeginDrag)
    onBeginDrag(view);
  return true;
}

void TestTopLevelView::RegisterViewForDisplayNotification(IView *view,
                                                          const Zenth::CoordRect &rect) {
  // Every call adds an entry, repeats included; the view pointer is not owned.
  registrations.emplace_back(view, rect);
  ITopLevelViewBackEnd::RegisterViewForDisplayNotification(view, rect);
}

std::shared_ptr<ProbeView> ProbeView::Make(const Zenth::CoordRect &frame) {
  std::shared_ptr<ProbeView> view = IView::Create<ProbeView>();
  // Zero bounds make the view take its size from the frame, at a scale of one.
  view->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  return view;
}

void ProbeView::OnMessage(unsigned long long id, const void *payload, unsigned long length) {
  // The bytes are copied with their length, so embedded zeros survive. A null payload gives empty
  // bytes but keeps the length passed in. Recording comes first, so onMessage can read this
  // message from messages.
  messages.push_back({id, payload == nullptr,
                      payload ? std::string(static_cast<const char *>(payload), length) : "",
                      length});
  if (onMessage)
    onMessage(*this);
}

void ProbeView::OnTimer(unsigned long long timerID) {
  timerFirings.push_back(timerID);
  if (onTimer)
    onTimer(*this, timerID);
}

void ProbeView::AncestorStateHasChanged(IView *ancestor, AncestorChange change) {
  // Changes that start at a higher ancestor are not recorded, but the base class still gets them.
  if (ancestor == this)
    changesAsAncestor.push_back(change);
  BaseBackedView::AncestorStateHasChanged(ancestor, change);
}

void ProbeView::PrepareForPendingDisplay() {
  ++preparedForDisplay;
  if (onPrepare)
    onPrepare(*this);
}

void ProbeView::OnTopLevelHierarchyBeforeBackBufferDisplay() {
  ++beforeBackBuffer;
  if (onBeforeBackBuffer)
    onBeforeBackBuffer(*this);
}

void ProbeView::OnTopLevelHierarchyAfterBackBufferDisplay() {
  ++afterBackBuffer;
}

void ProbeView::OnObservedViewGeometryChange(IView *observed) {
  observedChanges.push_back(observed);
}
