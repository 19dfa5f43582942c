// What the drawing interface implements once for every back end: clipping by rect, effective
// scaling, pixel snapping, forwarding of text and harmless defaults.
#include "views/graphics/IGraphics.h"

#include "views/graphics/PictorAssert.h"
#include "views/graphics/PixelSnapping.h"

using Zenth::Coord;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// A zero width serves as the marker, so a back end must treat SetStrokeWidth(0) as a request for
// the thinnest line and not as no line.
const float IGraphics::kForceSingleDeviceUnitLine = 0.0f;

// The text forwards below go through here and pass __func__ as the operation, so a failure names
// the call. Overloads share one name: the three RenderText forms all report "RenderText".
IGraphicsTextImplementation &IGraphics::TextImplementation(const char *operation) const {
  if (textImplementation_ == nullptr) [[unlikely]]
    PictorAssertionFailure(operation, "IGraphics", "textImplementation != nullptr");
  // Reached with a null pointer only if the failure call returned, so that call has to stop the
  // program.
  return *textImplementation_;
}

void IGraphics::IntersectClipRect_Raw(const CoordRect &rect) {
  // A virtual call, so a back end that overrides just IntersectClipRect gets its own version here
  // too. An override of IntersectClipRect that calls the raw form must override the raw form as
  // well, or the two call each other without end.
  IntersectClipRect(rect);
}

bool IGraphics::NeedsTextImplementation() const {
  // Matches the text operations of this class, which stop the program without an installed engine.
  return true;
}

// The snapped position comes back in the point itself. The engine is passed just these arguments,
// not this graphics.
void IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(CoordPoint &point, float value) {
  TextImplementation(__func__).XGraphicsLegacy_SnapToPixelSweetSpot_ig(point, value);
}

void IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(CoordRect &rect, float value) {
  TextImplementation(__func__).XGraphicsLegacy_SnapToPixelSweetSpot_ig(rect, value);
}

void IGraphics::XGraphicsLegacy_SnapToPixelSweetSpot(CoordRect &rect) {
  TextImplementation(__func__).XGraphicsLegacy_SnapToPixelSweetSpot_ig(rect);
}

// The mapping between characters and positions belongs to the text engine; the offset is passed on
// without a range check here.
CoordPoint IGraphics::XGraphicsLegacy_CharOffsetToScreenPos(const IGraphicsTextLayout &layout,
                                                            unsigned int offset) {
  return TextImplementation(__func__).XGraphicsLegacy_CharOffsetToScreenPos_ig(layout, offset);
}

unsigned int IGraphics::XGraphicsLegacy_ScreenPosToCharOffset(const IGraphicsTextLayout &layout,
                                                              const CoordPoint &point) {
  return TextImplementation(__func__).XGraphicsLegacy_ScreenPosToCharOffset_ig(layout, point);
}

float IGraphics::XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout) {
  return TextImplementation(__func__).XGraphicsLegacy_MeasureText_ig(layout);
}

float IGraphics::XGraphicsLegacy_MeasureText(const IGraphicsTextLayout &layout,
                                             unsigned int value) {
  return TextImplementation(__func__).XGraphicsLegacy_MeasureText_ig(layout, value);
}

float IGraphics::XGraphicsLegacy_GetAverageGraphemeWidth(const IGraphicsTextStyle &style) {
  return TextImplementation(__func__).XGraphicsLegacy_GetAverageGraphemeWidth_ig(style);
}

// Text, value and length go through untested, so even a length of 0 needs an installed engine
// here, whereas GGRecord_RenderText_1 filters that case out before calling.
void IGraphics::RenderText(const IGraphicsTextStyle &style, const CoordPoint &point,
                           const char16_t *text, unsigned int value, unsigned int length) {
  TextImplementation(__func__).RenderText_ig(style, point, text, value, length);
}

void IGraphics::RenderText(const IGraphicsTextLayout &layout, const CoordPoint &point) {
  TextImplementation(__func__).RenderText_ig(layout, point);
}

void IGraphics::RenderText(const IGraphicsTextLayout &layout, const CoordPoint &point,
                           unsigned int value) {
  TextImplementation(__func__).RenderText_ig(layout, point, value);
}

float IGraphics::GraphemeWidth(const IGraphicsTextStyle &style, const char16_t *text,
                               unsigned long first, unsigned long second) const {
  return TextImplementation(__func__).GraphemeWidth_ig(style, text, first, second);
}

// The three results are returned through the references, in the engine's own order.
void IGraphics::GetFontMetrics(const IGraphicsTextStyle &style, float &first, float &second,
                               float &third) const {
  TextImplementation(__func__).GetFontMetrics_ig(style, first, second, third);
}

IGraphics *IGraphics::GetReferenceContextForText() {
  // The graphics measures its own text by default. The pointer is lent, so the caller must not
  // delete it.
  return this;
}

bool IGraphics::SupportsTextRendering() const {
  // A fixed answer that does not look at the installed engine, so true alone does not mean that
  // RenderText may be called.
  return true;
}

bool IGraphics::IsPDFGraphics() const {
  return false;
}

void IGraphics::IntersectClipRect(const CoordRect &rect) {
  // Passing corners instead of bounds keeps the clip exact under rotation or skew, where the rect
  // becomes a general quadrilateral. The contract of IntersectClipPolygon applies here too: no
  // path may be open.
  const auto corners = rect.GetCoordinates();
  IntersectClipPolygon(corners.data(), corners.size());
}

// Taking lengths drops rotation, mirroring and translation. A transform that scales x by 2 and y
// by 3 and then turns by 90 degrees sends the unit vectors to (0, 2) and (-3, 0) or their
// opposites, and the result is still (2, 3).
CoordPoint IGraphics::GetEffectiveScaling() const {
  CoordPoint unitX, unitY;
  GetUnitVectorsInLogicalCoordinateSpace(unitX, unitY);
  return {unitX.Magnitude(), unitY.Magnitude()};
}

