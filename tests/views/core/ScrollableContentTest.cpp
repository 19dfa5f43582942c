// The scrollable content view: its limits, clamped and pixel-snapped positions, what a scroll
// redraws, and the document view it adopts or makes.
#include "ViewTestSupport.h"

#include "views/core/CVCompositeDocumentView.h"
#include "views/core/CVScrollableContent.h"

#include <gtest/gtest.h>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;

class CountingDelegate : public IScrollableContentViewDelegate {
public:
  void OnAboutToScrollInteractively() override {}
  void OnScrollableContentViewScrollPositionHasChanged() override { ++changes; }
  void OnEndedInteractiveScrolling() override {}
  int changes = 0;
};

// A window whose screen has two physical pixels to a unit.
class RetinaTopLevelView : public TestTopLevelView {
public:
  float GetPhysicalToLogicalPixelRatio() const override { return 2.0f; }
};

// Notes what its descendants ask to have scrolled into view.
class ScrollRequestWitness : public BaseBackedView {
public:
  struct Request {
    CoordRect rect;
    IView *view;
    bool flag;
  };
  void ScrollRectOfDescendentViewToVisible(const CoordRect &rect, IView *view, bool flag) override {
    requests.push_back({rect, view, flag});
  }
  std::vector<Request> requests;
};

class ScrollableContentTest : public testing::Test {
protected:
  // A 300 x 200 viewport at (10, 10) in the window, on a 1000 x 800 document.
  void Place(const std::shared_ptr<TestTopLevelView> &window) {
    window->SetExplicitBounds({0, 0, 400, 300});
    content->SetFrame({10, 10, 300, 200}, CoordRect::kZero, Zenth::Coord::kZero);
    window->AddChild(content);
    content->Init(nullptr, &delegate);
    content->SetDocumentBounds({0, 0, 1000, 800});
  }

  std::shared_ptr<TestTopLevelView> top = IView::Create<TestTopLevelView>();
  std::shared_ptr<CVScrollableContent> content = IView::Create<CVScrollableContent>();
  CountingDelegate delegate;
};

TEST_F(ScrollableContentTest, PositionsStayWithinTheLimitsOfTheDocument) {
  Place(top);
  EXPECT_EQ(content->GetMinScrollPos(), CoordPoint(0, 0));
  EXPECT_EQ(content->GetMaxScrollPos(), CoordPoint(700, 600));
  content->ScrollTo({10, 10}, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(10, 10));
  content->Scroll({-50, 900}, false, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(0, 600));
  EXPECT_EQ(delegate.changes, 2);

  content->Scroll({0, 0}, false, false);
  EXPECT_EQ(delegate.changes, 2) << "a zero delta is ignored";
  content->Scroll({100, -100}, true, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(0, 600)) << "the position is kept";
  EXPECT_EQ(delegate.changes, 3) << "and the delegate still hears of it";

  // A document smaller than the viewport cannot scroll from its origin.
  content->ScrollTo({0, 0}, false);
  content->SetDocumentBounds({0, 0, 100, 50});
  EXPECT_EQ(content->GetMaxScrollPos(), CoordPoint(0, 0));
  content->Scroll({30, 30}, false, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(0, 0));
}

TEST_F(ScrollableContentTest, PositionsSnapToPhysicalPixels) {
  auto retina = IView::Create<RetinaTopLevelView>();
  Place(retina);
  content->ScrollTo({0.3, 0.7}, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(0.5, 0.5));
  content->ScrollTo({10.2, 20.8}, false);
  EXPECT_EQ(content->GetCurScrollPos(), CoordPoint(10, 21));
}

TEST_F(ScrollableContentTest, AScrollRedrawsWhatItExposesOrEverythingVisible) {
  Place(top);
  struct Case {
    CoordPoint delta;
    bool exposedOnly;
    std::vector<CoordRect> registered; // in the window's terms
  };
  const Case cases[] = {
      // Down by 10: the 10-unit strip at the bottom of the viewport.
      {{0, 10}, true, {{10, 200, 300, 10}}},
      // Left by 10 (from x = 10 back to 0): the strip at the left.
      {{-10, 0}, true, {{10, 10, 10, 200}}},
      // Diagonally: the band below, then the part at the right.
      {{20, 10}, true, {{290, 10, 20, 190}, {10, 200, 300, 10}}},
      // Farther than the viewport is high: everything visible.
      {{0, 250}, true, {{10, 10, 300, 200}}},
      // Not asked to limit the redraw: everything visible.
      {{0, 10}, false, {{10, 10, 300, 200}}},
  };
  content->ScrollTo({10, 0}, false);
  for (const Case &c : cases) {
    top->registrations.clear();
    content->Scroll(c.delta, false, c.exposedOnly);
    std::vector<CoordRect> registered;
    for (const auto &[view, rect] : top->registrations)
      registered.push_back(rect);
    EXPECT_EQ(registered, c.registered)
        << "scroll by " << c.delta.x.Value() << ", " << c.delta.y.Value();
  }
}

TEST_F(ScrollableContentTest, TheContentViewIsNeverHitAndMakesOrAdoptsItsDocument) {
  Place(top);
  EXPECT_FALSE(content->HitTest(CoordPoint{5, 5}));
  EXPECT_FALSE(content->HitTest(CoordRect{0, 0, 300, 200}, false));
  EXPECT_FALSE(content->WantsNativeView());
  auto *made = dynamic_cast<CVCompositeDocumentView *>(content->GetDocumentView());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetChildrenRenderingPolicy(), 2);
  EXPECT_EQ(made->GetParent(), content.get());
  EXPECT_EQ(content->GetDocumentBounds(), CoordRect(0, 0, 1000, 800));

  auto own = ProbeView::Make({0, 0, 500, 500});
  auto other = IView::Create<CVScrollableContent>();
  other->Init(own.get(), nullptr);
  EXPECT_EQ(other->GetDocumentView(), own.get());
  EXPECT_EQ(own->GetParent(), other.get());
  other->Scroll({0, 5}, false, false); // no delegate to tell
}

TEST_F(ScrollableContentTest, ADescendantsRectangleIsPassedOnThenThePartInTheContentView) {
  auto witness = IView::Create<ScrollRequestWitness>();
  witness->SetExplicitBounds({0, 0, 400, 300});
  content->SetFrame({10, 10, 300, 200}, CoordRect::kZero, Zenth::Coord::kZero);
  witness->AddChild(content);
  content->Init(nullptr, &delegate);
  content->SetDocumentBounds({0, 0, 1000, 800});
  auto row = ProbeView::Make({0, 150, 300, 100});
  content->GetDocumentView()->AddChild(row);

  content->ScrollRectOfDescendentViewToVisible({0, 0, 300, 100}, row.get(), true);
  ASSERT_EQ(witness->requests.size(), 2u);
  EXPECT_EQ(witness->requests[0].view, row.get());
  EXPECT_EQ(witness->requests[0].rect, CoordRect(0, 0, 300, 100));
  EXPECT_EQ(witness->requests[1].view, content.get());
  EXPECT_EQ(witness->requests[1].rect, CoordRect(0, 150, 300, 50)) << "cut to the content view";
  EXPECT_TRUE(witness->requests[1].flag);

  witness->requests.clear();
  content->ScrollRectOfDescendentViewToVisible({0, 0, 300, 100}, row.get(), false);
  content->ScrollRectOfDescendentViewToVisible({0, 0, 10, 10}, content.get(), true);
  EXPECT_EQ(witness->requests.size(), 2u) << "only passed on, without a flag or from itself";
}

} // namespace
