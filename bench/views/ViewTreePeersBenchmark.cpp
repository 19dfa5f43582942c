// The view tree beside its nearest peers, alternating on the same data: looking views up by id
// beside a std::unordered_map, hit walks beside the AppKit stand-in's hitTest: over an NSView
// tree of the same shape, delivering pending display beside a pixman region built from the same
// rectangles, and mouse moves through the event system beside hitTest: finding the same targets.
// The MB/s columns of the first rows count millions of operations a second.
#include "bench/support/PeerComparison.h"
#include "views/core/BaseBackedView.h"
#include "views/core/EventSystem.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/Pictor.h"

#include <AppKit/NSView.h>

#include <pixman.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using Zenth::CoordRect;

// A flipped view, as the host's views are: frames keep the y axis of the view tree.
class FlippedView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

class BenchTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  BenchTopLevelView() { SetOrphaned(false); }
  ~BenchTopLevelView() override { RemoveAllChildren(); }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
};

std::shared_ptr<BaseBackedView> MakeView(const CoordRect &frame) {
  std::shared_ptr<BaseBackedView> view = IView::Create<BaseBackedView>();
  view->SetFrame(frame, CoordRect::kZero, Zenth::Coord::kZero);
  return view;
}

void BM_RegistryLookupOf100000Views(benchmark::State &state) {
  // A two-level tree: 100 groups of 999 views each, plus the groups and the root.
  auto root = MakeView({0, 0, 1000, 1000});
  std::vector<unsigned long long> ids{root->ID()};
  for (int group = 0; group < 100; ++group) {
    auto parent = MakeView({0, 0, 10, 10});
    root->AddChild(parent);
    ids.push_back(parent->ID());
    for (int leaf = 0; leaf < 999; ++leaf) {
      auto child = MakeView({0, 0, 1, 1});
      parent->AddChild(child);
      ids.push_back(child->ID());
    }
  }
  std::unordered_map<unsigned long long, IView *> peer;
  Pictor *pictor = Pictor::GetDefaultInstance();
  for (unsigned long long id : ids)
    peer[id] = pictor->ViewIfExists(id);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));

  std::size_t found = 0;
  bench_support::comparePeers(
      state, "views: 100,000 views looked up by id", "std::unordered_map", ids.size(),
      [&] {
        for (unsigned long long id : ids)
          found += pictor->ViewIfExists(id) != nullptr;
      },
      [&] {
        for (unsigned long long id : ids)
          found += peer.find(id)->second != nullptr;
      });
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_RegistryLookupOf100000Views)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HitWalkAt10000Points(benchmark::State &state) {
  // A 1000 x 1000 window of 10 x 10 panels of 10 x 10 cells, in both trees.
  auto top = IView::Create<BenchTopLevelView>();
  top->SetExplicitBounds({0, 0, 1000, 1000});
  NSRef<NSView *> window = NSObject::make<FlippedView>(NSMakeRect(0, 0, 1000, 1000));
  for (int panel = 0; panel < 100; ++panel) {
    CoordRect panelFrame((panel % 10) * 100 + 2, (panel / 10) * 100 + 2, 96, 96);
    auto view = MakeView(panelFrame);
    top->AddChild(view);
    NSRef<NSView *> native =
        NSObject::make<FlippedView>(NSMakeRect(panelFrame.x.Value(), panelFrame.y.Value(), 96, 96));
    window->addSubview(native.get());
    for (int cell = 0; cell < 100; ++cell) {
      CoordRect cellFrame((cell % 10) * 9.6 + 1, (cell / 10) * 9.6 + 1, 7.6, 7.6);
      view->AddChild(MakeView(cellFrame));
      native->addSubview(NSObject::make<FlippedView>(
                             NSMakeRect(cellFrame.x.Value(), cellFrame.y.Value(), 7.6, 7.6))
                             .get());
    }
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(0, 1000);
  std::vector<Zenth::CoordPoint> points(10000);
  for (Zenth::CoordPoint &point : points)
    point = {coordinate(random), coordinate(random)};

  std::size_t hits = 0;
  bench_support::comparePeers(
      state, "views: hit walk at 10,000 points", "NSView hitTest:", points.size(),
      [&] {
        for (const Zenth::CoordPoint &point : points)
          hits += top->GetViewHit(point) != top.get();
      },
      [&] {
        for (const Zenth::CoordPoint &point : points)
          hits += window->hitTest(NSMakePoint(point.x.Value(), point.y.Value())) != window.get();
      });
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitWalkAt10000Points)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PendingDisplayOf1000Registrations(benchmark::State &state) {
  // Ten host-view owners with a hundred small invalidations each.
  auto top = IView::Create<BenchTopLevelView>();
  top->SetExplicitBounds({0, 0, 2000, 2000});
  std::vector<std::shared_ptr<BaseBackedView>> owners;
  for (int owner = 0; owner < 10; ++owner) {
    owners.push_back(MakeView({owner * 200.0, 0, 200, 2000}));
    top->AddChild(owners.back());
  }
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(0, 190), y(0, 1990), extent(1, 24);
  struct Registration {
    IView *view;
    CoordRect rect;
  };
  std::vector<Registration> registrations;
  for (int index = 0; index < 1000; ++index)
    registrations.push_back(
        {owners[index % 10].get(), {x(random), y(random), extent(random), extent(random)}});
  top->UpdateViewsForPendingDisplay(false);

  std::size_t rectangles = 0;
  bench_support::comparePeers(
      state, "views: pending display of 1,000 registrations", "pixman region", registrations.size(),
      [&] {
        for (const Registration &registration : registrations)
          top->RegisterViewForDisplayNotification(registration.view, registration.rect);
        top->UpdateViewsForPendingDisplay(false);
      },
      [&] {
        // One region per owner, as the back end keeps one collection per registered view.
        for (const std::shared_ptr<BaseBackedView> &owner : owners) {
          pixman_region32_t region;
          pixman_region32_init(&region);
          for (const Registration &registration : registrations)
            if (registration.view == owner.get())
              pixman_region32_union_rect(
                  &region, &region, registration.rect.x.Floor().AsInt(),
                  registration.rect.y.Floor().AsInt(),
                  static_cast<unsigned>(registration.rect.width.Ceil().AsInt() + 1),
                  static_cast<unsigned>(registration.rect.height.Ceil().AsInt() + 1));
          int count = 0;
          pixman_region32_rectangles(&region, &count);
          rectangles += static_cast<std::size_t>(count);
          pixman_region32_fini(&region);
        }
      });
  benchmark::DoNotOptimize(rectangles);
}
BENCHMARK(BM_PendingDisplayOf1000Registrations)->Iterations(1)->Unit(benchmark::kMillisecond);

// A view that handles the pointer events it gets, as the host's views do.
class PointerCountingView : public BaseBackedView {
public:
  void OnMouseMove(const IMouseMoveEvent *) override { ++moves; }
  void OnMouseEnter(const IMouseEnterEvent *) override { ++crossings; }
  void OnMouseLeave(const IMouseLeaveEvent *) override { ++crossings; }
  std::size_t moves = 0;
  std::size_t crossings = 0;
};

void BM_MouseMovesThroughTwentyLevelsWithTenHooks(benchmark::State &state) {
  // Twenty nested levels, each 20 units inside its parent, each with a small leaf in its corner;
  // every level takes enter and leave events and shares them with its parent, so each move
  // tracks the whole chain up from the view under the pointer. Ten hook views see every event.
  auto top = IView::Create<BenchTopLevelView>();
  top->SetExplicitBounds({0, 0, 1000, 1000});
  NSRef<NSView *> window = NSObject::make<FlippedView>(NSMakeRect(0, 0, 1000, 1000));
  std::vector<std::shared_ptr<PointerCountingView>> views;
  IView *parent = top.get();
  NSView *nativeParent = window.get();
  double size = 1000;
  for (int level = 0; level < 20; ++level) {
    size -= 40;
    CoordRect leafFrame(2, 2, 10, 10), levelFrame(20, 20, size, size);
    for (const CoordRect &frame : {leafFrame, levelFrame}) {
      auto view = IView::Create<PointerCountingView>();
      view->SetFrame(frame, CoordRect::kZero, Zenth::Coord::kZero);
      view->SetDefaultCursorEnabled(true);
      parent->AddChild(view);
      views.push_back(view);
      nativeParent->addSubview(
          NSObject::make<FlippedView>(NSMakeRect(frame.x.Value(), frame.y.Value(),
                                                 frame.width.Value(), frame.height.Value()))
              .get());
    }
    parent = views.back().get();
    nativeParent = nativeParent->subviews().back().get();
  }
  std::vector<std::shared_ptr<BaseBackedView>> hooks;
  for (int hook = 0; hook < 10; ++hook) {
    hooks.push_back(MakeView({990.0 - hook, 990, 1, 1}));
    top->AddChild(hooks.back());
    hooks.back()->PushOntoEventHookChain();
  }
  std::mt19937 random(13);
  std::uniform_real_distribution<double> coordinate(0, 1000);
  std::vector<Zenth::CoordPoint> points(100000);
  for (Zenth::CoordPoint &point : points)
    point = {coordinate(random), coordinate(random)};

  EventSystem *events = Pictor::GetDefaultInstance()->GetEventSystem();
  std::size_t hits = 0;
  bench_support::comparePeerRates(
      state, "views: 100,000 mouse moves, 20 tracked levels, 10 hooks",
      "NSView hitTest:", static_cast<double>(points.size()), "moves",
      [&] {
        for (const Zenth::CoordPoint &point : points)
          events->SystemEventRelativeToView_MouseMove(top.get(), 0, point, 0, true);
      },
      [&] {
        for (const Zenth::CoordPoint &point : points)
          hits += window->hitTest(NSMakePoint(point.x.Value(), point.y.Value())) != window.get();
      });
  std::size_t moves = 0, crossings = 0;
  for (const auto &view : views) {
    moves += view->moves;
    crossings += view->crossings;
  }
  state.counters["crossings_per_move"] =
      static_cast<double>(crossings) / static_cast<double>(moves);
  benchmark::DoNotOptimize(hits);
  for (const auto &hook : hooks)
    hook->RemoveFromEventHookChain();
  events->CleanUp(true, top.get());
}
BENCHMARK(BM_MouseMovesThroughTwentyLevelsWithTenHooks)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
