// The records of a generic graphics recording: each keeps the arguments of one drawing call,
// owning copies of whatever the caller may free (points, text, styles, layouts, images), and makes
// the same call again on a target.
#pragma once

#include "views/graphics/IGraphics.h"
#include "views/graphics/IGraphicsTextLayout.h"
#include "views/graphics/IGraphicsTextStyle.h"
#include "views/graphics/IImage.h"
#include "views/graphics/ImagedBox.h"

#include <memory>
#include <vector>

namespace GenericGraphicsRecording {

// A record is built when a call is recorded and replayed later, possibly on another graphics. The
// replays here reassign none of their own members, so one record can be played more than once.
class GGRecord {
public:
  // Virtual because derived records own clones and vectors, which must be freed when a record is
  // deleted through this base.
  virtual ~GGRecord() = default;
  // The target is lent for the call and must not be null; the records use it without a test.
  virtual void Playback(IGraphics *target) = 0;
  // The replay when Playback has mapped the recording's bounds onto a destination; only
  // transforms replay differently.
  virtual void PlaybackMapped(IGraphics *target, const Zenth::Coord3x3Matrix &) {
    // The mapping can be ignored here: coordinates go to the target as recorded, and the target's
    // current transform, which already holds the mapping, places them. The call is virtual, so it
    // reaches the derived record's own Playback.
    Playback(target);
  }
};

// Holds the one argument that the three text records share; the subclasses differ in which
// RenderText overload they call.
class GGRecord_RenderText_Base : public GGRecord {
protected:
  explicit GGRecord_RenderText_Base(const Zenth::CoordPoint &point) : point_(point) {}
  Zenth::CoordPoint point_;
};

// A text in a style; a text of no code units replays as nothing.
class GGRecord_RenderText_1 : public GGRecord_RenderText_Base {
public:
  // The text must have at least length readable code units. Style and text are both copied, so the
  // caller may change or free them as soon as this returns.
  GGRecord_RenderText_1(const IGraphicsTextStyle &style, const Zenth::CoordPoint &point,
                        const char16_t *text, unsigned int value, unsigned int length);
  void Playback(IGraphics *target) override;

private:
  // Owned clone, which also makes the record impossible to copy.
  std::unique_ptr<IGraphicsTextStyle> style_;
  std::vector<char16_t> text_;
  // Passed back to the target exactly as it was recorded.
  unsigned int value_;
  // Equal to text_.size(), since the constructor copies that many units or none.
  unsigned int length_;
};

// Keeps the two-argument layout call distinct from GGRecord_RenderText_3, so the replay reaches
// the same overload as the recorded call rather than inventing a value.
class GGRecord_RenderText_2 : public GGRecord_RenderText_Base {
public:
  GGRecord_RenderText_2(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point)
      : GGRecord_RenderText_Base(point), layout_(layout.Clone()) {}
  void Playback(IGraphics *target) override { target->RenderText(*layout_, point_); }

private:
  // A clone taken at recording time, so later changes to the caller's layout do not show in the
  // replay.
  std::unique_ptr<IGraphicsTextLayout> layout_;
};

class GGRecord_RenderText_3 : public GGRecord_RenderText_Base {
public:
  // Same as GGRecord_RenderText_2 but with a value, which selects the three-argument overload on
  // replay.
  GGRecord_RenderText_3(const IGraphicsTextLayout &layout, const Zenth::CoordPoint &point,
                        unsigned int value)
      : GGRecord_RenderText_Base(point), layout_(layout.Clone()), value_(value) {}
  void Playback(IGraphics *target) override { target->RenderText(*layout_, point_, value_); }

private:
  std::unique_ptr<IGraphicsTextLayout> layout_;
  unsigned int value_;
};

// Sets paint state and draws nothing itself; it has to be replayed before the gradient drawing
// that relies on it.
class GGRecord_SetGradient : public GGRecord {
public:
  GGRecord_SetGradient(igGradientType type, const igGradient &gradient,
                       const Zenth::CoordPoint &start, const Zenth::CoordPoint &end);
  void Playback(IGraphics *target) override { target->SetGradient(type_, gradient_, start_, end_); }

private:
  igGradientType type_;
  // Rebuilt stop by stop in the constructor rather than copied whole, so it carries the colours
  // and positions of the source gradient.
  igGradient gradient_;
  Zenth::CoordPoint start_;
  Zenth::CoordPoint end_;
};

// The fill colour or the stroke colour.
class GGRecord_SetColor : public GGRecord {
public:
  GGRecord_SetColor(bool fill, const igColor &color) : fill_(fill), color_(color) {}
  void Playback(IGraphics *target) override;
  // The reference points into the record and is valid as long as the record lives. It does not
  // tell whether the colour is for fill or stroke.
  const igColor &GetColor() const { return color_; }

private:
  // True sends the colour to SetFillColor, false to SetStrokeColor.
  bool fill_;
  igColor color_;
};

class GGRecord_SetLineDash : public GGRecord {
public:
  // The dashes are taken by value and handed to the target by value again, so a replay leaves the
  // stored array as it was.
  GGRecord_SetLineDash(igDashArray dashes, float phase) : dashes_(dashes), phase_(phase) {}
  void Playback(IGraphics *target) override { target->SetLineDash(dashes_, phase_); }

private:
  igDashArray dashes_;
  float phase_;
};

// The mode goes to the target unreduced, unlike in GGRecord_DrawPath. The fields are protected so
// that GGRecord_DrawGradientRect can reuse them.
class GGRecord_DrawRect : public GGRecord {
public:
  GGRecord_DrawRect(int mode, const Zenth::CoordRect &rect) : mode_(mode), rect_(rect) {}
  void Playback(IGraphics *target) override { target->DrawRect(mode_, rect_); }

protected:
  int mode_;
  Zenth::CoordRect rect_;
};

class GGRecord_DrawGradientRect : public GGRecord_DrawRect {
public:
  // The fixed int type lets the enum hold other values through a cast; Playback ignores those.
  enum Kind : int { kLinear = 0, kRadial = 1 };
  GGRecord_DrawGradientRect(int mode, const Zenth::CoordRect &rect, Kind kind)
      : GGRecord_DrawRect(mode, rect), kind_(kind) {}
  void Playback(IGraphics *target) override;

private:
  Kind kind_;
};

class GGRecord_DrawPoly : public GGRecord {
public:
  // Copies the half-open range from points to points + count, so a count of 3 reads points[0] to
  // points[2]. The caller's array may go away afterwards.
  GGRecord_DrawPoly(int mode, const Zenth::CoordPoint *points, unsigned long count)
      : mode_(mode), points_(points, points + count) {}
  void Playback(IGraphics *target) override {
    // For a count of 0 the call is still made, with size 0 and a data pointer that may be null.
    target->DrawPoly(mode_, points_.data(), points_.size());
  }

private:
  int mode_;
  std::vector<Zenth::CoordPoint> points_;
};

// Text colour has a setter of its own on the target, so the fill flag of GGRecord_SetColor does
// not cover it.
class GGRecord_SetTextColor : public GGRecord {
public:
  explicit GGRecord_SetTextColor(const igColor &color) : color_(color) {}
  void Playback(IGraphics *target) override { target->SetTextColor(color_); }

private:
  igColor color_;
};

// Replayed under a mapping B of the bounds onto a destination as B x matrix x B^-1, so that the
// matrix acts in the recording's own coordinates, before the mapping.
class GGRecord_ConcatenateAffineTransform : public GGRecord {
public:
  explicit GGRecord_ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix)
      : matrix_(matrix) {}
  // Without a mapping the bare matrix is right: it is concatenated onto the target's transform
  // just as in the recorded call.
  void Playback(IGraphics *target) override { target->ConcatenateAffineTransform(matrix_); }
  void PlaybackMapped(IGraphics *target, const Zenth::Coord3x3Matrix &mapping) override;

private:
  // Stored without any mapping, so the same record can be replayed under different destinations.
  Zenth::Coord3x3Matrix matrix_;
};

