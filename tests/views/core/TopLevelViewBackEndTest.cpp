// The library's half of a window back end: display rectangles, pending display of views with
// host views, back-buffer notifications, the image cache and the native scroll view.
#include "ViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"
#include "views/core/PlatformServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;

// Copies the list into a vector, so that a test can compare the whole content and order with one
// EXPECT_EQ.
std::vector<CoordRect> Rects(const Zenth::CoordRectQuickList &list) {
  return {list.begin(), list.end()};
}

TEST(TopLevelBackEndTest, DisplayRectsAreWholeUnitsStoredOnce) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  EXPECT_FALSE(top->HasDirtyRects());
  top->ScheduleDisplayRect({1.7, 2.2, 10.9, 5.5});
  // The same rectangle again must leave the list at one entry.
  top->ScheduleDisplayRect({1.7, 2.2, 10.9, 5.5});
  EXPECT_EQ(Rects(top->GetCurrentRectsScheduledForDisplay()),
            std::vector<CoordRect>{CoordRect(1, 2, 10, 5)});
  EXPECT_TRUE(top->HasDirtyRects());
  top->ClearCurrentRectsScheduledForDisplay();
  EXPECT_FALSE(top->HasDirtyRects());
  EXPECT_TRUE(Rects(top->GetCurrentRectsScheduledForDisplay()).empty());
}

// In union mode the scheduled rectangles collapse into their bounding box: (0, 0, 10, 10) and (20,
// 20, 5, 5) both end within 25, which gives (0, 0, 25, 25), the empty space between them included.
// HasDirtyRects stays false although the list returns that box, so a caller in this mode has to
// read the list itself.
TEST(TopLevelBackEndTest, UnionModeGrowsOneRectangleThatIsNoDirtyRect) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  top->SetUnionMode(true);
  EXPECT_TRUE(Rects(top->GetCurrentRectsScheduledForDisplay()).empty());
  top->ScheduleDisplayRect({0, 0, 10, 10});
  top->ScheduleDisplayRect({20, 20, 5, 5});
  EXPECT_FALSE(top->HasDirtyRects());
  EXPECT_EQ(Rects(top->GetCurrentRectsScheduledForDisplay()),
            std::vector<CoordRect>{CoordRect(0, 0, 25, 25)});
  top->ClearCurrentRectsScheduledForDisplay();
  EXPECT_TRUE(Rects(top->GetCurrentRectsScheduledForDisplay()).empty());
}

// Records what pending display hands each view's host view.
class PendingDisplayTest : public testing::Test {
protected:
  // The hook captures nothing and finds the running fixture through the static recorder, which is
  // why recorder must be set first.
  void SetUp() override {
    recorder = this;
    platformServices().displayHostView = [](IView &view, const CoordRect &rect) {
      recorder->displayed.emplace_back(&view, rect);
      if (recorder->onDisplay)
        recorder->onDisplay();
    };
    top->AddChild(a);
    top->AddChild(b);
    // Delivers whatever adding the two views may have registered, then clears the records and
    // counters, so that each test sees just its own registrations.
    top->UpdateViewsForPendingDisplay(false);
    displayed.clear();
    a->preparedForDisplay = b->preparedForDisplay = 0;
  }
  // The services outlive the fixture; a hook left in place would write into a destroyed recorder.
  void TearDown() override { platformServices().displayHostView = nullptr; }

  static inline PendingDisplayTest *recorder = nullptr;
  std::vector<std::pair<IView *, CoordRect>> displayed;
  // Runs inside a delivery, after the call is recorded, so that a test can register views while
  // the update is under way.
  std::function<void()> onDisplay;
  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  // The two views overlap from 30 to 50 on both axes, so one small rectangle there lies over both.
  std::shared_ptr<ProbeView> a = ProbeView::Make({0, 0, 50, 50});
  std::shared_ptr<ProbeView> b = ProbeView::Make({30, 30, 50, 50});
};

TEST_F(PendingDisplayTest, RectanglesAreWidenedToWholeUnitsAndTheZeroRectTakesTheWholeView) {
  // The rectangle runs from 0.5 to 1.5; floor and ceiling widen it to 0 to 2, so no partly covered
  // unit is lost.
  top->RegisterViewForDisplayNotification(a.get(), {0.5, 0.5, 1, 1});
  top->UpdateViewsForPendingDisplay(false);
  EXPECT_EQ(displayed, (std::vector<std::pair<IView *, CoordRect>>{{a.get(), {0, 0, 2, 2}}}));

  displayed.clear();
  top->RegisterViewForDisplayNotification(a.get(), {0.5, 0.5, 1, 1});
  // The zero rectangle stands for the whole view and absorbs the part registered before it as well
  // as the one after it, so the view is displayed once, with kZero.
  top->RegisterViewForDisplayNotification(a.get(), CoordRect::kZero);
  top->RegisterViewForDisplayNotification(a.get(), {5, 5, 1, 1});
  top->RegisterViewForDisplayNotification(b.get(), {3, 3, 0, 4}); // degenerate: the whole view
  EXPECT_TRUE(top->HasPendingDisplayNotifications());
  top->UpdateViewsForPendingDisplay(false);
  ASSERT_EQ(displayed.size(), 2u);
  EXPECT_LT(displayed[0].first, displayed[1].first); // in pointer order
  for (auto &[view, rect] : displayed)
    EXPECT_EQ(rect, CoordRect::kZero);
}

