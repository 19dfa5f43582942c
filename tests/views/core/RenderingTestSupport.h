// Doubles for the rendering tests: a graphics that records the calls a rendering pass makes, and
// a view that notes its drawing there and fills its bounds, so that the same tree serves the
// call-order tests and the pixel tests.
#pragma once

#include "ViewTestSupport.h"

#include "views/core/BaseBackedView.h"
#include "views/graphics/NullGraphics.h"

#include <memory>
#include <string>
#include <vector>

// "(x, y, width, height)" with the shortest exact numbers.
std::string RectText(const Zenth::CoordRect &rect);

// Records pushes, pops, clips and transforms as text lines, and the draws views note.
class RecordingGraphics : public NullGraphics {
public:
  void PushState() override;
  void PopState() override;
  void IntersectClipRect(const Zenth::CoordRect &rect) override;
  void IntersectClipPolygon(const Zenth::CoordPoint *points, unsigned long long count) override;
  void ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) override;

  // Forgets what was recorded and the printing switch, for the next case.
  void Reset();
  // The lines that start with the prefix, in order.
  std::vector<std::string> Lines(const std::string &prefix) const;

  std::vector<std::string> log;
  // Pushes not yet popped; never negative in a balanced pass.
  int depth = 0;
  int lowestDepth = 0;
};

// A view with explicit bounds that records what the pass does to it.
class RenderProbe : public BaseBackedView {
public:
  static std::shared_ptr<RenderProbe> Make(const std::string &name, const Zenth::CoordRect &frame,
                                           const igColor &fill = igColor::kBlack);

  // Notes "draw NAME (rect)" in a recording graphics and fills the bounds with the fill colour.
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;
  void ViewDidRender() override { ++renders; }

  using BaseView::SetChildrenRenderingPolicy;
  using BaseView::SetImageCacheDisabled;

  std::string name;
  igColor fill;
  int draws = 0;
  int renders = 0;
  // The view-system object's rendering graphics while the view drew.
  IGraphics *renderingGraphicsWhileDrawing = nullptr;
  // The render context the graphics pointed at while the view drew.
  const ViewRenderContext *renderContextWhileDrawing = nullptr;
  // Whether the graphics said it drew an image of views.
  bool drewIntoImageOfViews = false;
};

// A window whose screen shows the given number of pixels a point.
class WindowOfRatio : public TestTopLevelView {
public:
  static std::shared_ptr<WindowOfRatio> Make(const Zenth::CoordRect &bounds, float ratio = 1) {
    auto view = IView::Create<WindowOfRatio>();
    view->SetExplicitBounds(bounds);
    view->ratio = ratio;
    return view;
  }
  float GetPhysicalToLogicalPixelRatio() const override { return ratio; }
  float ratio = 1;
};
