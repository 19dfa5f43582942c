// The command buffer: building, clearing, joining, the net transform and the replay of its paths.
#include "views/graphics/CommandBuffer.h"

#include "views/graphics/IGraphics.h"

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

// Records drawing calls as a command list with separate lists for their operands, and plays the
// path and transform part back. A command stores no index, so its operands are found only by
// walking from the first command with a fresh cursor. Each writer therefore pushes a command and
// its operands together, and each clearing method keeps the lists in step: one leftover point
// would shift the points of every later command. Read is the one place that knows how much a
// command consumes apart from the net transform, and both replay and copying go through it.
void CommandBuffer::Clear() {
  commands_.clear();
  matrices_.clear();
  points_.clear();
  rects_.clear();
  radii_.clear();
}

// Relies on there being exactly one matrix per kConcatenateTransform: transform, move, transform,
// line becomes two transforms, still paired with their matrices in order.
void CommandBuffer::ClearExceptTransform() {
  commands_.assign(matrices_.size(), kConcatenateTransform);
  points_.clear();
  rects_.clear();
  radii_.clear();
}

// Joining list by list keeps the pairing: if the commands here use 2 points, the other's first
// point lands at index 2, just where a walk arrives. The other's transforms then act on top of
// those already here.
void CommandBuffer::Append(const CommandBuffer &other) {
  commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
  matrices_.insert(matrices_.end(), other.matrices_.begin(), other.matrices_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
  rects_.insert(rects_.end(), other.rects_.begin(), other.rects_.end());
  radii_.insert(radii_.end(), other.radii_.begin(), other.radii_.end());
}

// Without transforms the result is a default-constructed matrix, which has to be the identity for
// the product to hold.
Coord3x3Matrix CommandBuffer::CalculateNetTransform() const {
  Coord3x3Matrix net;
  std::size_t matrix = 0;
  for (Command command : commands_)
    if (command == kConcatenateTransform)
      net = matrices_[matrix++] * net;
  return net;
}

// The cursor must already have passed every earlier command. Move then curve reads point 0, then
// points 1 to 3, and leaves the cursor at 4. The returned pointers lead into this buffer's
// vectors, so adding to or clearing the buffer can invalidate them.
CommandBuffer::CommandData CommandBuffer::Read(Command command, Cursor &cursor) const {
  CommandData data;
  switch (command) {
  case kMoveToPoint:
  case kAddLineToPoint:
    data.pointCount = 1;
    break;
  case kAddCurveToPoint:
    data.pointCount = 3;
    break;
  case kAddArcToPoint:
    data.pointCount = 2;
    data.radius = radii_[cursor.radius++];
    break;
  case kAddRect:
  case kAddEllipseInRect:
    data.rect = &rects_[cursor.rect++];
    break;
  case kConcatenateTransform:
    data.matrix = &matrices_[cursor.matrix++];
    break;
  case kFill:
  case kClip:
  case kBeginPath:
  case kClosePath:
  case kPushState:
  case kPopState:
    break;
  }
  // Without this check, a command with no points would index one past the end once all points are
  // read.
  if (data.pointCount != 0) {
    data.points = &points_[cursor.point];
    cursor.point += data.pointCount;
  }
  return data;
}

// Adds to whatever path the graphics has; beginning and using it is up to the caller. Transforms
// stay in force afterwards unless the recorded ones cancel out.
void CommandBuffer::ReplayCommands(IGraphics *graphics) const {
  Cursor cursor;
  for (Command command : commands_) {
    const CommandData data = Read(command, cursor);
    switch (command) {
    case kMoveToPoint:
      graphics->MoveToPoint(data.points[0]);
      break;
    case kAddLineToPoint:
      graphics->AddLineToPoint(data.points[0]);
      break;
    case kAddCurveToPoint:
      graphics->AddCurveToPoint(data.points[0], data.points[1], data.points[2]);
      break;
    case kAddArcToPoint:
      graphics->AddArcToPoint(data.points[0], data.points[1], data.radius);
      break;
    case kAddRect:
      graphics->AddRect(*data.rect);
      break;
    case kAddEllipseInRect:
      graphics->AddEllipseInRect(*data.rect);
      break;
    case kClosePath:
      graphics->ClosePath();
      break;
    case kConcatenateTransform:
      graphics->ConcatenateAffineTransform(*data.matrix);
      break;
    // These carry no operands, so passing over them leaves the cursor right for what follows.
    case kFill:
    case kClip:
    case kBeginPath:
    case kPushState:
    case kPopState:
      break;
    }
  }
}

// The command must be one that reads a single point; kAddCurveToPoint here would make Read take
// two points belonging to later commands.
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

// The cursor counts in the other buffer only; here everything goes on the end.
void CommandBuffer::CopyCommand(const CommandBuffer &other, Command command, Cursor &cursor) {
  const CommandData data = other.Read(command, cursor);
  commands_.push_back(command);
  // With no points this is the empty range from null to null, and nothing is inserted.
  points_.insert(points_.end(), data.points, data.points + data.pointCount);
  // Chosen by command, not by value, because an arc of radius 0 must still store its radius.
  if (command == kAddArcToPoint)
    radii_.push_back(data.radius);
  if (data.rect != nullptr)
    rects_.push_back(*data.rect);
  if (data.matrix != nullptr)
    matrices_.push_back(*data.matrix);
}
