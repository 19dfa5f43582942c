// The views of the example scene, written as a host writes its own: a window that is its own
// top-level back end, filled and bordered boxes, a line of text, a picture, stripes, and a clip
// view that shows its source through a circle.
#pragma once

#include "views/core/BaseBackedView.h"
#include "views/core/ClipView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/graphics/IImage.h"
#include "views/graphics/igColor.h"

#include <memory>
#include <string>

// The window: a top-level view on a screen of the given pixels a point, filled with the ground.
class SceneWindow : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  static std::shared_ptr<SceneWindow> Make(const Zenth::CoordRect &bounds, float pixelsPerPoint,
                                           const igColor &ground);
  SceneWindow();

  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
  float GetPhysicalToLogicalPixelRatio() const override { return pixelsPerPoint_; }
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  float pixelsPerPoint_ = 1;
  igColor ground_;
};

// A box filled with a colour, inside a rounded border when it has one.
class FilledBox : public BaseBackedView {
public:
  static std::shared_ptr<FilledBox> Make(const Zenth::CoordRect &frame, const igColor &fill);
  void SetBorder(float width, const igColor &color, float cornerRadius);
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  igColor fill_;
  igColor border_;
  float borderWidth_ = 0;
  float cornerRadius_ = 0;
};

// One line of text at the view's left, its baseline 20 units below the top.
class TextLine : public BaseBackedView {
public:
  static std::shared_ptr<TextLine> Make(const Zenth::CoordRect &frame, std::string text,
                                        const igColor &color);
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  std::string text_;
  igColor color_;
};

// An image drawn into the view's bounds.
class PictureView : public BaseBackedView {
public:
  static std::shared_ptr<PictureView> Make(const Zenth::CoordRect &frame,
                                           std::unique_ptr<IImage> image);
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  std::unique_ptr<IImage> image_;
};

// Vertical stripes 10 units wide from the left edge, in two colours by turns.
class Stripes : public BaseBackedView {
public:
  static std::shared_ptr<Stripes> Make(const Zenth::CoordRect &frame, const igColor &first,
                                       const igColor &second);
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  igColor first_;
  igColor second_;
};

// Shows its source through the circle inscribed in its frame.
class RoundClip : public ClipView {
public:
  static std::shared_ptr<RoundClip> Make(const Zenth::CoordRect &frame);
  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;

private:
  // In the view's own units; a clip view keeps no bounds of its own.
  Zenth::CoordRect circleBounds_;
};
