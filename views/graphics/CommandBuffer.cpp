// The command buffer: building, clearing, joining, the net transform and the replay of its paths.
#include "views/graphics/CommandBuffer.h"

#include "views/graphics/IGraphics.h"

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

void CommandBuffer::Clear() {
  commands_.clear();
  matrices_.clear();
  points_.clear();
  rects_.clear();
  radii_.clear();
}

void CommandBuffer::ClearExceptTransform() {
  commands_.assign(matrices_.size(), kConcatenateTransform);
  points_.clear();
  rects_.clear();
  radii_.clear();
}

void CommandBuffer::Append(const CommandBuffer &other) {
  commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
  matrices_.insert(matrices_.end(), other.matrices_.begin(), other.matrices_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  rects_.insert(rects_.end(), other.rects_.begin(), other.rects_.end());
  radii_.insert(radii_.end(), other.radii_.begin(), other.radii_.end());
}

Coord3x3Matrix CommandBuffer::CalculateNetTransform() const {
  Coord3x3Matrix net;
  std::size_t matrix = 0;
  for (Command command : commands_)
    if (command == kConcatenateTransform)
      net = matrices_[matrix++] * net;
  return net;
}

void CommandBuffer::ReplayCommands(IGraphics *graphics) const {
  Cursor cursor;
  for (Command command : commands_) {
    switch (command) {
    case kMoveToPoint:
      graphics->MoveToPoint(points_[cursor.point++]);
      break;
    case kAddLineToPoint:
      graphics->AddLineToPoint(points_[cursor.point++]);
      break;
    case kAddCurveToPoint:
      graphics->AddCurveToPoint(points_[cursor.point], points_[cursor.point + 1],
                                points_[cursor.point + 2]);
      cursor.point += 3;
      break;
    case kAddArcToPoint:
      graphics->AddArcToPoint(points_[cursor.point], points_[cursor.point + 1],
                              radii_[cursor.radius++]);
      cursor.point += 2;
      break;
    case kAddRect:
      graphics->AddRect(rects_[cursor.rect++]);
      break;
    case kAddEllipseInRect:
      graphics->AddEllipseInRect(rects_[cursor.rect++]);
      break;
    case kClosePath:
      graphics->ClosePath();
      break;
    case kConcatenateTransform:
      graphics->ConcatenateAffineTransform(matrices_[cursor.matrix++]);
      break;
    case kFill:
    case kClip:
    case kBeginPath:
    case kPushState:
    case kPopState:
      break;
    }
  }
}

void CommandBuffer::AddPoint(Command command, const CoordPoint &point) {
  commands_.push_back(command);
  points_.push_back(point);
}

void CommandBuffer::AddCurve(const CoordPoint &control1, const CoordPoint &control2,
                             const CoordPoint &end) {
  commands_.push_back(kAddCurveToPoint);
  points_.insert(points_.end(), {control1, control2, end});
}

void CommandBuffer::AddArc(const CoordPoint &point1, const CoordPoint &point2, float radius) {
  commands_.push_back(kAddArcToPoint);
  points_.insert(points_.end(), {point1, point2});
  radii_.push_back(radius);
}

void CommandBuffer::AddRect(Command command, const CoordRect &rect) {
  commands_.push_back(command);
  rects_.push_back(rect);
}

void CommandBuffer::AddTransform(const Coord3x3Matrix &matrix) {
  commands_.push_back(kConcatenateTransform);
  matrices_.push_back(matrix);
}

void CommandBuffer::CopyCommand(const CommandBuffer &other, Command command, Cursor &cursor) {
  switch (command) {
  case kMoveToPoint:
  case kAddLineToPoint:
    AddPoint(command, other.points_[cursor.point++]);
    break;
  case kAddCurveToPoint:
    AddCurve(other.points_[cursor.point], other.points_[cursor.point + 1],
             other.points_[cursor.point + 2]);
    cursor.point += 3;
    break;
  case kAddArcToPoint:
    AddArc(other.points_[cursor.point], other.points_[cursor.point + 1],
           other.radii_[cursor.radius++]);
    cursor.point += 2;
    break;
  case kAddRect:
  case kAddEllipseInRect:
    AddRect(command, other.rects_[cursor.rect++]);
    break;
  case kConcatenateTransform:
    AddTransform(other.matrices_[cursor.matrix++]);
    break;
  default:
    AddCommand(command);
    break;
  }
}
