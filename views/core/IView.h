// A node of the retained view tree: its id, its view-system object, its transform to the parent,
// its children, its flags, and the whole virtual interface of a view with its defaults.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"
#include "host/support/unistring.h"
#include "views/core/IViewBackEnd.h"

#include <Foundation/NSObject.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AccessibilityObject;
class CGImagePT;
class IEvent;
class IGestureEvent;
class IGraphics;
class IImage;
class IKeyDownEvent;
class IKeyModifiersChangedEvent;
class IKeyUpEvent;
class IMouseButtonDownEvent;
class IMouseButtonUpEvent;
class IMouseDragBeginEvent;
class IMouseDragEndEvent;
class IMouseDragEvent;
class IMouseEnterEvent;
class IMouseEvent;
class IMouseLeaveEvent;
class IMouseMoveEvent;
class IMouseWheelEvent;
class IPlatformView;
class ITextInputInsertEvent;
class ITextInputSetMarkedTextEvent;
class ITextInputUnmarkTextEvent;
class ITopLevelViewBackEnd;
class ImageCacheEntry;
class NSImage;
class NSView;
class IView;
class Pictor;
class XInternalDragReference;

// Decides whether a view counts in a hit walk.
class IViewVisitor {
public:
  virtual ~IViewVisitor() = default;
  virtual bool operator()(IView *view, const Zenth::CoordPoint &point);
  virtual bool operator()(IView *view, const Zenth::CoordRect &rect, bool entirely);
};

// Names views in dumps.
class IViewDumpFormat {
public:
  virtual ~IViewDumpFormat() = default;
  // The view's dynamic class name.
  virtual std::string ViewName(IView *view) const;
};

// What changed above a view: its subtree hears of it through AncestorStateHasChanged.
enum AncestorChange : int {
  kAncestorTransformMoved = 0,
  kAncestorTransformRescaled = 1,
  kAncestorAttachedOrDetached = 2,
  kAncestorVisibilityChanged = 3,
  kAncestorExplicitBoundsChanged = 4,
};

// A view owned by a shared pointer knows its owner (weak_from_this), so that deferred work can keep
// it alive or find it gone; a view that no shared pointer owns has an empty weak self.
class IView : public IViewBackEnd, public std::enable_shared_from_this<IView> {
public:
  using ChildList = std::deque<std::shared_ptr<IView>>;
  // Numbers the host and the accessibility layer agree on.
  using CursorType = int;
  using ViewType = int;
  using EventType = int;
  using AutomationActionType = int;
  // The accessibility kinds of views (Automation_GetViewType), which the host's views and the
  // accessibility layer agree on; each is shown in the role its name gives. The HostGroup kinds
  // mean what the host makes of them and are shown as plain groups, as is any value not named
  // here.
  enum : ViewType {
    kViewTypeGroup = 0,
    kViewTypeStaticText = 1,
    kViewTypeButton = 2,
    kViewTypeTabView = 3,
    kViewTypeRadioButton = 4,
    kViewTypeImage = 5,
    kViewTypeTextField = 6,
    kViewTypeComboBox = 7,
    kViewTypePopUpButton = 8,
    kViewTypeHostGroup9 = 9,
    kViewTypeCheckBox = 10,
    kViewTypeRadioGroup = 11,
    kViewTypeInvokedRadioButton = 12,
    kViewTypeList = 13,
    kViewTypeTextFieldButton = 14,
    kViewTypeHostGroup15 = 15,
    kViewTypeTable = 16,
    kViewTypeTableRow = 17,
    kViewTypeTableCell = 18,
    kViewTypeTableHeader = 19,
    kViewTypePushButton = 20,
    kViewTypeBrowser = 21,
    kViewTypeHostGroup22 = 22,
    kViewTypeHostGroup23 = 23,
    kViewTypeToolbar = 24,
    kViewTypeShape = 25,
    kViewTypeContainer = 26,
    kViewTypeTabGroupWithOwnDescription = 27,
    kViewTypeTabButton = 28,
    kViewTypeHostGroup29 = 29,
    kViewTypeScrollArea = 30,
    kViewTypeProgressIndicator = 31,
  };
  enum NavigateDirection : int {
    kNavigateParent = 0,
    kNavigateNextSibling = 1,
    kNavigatePreviousSibling = 2,
    kNavigateFirstChild = 3,
    kNavigateLastChild = 4,
  };

  static constexpr unsigned long long kNullViewID = 0;
  // The cursor of a view that expresses none; never sent to the back end.
  static constexpr CursorType kNoCursorExpressed = 26;

