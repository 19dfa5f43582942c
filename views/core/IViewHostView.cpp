// A view's host view: the AppKit view that hosts a node of the tree, how a view finds the one it
// draws into, and the defaults of the operations that keep host views in step with the tree.
#include "views/core/IView.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/PlatformServices.h"

#include <CoreFoundation/CFBase.h>

void IView::SetNativeView(void *nativeView) {
  if (nativeView == m_nativeView)
    return;
  if (nativeView)
    CFRetain(nativeView);
  void *previous = m_nativeView;
  m_nativeView = nativeView;
  if (previous)
    CFRelease(previous);
}

void IView::CreateNativeViewIfNeeded() {
  if (m_nativeView || !WantsNativeView())
    return;
  if (auto createHostView = platformServices().createHostView)
    createHostView(*this);
}

void IView::CleanUpNativeView() {
  SetNativeView(nullptr);
}

// The host view follows the tree through the platform layer; a view-system object without one
// has no host views to move.
void IView::SynchNativeView() {}
void IView::SynchNativeFrame(const Zenth::CoordRect &, const Zenth::CoordRect &, int) {}
void IView::SetNativeRotation(int) {}

std::string IView::DebugStrNativeView() const {
  return {};
}

void *IView::GetOwningNativeView(IView **owner) {
  for (IView *ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
    ancestor->CreateNativeViewIfNeeded();
    if (ancestor->m_nativeView) {
      if (owner)
        *owner = ancestor;
      return ancestor->m_nativeView;
    }
  }
  return nullptr;
}

IView *IView::GetViewForSynching(IView *&owner) {
  if (!WantsNativeView()) {
    owner = nullptr;
    return nullptr;
  }
  GetOwningNativeView(&owner);
  return this;
}

int IView::GetFloatingViewOption() const {
  return 0;
}

bool IView::WantsNativeView() const {
  return HasFlags(kFlagWantsNativeView);
}

bool IView::WantsImplicitNativeStateUpdates() const {
  return m_nativeView != nullptr;
}

bool IView::CanRenderIntoAncestorNativeView() const {
  return true;
}

bool IView::NativeViewWantsToBeInFront() const {
  return false;
}

std::string IView::GetImageCacheKey() const {
  return {};
}

bool IView::WantsNativeClipPath() const {
  return false;
}

void IView::DrawNativeClipPath(IGraphics *) {}

bool IView::ClipsNativeChildren() const {
  return !DoesDrawContent();
}

void IView::PrepareForPendingDisplay() {}

void IView::SetForceWantsNativeView(bool force) {
  SetFlags(kFlagWantsNativeView, force);
  if (force)
    SynchNativeView();
  if (m_nativeView)
    NeedsDisplay(false);
}

void IView::SetForceNativeLayer(bool force) {
  SetFlags(kFlagForcedNativeLayer, force);
  if (!force)
    return;
  SetFlags(kFlagWantsNativeView, true);
  SynchNativeView();
  if (m_nativeView)
    NeedsDisplay(false);
}

void IView::UpdateForPendingDisplay(const Zenth::CoordRect &rect) {
  SetFlags(kFlagDisplayPending, false);
  if (auto displayHostView = platformServices().displayHostView)
    displayHostView(*this, rect);
}
