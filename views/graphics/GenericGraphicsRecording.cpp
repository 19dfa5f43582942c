// The generic recording as a graphics (one record per drawing call, state answered from its
// stack, the rest from the reference graphics), its replay, and the recorder that hands it out.
#include "views/graphics/GenericGraphicsRecording.h"

#include "views/graphics/PictorAssert.h"

#include <cmath>

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace GenericGraphicsRecording {

// The state stack starts with one level, so states_.back() is valid before any PushState. Bounds
// are copied by value, so the caller's rect need not outlive the constructor; null bounds leave
// hasBounds_ false, which makes Playback ignore its destination.
Recording::Recording(IGraphics *reference, const CoordRect *bounds)
    : states_(1), reference_(reference), hasBounds_(bounds != nullptr),
      bounds_(bounds != nullptr ? *bounds : CoordRect()) {}

Recording::~Recording() = default;

// Builds a record in place, queues it and returns a pointer the queue still owns. The setters keep
// that pointer in the state stack. It stays good for the recording's life, because growing the
// deque moves only the unique_ptrs and nothing here removes a record.
template <typename Record, typename... Arguments>
Record *Recording::Append(Arguments &&...arguments) {
  auto record = std::make_unique<Record>(std::forward<Arguments>(arguments)...);
  // Taken before the move, which leaves the local unique_ptr null.
  Record *result = record.get();
  records_.push_back(std::move(record));
  return result;
}

// The callers pass their own __func__, so a failure names the query that needed a reference
// graphics. Drawing calls never come through here and can be recorded without one.
IGraphics &Recording::Reference(const char *operation) const {
  if (reference_ == nullptr) [[unlikely]]
    PictorAssertionFailure(operation, "GenericGraphicsRecording", "reference graphics != nullptr");
  return *reference_;
}

// Replays the records in call order and leaves the queue as it is. Without a destination or bounds
// they run in their recorded coordinates; otherwise the bounds are stretched onto the destination,
// each axis with its own scale.
void Recording::Playback(IGraphics *target, const CoordRect *destination) {
  if (destination == nullptr || !hasBounds_) {
    for (const std::unique_ptr<GGRecord> &record : records_)
      record->Playback(target);
    return;
  }
  // Bounds of zero width divide to infinity or NaN and fail the finite test below, while a
  // destination of zero width gives a finite scale of 0 that only the invertibility test catches.
  const double scaleX = destination->width.Value() / bounds_.width.Value();
  const double scaleY = destination->height.Value() / bounds_.height.Value();
  Coord3x3Matrix mapping;
  mapping.m0 = scaleX;
  // The offset takes the bounds' scaled origin away, so that corner lands on the destination's.
  // Bounds (10, 20, 100, 50) onto (0, 0, 200, 100) give scales of 2 and offsets of -20 and -40:
  // point (10, 20) goes to (0, 0) and (110, 70) to (200, 100).
  mapping.m2 = destination->x.Value() - scaleX * bounds_.x.Value();
  mapping.m4 = scaleY;
  mapping.m5 = destination->y.Value() - scaleY * bounds_.y.Value();
  // Bounds or a destination without area leave nothing to see, and a mapping that cannot be
  // inverted would put the target's transform out of use.
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !mapping.IsInvertible())
    return;
  // Concatenated once for the whole replay, before the first record; each record is also handed
  // the mapping. Playback itself does not restore the target's transform afterwards.
  target->ConcatenateAffineTransform(mapping);
  for (const std::unique_ptr<GGRecord> &record : records_)
    record->PlaybackMapped(target, mapping);
}

// The base class is called by its qualified name here and in the other legacy text queries: an
// unqualified call would dispatch back to this override and recurse. With neither a text
// implementation nor a reference graphics, the query ends in Reference's assertion.
void Recording::XGraphicsLegacy_SnapToPixelSweetSpot(CoordPoint &point, float value) {
  if (GetTextImplementation() != nullptr)
    IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(point, value);
  else
    Reference(__func__).XGraphicsLegacy_SnapToPixelSweetSpot(point, value);
}

void Recording::XGraphicsLegacy_SnapToPixelSweetSpot(CoordRect &rect, float value) {
  if (GetTextImplementation() != nullptr)
    IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(rect, value);
  else
    Reference(__func__).XGraphicsLegacy_SnapToPixelSweetSpot(rect, value);
}

void Recording::XGraphicsLegacy_SnapToPixelSweetSpot(CoordRect &rect) {
  if (GetTextImplementation() != nullptr)
    IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(rect);
  else
    Reference(__func__).XGraphicsLegacy_SnapToPixelSweetSpot(rect);
}

CoordPoint Recording::XGraphicsLegacy_CharOffsetToScreenPos(const IGraphicsTextLayout &layout,
                                                            unsigned int offset) {
  if (GetTextImplementation() != nullptr)
    return IGraphics::XGraphicsLegacy_CharOffsetToScreenPos(layout, offset);
  return Reference(__func__).XGraphicsLegacy_CharOffsetToScreenPos(layout, offset);
}

