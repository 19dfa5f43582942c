// Views a host keeps until its program ends: a view with a host view, made and committed, and a
// window with children that have host views and wait for display, are destroyed only as the
// process exits, after main returns, by a static or by a thread_local of the main thread. Leaving
// the registry and removing their host views then still reach the view-system object and the
// native UI queue, at a time the thread's own state and other statics may already be gone; the
// sanitizer and valgrind runs of this suite are what catch a use of freed memory there.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/BaseBackedView.h"
#include "views/queues/PTPerformQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Destroyed after main returns, after the main thread's thread_local objects.
std::shared_ptr<IView> viewKeptByAStatic;
std::shared_ptr<HostedTopLevelView> windowKeptByAStatic;
// Destroyed as the main thread ends, in the reverse order the thread's objects first came to use;
// this one is used before any queue is.
thread_local std::shared_ptr<IView> viewKeptByAThreadLocal;

std::shared_ptr<IView> ViewWithAHostView() {
  std::shared_ptr<BaseBackedView> view = IView::Create<BaseBackedView>();
  view->SetExplicitBounds({0, 0, 100, 50});
  view->SetForceWantsNativeView(true);
  PTPerformQueue::nativeUIQueue()->commit();
  EXPECT_NE(view->GetNativeView_Platform(), nullptr);
  return view;
}

std::shared_ptr<HostedTopLevelView> WindowWithHostViewsWaitingForDisplay() {
  std::shared_ptr<HostedTopLevelView> window = HostedTopLevelView::Make(300, 200);
  std::shared_ptr<DrawnView> child = DrawnView::Make({10, 10, 100, 80}, igColor(0, 0, 1, 1));
  window->AddChild(child);
  std::shared_ptr<DrawnView> inner = DrawnView::Make({5, 5, 20, 20}, igColor(1, 0, 0, 1));
  child->AddChild(inner);
  child->SynchNativeView();
  inner->SynchNativeView();
  PTPerformQueue::nativeUIQueue()->commit();
  inner->NeedsDisplay(false);
  return window;
}

TEST(ViewsAtExit, ViewsWithHostViewsMayBeDestroyedAsTheProgramEnds) {
  viewKeptByAThreadLocal = nullptr;
  viewKeptByAThreadLocal = ViewWithAHostView();
  viewKeptByAStatic = ViewWithAHostView();
  windowKeptByAStatic = WindowWithHostViewsWaitingForDisplay();
}

} // namespace
