// Stands in for AppKit's NSScreen: the screens in global coordinates (origin at the bottom left
// of the first screen, y growing upwards) and their pixels per point, which tests set.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <vector>

class NSScreen : public NSObject {
public:
  NSScreen(NSRect frame, NSRect visibleFrame, CGFloat backingScaleFactor = 1)
      : frame_(frame), visibleFrame_(visibleFrame), backingScaleFactor_(backingScaleFactor) {}

  NSRect frame() const { return frame_; }
  // The frame without the menu bar and the Dock.
  NSRect visibleFrame() const { return visibleFrame_; }
  // Pixels per point: 2 on a high-density screen.
  CGFloat backingScaleFactor() const { return backingScaleFactor_; }

  // The first screen holds the menu bar.
  static std::vector<NSScreen *> screens();
  static NSScreen *mainScreen();

private:
  NSRect frame_;
  NSRect visibleFrame_;
  CGFloat backingScaleFactor_;
};

// Test support: the screens (frame, visible frame and scale factor each); an empty list restores
// the default, one 1440 by 900 screen of factor 1 with a 25-point menu bar at its top and a
// 70-point Dock at its bottom.
struct TBXScreenGeometry {
  NSRect frame;
  NSRect visibleFrame;
  CGFloat backingScaleFactor = 1;
};
void TBXSetScreens(const std::vector<TBXScreenGeometry> &screens);