unsigned int Recording::XGraphicsLegacy_ScreenPosToCharOffset(const IGraphicsTextLayout &layout,
                                                              const CoordPoint &point) {
  if (GetTextImplementation() != nullptr)
    return IGraphics::XGraphicsLegacy_ScreenPosToCharOffset(layout, point);
  return Reference(__func__).XGraphicsLegacy_ScreenPosToCharOffset(layout, point);
}

float Recording::XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout) {
  if (GetTextImplementation() != nullptr)
    return IGraphics::XGraphicsLegacy_MeasureText(layout);
  return Reference(__func__).XGraphicsLegacy_MeasureText(layout);
}

float Recording::XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout,
                                             unsigned int value) {
  if (GetTextImplementation() != nullptr)
    return IGraphics::XGraphicsLegacy_MeasureText(layout, value);
  return Reference(__func__).XGraphicsLegacy_MeasureText(layout, value);
}

float Recording::XGraphicsLegacy_GetAverageGraphemeWidth(const IGraphicsTextStyle &style) {
  if (GetTextImplementation() != nullptr)
    return IGraphics::XGraphicsLegacy_GetAverageGraphemeWidth(style);
  return Reference(__func__).XGraphicsLegacy_GetAverageGraphemeWidth(style);
}

void Recording::RenderText(const IGraphicsTextStyle &style, const CoordPoint &point,
                           const char16_t *text, unsigned int value, unsigned int length) {
  Append<GGRecord_RenderText_1>(style, point, text, value, length);
}

void Recording::RenderText(const IGraphicsTextLayout &layout, const CoordPoint &point) {
  Append<GGRecord_RenderText_2>(layout, point);
}

void Recording::RenderText(const IGraphicsTextLayout &layout, const CoordPoint &point,
                           unsigned int value) {
  Append<GGRecord_RenderText_3>(layout, point, value);
}

// Leaves the state stack alone, so GetFillColor still answers the last SetFillColor.
void Recording::SetGradient(igGradientType type, const igGradient &gradient,
                            const CoordPoint &start, const CoordPoint &end) {
  Append<GGRecord_SetGradient>(type, gradient, start, end);
}

// Answers from this recording only: black until a fill colour is set, whatever the reference
// graphics holds.
igColor Recording::GetFillColor() {
  const GGRecord_SetColor *record = states_.back().fillColor;
  return record != nullptr ? record->GetColor() : igColor::kBlack;
}

// The record serves both as the replayed call and as the state's current colour. Its first
// argument tells fill (true) from stroke (false).
void Recording::SetFillColor(const igColor &color) {
  states_.back().fillColor = Append<GGRecord_SetColor>(true, color);
}

igColor Recording::GetStrokeColor() {
  const GGRecord_SetColor *record = states_.back().strokeColor;
  return record != nullptr ? record->GetColor() : igColor::kBlack;
}

void Recording::SetStrokeColor(const igColor &color) {
  states_.back().strokeColor = Append<GGRecord_SetColor>(false, color);
}

void Recording::SetLineDash(igDashArray dashes, float phase) {
  Append<GGRecord_SetLineDash>(dashes, phase);
}

void Recording::DrawRect(int mode, const CoordRect &rect) {
  Append<GGRecord_DrawRect>(mode, rect);
}

void Recording::DrawLinearGradientRect(int mode, const CoordRect &rect) {
  Append<GGRecord_DrawGradientRect>(mode, rect, GGRecord_DrawGradientRect::kLinear);
}

void Recording::DrawRadialGradientRect(int mode, const CoordRect &rect) {
  Append<GGRecord_DrawGradientRect>(mode, rect, GGRecord_DrawGradientRect::kRadial);
}

void Recording::DrawPoly(int mode, const CoordPoint *points, unsigned long count) {
  Append<GGRecord_DrawPoly>(mode, points, count);
}

void Recording::SetTextColor(const igColor &color) {
  Append<GGRecord_SetTextColor>(color);
}

// An identity matrix changes nothing, so it is neither recorded nor multiplied in.
void Recording::ConcatenateAffineTransform(const Coord3x3Matrix &matrix) {
  if (matrix == Coord3x3Matrix::kIdentity)
    return;
  Append<GGRecord_ConcatenateAffineTransform>(matrix);
  // The newest matrix goes on the left, and the order matters because matrix products do not
  // commute: A and then B leave B * A * the earlier transform.
  states_.back().transform = matrix * states_.back().transform;
}

// Covers only what was concatenated on this recording, without the reference graphics' transform.
Coord3x3Matrix Recording::GetAffineTransform() const {
  return states_.back().transform;
}

Coord3x3Matrix Recording::GetEffectiveTotalAffineTransform() const {
  return states_.back().transform * Reference(__func__).GetAffineTransform();
}

void Recording::IntersectClipPolygon(const CoordPoint *points, unsigned long long count) {
  Append<GGRecord_IntersectClipPolygon>(points, count);
}

