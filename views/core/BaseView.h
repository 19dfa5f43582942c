// The concrete node of the view tree: children in z-order, geometry (bounds, frame, viewport,
// transforms between any two views, window and screen coordinates), hit walks, reactions to
// changes above it, and the small per-view options.
#pragma once

#include "views/core/IView.h"

class BaseView : public IView {
public:
  BaseView();
  ~BaseView() override;

  // Rendering and dirty regions. Dirty regions live in the top-level back end: these slots keep
  // nothing.
  void RenderToAncestor(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                        RenderContext &context) override;
  void GetDirtyRegionList(Zenth::CoordRectQuickList &list) const override;
  void ClearDirtyRegions() override;
  bool BeginUpdate() override;
  void EndUpdate() override;
  void ScrollDirtyRegions(const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) override;
  void UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                const Zenth::CoordRectQuickList &rects) override;
  void UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                const Zenth::CoordRectQuickList &rects,
                                RenderContext &context) override;

  // Transforms between views, cached by the other view's id until the next ancestor change.
  Zenth::Coord3x3Matrix GetTransformToAncestorView(const IView *ancestor) const override;
  Zenth::Coord3x3Matrix GetTransformToDescendentView(const IView *descendant) const override;
  Zenth::Coord3x3Matrix GetTransformToView(const IView *other) const override;
  // The product of the transforms from this view up to (not including) the ancestor; a null
  // ancestor gives the transform into the space that contains the root.
  void GetTransformToAncestorView_NoCache(Zenth::Coord3x3Matrix &result,
                                          const IView *ancestor) const;

  // Hit walks: a hidden view answers nothing, nor do its children.
  IView *GetViewHit(const Zenth::CoordPoint &point) override;
  IView *GetViewHit(const Zenth::CoordPoint &point, IViewVisitor &visitor) override;
  // Lists descendants before their ancestors, front-most first.
  void GetAllViewsHit(const Zenth::CoordRect &rect, IViewVisitor &visitor, bool entirely,
                      std::list<IView *> &views) override;
  IView *GetViewForDrop(const Zenth::CoordPoint &point) override;
  void processUpdate(const Zenth::CoordRect &rect) override;
  void RenderToIGraphicsUsingTransform(IGraphics *graphics, const Zenth::Coord3x3Matrix &toAncestor,
                                       const Zenth::CoordRect &rect,
                                       RenderContext &context) const override;
  void AncestorStateHasChanged(IView *ancestor, AncestorChange change) override;
  void ScrollBackingStore(const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) override;
  void NotifyGeometryObservers() override;
  AccessibilityObject *getAccessibilityObject() override;
  // Posts the event's accessibility notification, unless the view lies in a tree that no
  // top-level view holds.
  void Automation_NotifyEvent(EventType type) override;

  IView *GetEnclosingScrollView() override;
  void PushOntoEventHookChain() override;
  void RemoveFromEventHookChain() override;
  void PassEventToView(const IEvent *event, IView *target) const override;
  bool OnDragSourceDataRequest(unsigned type, XInternalDragReference *drag) override;
  std::shared_ptr<XInternalDragReference> CreateDragObject() override;
  bool BeginDrag(const IMouseEvent *event, XInternalDragReference *&drag,
                 const Zenth::CoordPoint &point, IImage *image) override;
  void ObserveGeometryChanges(IView *observer) override;
  void UnObserveGeometryChanges(IView *observer) override;

  Zenth::CoordPoint GetPointInTermsOfView(const IView *other,
                                          const Zenth::CoordPoint &point) const override;
  Zenth::CoordRect GetBoundingRectOfRectInTermsOfView(const IView *other,
                                                      const Zenth::CoordRect &rect) const override;
  Zenth::CoordRect
  GetBoundingRectOfRectInTermsOfAncestor(const IView *ancestor,
                                         const Zenth::CoordRect &rect) const override;
  Zenth::CoordRect
  GetBoundingRectOfRectInTermsOfDescendent(const IView *descendant,
                                           const Zenth::CoordRect &rect) const override;

  void SetAffineTransform(const Zenth::Coord3x3Matrix &transform) override;
  Zenth::Coord3x3Matrix GetAffineTransform() const override;

  // The captures of the event system.
  void CaptureMouse() override;
  void CaptureMouseUnlessOwnedByDescendant() override;
  void ReleaseMouse() override;
  void CaptureKeyboard() override;
  void CaptureKeyboardUnlessOwnedByDescendant() override;
  void ReleaseKeyboard() override;

  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  void SetDescendentsExcludedFromRenderByUserFlags(unsigned flags) override;
  unsigned GetDescendentsExcludedFromRenderByUserFlags() override;
  void SetAutoRedisplayOnGeometryChange(bool redisplay) override;
  bool DoesAutoRedisplayOnGeometryChange() const override;
  void SetHasHomogeneousRect(bool homogeneous) override;
  bool HasHomogeneousRect() const override;
  Zenth::CoordRect GetHomogeneousRect() const override;
  void SetHasHorizontalSymmetry(bool symmetric) override;
  bool HasHorizontalSymmetry() const override;
  void SetHasVerticalSymmetry(bool symmetric) override;
  bool HasVerticalSymmetry() const override;
  unsigned GetUserFlags() const override;
  void SetUserFlags(unsigned flags) override;

  // The tree.
  bool IsTopLevelView() const override;
  bool IsTopMostView() const override;
  const IView *GetTopMostView() const override;
  IView *GetTopMostView() override;
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override;
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override;
  bool HasChild(const IView *view) const override;
  // True for the view itself.
  bool IsDescendantOf(const IView *view) const override;
  bool IsAncestorOf(const IView *view) const override;
  // Appends the child as the front-most, moving it from its old parent.
  void AddChild(std::shared_ptr<IView> child) override;
  void RemoveFromParent() override;
  void ParentHasChanged() override;
  IView *GetNextSibling() override;
  const IView *GetNextSibling() const override;
  IView *GetPreviousSibling() override;
  const IView *GetPreviousSibling() const override;
  void SetClippedByParent(bool clipped) override;
  bool IsClippedByParent() const override;
  bool DoesDrawContent() const override;
  void SetDoesDrawContent(bool drawsContent) override;
  // Links a new child in after it was placed in the children list.
  void DidAddChild(IView *child, bool redisplay = true);
  void TransformToAncestorHasChanged();

  // Window and screen coordinates go through the parent; the host's top-level view answers them.
  Zenth::CoordPoint GetWindowCoordinatesFromLocal(const Zenth::CoordPoint &point) const override;
  Zenth::CoordPoint GetLocalCoordinatesFromWindow(const Zenth::CoordPoint &point) const override;
  Zenth::CoordRect GetWindowBoundingRectFromLocal(const Zenth::CoordRect &rect) const override;
  Zenth::CoordRect GetLocalBoundingRectFromWindow(const Zenth::CoordRect &rect) const override;
  Zenth::CoordPoint GetScreenCoordinatesFromLocal(const Zenth::CoordPoint &point) const override;
  Zenth::CoordPoint GetLocalCoordinatesFromScreen(const Zenth::CoordPoint &point) const override;
  Zenth::CoordRect GetScreenBoundingRectFromLocal(const Zenth::CoordRect &rect) const override;
  Zenth::CoordRect GetLocalBoundingRectFromScreen(const Zenth::CoordRect &rect) const override;
  IPlatformView *GetPlatformView() override;
  float GetPhysicalToLogicalPixelRatio() const override;

  void SynthesizeMouseButtonDown(IView *view, const Zenth::CoordPoint &location, int button,
                                 unsigned long long modifiers) override;
  void SynthesizeMouseButtonUp(IView *view, const Zenth::CoordPoint &location, int button,
                               unsigned long long modifiers) override;
  void SynthesizeMouseButtonClick(IView *view, const Zenth::CoordPoint &location, int button,
                                  unsigned long long modifiers) override;
  CGImagePT *CreateImageFromViews(const std::vector<IView *> &views, IView *ancestor,
                                  const Zenth::CoordRect &rect, const Zenth::Coord &scale,
                                  bool transparent, bool flag) override;
  void RenderViews(const std::vector<IView *> &views, IGraphics *graphics, IView *ancestor,
                   const Zenth::CoordRect &rect) override;

  // Z-order; views that are not children of this view are ignored.
  void BringChildViewToFront(IView *child) override;
  void BringChildViewForward(IView *child) override;
  void SendChildViewToBack(IView *child) override;
  void SendChildViewBackward(IView *child) override;
  void InsertChildViewAboveChildView(IView *newChild, IView *sibling) override;
  void InsertChildViewBelowChildView(IView *newChild, IView *sibling) override;

  // A BaseView has no explicit bounds of its own (BaseBackedView has).
  Zenth::CoordRect GetExplicitBounds() const override;
  Zenth::CoordRect GetExplicitBoundsForVisibility() const override;
  void SetExplicitBounds(const Zenth::CoordRect &bounds) override;
  bool HasExplicitBounds() const override;
  void ClearExplicitBounds() override;
  Zenth::CoordRect GetExplicitBoundsInTermsOfTopMostViewForVisibility() const;
  void SetDefaultCursorEnabled(bool enabled) override;
  void SetDefaultCursor(CursorType cursor) override;
  bool DefaultCursorIsEnabled() const override;
  CursorType GetDefaultCursor() const override;
  // The default cursor of the first view up the chain whose default cursor is enabled.
  CursorType GetMouseCursor() const override;

  Zenth::CoordRect GetBounds() const override;
  Zenth::CoordRect GetBoundsInTermsOfTopMostView() const override;
  Zenth::CoordRect GetVisibleBounds() const override;
  bool GetVisibleBounds_Accurate(Zenth::CoordRect &rect) const override;
  bool GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      IView *clipView, Zenth::CoordRect &rect, bool &unbounded,
      bool includeOrphaned) const override;
  Zenth::CoordRect GetViewportBounds() const override;
  void SetViewportBounds(const Zenth::CoordRect &viewport) override;
  void SetViewportOrigin(const Zenth::CoordPoint &origin) override;
  void SetViewportSize(const Zenth::CoordPoint &size) override;
  Zenth::CoordRect GetFrame() const override;
  // Places the bounds, rotated by the angle, onto the frame in the parent's coordinates; a zero
  // width or height of the bounds keeps the current scale on that axis.
  void SetFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                const Zenth::Coord &rotationDegrees) override;
  void SetFrameOrigin(const Zenth::CoordPoint &origin, const Zenth::CoordPoint &boundsOrigin,
                      const Zenth::Coord &rotationDegrees) override;
  void SetFrameSize(const Zenth::CoordPoint &size, const Zenth::CoordPoint &boundsSize,
                    const Zenth::Coord &rotationDegrees) override;

  void ScrollToVisible(bool flag) override;
  void ScrollRectToVisible(const Zenth::CoordRect &rect, bool flag) override;
  void AdjustScrollRectOfDescendent(Zenth::CoordRect &rect, const Zenth::CoordRect &limit,
                                    IView *view) override;
  // Passes the request, unconverted, to the parent; a scroll view scrolls.
  void ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                           bool flag) override;
  void ResizeSubviewsWithOldSize(const Zenth::CoordPoint &oldSize) override;
  void ResizeWithOldSuperviewSize(const Zenth::CoordPoint &oldSize) override;
  void SetAutoresizingMask(unsigned mask) override;
  unsigned GetAutoresizingMask() const override;

  void PrintView(IGraphics *graphics) override;
  void PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                   const Zenth::CoordRect &rect) override;
  void PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                   const Zenth::CoordRect &rect, RenderContext &context) override;

  ImageCacheEntry *CreateImageCacheForView() override;
  // Empties the cached bounds in top-most coordinates and the minimum update rectangle.
  void MarkVisibleBoundsChanged() override;

  // Called when a child leaves this view: its display registration goes, its host view stays.
  virtual void RemoveNativeView(IView *child);
  virtual void NativeViewUpdateVisibility(bool visible);
  // Keeps the host view in step with a change above the view (or of the view itself).
  void AncestorStateHasChanged_Native(IView *ancestor, AncestorChange change);
  // A hook at the start of each view's step of a rendering pass.
  virtual void PreUpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                           const Zenth::CoordRect &rect, RenderContext &context);
  // One view's step of a rendering pass for one rectangle in the ancestor's coordinates: the view
  // draws when it meets the rectangle, then its children take their own steps.
  void UpdateRectListToAncestor_secondary(IView *ancestor, IGraphics *graphics,
                                          const Zenth::CoordRect &rect, RenderContext &context);

  // The rendered image of a view with a host view, kept by the back end under the view's key.
  bool ShouldRenderToImageCache() const;
  bool HasImageCache() const;
  void ClearImageCache() const;

  // The part of the view, in its top-most view's coordinates, that can need drawing: what its
  // clipping ancestors and its own explicit bounds leave of it. False when nothing can be seen.
  // Cached until MarkVisibleBoundsChanged when the top is a top-level view.
  bool GetMinimumUpdateRectInTermsOfTopLevelHostView(Zenth::CoordRect &rect,
                                                     const IView *top) const;
  bool GetMinimumUpdateRectInTermsOfTopLevelHostView_uncached(Zenth::CoordRect &rect,
                                                              const IView *top) const;
  // The same below the clip view, taking each view's bounds; unbounded stays true while no view
  // on the way down from the clip view has explicit bounds.
  bool GetMinimumUpdateRectInTermsOfTopLevelHostView_WithTopmostClippingView(Zenth::CoordRect &rect,
                                                                             const IView *clipView,
                                                                             const IView *top,
                                                                             bool &unbounded) const;

  int GetChildrenRenderingPolicy() const { return m_childrenRenderingPolicy; }
  bool IsImageCacheDisabled() const { return m_imageCacheDisabled; }

