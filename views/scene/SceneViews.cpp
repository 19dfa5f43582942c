// The example scene's views.
#include "views/scene/SceneViews.h"

#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include <algorithm>
#include <utility>

using Zenth::CoordRect;

namespace {

// Bounds of the frame's size starting at (0, 0) give each view unscaled units measured from its
// own corner, which is why drawing and child frames need no offset of the parent.
void SetFrameOf(IView &view, const CoordRect &frame) {
  view.SetFrame(frame, {0, 0, frame.width, frame.height}, Zenth::Coord::kZero);
}

} // namespace

SceneWindow::SceneWindow() {
  // The host shows this window: the views below it are not orphaned.
  SetOrphaned(false);
}

// Create takes no arguments here, so the fields are filled in afterwards. The pixel ratio kept
// here is what GetPhysicalToLogicalPixelRatio answers, and so how --scale reaches the views.
std::shared_ptr<SceneWindow> SceneWindow::Make(const CoordRect &bounds, float pixelsPerPoint,
                                               const igColor &ground) {
  auto window = IView::Create<SceneWindow>();
  window->pixelsPerPoint_ = pixelsPerPoint;
  window->ground_ = ground;
  window->SetExplicitBounds(bounds);
  return window;
}

// The rect to redraw is ignored, here and in the other views: each paints its whole content every
// time.
void SceneWindow::DrawView(IGraphics *graphics, const CoordRect &) {
  graphics->SetFillColor(ground_);
  graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
}

std::shared_ptr<FilledBox> FilledBox::Make(const CoordRect &frame, const igColor &fill) {
  auto box = IView::Create<FilledBox>();
  box->fill_ = fill;
  SetFrameOf(*box, frame);
  return box;
}

// A width of 0 draws no border but still rounds the fill by the corner radius.
void FilledBox::SetBorder(float width, const igColor &color, float cornerRadius) {
  borderWidth_ = width;
  border_ = color;
  cornerRadius_ = cornerRadius;
}

// The border is not stroked: the whole bounds are filled in the border colour, then the inset area
// is covered with the fill. The border therefore lies wholly inside the frame, and a translucent
// fill would let its colour through.
void FilledBox::DrawView(IGraphics *graphics, const CoordRect &) {
  CoordRect bounds = GetBounds();
  if (borderWidth_ > 0) {
    graphics->SetFillColor(border_);
    graphics->FillRoundedRect(bounds, {cornerRadius_, cornerRadius_});
    bounds.Inset(borderWidth_, borderWidth_);
  }
  // Taking the border's width off the radius keeps the two curves concentric: the panel's 10 and 3
  // give 7. A border at least as wide as the radius gives a square inner corner.
  const double inner = std::max(0.0, static_cast<double>(cornerRadius_ - borderWidth_));
  graphics->SetFillColor(fill_);
  if (inner > 0)
    graphics->FillRoundedRect(bounds, {inner, inner});
  else
    graphics->DrawRect(kDrawModeFillNonZero, bounds);
}

std::shared_ptr<TextLine> TextLine::Make(const CoordRect &frame, std::string text,
                                         const igColor &color) {
  auto line = IView::Create<TextLine>();
  line->text_ = std::move(text);
  line->color_ = color;
  SetFrameOf(*line, frame);
  return line;
}

void TextLine::DrawView(IGraphics *graphics, const CoordRect &) {
  const CoordRect bounds = GetBounds();
  graphics->SetTextColor(color_);
  // The y passed is the baseline, not the top of the text; 20 matches the printed layout rules.
  graphics->DrawUTF8TextAt({bounds.x, bounds.y + 20}, text_.c_str());
}

std::shared_ptr<PictureView> PictureView::Make(const CoordRect &frame,
                                               std::unique_ptr<IImage> image) {
  auto view = IView::Create<PictureView>();
  view->image_ = std::move(image);
  SetFrameOf(*view, frame);
  return view;
}

// A view made with a null image draws nothing.
void PictureView::DrawView(IGraphics *graphics, const CoordRect &) {
  if (image_)
    graphics->DrawImage(GetBounds(), image_.get());
}

std::shared_ptr<Stripes> Stripes::Make(const CoordRect &frame, const igColor &first,
                                       const igColor &second) {
  auto stripes = IView::Create<Stripes>();
  stripes->first_ = first;
  stripes->second_ = second;
  SetFrameOf(*stripes, frame);
  return stripes;
}

void Stripes::DrawView(IGraphics *graphics, const CoordRect &) {
  constexpr double kStripe = 10;
  const CoordRect bounds = GetBounds();
  int index = 0;
  for (double left = 0; left < static_cast<double>(bounds.width); left += kStripe, ++index) {
    graphics->SetFillColor(index % 2 == 0 ? first_ : second_);
    // The last stripe is cut at the right edge: a width of 26 gives stripes of 10, 10 and 6.
    const double width = std::min(kStripe, static_cast<double>(bounds.width) - left);
    graphics->DrawRect(kDrawModeFillNonZero, {bounds.x + left, bounds.y, width, bounds.height});
  }
}

// The circle is stored here because DrawView cannot ask a clip view for its bounds. A frame that
// is not square would give an ellipse.
std::shared_ptr<RoundClip> RoundClip::Make(const CoordRect &frame) {
  auto clip = IView::Create<RoundClip>();
  clip->circleBounds_ = {0, 0, frame.width, frame.height};
  SetFrameOf(*clip, frame);
  return clip;
}

// The disc is the shape the source shows through, so its solid fill matters rather than its being
// black.
void RoundClip::DrawView(IGraphics *graphics, const CoordRect &) {
  graphics->SetFillColor(igColor::kBlack);
  graphics->BeginPath();
  graphics->AddEllipseInRect(circleBounds_);
  graphics->DrawPath(kDrawModeFillNonZero);
}