TEST_F(PendingDisplayTest, UpdatingCallsEachViewOncePerOptimisedRectAndEmptiesTheMap) {
  // The first pair becomes (0, 0, 30, 10), which also covers the 10 units between them. The second
  // pair stays two rectangles, although both are larger than the 50 x 50 view and one lies wholly
  // outside it.
  top->RegisterViewForDisplayNotification(a.get(), {0, 0, 10, 10});
  top->RegisterViewForDisplayNotification(a.get(), {20, 0, 10, 10}); // merged with the first
  top->RegisterViewForDisplayNotification(b.get(), {0, 0, 200, 200});
  top->RegisterViewForDisplayNotification(b.get(), {400, 400, 200, 200}); // kept apart
  // The callback registers the window while the map is being delivered. Had that joined the
  // running delivery, it would be counted in forB below, since everything that is not view a goes
  // there.
  onDisplay = [this] { top->RegisterViewForDisplayNotification(top.get(), CoordRect::kZero); };
  int preUpdates = top->preUpdateCalls;
  top->UpdateViewsForPendingDisplay(false);
  EXPECT_EQ(top->preUpdateCalls, preUpdates + 1);
  // With false the update delivers to the views without a display request to the window; the call
  // with true below makes one, even though nothing is pending by then.
  EXPECT_EQ(top->displayRequests, 0);
  std::vector<CoordRect> forA, forB;
  for (auto &[view, rect] : displayed)
    (view == a.get() ? forA : forB).push_back(rect);
  EXPECT_EQ(forA, std::vector<CoordRect>{CoordRect(0, 0, 30, 10)});
  EXPECT_EQ(forB.size(), 2u);

  // What was registered meanwhile waits for the next delivery.
  onDisplay = nullptr;
  displayed.clear();
  // The callback ran three times, once for a and twice for b, yet one call removes the window:
  // repeated registrations share one entry.
  EXPECT_TRUE(top->UnregisterViewForDisplayNotification(top.get()));
  EXPECT_FALSE(top->UnregisterViewForDisplayNotification(top.get()));
  EXPECT_FALSE(top->HasPendingDisplayNotifications());
  top->UpdateViewsForPendingDisplay(true);
  EXPECT_TRUE(displayed.empty());
  EXPECT_EQ(top->displayRequests, 1);
}

// View a is reached three ways: its own registration, the window's (35, 35, 5, 5) and the
// scheduled (0, 0, 40, 40). View b, which starts at 30, is reached by the last two. Each must
// still be prepared once.
TEST_F(PendingDisplayTest, PreparationAsksEveryViewUnderThePendingAreaOnceInPointerOrder) {
  std::vector<IView *> order;
  a->onPrepare = b->onPrepare = [&order](ProbeView &view) { order.push_back(&view); };
  top->RegisterViewForDisplayNotification(a.get(), CoordRect::kZero);
  top->RegisterViewForDisplayNotification(top.get(), {35, 35, 5, 5});
  top->ScheduleDisplayRect({0, 0, 40, 40});
  top->PrepareViewsForPendingDisplay();
  EXPECT_EQ(a->preparedForDisplay, 1);
  EXPECT_EQ(b->preparedForDisplay, 1);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(TopLevelBackEndTest, BackBufferNotificationsSurviveViewsLeavingWhileNotified) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto first = ProbeView::Make(), second = ProbeView::Make();
  top->RegisterViewBeforeBackBufferDisplayNotification(first.get());
  // A second registration of the same view adds nothing, as the count of 1 below shows.
  top->RegisterViewBeforeBackBufferDisplayNotification(first.get());
  top->RegisterViewBeforeBackBufferDisplayNotification(second.get());
  top->RegisterViewAfterBackBufferDisplayNotification(second.get());
  ITopLevelViewBackEnd *backEnd = top.get();
  // Both views unregister from inside their own notification, so the loop has to survive entries
  // vanishing while it runs; second must still get its turn after first has left.
  first->onBeforeBackBuffer = second->onBeforeBackBuffer = [backEnd](ProbeView &view) {
    backEnd->UnregisterViewBeforeBackBufferDisplayNotification(&view);
  };
  top->NotifyRegisteredViewsBeforeBackBufferDisplay();
  top->NotifyRegisteredViewsAfterBackBufferDisplay();
  // Nobody is left on the before list, so this round changes no count. The after list is separate
  // and still holds second.
  top->NotifyRegisteredViewsBeforeBackBufferDisplay();
  EXPECT_EQ(first->beforeBackBuffer, 1);
  EXPECT_EQ(second->beforeBackBuffer, 1);
  EXPECT_EQ(second->afterBackBuffer, 1);
  EXPECT_TRUE(top->UnregisterViewAfterBackBufferDisplayNotification(second.get()));
  EXPECT_FALSE(top->UnregisterViewAfterBackBufferDisplayNotification(second.get()));
}