CoordPoint IGraphics::GetEffectiveScalingInPhysicalPixels() const {
  // Scales both components by the device pixels per logical unit: an effective scaling of (1.5, 2)
  // at a pixel size of 2 gives (3, 4).
  return GetEffectiveScaling() * GetLogicalPixelSize();
}

void IGraphics::SetIntrinsicOrigin(const CoordPoint &) {}

// Ignored here, and GetIntrinsicScaling keeps answering 1 whatever was set; a back end that
// honours the scaling has to override both.
void IGraphics::SetIntrinsicScaling(const CoordPoint &) {}

CoordPoint IGraphics::GetIntrinsicScaling() const {
  return {1.0, 1.0};
}

void IGraphics::SetImageDrawMode(int) {}

// The unit vectors, the effective scaling and the snapping below take their transform from this
// virtual, so one override corrects them together.
Zenth::Coord3x3Matrix IGraphics::GetEffectiveTotalAffineTransform() const {
  return GetAffineTransform();
}

void IGraphics::SetAffineTransformAsReference(const Zenth::Coord3x3Matrix &) {}

// The physical-pixel operations call this instead of reading the member, so an override takes
// effect there as well. The value is 1 until a host sets another.
Coord IGraphics::GetLogicalPixelSize() const {
  return logicalPixelSize_;
}

// Null means that the pixels cannot be reached directly, so callers must test the result.
IGraphicsBitAccess *IGraphics::BitAccess() {
  return nullptr;
}

bool IGraphics::CanDrawPictureFormat(const Zenth::QuadChar &) {
  return false;
}

// Consistent with CanDrawPictureFormat: no format is accepted, nothing is drawn, and false tells
// the caller to draw by other means.
bool IGraphics::DrawPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                                  const CoordRect &, unsigned int) {
  return false;
}

bool IGraphics::CanCreateImageFromPictureFormat(const Zenth::QuadChar &) {
  return false;
}

// Null goes with the false of CanCreateImageFromPictureFormat; a back end that changes one answer
// should change the other.
IImage *IGraphics::CreateImageFromPictureFormat(const Zenth::QuadChar &, const Zenth::ByteBuffer &,
                                                const Zenth::CoordSize &, unsigned int) {
  return nullptr;
}

bool IGraphics::GetGlobalMinimalClipRect(CoordRect &) const {
  // The rect is left as it was, so a caller may read it only after a true result.
  return false;
}

// Leaves the sprite and both offsets as the caller set them, so they should be initialised before
// the call.
void IGraphics::CreateClippingSpriteFor(ALPHASPRITE_ *&, long long &, long long &,
                                        const NonStandardClipRegion *) {}

void IGraphics::FreePathObject(void *) {}

// The leading :: picks the free function from PixelSnapping.h; without it the name would find this
// member, which takes no transform. The snapping members below need it for the same reason.
void IGraphics::GetUnitVectorsInLogicalCoordinateSpace(CoordPoint &unitX, CoordPoint &unitY) const {
  ::GetUnitVectorsInLogicalCoordinateSpace(unitX, unitY, GetEffectiveTotalAffineTransform());
}

void IGraphics::GetUnitVectorsInPhysicalCoordinateSpace(CoordPoint &unitX,
                                                        CoordPoint &unitY) const {
  ::GetUnitVectorsInPhysicalCoordinateSpace(unitX, unitY, GetEffectiveTotalAffineTransform(),
                                            GetLogicalPixelSize());
}

// Rewrites the rect in place. Transform and pixel size are fetched anew for the call, so the
// result holds just for the transform in force now and must be recomputed after a change.
void IGraphics::SnapRectToPhysicalPixels_ToEnsureAbuttment(CoordRect &rect, bool nudge,
                                                           bool minimumOnePixel) const {
  ::SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, GetEffectiveTotalAffineTransform(),
                                               GetLogicalPixelSize(), nudge, minimumOnePixel);
}

void IGraphics::SnapRectToPhysicalPixels_Outwards(CoordRect &rect, bool widen) const {
  ::SnapRectToPhysicalPixels_Outwards(rect, GetEffectiveTotalAffineTransform(),
                                      GetLogicalPixelSize(), widen);
}

void IGraphics::SnapRectToPhysicalPixels_MaintainSize(CoordRect &rect, bool minimumOnePixel) const {
  ::SnapRectToPhysicalPixels_MaintainSize(rect, GetEffectiveTotalAffineTransform(),
                                          GetLogicalPixelSize(), minimumOnePixel);
}

void IGraphics::SnapPointToPhysicalPixelBoundary_Nearest(CoordPoint &point) const {
  ::SnapPointToPhysicalPixelBoundary_Nearest(point, GetEffectiveTotalAffineTransform(),
                                             GetLogicalPixelSize());
}

// With y growing downwards, third is the extent above the baseline and fourth the one below. For
// at = (100, 50), first = 2, third = 12, fourth = 4 and fifth = 80 the box starts at (98, 38) and
// is 80 wide and 16 high, so it ends at y = 54, 4 below the baseline.
void IGraphics::GetUTF8TextBoundingBox(CoordRect &box, const CoordPoint &at,
                                       const char *text) const {
  // The values start uninitialised, so the back end must write the four used below. The second
  // metric is not needed but still has to be received, since the metrics are told apart by
  // position alone.
  float first, unused, third, fourth, fifth;
  GetUTF8TextMetrics(first, unused, third, fourth, fifth, text);
  box = CoordRect(at.x - first, at.y - third, fifth, third + fourth);
}
