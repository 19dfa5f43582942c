// Closing a window in any state: a host's window view that is its own back end (whichever base it
// names first), or one whose back end is a separate object that dies before the views, is
// destroyed with children several levels deep, host views, a mouse capture, pending display and
// blocks still waiting on the native UI queue, and nothing it leaves behind reaches freed memory.
// The host windows here do nothing in their destructors, as a host following the guide writes
// them; the sanitizer and valgrind runs of this suite are what catch a use after free.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/EventSystem.h"
#include "views/core/Pictor.h"
#include "views/queues/PTPerformQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const igColor kBlue(0, 0, 1, 1);

// The window's own AppKit view, as a host sets it on its top-level view.
NSRef<FlippedContentView *> MakeContentView() {
  return NSObject::make<FlippedContentView>(NSMakeRect(0, 0, 300, 200));
}

// The host's window view as the guide describes it: the view first, its back end second, so that
// C++ destroys the back end before the view removes its children.
class ViewFirstWindow : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  ViewFirstWindow() { SetOrphaned(false); }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
};

// The same with the bases the other way round: the views go while the back end still lives.
class BackEndFirstWindow : public ITopLevelViewBackEnd, public BaseBackedView {
public:
  BackEndFirstWindow() { SetOrphaned(false); }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
};

// A back end that is an object of its own.
class SeparateBackEnd : public ITopLevelViewBackEnd {
public:
  explicit SeparateBackEnd(IView *window) : window_(window) {}
  Pictor *GetOwningPictor() override { return window_->GetPictor(); }

private:
  IView *window_;
};

// A window view whose back end is that separate object, which the host may let go first.
class SeparatelyBackedWindow : public BaseBackedView {
public:
  SeparatelyBackedWindow() : backEnd_(std::make_unique<SeparateBackEnd>(this)) {
    SetOrphaned(false);
  }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return backEnd_.get(); }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return backEnd_.get(); }
  void CloseBackEnd() { backEnd_.reset(); }

private:
  std::unique_ptr<SeparateBackEnd> backEnd_;
};

void CommitNativeUI() {
  PTPerformQueue::nativeUIQueue()->commit();
}

// The smallest host that shows the fault: a window with a host view, one child that asked to be
// redrawn, the child let go, then the window.
template <class Window> void RunTheSmallHost() {
  NSRef<FlippedContentView *> content = MakeContentView();
  {
    std::shared_ptr<Window> window = IView::Create<Window>();
    window->SetExplicitBounds({0, 0, 300, 200});
    window->SetNativeView(static_cast<NSObject *>(content.get()));
    std::shared_ptr<DrawnView> child = DrawnView::Make({10, 10, 50, 40}, kBlue, false);
    window->AddChild(child);
    child->NeedsDisplay(false);
    child.reset();
    window.reset();
  }
  CommitNativeUI();
}

TEST(WindowTeardown, TheSmallHostClosesItsWindowWithAChildWaitingForDisplay) {
  RunTheSmallHost<ViewFirstWindow>();
  RunTheSmallHost<BackEndFirstWindow>();
  RunTheSmallHost<SeparatelyBackedWindow>();
}

// What the window holds when it dies, and what the host does with what is left afterwards.
struct WindowState {
  const char *name;
  // Builds the state under the window; answers the views the host itself keeps.
  std::function<std::vector<std::shared_ptr<IView>>(IView &window)> prepare;
  // Runs after the window died.
  std::function<void(std::vector<std::shared_ptr<IView>> &kept)> afterwards;
};

std::shared_ptr<DrawnView> AddDrawn(IView &parent, const Zenth::CoordRect &frame, bool hostView) {
  std::shared_ptr<DrawnView> view = DrawnView::Make(frame, kBlue, hostView);
  parent.AddChild(view);
  return view;
}