// No path is built while recording. The path calls are only queued, and their order is what lets
// the target rebuild the path on replay.
void Recording::BeginPath() {
  Append<GGRecord_BeginPath>();
}

void Recording::MoveToPoint(const CoordPoint &point) {
  Append<GGRecord_MoveToPoint>(point);
}

void Recording::AddLineToPoint(const CoordPoint &point) {
  Append<GGRecord_AddLineToPoint>(point);
}

void Recording::AddCurveToPoint(const CoordPoint &control1, const CoordPoint &control2,
                                const CoordPoint &end) {
  Append<GGRecord_AddCurveToPoint>(control1, control2, end);
}

void Recording::AddArcToPoint(const CoordPoint &point1, const CoordPoint &point2, float radius) {
  Append<GGRecord_AddArcToPoint>(point1, point2, radius);
}

void Recording::AddRect(const CoordRect &rect) {
  Append<GGRecord_AddRect>(rect);
}

void Recording::AddEllipseInRect(const CoordRect &rect) {
  Append<GGRecord_AddEllipseInRect>(rect);
}

void Recording::ClosePath() {
  Append<GGRecord_ClosePath>();
}

void Recording::DrawPath(int mode) {
  Append<GGRecord_DrawPath>(mode);
}

void Recording::IntersectClipWithCurrentPath(bool evenOdd) {
  Append<GGRecord_IntersectClipWithCurrentPath>(evenOdd);
}

// The new level starts as a copy, so getters keep their answers until something is set. Set red,
// push, set blue: GetFillColor gives blue, and red again after PopState.
void Recording::PushState() {
  states_.push_back(states_.back());
  Append<GGRecord_PushState>();
}

void Recording::PopState() {
  // The first level must stay, since every getter reads states_.back(), which is undefined on an
  // empty deque.
  PICTOR_ASSERT(states_.size() > 1, "GenericGraphicsRecording");
  // Drops only the level's pointers and transform; the records made at that level stay queued for
  // replay.
  states_.pop_back();
  Append<GGRecord_PopState>();
}

// Tests the pointer itself instead of going through Reference, so a missing reference graphics is
// an ordinary null result and not an assertion.
IImage *Recording::CreateImage(const CoordSize &size, bool flag) {
  return reference_ != nullptr ? reference_->CreateImage(size, flag) : nullptr;
}

void Recording::DrawImage(const CoordRect &destination, IImage *image) {
  Append<GGRecord_DrawImage>(destination, image);
}

void Recording::DrawImageFromRect(const CoordRect &destination, IImage *image,
                                  const CoordRect &source) {
  Append<GGRecord_DrawImageFromRect>(destination, image, source);
}

void Recording::DrawTiledImageFromRect(const CoordRect &destination, IImage *image,
                                       const CoordRect &source, const CoordRect &tile) {
  Append<GGRecord_DrawTiledImageFromRect>(destination, image, source, tile);
}

void Recording::DrawImagedBox(const CoordRect &destination, const ImagedBox &box) {
  Append<GGRecord_DrawImagedBox>(destination, box);
}

// Queued like any other call; the records before it are kept.
void Recording::Clear() {
  Append<GGRecord_Clear>();
}

void Recording::StrokeLine(const CoordPoint &from, const CoordPoint &to) {
  Append<GGRecord_StrokeLine>(from, to);
}

// The width is 1 until SetStrokeWidth is called at this level or one it was copied from.
float Recording::GetStrokeWidth() const {
  const GGRecord_SetStrokeWidth *record = states_.back().strokeWidth;
  return record != nullptr ? record->GetWidth() : 1.0f;
}

void Recording::SetStrokeWidth(float width) {
  states_.back().strokeWidth = Append<GGRecord_SetStrokeWidth>(width);
}

void Recording::SetAntiAlias(bool on) {
  Append<GGRecord_SetAntiAlias>(on);
}

Zenth::Coord Recording::GetLogicalPixelSize() const {
  return Reference(__func__).GetLogicalPixelSize();
}

// The recorder keeps ownership of the returned graphics. Starting again before StopRecording
// deletes the recording in progress, and the pointer handed out for it dangles.
IGraphics *Recorder::StartRecording(const CoordRect *bounds) {
  recording_ = std::make_unique<Recording>(reference_, bounds);
  return recording_.get();
}

// Ownership passes to the caller, and the graphics from StartRecording is this same object, so it
// lives until the caller deletes the recording. Returns null when nothing is being recorded, as on
// a second call in a row.
IGraphicsRecording *Recorder::StopRecording() {
  return recording_.release();
}

} // namespace GenericGraphicsRecording

// The caller owns the recorder. The reference graphics is only pointed to, by the recorder and by
// each recording it starts, so it must outlive their use of it.
IGraphicsRecorder *CreateGenericGraphicsRecorder(IGraphics *reference) {
  return new GenericGraphicsRecording::Recorder(reference);
}
