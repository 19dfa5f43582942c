// Views a host keeps until its program ends: a view with a host view, made and committed, is
// destroyed only as the process exits, after main returns, by a static or by a thread_local of the
// main thread. Removing its host view then still queues a block on the native UI queue, at a time
// the thread's own state may already be gone; the valgrind run of this suite is what catches a
// write into freed memory there.
#include "views/core/BaseBackedView.h"
#include "views/queues/PTPerformQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Destroyed after main returns, after the main thread's thread_local objects.
std::shared_ptr<IView> keptByAStatic;
// Destroyed as the main thread ends, in the reverse order the thread's objects first came to use;
// this one is used before any queue is.
thread_local std::shared_ptr<IView> keptByAThreadLocal;

std::shared_ptr<IView> ViewWithAHostView() {
  std::shared_ptr<BaseBackedView> view = IView::Create<BaseBackedView>();
  view->SetExplicitBounds({0, 0, 100, 50});
  view->SetForceWantsNativeView(true);
  PTPerformQueue::nativeUIQueue()->commit();
  EXPECT_NE(view->GetNativeView_Platform(), nullptr);
  return view;
}

TEST(ViewsAtExit, AViewWithAHostViewMayBeDestroyedAsTheProgramEnds) {
  keptByAThreadLocal = nullptr;
  keptByAThreadLocal = ViewWithAHostView();
  keptByAStatic = ViewWithAHostView();
}

} // namespace