  // The bits of the flag word.
  enum Flag : std::uint32_t {
    kFlagCanBeDragTarget = 1u << 0,
    kFlagVisible = 1u << 1,
    kFlagClippedByParent = 1u << 2,
    kFlagDefaultCursorEnabled = 1u << 3,
    kFlagOrphaned = 1u << 4,
    kFlagWantsNativeView = 1u << 5,
    kFlagClearedByRemoveAllChildren = 1u << 6,
    kFlagForcedNativeLayer = 1u << 7,
    kFlagTakesNativeHitTests = 1u << 8,
    kFlagIgnoredByAccessibility = 1u << 9,
    kFlagRendersChildrenItself = 1u << 10,
    kFlagDrawsContent = 1u << 11,
    kFlagDisplayPending = 1u << 12,
    kFlagRedisplaysOnGeometryChange = 1u << 13,
    kFlagRedisplayOnGeometryChangeRequested = 1u << 14,
    kFlagHasHomogeneousRect = 1u << 15,
    kFlagHorizontalSymmetry = 1u << 16,
    kFlagVerticalSymmetry = 1u << 17,
    // Set by the destructors before they remove the children: a child leaving a dying parent
    // neither redraws its place nor reaches the parent's host view or back end.
    kFlagBeingDestroyed = 1u << 26,
  };
  static constexpr unsigned kExcludedDescendantsShift = 18;
  static constexpr std::uint32_t kExcludedDescendantsMask = 0xffu << kExcludedDescendantsShift;
  static constexpr std::uint32_t kInitialFlags = 0x6b16;
  // The second flag word: user flags in bits 0-7, the visible-notification request in bit 9.
  static constexpr std::uint16_t kUserFlagsMask = 0xff;
  static constexpr std::uint16_t kVisibleNotificationRequested = 1u << 9;

  // 1. Lifetime. The destructor removes the children, leaves the registry and lets go of the
  // host view.
  virtual ~IView();

