// A node of the view tree that hosts one platform view and draws nothing itself: it keeps the
// platform view's frame, scale and visibility in step with its own place in the tree, nested in
// the platform view of its nearest ancestor that hosts one, through a clip view that cuts it to
// the part of the node that shows. Platform views follow every ancestor change at once, or once
// before the next back-buffer display of the node's window.
//
// These operations call AppKit directly: the tree changes that reach them (ancestor changes,
// orphaning, display) run on the main thread while platform views are in the tree.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/hostviews/NativeViewHost.h"

#include <memory>

class IPlatformView;
class ITopLevelViewBackEnd;

class LegacyNativeView : public BaseBackedView, public NativeViewHost {
public:
  LegacyNativeView();
  // Removes the platform views and deletes the clip view and an owned platform view.
  ~LegacyNativeView() override;

  // Stops drawing the node's own content, and hosts the view.
  void Init(IPlatformView *view, bool own, bool updatesAtOnce);
  // Replaces the platform view: the old one leaves its superview (deleted when owned), the new
  // one goes into the clip view when there is one.
  void SetPlatformView(IPlatformView *view, bool own);
  // Takes a platform view as it stands: a superview it already has becomes the clip view.
  void AttachPlatformView(IPlatformView *view, bool own);
  // Forgets the platform view and the clip view without removing or deleting them.
  void DetachPlatformView();
  IPlatformView *GetPlatformView() override;
  // Created on first use.
  IPlatformView *GetPlatformClipView() const;
  // Takes the clip view (else the platform view) out of its superview.
  void RemovePlatformViews();
  // The nearest ancestor that hosts a platform view; null when none does.
  IView *GetClosestAncestorNativeView();
  // Whether the node and every ancestor are visible.
  bool IsVisibleInHierarchy() const;
  // Nests the platform views in the nearest ancestor's one, and frames, scales, shows or hides
  // them as the node stands in the tree.
  void UpdatePlatformViews();

  // Hits go to the AppKit view, never to the node.
  using BaseBackedView::HitTest;
  bool HitTest(const Zenth::CoordPoint &point) const override;
  void AncestorStateHasChanged(IView *ancestor, AncestorChange change) override;
  void OnViewOrphanedFromTopLevelHierarchy() override;
  void OnTopLevelHierarchyBeforeBackBufferDisplay() override;

protected:
  virtual IPlatformView *CreatePlatformClipView() const;

private:
  // The back end the node registered with for back-buffer notifications; null when its window's
  // top-level view is gone.
  ITopLevelViewBackEnd *RegisteredBackEnd() const;
  void DeleteClipView();

  bool m_updatesAtOnce = false;
  bool m_needsUpdate = false;
  IPlatformView *m_platformView = nullptr;
  // The platform view again when the node owns it, else null.
  std::unique_ptr<IPlatformView> m_ownedPlatformView;
  mutable std::unique_ptr<IPlatformView> m_clipView;
  std::weak_ptr<IView> m_registeredTopView;
};