class GGRecord_IntersectClipPolygon : public GGRecord {
public:
  // IGraphics asks for at least three points and for no open path; neither is checked here, so the
  // recorded caller must have kept to both.
  GGRecord_IntersectClipPolygon(const Zenth::CoordPoint *points, unsigned long long count)
      : points_(points, points + count) {}
  void Playback(IGraphics *target) override {
    target->IntersectClipPolygon(points_.data(), points_.size());
  }

private:
  // The points are in the coordinates in force when the call was recorded, so the transform
  // records before this one must be replayed first.
  std::vector<Zenth::CoordPoint> points_;
};

// Path calls are kept as separate records, not as one path object. The records from here to the
// DrawPath or clip that ends the path must therefore be replayed in their recorded order, with
// none left out.
class GGRecord_BeginPath : public GGRecord {
public:
  void Playback(IGraphics *target) override { target->BeginPath(); }
};

class GGRecord_MoveToPoint : public GGRecord {
public:
  explicit GGRecord_MoveToPoint(const Zenth::CoordPoint &point) : point_(point) {}
  void Playback(IGraphics *target) override { target->MoveToPoint(point_); }

private:
  Zenth::CoordPoint point_;
};

class GGRecord_AddLineToPoint : public GGRecord {
public:
  explicit GGRecord_AddLineToPoint(const Zenth::CoordPoint &point) : point_(point) {}
  void Playback(IGraphics *target) override { target->AddLineToPoint(point_); }

private:
  Zenth::CoordPoint point_;
};