std::vector<WindowState> WindowStates() {
  return {
      {"children several levels deep, some with host views",
       [](IView &window) {
         IView *parent = &window;
         for (int level = 0; level < 5; ++level) {
           std::shared_ptr<DrawnView> view =
               AddDrawn(*parent, {5, 5, 200.0 - 20 * level, 150.0 - 20 * level}, level % 2 == 1);
           AddDrawn(*view, {1, 1, 4, 4}, level == 2);
           view->NeedsDisplay(false);
           parent = view.get();
         }
         return std::vector<std::shared_ptr<IView>>{};
       },
       [](std::vector<std::shared_ptr<IView>> &) { CommitNativeUI(); }},
      {"a child with a host view, placed by AppKit",
       [](IView &window) {
         std::shared_ptr<DrawnView> child = AddDrawn(window, {10, 10, 80, 60}, true);
         child->SynchNativeView();
         CommitNativeUI();
         child->NeedsDisplayInRect({0, 0, 10, 10}, false);
         return std::vector<std::shared_ptr<IView>>{};
       },
       [](std::vector<std::shared_ptr<IView>> &) { CommitNativeUI(); }},
      {"a child that holds the mouse capture",
       [](IView &window) {
         std::shared_ptr<DrawnView> child = AddDrawn(window, {10, 10, 80, 60}, false);
         Pictor::GetDefaultInstance()->GetEventSystem()->CaptureMouseForView(child.get(), false);
         return std::vector<std::shared_ptr<IView>>{};
       },
       [](std::vector<std::shared_ptr<IView>> &) {
         EventSystem *events = Pictor::GetDefaultInstance()->GetEventSystem();
         EXPECT_EQ(events->GetViewWithMouseCapture(), nullptr);
         EXPECT_FALSE(events->IsMouseCaptured());
       }},
      {"a captured child the host keeps, with pending display and a host view",
       [](IView &window) {
         std::shared_ptr<DrawnView> middle = AddDrawn(window, {10, 10, 200, 150}, true);
         std::shared_ptr<DrawnView> child = AddDrawn(*middle, {10, 10, 80, 60}, true);
         child->SynchNativeView();
         child->NeedsDisplay(false);
         middle->NeedsDisplay(false);
         Pictor::GetDefaultInstance()->GetEventSystem()->CaptureMouseForView(child.get(), false);
         return std::vector<std::shared_ptr<IView>>{child};
       },
       [](std::vector<std::shared_ptr<IView>> &kept) {
         IView &child = *kept.front();
         EXPECT_TRUE(child.IsOrphaned());
         // The blocks that placed the host views held the middle view until they ran.
         CommitNativeUI();
         EXPECT_EQ(child.GetParent(), nullptr);
         EXPECT_EQ(child.GetTopLevelViewBackEnd(), nullptr);
         child.NeedsDisplay(true);
         child.SetFrame({1, 1, 20, 20}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
         child.RemoveFromParent();
         CommitNativeUI();
       }},
      {"blocks on the native UI queue not yet committed",
       [](IView &window) {
         std::shared_ptr<DrawnView> child = AddDrawn(window, {10, 10, 80, 60}, true);
         std::shared_ptr<DrawnView> inner = AddDrawn(*child, {5, 5, 20, 20}, true);
         CommitNativeUI();
         child->SetVisible(false);
         inner->SetFrame({6, 6, 10, 10}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
         std::weak_ptr<IView> weakChild = child;
         PTPerformQueue::nativeUIQueue()->addBlock([weakChild] {
           if (std::shared_ptr<IView> alive = weakChild.lock())
             alive->NeedsDisplay(false);
         });
         return std::vector<std::shared_ptr<IView>>{};
       },
       [](std::vector<std::shared_ptr<IView>> &) { CommitNativeUI(); }},
  };
}

// Closes a window of the kind in each state; `closeBackEnd` lets a separate back end go first.
template <class Window>
void CloseWindowsInEveryState(const std::function<void(Window &)> &closeBackEnd) {
  for (const WindowState &state : WindowStates()) {
    SCOPED_TRACE(state.name);
    NSRef<FlippedContentView *> content = MakeContentView();
    std::vector<std::shared_ptr<IView>> kept;
    std::weak_ptr<IView> watched;
    {
      std::shared_ptr<Window> window = IView::Create<Window>();
      window->SetExplicitBounds({0, 0, 300, 200});
      window->SetNativeView(static_cast<NSObject *>(content.get()));
      kept = state.prepare(*window);
      watched =
          window->GetChildren().empty() ? std::weak_ptr<IView>() : window->GetChildren().front();
      if (closeBackEnd) {
        closeBackEnd(*window);
        // The views go on without it: display asked for now reaches no back end.
        for (const std::shared_ptr<IView> &child : window->GetChildren())
          child->NeedsDisplay(false);
        window->NeedsDisplay(false);
        EXPECT_EQ(window->GetTopLevelViewBackEnd(), nullptr);
      }
    }
    state.afterwards(kept);
    kept.clear();
    // Blocks still waiting on the queue may hold views until they have run.
    CommitNativeUI();
    EXPECT_TRUE(watched.expired());
  }
}

TEST(WindowTeardown, AWindowViewThatIsItsOwnBackEndClosesInEveryState) {
  CloseWindowsInEveryState<ViewFirstWindow>(nullptr);
  CloseWindowsInEveryState<BackEndFirstWindow>(nullptr);
}

TEST(WindowTeardown, ASeparateBackEndMayDieBeforeItsViewsInEveryState) {
  CloseWindowsInEveryState<SeparatelyBackedWindow>(
      [](SeparatelyBackedWindow &window) { window.CloseBackEnd(); });
}

TEST(WindowTeardown, AViewMovedToAnotherWindowForgetsTheBackEndOfTheOneThatClosed) {
  std::shared_ptr<ViewFirstWindow> second = IView::Create<ViewFirstWindow>();
  second->SetExplicitBounds({0, 0, 300, 200});
  std::shared_ptr<DrawnView> child = DrawnView::Make({10, 10, 50, 40}, kBlue, false);
  {
    std::shared_ptr<ViewFirstWindow> first = IView::Create<ViewFirstWindow>();
    first->SetExplicitBounds({0, 0, 300, 200});
    first->AddChild(child);
    EXPECT_EQ(child->GetTopLevelViewBackEnd(), first.get());
  }
  EXPECT_EQ(child->GetTopLevelViewBackEnd(), nullptr);
  second->AddChild(child);
  EXPECT_EQ(child->GetTopLevelViewBackEnd(), second.get());
  EXPECT_EQ(child->GetTopMostView(), second.get());
}

} // namespace
