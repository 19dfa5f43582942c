// Replays of the records whose call is more than a forward: text copies, gradients, colours,
// gradient rects, mapped transforms, reduced path modes, images into empty rects and boxes.
#include "views/graphics/GenericGraphicsRecords.h"

namespace GenericGraphicsRecording {

GGRecord_RenderText_1::GGRecord_RenderText_1(const IGraphicsTextStyle &style,
                                             const Zenth::CoordPoint &point, const char16_t *text,
                                             unsigned int value, unsigned int length)
    : GGRecord_RenderText_Base(point), style_(style.Clone()), value_(value), length_(length) {
  // A length of 0 leaves text_ empty and the text pointer unread. Otherwise exactly length code
  // units are copied, with no search for a terminator.
  if (length != 0)
    text_.assign(text, text + length);
}

void GGRecord_RenderText_1::Playback(IGraphics *target) {
  // The empty case makes no call at all, so the target needs no text engine for it.
  if (!text_.empty())
    target->RenderText(*style_, point_, text_.data(), value_, length_);
}

GGRecord_SetGradient::GGRecord_SetGradient(igGradientType type, const igGradient &gradient,
                                           const Zenth::CoordPoint &start,
                                           const Zenth::CoordPoint &end)
    : type_(type), start_(start), end_(end) {
  const std::vector<igColor> &colors = gradient.GetColors();
  const std::vector<float> &positions = gradient.GetPositions();
  // The stops are paired by index, so the gradient must hold at least as many positions as
  // colours. They are added in their stored order to a gradient_ that starts out
  // default-constructed.
  for (std::size_t index = 0; index < colors.size(); ++index)
    gradient_.AddColorStop(colors[index], positions[index]);
}

void GGRecord_SetColor::Playback(IGraphics *target) {
  if (fill_)
    target->SetFillColor(color_);
  else
    target->SetStrokeColor(color_);
}

void GGRecord_DrawGradientRect::Playback(IGraphics *target) {
  // The mode and rect come from GGRecord_DrawRect; a kind other than these two draws nothing.
  if (kind_ == kLinear)
    target->DrawLinearGradientRect(mode_, rect_);
  else if (kind_ == kRadial)
    target->DrawRadialGradientRect(mode_, rect_);
}

// With the mapping B already on the target, concatenating B x M x B^-1 gives B x M, because the
// inner B^-1 x B cancels. For a mapping that doubles and a matrix that shifts x by 10, x = 3 lands
// at (3 + 10) * 2 = 26; the bare matrix would give 3 * 2 + 10 = 16. The mapping must be
// invertible.
void GGRecord_ConcatenateAffineTransform::PlaybackMapped(IGraphics *target,
                                                         const Zenth::Coord3x3Matrix &mapping) {
  // A later concatenation acts after the earlier ones, so the bare matrix would act after the
  // mapping, in the destination's coordinates.
  target->ConcatenateAffineTransform(mapping * matrix_ * mapping.Inverse());
}

void GGRecord_DrawPath::Playback(IGraphics *target) {
  // Even-odd is tested before non-zero, so a mode with both fill bits keeps even-odd, with or
  // without the stroke. Bits other than these three are dropped.
  const bool stroke = (mode_ & kDrawModeStroke) != 0;
  int mode;
  if (stroke && (mode_ & kDrawModeFillEvenOdd) != 0)
    mode = kDrawModeStroke | kDrawModeFillEvenOdd;
  else if (stroke && (mode_ & kDrawModeFillNonZero) != 0)
    mode = kDrawModeStroke | kDrawModeFillNonZero;
  else if ((mode_ & kDrawModeFillEvenOdd) != 0)
    mode = kDrawModeFillEvenOdd;
  else if ((mode_ & kDrawModeFillNonZero) != 0)
    mode = kDrawModeFillNonZero;
  else if (stroke)
    mode = kDrawModeStroke;
  else
    return;
  target->DrawPath(mode);
}

void GGRecord_DrawImage::Playback(IGraphics *target) {
  // A width or height of 0 or less skips the call. The image is not tested, so a null one is
  // passed on.
  if (destination_.width > 0 && destination_.height > 0)
    target->DrawImage(destination_, image_.get());
}

GGRecord_DrawImagedBox::GGRecord_DrawImagedBox(const Zenth::CoordRect &destination,
                                               const IGraphics::ImagedBox &box)
    : destination_(destination), box_(box) {
  // The member-wise start box_(box) is not enough, since the caller may free its image; the copy's
  // image is replaced by a clone.
  if (box.image != nullptr)
    box_.image.reset(box.image->Clone());
}

} // namespace GenericGraphicsRecording