TEST(TopLevelBackEndTest, TheImageCacheOwnsItsEntriesAndReplacesThemOnce) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  NSRef<NSImage *> picture = NSObject::make<NSImage>(NSMakeSize(4, 4));
  // The cache takes ownership of this raw pointer, so the test never deletes it.
  auto *old = new ImageCacheEntry(picture.get());
  top->AddImage("key", old);
  // One reference is the test's, the other the entry's; the count therefore tells whether the
  // entry is alive.
  EXPECT_EQ(CFGetRetainCount(picture.get()), 2);
  // Adding the entry already stored under the key must not delete it, or the cache would keep a
  // dangling pointer.
  top->AddImage("key", old);
  EXPECT_EQ(top->GetImage("key"), old);
  auto *replacement = new ImageCacheEntry(igColor(0, 1, 0, 1));
  // Replacing deletes the old entry, which gives back its reference to the picture; old must not
  // be used from here on.
  top->AddImage("key", replacement);
  EXPECT_EQ(CFGetRetainCount(picture.get()), 1);
  EXPECT_EQ(top->GetImage("key"), replacement);
  // Removing or asking for an unknown key does no harm; the lookup gives null.
  top->RemoveImage("absent");
  EXPECT_EQ(top->GetImage("absent"), nullptr);
  // This overload takes the entry from a unique_ptr, with the same ownership as the raw pointer.
  top->AddImage("other", std::make_unique<ImageCacheEntry>(picture.get()));
  EXPECT_EQ(CFGetRetainCount(picture.get()), 2);
  top->RemoveAllImages();
  EXPECT_EQ(top->GetImage("key"), nullptr);
  EXPECT_EQ(CFGetRetainCount(picture.get()), 1);
}

TEST(TopLevelBackEndTest, TheNativeScrollViewIsRetainedWhileHeld) {
  NSRef<NSView *> first = NSObject::make<NSView>(NSMakeRect(0, 0, 1, 1));
  NSRef<NSView *> second = NSObject::make<NSView>(NSMakeRect(0, 0, 1, 1));
  {
    auto top = TestTopLevelView::Make({0, 0, 100, 100});
    top->SetNativeScrollView(first.get());
    // Setting the same view again must not add a reference: the count stays at 2, the test's and
    // the window's.
    top->SetNativeScrollView(first.get());
    EXPECT_EQ(CFGetRetainCount(first.get()), 2);
    top->SetNativeScrollView(second.get());
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
    EXPECT_EQ(top->GetNativeScrollView(), second.get());
    // Null lets go of the held view without taking another.
    top->SetNativeScrollView(nullptr);
    EXPECT_EQ(CFGetRetainCount(second.get()), 1);
    // Left set on purpose: the window's destruction at the end of this scope has to release it,
    // which the last check confirms.
    top->SetNativeScrollView(second.get());
  }
  EXPECT_EQ(CFGetRetainCount(second.get()), 1);
}

TEST(TopLevelBackEndTest, TheDefaultsLeaveCoordinatesAndRenderingAlone) {
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  ITopLevelViewBackEnd &backEnd = *top;
  CoordPoint point(3, -4);
  // The negative width shows that the rectangle is handed back untouched, not normalised.
  CoordRect rect(1, 2, -3, 4);
  EXPECT_EQ(backEnd.GetNativeScreenCoordinatesFromPictorScreenCoordinates(point), point);
  EXPECT_EQ(backEnd.GetPictorScreenCoordinatesFromNativeScreenCoordinates(point), point);
  EXPECT_EQ(backEnd.GetNativeScreenBoundingRectFromPictorScreenBoundingRect(rect), rect);
  EXPECT_EQ(backEnd.GetPictorScreenBoundingRectFromNativeScreenBoundingRect(rect), rect);
  EXPECT_TRUE(backEnd.BeginRendering());
  EXPECT_EQ(backEnd.CreateDragObjectForView(top.get()), nullptr);
  EXPECT_EQ(top->CreateDragObject(), nullptr);
  EXPECT_EQ(backEnd.GetOwningPictor(), top->GetPictor());
}

} // namespace