  // 2. Rendering and dirty regions.
  virtual void RenderToAncestor(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                                RenderContext &context) = 0;
  virtual void GetDirtyRegionList(Zenth::CoordRectQuickList &list) const = 0;
  virtual void ClearDirtyRegions() = 0;
  virtual bool BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ScrollDirtyRegions(const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) = 0;
  virtual void UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                        const Zenth::CoordRectQuickList &rects) = 0;
  virtual void UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                        const Zenth::CoordRectQuickList &rects,
                                        RenderContext &context) = 0;

  // 3. Transforms and hit walks.
  virtual Zenth::Coord3x3Matrix GetTransformToAncestorView(const IView *ancestor) const = 0;
  virtual Zenth::Coord3x3Matrix GetTransformToDescendentView(const IView *descendant) const = 0;
  virtual Zenth::Coord3x3Matrix GetTransformToView(const IView *other) const = 0;
  virtual IView *GetViewHit(const Zenth::CoordPoint &point) = 0;
  virtual IView *GetViewHit(const Zenth::CoordPoint &point, IViewVisitor &visitor) = 0;
  virtual void GetAllViewsHit(const Zenth::CoordRect &rect, IViewVisitor &visitor, bool entirely,
                              std::list<IView *> &views) = 0;
  virtual IView *GetViewForDrop(const Zenth::CoordPoint &point) = 0;
  virtual void processUpdate(const Zenth::CoordRect &rect) = 0;
  virtual void RenderToIGraphicsUsingTransform(IGraphics *graphics,
                                               const Zenth::Coord3x3Matrix &toAncestor,
                                               const Zenth::CoordRect &rect,
                                               RenderContext &context) const = 0;
  virtual void AncestorStateHasChanged(IView *ancestor, AncestorChange change) = 0;
  virtual void ScrollBackingStore(const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta) = 0;
  virtual void NotifyGeometryObservers() = 0;
  virtual AccessibilityObject *getAccessibilityObject() = 0;

  // 4. Debug text.
  virtual std::string DebugStr() const;
  virtual std::string DebugStr(bool withFrame, bool brackets) const;
  virtual std::string DebugStrWithFrame() const;
  virtual std::string DebugStrTree() const;
  virtual std::string DebugStrTree(bool withFrame, const char *separator) const;
  virtual std::string DebugStrTreeWithFrame() const;
  virtual std::string DebugStrRecursive() const;
  virtual std::string DebugStrRecursive(bool withFrame, int depth) const;
  virtual std::string DebugStrNativeView() const;

  // 5. Invalidation.
  virtual void NeedsDisplay(bool force);
  virtual void NeedsDisplayInRect(const Zenth::CoordRect &rect, bool force);
  virtual bool DoesUpdateEntireView() const;
  virtual Zenth::CoordRect GetDisplayRect() const;

  // 6. Event hooks.
  virtual bool OnHookedEvent(const IEvent *event);
  virtual bool AllowEventsToBeHookedByView(const IView *hooker);

  // 7. Hit tests on the view's own bounds.
  virtual bool HitTest(const Zenth::CoordPoint &point) const;
  virtual bool HitTest(const Zenth::CoordRect &rect, bool entirely) const;
  virtual bool DoesContain(const Zenth::CoordPoint &point) const;
  virtual bool DoesIntersect(const Zenth::CoordRect &rect) const;

  // 8. Drawing.
  virtual bool ShouldSkipDrawView(const RenderContext &context) const;
  virtual bool RendersOutsideOfTopLevelView() const;
  virtual void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect);

  // 9. Timer, mouse, key and wheel handlers.
  virtual void OnTimer(unsigned long long timerID);
  virtual void OnMouseMove(const Zenth::CoordPoint &point);
  virtual void OnMouseMove(const IMouseMoveEvent *event);
  virtual void OnMouseDrag(const IMouseDragEvent *event);
  virtual void OnMouseDragBegin(const IMouseDragBeginEvent *event);
  virtual void OnMouseDragEnd(const IMouseDragEndEvent *event);
  virtual void OnMouseDown(int button, const Zenth::CoordPoint &point);
  virtual void OnMouseDown(const IMouseButtonDownEvent *event);
  virtual void OnMouseUp(int button, const Zenth::CoordPoint &point);
  virtual void OnMouseUp(const IMouseButtonUpEvent *event);
  virtual void OnMouseEnter(const IMouseEnterEvent *event);
  virtual void OnMouseLeave(const IMouseLeaveEvent *event);
  virtual void OnScrollWheel(const IMouseWheelEvent *event);
  virtual void OnKeyUp(const IKeyUpEvent *event);
  virtual void OnKeyDown(const IKeyDownEvent *event);
  virtual void OnKeyModifiersChanged(const IKeyModifiersChangedEvent *event);
  virtual IView *GetEnclosingScrollView() = 0;

  // 10. Tool tips and enter/leave.
  virtual Zenth::unistring GetToolTipUnistring(const Zenth::CoordPoint &point) const;
  virtual bool HasToolTip() const;
  virtual bool IsEnterLeaveEventReceived(const Zenth::CoordPoint &point) const;
  virtual bool IsEnterLeaveEventSharedWithParent(const Zenth::CoordPoint &point) const;
  virtual void ViewVisibleNotification(const Zenth::CoordRect &rect);

  // 11. Hook chain and event passing.
  virtual void PushOntoEventHookChain() = 0;
  virtual void RemoveFromEventHookChain() = 0;
  virtual void PassEventToView(const IEvent *event, IView *target) const = 0;

  // 12. Tracking.
  virtual void OnBeginMouseTracking();
  virtual void OnEndMouseTracking();
  virtual void OnBeginKeyboardTracking();
  virtual void OnEndKeyboardTracking();

  // 13. Drag and drop.
  virtual void OnDragTargetEntered(XInternalDragReference *drag);
  virtual void OnDragTargetUpdated(XInternalDragReference *drag);
  virtual void OnDragTargetExited(XInternalDragReference *drag);
  virtual bool OnDragTargetDrop(XInternalDragReference *drag);
  virtual bool OnDragSourceDataRequest(unsigned type, XInternalDragReference *drag) = 0;
  virtual std::vector<Zenth::unistring> GetAvailableDragTypes(Zenth::unistring *preferred) const;
  virtual bool CanBeDragTarget() const;
  virtual void SetCanBeDragTarget(bool canBeDragTarget);
  virtual std::shared_ptr<XInternalDragReference> CreateDragObject() = 0;
  virtual bool BeginDrag(const IMouseEvent *event, XInternalDragReference *&drag,
                         const Zenth::CoordPoint &point, IImage *image) = 0;

  // 14. Geometry notifications.
  virtual void OnExplicitBoundsSizeChange();
  virtual void OnObservedViewGeometryChange(IView *observed);
  virtual void ObserveGeometryChanges(IView *observer) = 0;
  virtual void UnObserveGeometryChanges(IView *observer) = 0;
  virtual void OnViewOrphanedFromTopLevelHierarchy();
  virtual void OnTopLevelHierarchyBeforeBackBufferDisplay();
  virtual void OnTopLevelHierarchyAfterBackBufferDisplay();
  virtual void ViewDidRender();

  // 15. Messages. The payload belongs to the caller: a view must not keep the pointer.
  virtual void OnMessage(unsigned long long messageID, const void *payload, unsigned long length);

  // 16. Input method and text input; the text input of a window lives in its top-most view.
  virtual void AbandonIMETextInput();
  virtual void BeginForceRomanInputSourcesOnly();
  virtual void EndForceRomanInputSourcesOnly();
  virtual void ResetIMEState();
  virtual void ForceCompletionOfIMEComposition();
  virtual void ForceCancelOfIMEComposition();
  virtual bool IsIMEComposingString() const;
  virtual bool IsIMECandidateWindowOpen() const;
  virtual bool WillDisplayTextInputCandidates() const;
  virtual bool TextEditingIsAvailable() const;
  virtual void OnIMECompositionStart();
  virtual void OnIMECompositionEnd();
  virtual void ShouldRepositionIMECompositionWindows();
  virtual void OnPositionableIMECandidateWindowOpen(int window);
  virtual void OnPositionableIMECandidateWindowClose(int window);
  virtual bool GetTextContentInRange(Zenth::unistring &text, int start, int length) const;
  virtual bool HasMarkedText() const;
  virtual bool GetMarkedTextRange(int &start, int &length) const;
  virtual bool GetSelectedTextRange(int &start, int &length) const;
  virtual Zenth::CoordRect GetRectForFirstLineInCharacterRange(int start, int length) const;
  virtual int CharacterIndexAtPoint(const Zenth::CoordPoint &point) const;
  virtual void OnTextInsertion(const ITextInputInsertEvent *event);
  virtual void OnSetMarkedText(const ITextInputSetMarkedTextEvent *event);
  virtual void OnUnmarkText(const ITextInputUnmarkTextEvent *event);
  virtual void OnGesture(const IGestureEvent *event);

  // 17. Accessibility: how a view describes itself to assistive clients.
  virtual bool Automation_IsIgnored();
  virtual bool Automation_IgnoreDescendants();
  virtual Zenth::CoordRect Automation_GetBoundingRect(bool unused) const;
  virtual std::string Automation_GetAccessKeyAsUTF8String() const;
  virtual ViewType Automation_GetViewType() const;
  virtual std::string Automation_GetMeaningfulTitleForUserAsUTF8String() const;
  virtual std::string Automation_GetAutomationIdentificationAsUTF8String() const;
  virtual std::string Automation_GetAutomationDescriptionAsUTF8String() const;
  virtual std::string Automation_GetLocalisedHelpTextAsUTF8String() const;
  virtual std::string Automation_GetObjectName() const;
  virtual bool Automation_CanReceiveKeyboardFocus() const;
  virtual int Automation_GetZoomLevel() const;
  virtual void *Automation_GetNativeWindow() const;
  virtual bool IsActiveInteractiveView() const;
  virtual bool IsActiveOriginalView() const;
  virtual IView *Automation_GetActiveOriginalView() const;
  virtual IView *Automation_GetActiveInteractiveView() const;
  virtual bool Automation_IsExpanded() const;
  virtual bool Automation_IsEnabled() const;
  virtual bool Automation_IsDynamicInvisible() const;
  virtual bool Automation_IsPassword() const;
  virtual bool Automation_CanClickToFocus() const;
  virtual bool Automation_HasFocus() const;
  virtual void Automation_SetFocus();
  virtual IView *Automation_GetFocus() const;
  virtual Zenth::CoordPoint Automation_GetClickPointToFocus() const;
  virtual bool Automation_SetupMode() const;
  virtual void Automation_Invoke();
  virtual void Automation_Confirm();
  virtual void Automation_Pick();
  virtual void Automation_Delete();
  virtual bool Automation_SetValue(std::string &value);
  virtual std::string Automation_GetValue() const;
  virtual bool Automation_IsReadOnly() const;
  virtual IView *Automation_GetLabelView() const;
  virtual bool Automation_IsSelectionRequired() const;
  virtual bool Automation_CanSelectMultiple();
  virtual bool Automation_IsSelected() const;
  virtual void Automation_Select();
  virtual IView *Automation_GetParentViewByType(ViewType type) const;
  virtual IView *Automation_GetSelectedView();
  virtual IView *Automation_GetActivePanel();
  virtual int Automation_GetTabLabels(std::vector<IView *> &labels);
  virtual int Automation_GetRowCount();
  virtual int Automation_GetColumnCount();
  virtual int Automation_GetRow() const;
  virtual int Automation_GetColumn() const;
  virtual int Automation_GetRowSpan() const;
  virtual int Automation_GetColumnSpan() const;
  virtual bool Automation_IsTableItem() const;
  virtual void Automation_NotifyEvent(EventType type);

  // 18. Coordinate conversion between views.
  virtual Zenth::CoordPoint GetPointInTermsOfView(const IView *other,
                                                  const Zenth::CoordPoint &point) const = 0;
  virtual Zenth::CoordRect
  GetBoundingRectOfRectInTermsOfView(const IView *other, const Zenth::CoordRect &rect) const = 0;
  virtual Zenth::CoordRect
  GetBoundingRectOfRectInTermsOfAncestor(const IView *ancestor,
                                         const Zenth::CoordRect &rect) const = 0;
  virtual Zenth::CoordRect
  GetBoundingRectOfRectInTermsOfDescendent(const IView *descendant,
                                           const Zenth::CoordRect &rect) const = 0;

  // 19. Transform: maps this view's coordinates into its parent's.
  virtual void SetAffineTransform(const Zenth::Coord3x3Matrix &transform) = 0;
  // Applies the matrix before the current transform.
  virtual void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix);
  virtual Zenth::Coord3x3Matrix GetAffineTransform() const = 0;

  // 20. Shared interval timers of the view's view-system object.
  virtual unsigned long long AcquireTimer(float intervalSeconds);
  virtual void ReleaseTimer(unsigned long long timerID);

  // 21. Capture.
  virtual void CaptureMouse() = 0;
  virtual void CaptureMouseUnlessOwnedByDescendant() = 0;
  virtual void ReleaseMouse() = 0;
  virtual void CaptureKeyboard() = 0;
  virtual void CaptureKeyboardUnlessOwnedByDescendant() = 0;
  virtual void ReleaseKeyboard() = 0;

  // 22. Visibility and rendering options.
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetDescendentsExcludedFromRenderByUserFlags(unsigned flags) = 0;
  virtual unsigned GetDescendentsExcludedFromRenderByUserFlags() = 0;
  virtual void SetAutoRedisplayOnGeometryChange(bool redisplay) = 0;
  virtual bool DoesAutoRedisplayOnGeometryChange() const = 0;
  virtual void SetHasHomogeneousRect(bool homogeneous) = 0;
  virtual bool HasHomogeneousRect() const = 0;
  virtual Zenth::CoordRect GetHomogeneousRect() const = 0;
  virtual void SetHasHorizontalSymmetry(bool symmetric) = 0;
  virtual bool HasHorizontalSymmetry() const = 0;
  virtual void SetHasVerticalSymmetry(bool symmetric) = 0;
  virtual bool HasVerticalSymmetry() const = 0;
  virtual unsigned GetUserFlags() const = 0;
  virtual void SetUserFlags(unsigned flags) = 0;

  // 23. Messages and tree.
  // Posts a message to this view through its own view-system object.
  virtual void PostMessageTo(void *data, unsigned long length, unsigned long long messageID,
                             double delaySeconds);
  virtual void RemoveAllChildren();
  // The view that receives this view's events: the event view while it lives, else this view.
  virtual IView *GetEventView();
  virtual const IView *GetEventView() const;
  virtual void SetEventView(const IView *view);
  virtual bool IsTopLevelView() const = 0;
  virtual bool IsTopMostView() const = 0;
  virtual const IView *GetTopMostView() const = 0;
  virtual IView *GetTopMostView() = 0;
  virtual const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const = 0;
  virtual ITopLevelViewBackEnd *GetTopMostViewBackEnd() = 0;
  virtual bool HasChild(const IView *view) const = 0;
  virtual bool IsDescendantOf(const IView *view) const = 0;
  virtual bool IsAncestorOf(const IView *view) const = 0;
  virtual void AddChild(std::shared_ptr<IView> child) = 0;
  virtual void RemoveFromParent() = 0;
  virtual void ParentHasChanged() = 0;
  virtual ChildList &GetChildren();
  virtual const ChildList &GetChildren() const;
  virtual ChildList::iterator begin();
  virtual ChildList::iterator end();
  virtual ChildList::const_iterator begin() const;
  virtual ChildList::const_iterator end() const;
  virtual ChildList::reverse_iterator rbegin();
  virtual ChildList::reverse_iterator rend();
  virtual ChildList::const_reverse_iterator rbegin() const;
  virtual ChildList::const_reverse_iterator rend() const;
  virtual bool empty() const;
  virtual IView *GetNextSibling() = 0;
  virtual const IView *GetNextSibling() const = 0;
  virtual IView *GetPreviousSibling() = 0;
  virtual const IView *GetPreviousSibling() const = 0;
  virtual void SetClippedByParent(bool clipped) = 0;
  virtual bool IsClippedByParent() const = 0;
  virtual bool DoesDrawContent() const = 0;
  virtual void SetDoesDrawContent(bool drawsContent) = 0;

  // 24. Window and screen coordinates.
  virtual Zenth::CoordPoint GetWindowCoordinatesFromLocal(const Zenth::CoordPoint &point) const = 0;
  virtual Zenth::CoordPoint GetLocalCoordinatesFromWindow(const Zenth::CoordPoint &point) const = 0;
  virtual Zenth::CoordRect GetWindowBoundingRectFromLocal(const Zenth::CoordRect &rect) const = 0;
  virtual Zenth::CoordRect GetLocalBoundingRectFromWindow(const Zenth::CoordRect &rect) const = 0;
  virtual Zenth::CoordPoint GetScreenCoordinatesFromLocal(const Zenth::CoordPoint &point) const = 0;
  virtual Zenth::CoordPoint GetLocalCoordinatesFromScreen(const Zenth::CoordPoint &point) const = 0;
  virtual Zenth::CoordRect GetScreenBoundingRectFromLocal(const Zenth::CoordRect &rect) const = 0;
  virtual Zenth::CoordRect GetLocalBoundingRectFromScreen(const Zenth::CoordRect &rect) const = 0;
  virtual IPlatformView *GetPlatformView() = 0;
  virtual float GetPhysicalToLogicalPixelRatio() const = 0;

  // 25. Synthesized input and images.
  virtual void SynthesizeMouseButtonDown(IView *view, const Zenth::CoordPoint &location, int button,
                                         unsigned long long modifiers) = 0;
  virtual void SynthesizeMouseButtonUp(IView *view, const Zenth::CoordPoint &location, int button,
                                       unsigned long long modifiers) = 0;
  virtual void SynthesizeMouseButtonClick(IView *view, const Zenth::CoordPoint &location,
                                          int button, unsigned long long modifiers) = 0;
  virtual CGImagePT *CreateImageFromViews(const std::vector<IView *> &views, IView *ancestor,
                                          const Zenth::CoordRect &rect, const Zenth::Coord &scale,
                                          bool transparent, bool flag) = 0;
  virtual IImage *GetExistingImageForView(int &kind) const;
  virtual void RenderViews(const std::vector<IView *> &views, IGraphics *graphics, IView *ancestor,
                           const Zenth::CoordRect &rect) = 0;

  // 26. Z-order. The back of the children deque is the front-most child.
  virtual void BringChildViewToFront(IView *child) = 0;
  virtual void BringChildViewForward(IView *child) = 0;
  virtual void SendChildViewToBack(IView *child) = 0;
  virtual void SendChildViewBackward(IView *child) = 0;
  virtual void InsertChildViewAboveChildView(IView *newChild, IView *sibling) = 0;
  virtual void InsertChildViewBelowChildView(IView *newChild, IView *sibling) = 0;

  // 27. Explicit bounds and cursors.
  virtual Zenth::CoordRect GetExplicitBounds() const = 0;
  virtual Zenth::CoordRect GetExplicitBoundsForVisibility() const = 0;
  virtual void SetExplicitBounds(const Zenth::CoordRect &bounds) = 0;
  virtual bool HasExplicitBounds() const = 0;
  virtual void ClearExplicitBounds() = 0;
  virtual void SetDefaultCursorEnabled(bool enabled) = 0;
  virtual void SetDefaultCursor(CursorType cursor) = 0;
  virtual bool DefaultCursorIsEnabled() const = 0;
  virtual CursorType GetDefaultCursor() const = 0;
  virtual CursorType GetMouseCursor() const = 0;

  // 28. Bounds, viewport and frame.
  virtual Zenth::CoordRect GetBounds() const = 0;
  virtual Zenth::CoordRect GetBoundsInTermsOfTopMostView() const = 0;
  virtual Zenth::CoordRect GetVisibleBounds() const = 0;
  virtual bool GetVisibleBounds_Accurate(Zenth::CoordRect &rect) const = 0;
  virtual bool GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
      IView *clipView, Zenth::CoordRect &rect, bool &unbounded, bool includeOrphaned) const = 0;
  virtual Zenth::CoordRect GetViewportBounds() const = 0;
  virtual void SetViewportBounds(const Zenth::CoordRect &viewport) = 0;
  virtual void SetViewportOrigin(const Zenth::CoordPoint &origin) = 0;
  virtual void SetViewportSize(const Zenth::CoordPoint &size) = 0;
  virtual Zenth::CoordRect GetFrame() const = 0;
  virtual void SetFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                        const Zenth::Coord &rotationDegrees) = 0;
  virtual void SetFrameOrigin(const Zenth::CoordPoint &origin,
                              const Zenth::CoordPoint &boundsOrigin,
                              const Zenth::Coord &rotationDegrees) = 0;
  virtual void SetFrameSize(const Zenth::CoordPoint &size, const Zenth::CoordPoint &boundsSize,
                            const Zenth::Coord &rotationDegrees) = 0;
  virtual Zenth::Coord GetRotationDegrees() const;

  // 29. Scrolling into view and autoresizing.
  virtual void ScrollToVisible(bool flag) = 0;
  virtual void ScrollRectToVisible(const Zenth::CoordRect &rect, bool flag) = 0;
  virtual void AdjustScrollRectOfDescendent(Zenth::CoordRect &rect, const Zenth::CoordRect &limit,
                                            IView *view) = 0;
  virtual void ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                                   bool flag) = 0;
  virtual void ResizeSubviewsWithOldSize(const Zenth::CoordPoint &oldSize) = 0;
  virtual void ResizeWithOldSuperviewSize(const Zenth::CoordPoint &oldSize) = 0;
  virtual void SetAutoresizingMask(unsigned mask) = 0;
  virtual unsigned GetAutoresizingMask() const = 0;

  // 30. Printing.
  virtual void PrintView(IGraphics *graphics) = 0;
  virtual void PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                           const Zenth::CoordRect &rect) = 0;
  virtual void PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                           const Zenth::CoordRect &rect,
                                           RenderContext &context) = 0;

  // 31. Host views: the AppKit view that hosts a node, kept in step with the tree.
  // Retains the new host view and releases the old one.
  virtual void SetNativeView(void *nativeView);
  virtual void SynchNativeView();
  virtual void SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                                int rotation);
  virtual void SetNativeRotation(int degrees);
  // The view whose geometry is pushed, with the nearest ancestor that has a host view as owner;
  // null when the view wants no host view.
  virtual IView *GetViewForSynching(IView *&owner);
  virtual int GetFloatingViewOption() const;
  virtual bool WantsNativeView() const;
  virtual bool WantsImplicitNativeStateUpdates() const;
  virtual bool CanRenderIntoAncestorNativeView() const;
  virtual bool NativeViewWantsToBeInFront() const;
  virtual std::string GetImageCacheKey() const;
  virtual ImageCacheEntry *CreateImageCacheForView() = 0;
  virtual void CreateNativeViewIfNeeded();
  virtual void CleanUpNativeView();
  virtual bool WantsNativeClipPath() const;
  virtual void DrawNativeClipPath(IGraphics *graphics);
  virtual bool ClipsNativeChildren() const;
  virtual void PrepareForPendingDisplay();
  virtual void MarkVisibleBoundsChanged() = 0;

  // Identity and attachment.
  unsigned long long ID() const { return m_id; }
  Pictor *GetPictor() const { return m_pictor; }
  // Attaches the view and its subtree, once, to the view-system object.
  void SetPictor(Pictor *pictor);
  void *GetNativeView() const { return m_nativeView.get(); }
  // The host view when it is one of the library's own class, else null.
  NSView *GetNativeView_Platform() const;
  // Moves the host view below or above all its AppKit siblings, on the native UI queue, past the
  // insertion order of its superview.
  void SendNativeViewToBack();
  void SendNativeViewToFront();
  // The view rendered into a new image the size of its bounds; with includeNativeDescendants,
  // descendants with host views of their own are drawn too (a full snapshot). The scale is not
  // used. Null when the image cannot be made.
  NSRef<NSImage *> GetNativeImage(float scale, bool includeNativeDescendants);
  IView *GetParent() const { return m_parent; }

  // The cached top-level back end, asked of GetTopMostViewBackEnd() when empty.
  ITopLevelViewBackEnd *GetTopLevelViewBackEnd();
  // The host view of the nearest ancestor (not the view itself) that has or creates one.
  void *GetOwningNativeView(IView **owner);
  void SetForceWantsNativeView(bool force);
  void SetForceNativeLayer(bool force);
  bool IsForcingNativeLayer() const { return HasFlags(kFlagForcedNativeLayer); }
  // Whether a hit on the view's own host view stops there (set by the constructor).
  bool TakesNativeHitTests() const { return HasFlags(kFlagTakesNativeHitTests); }
  void SetTakesNativeHitTests(bool takes) { SetFlags(kFlagTakesNativeHitTests, takes); }
  void SetOrphaned(bool orphaned);
  bool IsOrphaned() const { return (m_flags & kFlagOrphaned) != 0; }
  void SetAutomation_IsIgnored(bool ignored);
  // Accessibility navigation. GetIView moves through the tree itself, except that the first and
  // last child are children that show their own descendants, and a view that hides its
  // descendants has none. GetAccessibilityIView moves through the tree assistive clients see, in
  // which a view that is ignored or invisible for the moment is replaced by its accessible
  // content; its siblings come from GetAccessibilitySiblingIView, which with climb goes on past
  // the end of a skipped parent's children to the parent's siblings.
  IView *GetIView(NavigateDirection direction);
  IView *GetAccessibilityIView(NavigateDirection direction);
  IView *GetAccessibilitySiblingIView(NavigateDirection direction, bool climb);
  void NotifyWhenVisible();
  void NotifyChildrenOfSizeDidChange(const Zenth::CoordPoint &oldSize);
  // Moves and resizes the view for its parent's size change as the mask asks; false when nothing
  // was to do.
  bool AdjustViewWithAutoresizingMask(unsigned mask, const Zenth::CoordPoint &sizeDelta);
  // Breadth-first from this view; a visit answering false prunes that view's subtree.
  void TraverseViewAndDescendants(const std::function<bool(std::shared_ptr<IView>)> &visit);
  // Called by the top-level back end when it delivers pending display.
  void UpdateForPendingDisplay(const Zenth::CoordRect &rect);

  // Pixel snapping in the top-most view's physical pixels.
  void SnapPointToPhysicalPixelBoundary_Nearest(Zenth::CoordPoint &point);
  void SnapRectToPhysicalPixels_ToEnsureAbuttment(Zenth::CoordRect &rect, bool nudge,
                                                  bool minimumOnePixel);
  Zenth::Coord SnapHeightToPhysicalPixels_ToEnsureAbuttment(Zenth::Coord &height, bool nudge,
                                                            bool minimumOnePixel);
  void SnapRectToPhysicalPixels_MaintainSize(Zenth::CoordRect &rect, bool minimumOnePixel);
  void SnapRectToPhysicalPixels_PreferSizeReduction(Zenth::CoordRect &rect, bool minimumOnePixel);
  void SnapRectToPhysicalPixels_Outwards(Zenth::CoordRect &rect, bool widen);
  void ShrinkRectToPhysicalPixels(Zenth::CoordRect &rect);

  // Constructs a T (which attaches itself to the default view-system object) owned by the
  // returned pointer, which becomes the view's weak self.
  template <class T> static std::shared_ptr<T> Create() { return std::shared_ptr<T>(new T()); }
  // The owner of a view; empty when it is null, not owned by a shared pointer, or dying.
  template <class T> static std::shared_ptr<T> GetSharedPtr(T *view) {
    if (!view)
      return nullptr;
    return std::static_pointer_cast<T>(view->weak_from_this().lock());
  }
  // Expired rather than empty while the view is being destroyed.
  std::weak_ptr<IView> GetWeakSelf() const { return const_cast<IView *>(this)->weak_from_this(); }
  // The view itself or its nearest ancestor of the kind, or null.
  template <class T> static T *GetAncestorView(IView *view) {
    for (; view; view = view->GetParent()) {
      if (auto *found = dynamic_cast<T *>(view))
        return found;
    }
    return nullptr;
  }
  // How every deferred delivery resolves its view: alive and in a top-level hierarchy.
  template <class T>
  static T *ViewIfExistsAndIsNotInOrphanedHierarchy(const std::weak_ptr<T> &view) {
    std::shared_ptr<T> locked = view.lock();
    if (!locked || locked->IsOrphaned())
      return nullptr;
    return locked.get();
  }

  // The registry and messages of a view-system object.
  static bool Exists(unsigned long long id, Pictor *pictor);
  static IView *ViewByIDIfExists(unsigned long long id, Pictor *pictor);
  static IView *ViewByIDIfExistsAndIsNotInOrphanedHierarchy(unsigned long long id, Pictor *pictor);
  static bool ViewExistsAndIsNotInOrphanedHierarchy(unsigned long long id, Pictor *pictor);
  static void PostMessage(IView *view, void *data, unsigned long length,
                          unsigned long long messageID, double delaySeconds, Pictor *pictor);
  static void PostMessage(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                          unsigned long long messageID, double delaySeconds, Pictor *pictor);
  static void SendMessage(IView *view, void *data, unsigned long length,
                          unsigned long long messageID, bool onlyIfNotOrphaned, Pictor *pictor);
  static void SendMessage(const std::weak_ptr<IView> &view, void *data, unsigned long length,
                          unsigned long long messageID, bool onlyIfNotOrphaned, Pictor *pictor);
  static void DumpViews(const IViewDumpFormat &format, Pictor *pictor);
  // Whether the event system of the view-system object knows of a pressed button.
  static bool AnyMouseButtonDown(Pictor *pictor);
  // Ends what pressed buttons started (implicit captures, button records) and what the pointer
  // entered; forgets the keyboard view of the view's top-most view.
  static void CleanupEventSystem(IView *view, Pictor *pictor);
  // The captures of the default view-system object's event system; setting one is explicit, so
  // that no button up releases it.
  static void SetMouseCapture(IView *view);
  static IView *GetMouseCapture();
  static void SetKeyboardCapture(IView *view);
  static IView *GetKeyboardCapture();

