// The clip graphics' calls that add more than one command or keep state.
#include "views/graphics/ClipGraphics.h"

#include "views/graphics/PictorAssert.h"

using Zenth::CoordPoint;
using Zenth::CoordRect;

// The transform in the given state is not applied here; PopState, which also calls this, puts it
// back itself.
void ClipGraphics::SetState(const GraphicsState &state) {
  SetFillColor(state.fillColor);
  SetStrokeColor(state.strokeColor);
  SetStrokeWidth(state.strokeWidth);
}

void ClipGraphics::DrawRect(int mode, const CoordRect &rect) {
  // Fill is tested before stroke, so a mode with both bits adds the area once and its stroke part
  // leaves nothing.
  if ((mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) != 0) {
    commands_.AddCommand(CommandBuffer::kBeginPath);
    commands_.AddRect(CommandBuffer::kAddRect, rect);
    commands_.AddCommand(CommandBuffer::kFill);
  } else if ((mode & kDrawModeStroke) != 0) {
    commands_.AddCommand(CommandBuffer::kBeginPath);
  }
}

void ClipGraphics::DrawPoly(int mode, const CoordPoint *points, unsigned long count) {
  if (count == 0)
    return;
  if ((mode & kDrawModeFillNonZero) != 0) {
    commands_.AddCommand(CommandBuffer::kBeginPath);
    commands_.AddPoint(CommandBuffer::kMoveToPoint, points[0]);
    // Starts at 1 because point 0 was the move: four points give one move and three lines, and the
    // close adds the fourth side.
    for (unsigned long index = 1; index < count; ++index)
      commands_.AddPoint(CommandBuffer::kAddLineToPoint, points[index]);
    commands_.AddCommand(CommandBuffer::kClosePath);
    commands_.AddCommand(CommandBuffer::kFill);
  } else if ((mode & kDrawModeStroke) != 0) {
    commands_.AddCommand(CommandBuffer::kBeginPath);
  }
}

void ClipGraphics::ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) {
  // The new matrix goes on the left: A and then B on a state T leave B * A * T, while the buffer
  // is given A and B one by one, not the product.
  state_.transform = matrix * state_.transform;
  commands_.AddTransform(matrix);
}

void ClipGraphics::IntersectClipPolygon(const CoordPoint *points, unsigned long long count) {
  // Without points nothing is recorded, so the clip stays as it was rather than becoming empty.
  if (count == 0)
    return;
  commands_.AddCommand(CommandBuffer::kBeginPath);
  commands_.AddPoint(CommandBuffer::kMoveToPoint, points[0]);
  for (unsigned long long index = 1; index < count; ++index)
    commands_.AddPoint(CommandBuffer::kAddLineToPoint, points[index]);
  commands_.AddCommand(CommandBuffer::kClosePath);
  commands_.AddCommand(CommandBuffer::kClip);
}

void ClipGraphics::DrawPath(int mode) {
  // No path is begun before the fill, since that would drop the one built by the preceding path
  // calls.
  if ((mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) != 0)
    commands_.AddCommand(CommandBuffer::kFill);
  else if ((mode & kDrawModeStroke) != 0)
    commands_.AddCommand(CommandBuffer::kBeginPath);
}

void ClipGraphics::PushState() {
  savedStates_.push_back(state_);
  commands_.AddCommand(CommandBuffer::kPushState);
}

void ClipGraphics::PopState() {
  PICTOR_ASSERT(!savedStates_.empty(), "ClipGraphics");
  // A copy, because pop_back destroys the element.
  const GraphicsState restored = savedStates_.back();
  savedStates_.pop_back();
  // Assigned directly, since ConcatenateAffineTransform would also record a transform command.
  state_.transform = restored.transform;
  SetState(restored);
  commands_.AddCommand(CommandBuffer::kPopState);
}
