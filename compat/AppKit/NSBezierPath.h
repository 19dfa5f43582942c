// Stands in for AppKit's NSBezierPath: rectangles, ovals and lines filled, stroked or clipped in
// the current graphics context.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <vector>

class NSBezierPath : public NSObject {
public:
  static NSRef<NSBezierPath *> bezierPath();
  static NSRef<NSBezierPath *> bezierPathWithRect(NSRect rect);
  static NSRef<NSBezierPath *> bezierPathWithOvalInRect(NSRect rect);
  static void fillRect(NSRect rect);
  static void strokeRect(NSRect rect);
  // One line of the default width in the current stroke colour.
  static void strokeLineFromPoint(NSPoint from, NSPoint to);

  void moveToPoint(NSPoint point);
  void lineToPoint(NSPoint point);
  void closePath();
  void appendBezierPathWithRect(NSRect rect);
  void appendBezierPathWithOvalInRect(NSRect rect);
  CGFloat lineWidth() const { return lineWidth_; }
  void setLineWidth(CGFloat width) { lineWidth_ = width; }
  NSRect bounds() const;

  // With a focus-ring style set, fill draws the ring around the path (and, unless the style is
  // ring only, the fill).
  void fill() const;
  void stroke() const;
  void addClip() const;

private:
  enum class Operation { Move, Line, Close, Rectangle, Oval };
  struct Element {
    Operation operation;
    NSRect geometry;
  };
  void trace() const;

  std::vector<Element> elements_;
  CGFloat lineWidth_ = 1;
};
