// A scroll view: shows part of a document view through a content view, lays out the content view
// and the scrollers its host's delegate makes, keeps the position inside the document and the
// scrollers in step with it, routes scroller actions and wheel deltas, and shows overlay scrollers
// while scrolling.
#pragma once

#include "views/core/CVBasic.h"
#include "views/core/IEventPriorityView.h"
#include "views/core/IScrollViewDelegate.h"

#include <cstdint>
#include <functional>

class IMouseWheelEvent;

class ScrollView : public CVBasic,
                   public IViewScrollTarget,
                   public IScrollableContentViewDelegate,
                   public IEventPriorityView {
public:
  enum ScrollSetting : int {
    kScrollSettingNone = 0,
    kScrollToStart = 1,
    kScrollToEnd = 2,
    kScrollLineBack = 3,
    kScrollLineForward = 4,
    kScrollPageBack = 5,
    kScrollPageForward = 6,
  };

  // The bits of the scroll view's flag byte; the host may set bits 1, 2 and 4, the library never
  // does.
  enum ScrollFlag : std::uint8_t {
    kWantsNativeView = 1u << 0,
    kHorizontalScrollHandledExternally = 1u << 1,
    kVerticalScrollHandledExternally = 1u << 2,
    kScrollWheelDisabled = 1u << 3,
    kRepositionOnEveryDocumentBoundsChange = 1u << 4,
    kInvalidateOnlyExposedAreas = 1u << 5,
    kAutoHideOverlayScrollers = 1u << 6,
    kScrollerWantsUnchangedUpdates = 1u << 7,
  };

  // How long overlay scrollers stay after scrolling, in seconds.
  static constexpr float kAutoHideDelay = 0.6f;
  // Fractions of the viewport by which a scroll view with a native view renders beyond it; zero
  // unless the host sets them.
  static Zenth::CoordPoint kOverdraw;
  // Whether a wheel event the scroll view does not use goes on to its parent.
  static bool s_scrollWheelEventPassingEnabled;

  ScrollView();
  ~ScrollView() override;

  void Init(IScrollViewDelegate *delegate, bool incrementalInvalidation, IView *documentView,
            bool wantsNativeView, std::function<void()> willStartLiveScroll,
            std::function<void()> didEndLiveScroll);
  // Replaces the content view and the scrollers with the delegate's.
  void SetDelegate(IScrollViewDelegate *delegate, IView *documentView);
  void SetScrollers(IViewScroller *horizontal, IViewScroller *vertical);
  IScrollViewDelegate *GetDelegate() const { return m_delegate; }
  IScrollableContentView *GetContentView() const { return m_contentView; }
  IView *GetDocumentView() const;
  // The document view's viewport bounds.
  Zenth::CoordRect GetContentBounds() const;
  IViewScroller *GetScroller(IViewScroller::Orientation orientation) const;
  bool HasScrollFlag(ScrollFlag flag) const { return (m_scrollFlags & flag) != 0; }
  void SetScrollFlag(ScrollFlag flag, bool on);

  // Positions.
  Zenth::CoordPoint GetCurScrollPos() const;
  Zenth::CoordPoint GetMinScrollPos() const;
  Zenth::CoordPoint GetMaxScrollPos() const;
  Zenth::CoordPoint
  GetScrollPointSnappedToValidScrollPositions(const Zenth::CoordPoint &point) const;
  Zenth::CoordPoint GetDeltaSnappedToValidScrollPositions(const Zenth::CoordPoint &delta) const;
  // With fromDelegate, the delegate's answer when there is a delegate.
  Zenth::CoordRect GetDocumentBounds(bool fromDelegate) const;
  void SetDocumentBounds(const Zenth::CoordRect &bounds);
  Zenth::CoordRect GetOverdrawBounds() const;
  bool GetScrollIndicatorInsets(Zenth::CoordRect &horizontal, Zenth::CoordRect &vertical) const;
  bool IsScrollHandledExternally() const;

  // Scrolling.
  void Scroll(const Zenth::CoordPoint &delta, bool updateNative);
  void ScrollTo(const Zenth::CoordPoint &position, bool updateNative);
  void PerformScroll(const Zenth::CoordPoint &point, bool isDelta, bool updateNative);
  void Scroll(ScrollSetting horizontal, ScrollSetting vertical);
  void ConstrainScrollPos();
  void UpdateScrollers();
  void SetScrollerPositions(const Zenth::CoordPoint &position, bool horizontal, bool vertical);
  // The smallest move that brings the rectangle into the viewport, its leading edge first.
  static Zenth::CoordPoint CalcMinimumScrollDeltaToRect(const Zenth::CoordRect &rect,
                                                        const Zenth::CoordRect &viewport);
  void EnableScrollWheel(bool on);
  // Brings the native scroll view's own scrolling in step with the scroll wheel's enablement;
  // AppKit's scroll view here scrolls as the model says, so nothing is to change.
  void UpdateNativeScrollEnablement();

  // Layout.
  void RepositionSubviews();
  // The native view follows the tree: the scroll position, the document's size and, on the
  // native UI queue, the native scrollers, document and clip view.
  void UpdateNativeScrollPos();
  void UpdateNativeContentSize();
  void RepositionNativeSubviews();
  // A scroller's visibility: its view's, or, without one, the native scroll view's.
  bool IsHoriScrollerVisible() const { return IsScrollerVisible(IViewScroller::kHorizontal); }
  bool IsVertScrollerVisible() const { return IsScrollerVisible(IViewScroller::kVertical); }
  void ShowHoriScroller(bool show) { ShowScroller(IViewScroller::kHorizontal, show); }
  void ShowVertScroller(bool show) { ShowScroller(IViewScroller::kVertical, show); }
  void SetScrollerStyle(IViewScroller::ScrollerStyle style, IViewScroller::Orientation orientation);

  // Input and overlay scrollers.
  bool HandleOnScrollWheel(const Zenth::Coord3DVector &delta);
  void StartAutoHideScrollerTimer();
  void StopAutoHideScrollerTimer();
  void InvalidateScrollers();
  unsigned long long GetAutoHideTimerID() const { return m_autoHideTimerID; }

  virtual void *CreateNativeDelegate() { return nullptr; }
  // The delegate object of the native scroll view, held strongly (retained when set, released
  // when replaced or cleared).
  void *GetNativeDelegate() const { return m_nativeDelegate.get(); }
  void SetNativeDelegate(void *delegate);
  // Detaches the native scroll view from this view and lets go of the native delegate, which
  // stops observing notifications.
  void ClearNativeDelegate();
  const std::function<void()> &GetWillStartLiveScrollCallback() const {
    return m_willStartLiveScroll;
  }
  const std::function<void()> &GetDidEndLiveScrollCallback() const { return m_didEndLiveScroll; }
  bool HasEventPriority(const IEvent *event, const Zenth::CoordPoint &point) const override;
  int GetScrollerBehavior() override;
  IViewScroller::ScrollerStyle GetScrollerStyle(IViewScroller::Orientation orientation) override;
  bool AllowInteractiveScrolling() override;
  void OnMouseEnteredScroller() override;
  void OnMouseExitedScroller() override;
  virtual Zenth::CoordRect CalcContentViewFrame();
  void OnScroll(IViewScroller *scroller, IViewScroller::ScrollerPart part) override;
  void OnAboutToScrollInteractively() override;
  void OnScrollableContentViewScrollPositionHasChanged() override;
  void OnEndedInteractiveScrolling() override;

  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;
  void OnTimer(unsigned long long timerID) override;
  void OnScrollWheel(const IMouseWheelEvent *event) override;
  IView *GetEnclosingScrollView() override { return this; }
  Zenth::CoordRect GetExplicitBoundsForVisibility() const override;
  void ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                           bool flag) override;
  void ResizeSubviewsWithOldSize(const Zenth::CoordPoint &) override { RepositionSubviews(); }
  bool WantsNativeView() const override;
  std::string GetImageCacheKey() const override { return {}; }
  void CreateNativeViewIfNeeded() override;
  void CleanUpNativeView() override;
  void SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                        int rotation) override;
  std::string DebugStr(bool withFrame, bool brackets) const override;
  using CVBasic::DebugStr;
  bool Automation_IsIgnored() override { return false; }
  ViewType Automation_GetViewType() const override { return kViewTypeScrollArea; }
  std::string Automation_GetMeaningfulTitleForUserAsUTF8String() const override { return {}; }

private:
  bool IsScrollerVisible(IViewScroller::Orientation orientation) const;
  void ShowScroller(IViewScroller::Orientation orientation, bool show);
  void UpdateScrollerState();
  void UpdateScrollersVisibility();
  // Widens the rectangle by the overdraw fractions of its size.
  static void WidenByOverdraw(Zenth::CoordRect &rect);
  bool EitherStyleIsOverlay();

  IScrollableContentView *m_contentView = nullptr;
  IViewScroller *m_horizontalScroller = nullptr;
  IViewScroller *m_verticalScroller = nullptr;
  IScrollViewDelegate *m_delegate = nullptr;
  // Retained.
  NSRef<void *> m_nativeDelegate;
  Zenth::Coord m_externalHorizontalPosition;
  Zenth::Coord m_externalVerticalPosition;
  std::function<void()> m_willStartLiveScroll;
  std::function<void()> m_didEndLiveScroll;
  std::uint8_t m_scrollFlags = kWantsNativeView | kAutoHideOverlayScrollers;
  unsigned long long m_autoHideTimerID = 0;
};
