// Keeping a hosted platform view in step with its node: nesting, framing, scaling, visibility,
// and the back-buffer notifications of the node's window.
#include "views/hostviews/LegacyNativeView.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/hostviews/IPlatformView.h"

#include <cmath>

// Keeps a platform view, nested in a clip view, aligned with a node of the drawn view tree.
// Ancestor changes either update it at once or set a flag and register the node with its window's
// back end, whose notification before the next display does the work. The plain pointer names the
// view in use, while the owning pointer holds it only if the node must delete it. The window is
// remembered weakly, so a vanished one simply yields no back end.
LegacyNativeView::LegacyNativeView() = default;

LegacyNativeView::~LegacyNativeView() {
  // The platform view leaves its superview before the clip view around it is destroyed.
  SetPlatformView(nullptr, false);
  DeleteClipView();
  // The back end was given this node's address and must drop it before the node goes. Nodes that
  // update at once do not register.
  if (ITopLevelViewBackEnd *backEnd = RegisteredBackEnd(); backEnd && !m_updatesAtOnce)
    backEnd->UnregisterViewBeforeBackBufferDisplayNotification(this);
}

void LegacyNativeView::DeleteClipView() {
  if (!m_clipView)
    return;
  // The delegate is cleared first, so it does not hear of a removal the node makes itself.
  m_clipView->SetPlatformViewDelegate(nullptr);
  m_clipView->RemoveFromSuperview();
  m_clipView.reset();
}

void LegacyNativeView::Init(IPlatformView *view, bool own, bool updatesAtOnce) {
  SetDoesDrawContent(false);
  SetPlatformView(view, own);
  m_updatesAtOnce = updatesAtOnce;
}

void LegacyNativeView::SetPlatformView(IPlatformView *view, bool own) {
  // Setting the same view again changes nothing, not even who owns it; AttachPlatformView() can
  // change that.
  if (view == m_platformView)
    return;
  if (m_platformView) {
    // The order matters: silence the delegate, take the view out of its superview, and only then
    // delete it if it is owned.
    m_platformView->SetPlatformViewDelegate(nullptr);
    m_platformView->RemoveFromSuperview();
    m_ownedPlatformView.reset();
  }
  m_platformView = view;
  m_ownedPlatformView.reset(own ? view : nullptr);
  // An existing clip view is reused at once. Without one, the view stays unplaced until
  // UpdatePlatformViews() runs.
  if (view && m_clipView) {
    m_clipView->SetPlatformViewDelegate(view->GetPlatformViewDelegate());
    view->AddToSuperview(m_clipView.get());
  }
}

void LegacyNativeView::AttachPlatformView(IPlatformView *view, bool own) {
  // What the node held before goes as a replacement would, so that nothing is left behind.
  if (view != m_platformView)
    SetPlatformView(nullptr, false);
  IPlatformView *superview = view ? view->GetSuperview() : nullptr;
  // The superview the view already has becomes this node's clip view and is owned from here on,
  // even if the caller keeps the view itself. If it is the clip view already, it must not be
  // deleted and adopted again.
  if (superview && superview != m_clipView.get()) {
    DeleteClipView();
    m_clipView.reset(superview);
  }
  m_platformView = view;
  // The same view attached again keeps a single owner, or none when the caller keeps it.
  if (!own)
    (void)m_ownedPlatformView.release();
  else if (m_ownedPlatformView.get() != view)
    m_ownedPlatformView.reset(view);
}

// Nothing is removed or deleted: the views stay nested where they are, and ownership of both
// passes out of the node.
void LegacyNativeView::DetachPlatformView() {
  if (m_platformView)
    m_platformView->SetPlatformViewDelegate(nullptr);
  if (m_clipView)
    m_clipView->SetPlatformViewDelegate(nullptr);
  m_platformView = nullptr;
  (void)m_clipView.release();
  (void)m_ownedPlatformView.release();
}

IPlatformView *LegacyNativeView::GetPlatformView() {
  return m_platformView;
}

IPlatformView *LegacyNativeView::GetPlatformClipView() const {
  // The clip view is made on first request, even from this const method, and kept. Should creation
  // give null, UpdatePlatformViews() nests the platform view directly.
  if (!m_clipView)
    m_clipView.reset(CreatePlatformClipView());
  return m_clipView.get();
}

IPlatformView *LegacyNativeView::CreatePlatformClipView() const {
  return IPlatformView::Create("");
}

bool LegacyNativeView::HitTest(const Zenth::CoordPoint &) const {
  return false;
}

void LegacyNativeView::RemovePlatformViews() {
  // Taking out the outer view takes the inner one along, and their nesting survives for a later
  // return.
  if (m_clipView)
    m_clipView->RemoveFromSuperview();
  else if (m_platformView)
    m_platformView->RemoveFromSuperview();
}

IView *LegacyNativeView::GetClosestAncestorNativeView() {
  // The search starts at the parent, so the node's own platform view is not found.
  for (IView *ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent()) {
    if (ancestor->GetPlatformView())
      return ancestor;
  }
  return nullptr;
}

bool LegacyNativeView::IsVisibleInHierarchy() const {
  for (const IView *view = this; view; view = view->GetParent()) {
    if (!view->IsVisible())
      return false;
  }
  return true;
}

