// The registry of views by id: ids in order and never reused, look-ups of live, orphaned and
// destroyed views.
#include "ViewTestSupport.h"

#include "views/core/Pictor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Checks how Pictor numbers views and turns the numbers back into pointers. One family of look-ups
// answers for any live view, and the other also requires the view to sit under a top-level view.
// The first test can name exact ids because it starts from a fresh process; the rest share the
// default instance with other tests, so they use only ids read from views they made.
TEST(PictorRegistryDeathTest, FirstViewGetsIdOneAndTheTenthIdTenAcrossDeaths) {
  // A process of its own, so that no view was made before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsigned long long first = ProbeView::Make()->ID();
        for (int made = 2; made < 10; ++made)
          ProbeView::Make(); // each dies at once
        unsigned long long tenth = ProbeView::Make()->ID();
        std::fprintf(stderr, "ids %llu %llu\n", first, tenth);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "ids 1 10");
}

TEST(PictorRegistryTest, LooksUpLiveOrphanedAndDestroyedViews) {
  Pictor *pictor = Pictor::GetDefaultInstance();
  auto top = TestTopLevelView::Make({0, 0, 100, 100});
  auto shown = ProbeView::Make();
  top->AddChild(shown);
  auto orphan = ProbeView::Make();
  // The temporary view dies at the end of this statement, leaving an id that was valid once.
  unsigned long long destroyedID = ProbeView::Make()->ID();

  // The view field is what the plain look-ups should return. The flag narrows that for the
  // hierarchy variants: the orphan is found by ViewIfExists but comes back as null from them.
  struct Case {
    const char *name;
    unsigned long long id;
    IView *view;
    bool inTopLevelHierarchy;
  } cases[] = {
      {"shown", shown->ID(), shown.get(), true},
      {"orphaned", orphan->ID(), orphan.get(), false},
      {"destroyed", destroyedID, nullptr, false},
      {"never made", destroyedID + 1000000, nullptr, false},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(pictor->ViewExists(item.id), item.view != nullptr);
    EXPECT_EQ(pictor->ViewIfExists(item.id), item.view);
    EXPECT_EQ(pictor->ViewIfExistsAndIsNotInOrphanedHierarchy(item.id),
              item.inTopLevelHierarchy ? item.view : nullptr);
    EXPECT_EQ(pictor->ViewExistsAndIsNotInOrphanedHierarchy(item.id), item.inTopLevelHierarchy);
    EXPECT_EQ(IView::ViewByIDIfExists(item.id, pictor), item.view);
  }
  EXPECT_EQ(IView::ViewIfExistsAndIsNotInOrphanedHierarchy(shown->GetWeakSelf()), shown.get());
  EXPECT_EQ(IView::ViewIfExistsAndIsNotInOrphanedHierarchy(orphan->GetWeakSelf()), nullptr);
}

TEST(PictorRegistryTest, DestroyDefaultInstanceLeavesTheInstanceAndItsRegistry) {
  Pictor *before = Pictor::GetDefaultInstance();
  auto view = ProbeView::Make();
  // A view made before this call must still be found afterwards through the pointer taken earlier.
  Pictor::DestroyDefaultInstance();
  EXPECT_EQ(Pictor::GetDefaultInstance(), before);
  EXPECT_EQ(before->ViewIfExists(view->ID()), view.get());
}

TEST(PictorRegistryTest, NullViewsAreIgnored) {
  Pictor *pictor = Pictor::GetDefaultInstance();
  pictor->RemoveView(nullptr);
  pictor->AddViewVisibleNotification(nullptr);
  pictor->PostMessageToView(static_cast<IView *>(nullptr), nullptr, 0, 5, 0);
  pictor->SendMessageToView(static_cast<IView *>(nullptr), nullptr, 0, 5, true);
  // The drain is part of the check, as it would act on anything that the null post had queued.
  pictor->DispatchImmediateMessages();
}

} // namespace