// The three points are easy to swap, as they share one type: first control, second control, then
// the end where the segment stops.
class GGRecord_AddCurveToPoint : public GGRecord {
public:
  GGRecord_AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                           const Zenth::CoordPoint &end)
      : control1_(control1), control2_(control2), end_(end) {}
  void Playback(IGraphics *target) override { target->AddCurveToPoint(control1_, control2_, end_); }

private:
  Zenth::CoordPoint control1_;
  Zenth::CoordPoint control2_;
  Zenth::CoordPoint end_;
};

// Just the arguments are kept; the target works out the arc itself during the replay.
class GGRecord_AddArcToPoint : public GGRecord {
public:
  GGRecord_AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                         float radius)
      : point1_(point1), point2_(point2), radius_(radius) {}
  void Playback(IGraphics *target) override { target->AddArcToPoint(point1_, point2_, radius_); }

private:
  Zenth::CoordPoint point1_;
  Zenth::CoordPoint point2_;
  float radius_;
};

// Adds a rect to the open path and paints nothing, unlike GGRecord_DrawRect.
class GGRecord_AddRect : public GGRecord {
public:
  explicit GGRecord_AddRect(const Zenth::CoordRect &rect) : rect_(rect) {}
  void Playback(IGraphics *target) override { target->AddRect(rect_); }

protected:
  Zenth::CoordRect rect_;
};

// Derives from GGRecord_AddRect to share its rect and constructor. Playback is replaced outright,
// so no AddRect call is made.
class GGRecord_AddEllipseInRect : public GGRecord_AddRect {
public:
  using GGRecord_AddRect::GGRecord_AddRect;
  void Playback(IGraphics *target) override { target->AddEllipseInRect(rect_); }
};

// Closes the current subpath but does not end the path; a DrawPath or clip record still has to
// follow.
class GGRecord_ClosePath : public GGRecord {
public:
  void Playback(IGraphics *target) override { target->ClosePath(); }
};

// Replays as exactly one DrawPath of the strongest mode the bits ask for, or none.
class GGRecord_DrawPath : public GGRecord {
public:
  explicit GGRecord_DrawPath(int mode) : mode_(mode) {}
  void Playback(IGraphics *target) override;

private:
  // Kept as recorded; the reduction to one mode happens at replay.
  int mode_;
};

// Ends the current path as DrawPath would, so a recorded path has one or the other, not both.
class GGRecord_IntersectClipWithCurrentPath : public GGRecord {
public:
  explicit GGRecord_IntersectClipWithCurrentPath(bool evenOdd) : evenOdd_(evenOdd) {}
  void Playback(IGraphics *target) override { target->IntersectClipWithCurrentPath(evenOdd_); }

private:
  bool evenOdd_;
};

