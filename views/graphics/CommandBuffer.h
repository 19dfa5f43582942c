// The geometry of drawing calls kept as data: commands in order, with their matrices, points,
// rects and radii in parallel lists, each read by counting the commands that use it. A clip
// graphics writes one; the command tree splits it into scopes and replays them as paths.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class IGraphics;

class CommandBuffer {
public:
  enum Command : std::int32_t {
    kFill = 0,             // the path since the last kBeginPath is filled
    kClip = 1,             // the clip is intersected with that path
    kBeginPath = 2,        // a new path begins; the previous one is abandoned
    kMoveToPoint = 3,      // one point
    kAddLineToPoint = 4,   // one point
    kAddCurveToPoint = 5,  // three points: control 1, control 2, end
    kAddArcToPoint = 6,    // two points and a radius
    kAddRect = 7,          // one rect
    kAddEllipseInRect = 8, // one rect
    kClosePath = 9,
    kConcatenateTransform = 10, // one matrix
    kPushState = 11,
    kPopState = 12,
  };

  // Where the next data of each list lies while the commands are walked in order.
  struct Cursor {
    std::size_t matrix = 0;
    std::size_t point = 0;
    std::size_t rect = 0;
    std::size_t radius = 0;
  };

  void Clear();
  // Keeps the matrices, each as one kConcatenateTransform, and drops everything else: the buffer
  // still carries every transform it had.
  void ClearExceptTransform();
  void Append(const CommandBuffer &other);
  bool Empty() const { return commands_.empty(); }
  // The product of the transforms in order, each later one on the left: B x A for A then B.
  Zenth::Coord3x3Matrix CalculateNetTransform() const;
  // Makes the path and transform calls (kMoveToPoint to kConcatenateTransform) on the graphics;
  // fills, clips, path beginnings and state changes are not replayed.
  void ReplayCommands(IGraphics *graphics) const;

  void AddCommand(Command command) { commands_.push_back(command); }
  void AddPoint(Command command, const Zenth::CoordPoint &point);
  void AddCurve(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                const Zenth::CoordPoint &end);
  void AddArc(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2, float radius);
  void AddRect(Command command, const Zenth::CoordRect &rect);
  void AddTransform(const Zenth::Coord3x3Matrix &matrix);
  // The data of a command met at the cursor, which moves past it: its points, rect, radius and
  // matrix (null or 0 where the command has none).
  struct CommandData {
    const Zenth::CoordPoint *points = nullptr;
    std::size_t pointCount = 0;
    const Zenth::CoordRect *rect = nullptr;
    float radius = 0;
    const Zenth::Coord3x3Matrix *matrix = nullptr;
  };
  CommandData Read(Command command, Cursor &cursor) const;
  // Appends the command of the other buffer, with its data there, moving the other's cursor past
  // it.
  void CopyCommand(const CommandBuffer &other, Command command, Cursor &cursor);

  const std::vector<Command> &GetCommands() const { return commands_; }
  const std::vector<Zenth::Coord3x3Matrix> &GetMatrices() const { return matrices_; }
  const std::vector<Zenth::CoordPoint> &GetPoints() const { return points_; }
  const std::vector<Zenth::CoordRect> &GetRects() const { return rects_; }
  const std::vector<float> &GetRadii() const { return radii_; }

private:
  std::vector<Command> commands_;
  std::vector<Zenth::Coord3x3Matrix> matrices_;
  std::vector<Zenth::CoordPoint> points_;
  std::vector<Zenth::CoordRect> rects_;
  std::vector<float> radii_;
};