protected:
  explicit IView(Pictor *pictor);
  IView(const IView &) = delete;
  IView &operator=(const IView &) = delete;

  bool HasFlags(std::uint32_t flags) const { return (m_flags & flags) == flags; }
  void SetFlags(std::uint32_t flags, bool on) { m_flags = on ? m_flags | flags : m_flags & ~flags; }
  // The nearest view, from this one upwards, that has or creates a host view.
  IView *FindHostViewOwner();
  // The cached top-level back end while it lives; null when none is cached or it has died.
  ITopLevelViewBackEnd *CachedTopLevelViewBackEnd() const;
  void CacheTopLevelViewBackEnd(ITopLevelViewBackEnd *backEnd);
  // Marks the view as dying and removes its children while it is still whole.
  void RemoveAllChildrenOfDyingView();

  // What a hit walk reads of every view it passes comes first, in the object's first cache line.
  // The inverse is kept with the transform: hit walks take every point into the children they try.
  Zenth::Coord3x3Matrix m_inverseTransform;
  std::uint32_t m_flags = kInitialFlags;
  // How many children their parent does not clip: hit walks outside a view skip its children
  // when there are none.
  int m_childrenNotClippedByParent = 0;
  unsigned long long m_id = kNullViewID;
  Pictor *m_pictor = nullptr;
  Zenth::Coord3x3Matrix m_transform;
  IView *m_parent = nullptr;
  std::weak_ptr<IView> m_eventView;
  ChildList m_children;
  std::map<unsigned long long, std::weak_ptr<IView>> m_geometryObservers;
  CursorType m_defaultCursor = 0;
  // The host view, retained.
  NSRef<void *> m_nativeView;
  ITopLevelViewBackEnd *m_topLevelBackEnd = nullptr;
  // Expires with the cached back end, so that a back end dying before its views is never reached
  // through the cache.
  std::weak_ptr<const void> m_topLevelBackEndLifetime;
  std::uint16_t m_secondFlags = 0;
  // The ancestor whose transform is cached, and this view's transform to it; id 0 is empty.
  mutable unsigned long long m_ancestorTransformID = kNullViewID;
  mutable Zenth::Coord3x3Matrix m_ancestorTransform;
  // Kept on a descendant: the ancestor's id and the inverse of the transform to it.
  mutable unsigned long long m_descendantTransformID = kNullViewID;
  mutable Zenth::Coord3x3Matrix m_descendantTransform;

  friend class BaseView;
  friend class Pictor;
};