protected:
  // Which children a pass visits: 0 those of a view that meets the update rectangle, 1 those of
  // a view that drew, 2 always.
  void SetChildrenRenderingPolicy(int policy) { m_childrenRenderingPolicy = policy; }
  void SetImageCacheDisabled(bool disabled) { m_imageCacheDisabled = disabled; }
  void StoreTransform(const Zenth::Coord3x3Matrix &transform);
  // Moves the child within the children list; false when it is not a child.
  bool MoveChild(IView *child, std::ptrdiff_t toIndex);
  ChildList::iterator FindChild(const IView *child);
  ChildList::const_iterator FindChild(const IView *child) const;
  void InsertChildNextToSibling(IView *newChild, IView *sibling, bool above);

  unsigned m_autoresizingMask = 0;
  mutable Zenth::CoordRect m_boundsInTopMostView;
  mutable Zenth::CoordRect m_minimumUpdateRect;
  int m_childrenRenderingPolicy = 0;
  bool m_imageCacheDisabled = false;
  // Made and destroyed by the platform layer, through its hooks.
  struct AccessibilityObjectDeleter {
    void operator()(AccessibilityObject *object) const;
  };
  std::unique_ptr<AccessibilityObject, AccessibilityObjectDeleter> m_accessibilityObject;

private:
  // Whether the pass goes on into this view at the boundary of a subtree with its own host view;
  // the first such view met becomes the context's image-cache owner.
  bool PassEntersHostViewOf(const IGraphics *graphics, RenderContext &context);
  // What a view does in a pass for one rectangle.
  struct RenderDecision {
    bool drawsContent = false;
    bool meets = false;
    bool draws = false;
    bool visitsChildren = false;
  };
  RenderDecision DecideRendering(IView *ancestor, const IGraphics *graphics,
                                 const Zenth::CoordRect &rect, const RenderContext &context,
                                 bool excluded) const;
  // Steps shared by the pass's first view and every view below: draw, then visit the children.
  void RenderForUpdateRect(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                           RenderContext &context, const RenderDecision &decision);
  bool MeetsUpdateRect(IView *ancestor, const IGraphics *graphics, const Zenth::CoordRect &rect,
                       const RenderContext &context) const;
  void RenderChildren(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                      RenderContext &context);
  // The ancestor whose rectangle bounds this view's: the parent when it clips the view, else the
  // parent of the first visible ancestor its own parent clips, else the limit; null when the way
  // up ends at a root first.
  const IView *FindClippingAncestor(const IView *limit) const;
  // Adds to rect the bounded rectangles of the content-drawing views of the subtree; stops with
  // unbounded set at the first view whose rectangle is unbounded.
  void GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView_private(
      Zenth::CoordRect &rect, const IView *clipView, const IView *top, bool &unbounded) const;
};