// Must be matched by a later GGRecord_PopState; the records do not check the balance.
class GGRecord_PushState : public GGRecord {
public:
  void Playback(IGraphics *target) override { target->PushState(); }
};

// Restores the target's transform, clip, colours and stroke width, so state records replayed since
// the matching push lose their effect here.
class GGRecord_PopState : public GGRecord {
public:
  void Playback(IGraphics *target) override { target->PopState(); }
};

// The image is a clone of the caller's (null stays null), so the caller may free its own.
class GGRecord_DrawImage : public GGRecord {
public:
  // The clone is owned by the record from the start. The null test is needed because Clone is
  // called through the pointer.
  GGRecord_DrawImage(const Zenth::CoordRect &destination, IImage *image)
      : destination_(destination), image_(image != nullptr ? image->Clone() : nullptr) {}
  // Nothing into a rect without area.
  void Playback(IGraphics *target) override;

protected:
  Zenth::CoordRect destination_;
  std::unique_ptr<IImage> image_;
};

// Replaces the base's Playback, so the test for an empty destination does not apply here and the
// target receives such a rect as it is.
class GGRecord_DrawImageFromRect : public GGRecord_DrawImage {
public:
  GGRecord_DrawImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                             const Zenth::CoordRect &source)
      : GGRecord_DrawImage(destination, image), source_(source) {}
  void Playback(IGraphics *target) override {
    target->DrawImageFromRect(destination_, image_.get(), source_);
  }

protected:
  Zenth::CoordRect source_;
};

// Builds on the two image records for destination, image and source, and adds the tile; it too
// passes an empty destination on.
class GGRecord_DrawTiledImageFromRect : public GGRecord_DrawImageFromRect {
public:
  GGRecord_DrawTiledImageFromRect(const Zenth::CoordRect &destination, IImage *image,
                                  const Zenth::CoordRect &source, const Zenth::CoordRect &tile)
      : GGRecord_DrawImageFromRect(destination, image, source), tile_(tile) {}
  void Playback(IGraphics *target) override {
    target->DrawTiledImageFromRect(destination_, image_.get(), source_, tile_);
  }

private:
  // Sets where the tiling starts and how large a tile is, independently of the source rect, which
  // picks the part of the image.
  Zenth::CoordRect tile_;
};

// A copy of the box holding a clone of its image.
class GGRecord_DrawImagedBox : public GGRecord {
public:
  GGRecord_DrawImagedBox(const Zenth::CoordRect &destination, const IGraphics::ImagedBox &box);
  void Playback(IGraphics *target) override { target->DrawImagedBox(destination_, box_); }

private:
  Zenth::CoordRect destination_;
  // Held by value, which needs the full definition from ImagedBox.h, as IGraphics.h merely
  // declares the type.
  IGraphics::ImagedBox box_;
};

class GGRecord_Clear : public GGRecord {
public:
  void Playback(IGraphics *target) override { target->Clear(); }
};

// The line carries no colour or width; it takes the stroke state the target has at that moment of
// the replay.
class GGRecord_StrokeLine : public GGRecord {
public:
  GGRecord_StrokeLine(const Zenth::CoordPoint &from, const Zenth::CoordPoint &to)
      : from_(from), to_(to) {}
  void Playback(IGraphics *target) override { target->StrokeLine(from_, to_); }

private:
  Zenth::CoordPoint from_;
  Zenth::CoordPoint to_;
};

// A width of 0 is kept and passed on, since it equals kForceSingleDeviceUnitLine and asks for a
// line one device unit wide.
class GGRecord_SetStrokeWidth : public GGRecord {
public:
  explicit GGRecord_SetStrokeWidth(float width) : width_(width) {}
  void Playback(IGraphics *target) override { target->SetStrokeWidth(width_); }
  float GetWidth() const { return width_; }

private:
  float width_;
};

// PushState does not promise to save this setting, so a GGRecord_PopState may leave it in force.
class GGRecord_SetAntiAlias : public GGRecord {
public:
  explicit GGRecord_SetAntiAlias(bool on) : on_(on) {}
  void Playback(IGraphics *target) override { target->SetAntiAlias(on_); }

private:
  bool on_;
};

} // namespace GenericGraphicsRecording
