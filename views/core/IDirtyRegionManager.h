// A keeper of the area of each top-level view that needs redrawing, which turns it into ordered
// screen-update commands. The library's own views use none (DefaultManager() is null); a host
// creates and drives one when it wants the commands. Every view argument names the top-level
// view through itself: a manager works on the view's top-most view.
#pragma once

#include "host/support/CoordRect.h"

class IView;
class ScreenUpdateCommands;

class IDirtyRegionManager {
public:
  virtual ~IDirtyRegionManager() = default;

  virtual void RemoveDirtyRegion(const IView *view, const Zenth::CoordRect &rect) = 0;
  virtual void GetBoundingDirtyRegion(const IView *view, Zenth::CoordRect &rect) = 0;
  virtual void RemoveDirtyRegionList(const IView *view, const Zenth::CoordRectQuickList &rects) = 0;
  virtual void AddDirtyRegionList(const IView *view, const Zenth::CoordRectQuickList &rects) = 0;
  virtual bool IsCompletelyDirty(const IView *view) const = 0;
  virtual void MarkCompletelyDirty(const IView *view) = 0;
  virtual void MarkCompletelyClean(const IView *view) = 0;
  virtual void SetOptimizeLevel(float level) = 0;
  virtual void ClearAllDirtyRegions(const IView *view);
  // Adds copies of the dirty area moved by (dx, dy) in the view's coordinates.
  virtual void OffsetDirtyRegion(const IView *view, int dx, int dy) = 0;
  virtual void GetDirtyRegionList(const IView *view, Zenth::CoordRectQuickList &rects) const = 0;
  // Drops everything kept for the top-level view, which is going away.
  virtual void ForgetViewSpecificDirtyRegionData(const IView *view) = 0;
  // The rectangle is in the view's coordinates, or already in its top-level view's.
  virtual void AddDirtyRegion(const IView *view, const Zenth::CoordRect &rect,
                              bool inTopLevelCoordinates) = 0;
  // The commands of the update now beginning, owned by the manager until EndUpdate; null when the
  // manager keeps none.
  virtual ScreenUpdateCommands *BeginUpdate(const IView *view);
  virtual void EndUpdate(const IView *view);
  // The pixels of the rectangle move by delta (both in the view's coordinates).
  virtual void ScrollView(const IView *view, const Zenth::CoordRect &rect,
                          const Zenth::CoordPoint &delta);

  // The manager the library's views use: none.
  static IDirtyRegionManager *DefaultManager();
};