void LegacyNativeView::UpdatePlatformViews() {
  IView *ancestor = GetClosestAncestorNativeView();
  IPlatformView *ancestorView = ancestor ? ancestor->GetPlatformView() : nullptr;
  // The superview of the outermost view shows where the pair sits now, so re-nesting happens only
  // when the ancestor's platform view differs.
  IPlatformView *placed = m_clipView       ? m_clipView->GetSuperview()
                          : m_platformView ? m_platformView->GetSuperview()
                                           : nullptr;
  if (ancestorView && ancestorView != placed) {
    IPlatformView *clipView = GetPlatformClipView();
    if (clipView && m_platformView) {
      // The platform view goes into the clip view before the clip view goes into the ancestor. The
      // clip view takes over the delegate, since it is the one removed later.
      if (m_platformView->GetSuperview() != clipView) {
        clipView->SetPlatformViewDelegate(m_platformView->GetPlatformViewDelegate());
        clipView->AddSubview(m_platformView);
      }
      ancestorView->AddSubview(clipView);
    } else if (!clipView && m_platformView && m_platformView->GetSuperview() != ancestorView) {
      ancestorView->AddSubview(m_platformView);
    }
  }
  // This is chosen afresh because the step above may have just created the clip view.
  IPlatformView *outerView = m_clipView ? m_clipView.get() : m_platformView;
  if (!ancestorView || !outerView)
    return;

  const Zenth::CoordRect bounds = GetBounds();
  const bool visible = IsVisibleInHierarchy() && bounds.width > 0.0 && bounds.height > 0.0;
  outerView->SetVisible(visible);
  // A hidden view keeps its old frame; the first update that finds it visible again sets a new
  // one.
  if (!visible)
    return;
  Zenth::CoordRect frame = GetBoundingRectOfRectInTermsOfAncestor(ancestor, bounds);
  if (m_clipView) {
    // The clip view shows the part of the node that its clipping ancestors leave visible.
    m_clipView->SetFrame(GetBoundingRectOfRectInTermsOfAncestor(ancestor, GetVisibleBounds()));
    // The platform view is framed in the clip view's coordinates, so the clip view must be placed
    // first. If a node at x 10 is visible only from x 30, an unscaled clip view sits at 30 and the
    // content at -20.
    frame = m_clipView->ConvertRectFromView(frame, ancestorView, 1.0);
  }
  if (m_platformView) {
    m_platformView->SetFrame(frame);
    // The lengths of the transform's columns: the node's scale on each axis, whatever turns it.
    const Zenth::Coord3x3Matrix toAncestor = GetTransformToAncestorView(ancestor);
    // Measuring columns keeps the scale under rotation: a quarter turn at scale 2 has m0 = 0 and
    // m3 = 2, and the length is still 2.
    m_platformView->SetScaleFactor({std::hypot(toAncestor.m0.Value(), toAncestor.m3.Value()),
                                    std::hypot(toAncestor.m1.Value(), toAncestor.m4.Value())});
  }
}

ITopLevelViewBackEnd *LegacyNativeView::RegisteredBackEnd() const {
  std::shared_ptr<IView> topView = m_registeredTopView.lock();
  return topView ? topView->GetTopMostViewBackEnd() : nullptr;
}

void LegacyNativeView::AncestorStateHasChanged(IView *ancestor, AncestorChange change) {
  BaseBackedView::AncestorStateHasChanged(ancestor, change);
  if (m_updatesAtOnce) {
    UpdatePlatformViews();
    return;
  }
  ITopLevelViewBackEnd *backEnd = GetTopMostViewBackEnd();
  ITopLevelViewBackEnd *registered = RegisteredBackEnd();
  // A node that is currently in no window keeps its old registration, so that window's next
  // display can still remove its views.
  if (backEnd && backEnd != registered) {
    // The node moved to another window: its platform views leave the old one at once and come
    // back at the new one's next display.
    if (registered) {
      registered->UnregisterViewBeforeBackBufferDisplayNotification(this);
      RemovePlatformViews();
    }
    backEnd->RegisterViewBeforeBackBufferDisplayNotification(this);
    // This is stored only after registering, so RegisteredBackEnd() names the back end that must
    // later be told to unregister.
    m_registeredTopView = GetTopMostView()->GetWeakSelf();
  }
  m_needsUpdate = true;
}

// In the deferred case the views stay until the next display, so a node put back before then is
// not taken out and added again.
void LegacyNativeView::OnViewOrphanedFromTopLevelHierarchy() {
  BaseBackedView::OnViewOrphanedFromTopLevelHierarchy();
  if (m_updatesAtOnce)
    RemovePlatformViews();
  else
    m_needsUpdate = true;
}

void LegacyNativeView::OnTopLevelHierarchyBeforeBackBufferDisplay() {
  if (m_updatesAtOnce || !m_needsUpdate)
    return;
  // The node's state is read at display time, so several changes between two displays cost one
  // update, and only the last state counts.
  if (IsOrphaned())
    RemovePlatformViews();
  else
    UpdatePlatformViews();
  m_needsUpdate = false;
}
