// Views for the core tests: a top-level view that is its own window back end and records what it
// is asked, and a probe view that records what reaches it.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/core/ITopLevelViewBackEnd.h"

#include <AppKit/NSView.h>

#include <functional>
#include <string>
#include <vector>

// The host's part: a top-level view in a window whose screen origin the test chooses, hosted by
// an AppKit view.
class TestTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  TestTopLevelView();

  static std::shared_ptr<TestTopLevelView> Make(const Zenth::CoordRect &bounds);

  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
  Zenth::CoordPoint GetScreenCoordinatesFromLocal(const Zenth::CoordPoint &point) const override;
  Zenth::CoordPoint GetLocalCoordinatesFromScreen(const Zenth::CoordPoint &point) const override;
  void DisplayIfNeeded() override { ++displayRequests; }
  void DoPreUpdateBehavior() override { ++preUpdateCalls; }
  void RegisterViewForDisplayNotification(IView *view, const Zenth::CoordRect &rect) override;
  // The window's text input.
  bool IsIMEComposingString() const override { return composing; }
  void AbandonIMETextInput() override { ++abandonedInput; }
  // The window's tool tip, cursor, event preparation and drags.
  void SetToolTip(const Zenth::unistring &toolTip) override { toolTips.push_back(toolTip); }
  void SetCurrentVisibleCursor(CursorType cursor) override { cursors.push_back(cursor); }
  void DoPreEventDispatchBehavior() override { ++preEventDispatches; }
  bool BeginDragForView(IView *view, const IMouseEvent *event, XInternalDragReference *&drag,
                        const Zenth::CoordPoint &point, IImage *image) override;

  NSView *HostView() const { return hostView_.get(); }

  Zenth::CoordPoint screenOrigin;
  int displayRequests = 0;
  int preUpdateCalls = 0;
  std::vector<std::pair<IView *, Zenth::CoordRect>> registrations;
  bool composing = false;
  int abandonedInput = 0;
  std::vector<Zenth::unistring> toolTips;
  std::vector<CursorType> cursors;
  int preEventDispatches = 0;
  std::function<void(IView *)> onBeginDrag;

private:
  NSRef<NSView *> hostView_;
};

// Records what reaches a view; each reaction can be replaced by the test.
class ProbeView : public BaseBackedView {
public:
  struct ReceivedMessage {
    unsigned long long id;
    bool payloadWasNull;
    std::string bytes;
    unsigned long length;
  };

  // A probe with explicit bounds, owned by the returned pointer.
  static std::shared_ptr<ProbeView> Make(const Zenth::CoordRect &frame = {0, 0, 10, 10});

  void OnMessage(unsigned long long id, const void *payload, unsigned long length) override;
  void OnTimer(unsigned long long timerID) override;
  void AncestorStateHasChanged(IView *ancestor, AncestorChange change) override;
  void PrepareForPendingDisplay() override;
  void OnTopLevelHierarchyBeforeBackBufferDisplay() override;
  void OnTopLevelHierarchyAfterBackBufferDisplay() override;
  void OnObservedViewGeometryChange(IView *observed) override;
  // Bits 0-25 of the flag word.
  std::uint32_t FlagWord() const { return m_flags & 0x3ffffff; }

  std::vector<ReceivedMessage> messages;
  std::vector<unsigned long long> timerFirings;
  std::vector<AncestorChange> changesAsAncestor;
  std::vector<IView *> observedChanges;
  int preparedForDisplay = 0;
  int beforeBackBuffer = 0;
  int afterBackBuffer = 0;
  std::function<void(ProbeView &)> onMessage;
  std::function<void(ProbeView &, unsigned long long)> onTimer;
  std::function<void(ProbeView &)> onBeforeBackBuffer;
  std::function<void(ProbeView &)> onPrepare;
};
