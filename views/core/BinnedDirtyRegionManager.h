// The dirty-region manager over binned dirty-rect collections: per top-level view, the dirty area
// as integer rectangles without overlaps and the scroll commands since the last update; an update
// lists the scrolls, then one redraw of the optimised dirty rectangles.
//
// Views whose top-most view has no top-level back end are ignored. Only adding, offsetting,
// scrolling, listing and clearing the dirty area are kept; the slots for removing area, bounds,
// lists, whole-view marks and optimisation levels do nothing.
#pragma once

#include "views/core/BinnedDirtyRectCollection.h"
#include "views/core/IDirtyRegionManager.h"
#include "views/core/ScreenUpdateCommands.h"

#include <map>
#include <memory>

class BinnedDirtyRegionManager : public IDirtyRegionManager {
public:
  // What is kept for one top-level view.
  struct HierarchyInfo {
    BinnedDirtyRectCollection dirtyRects;
    ScreenUpdateCommands commands;
    // The last scroll command added since the last update; the commands own it.
    SUC_ScrollRect *lastScrollCommand = nullptr;
  };

  BinnedDirtyRegionManager();
  ~BinnedDirtyRegionManager() override;

  void RemoveDirtyRegion(const IView *view, const Zenth::CoordRect &rect) override;
  // Leaves the rectangle as it was.
  void GetBoundingDirtyRegion(const IView *view, Zenth::CoordRect &rect) override;
  void RemoveDirtyRegionList(const IView *view, const Zenth::CoordRectQuickList &rects) override;
  void AddDirtyRegionList(const IView *view, const Zenth::CoordRectQuickList &rects) override;
  // Always false: the area is kept as rectangles only.
  bool IsCompletelyDirty(const IView *view) const override;
  void MarkCompletelyDirty(const IView *view) override;
  void MarkCompletelyClean(const IView *view) override;
  void SetOptimizeLevel(float level) override;
  // Empties the dirty area; the commands stay.
  void ClearAllDirtyRegions(const IView *view) override;
  void OffsetDirtyRegion(const IView *view, int dx, int dy) override;
  // The optimised dirty rectangles as (x, y, width, height).
  void GetDirtyRegionList(const IView *view, Zenth::CoordRectQuickList &rects) const override;
  // Drops what is kept under this view's own id; callers pass a top-level view.
  void ForgetViewSpecificDirtyRegionData(const IView *view) override;
  // Widens the rectangle outwards to whole units; an empty one adds nothing.
  void AddDirtyRegion(const IView *view, const Zenth::CoordRect &rect,
                      bool inTopLevelCoordinates) override;
  ScreenUpdateCommands *BeginUpdate(const IView *view) override;
  // Deletes the update's commands.
  void EndUpdate(const IView *view) override;
  // Also dirties the dirty area's copy moved by delta within the rectangle.
  void ScrollView(const IView *view, const Zenth::CoordRect &rect,
                  const Zenth::CoordPoint &delta) override;

  // The view's top-most view when that has a top-level back end, else null.
  const IView *ViewForDirtyRegions(const IView *view) const;
  // What is kept under the given view's id, created empty when missing.
  BinnedDirtyRectCollection *GetDirtyRectCollectionForTopLevelView(const IView *view) const;
  HierarchyInfo *GetHierarchyInfoForTopLevelView(const IView *view) const;
  // Appends a redraw of the optimised dirty rectangles to the commands and empties the area.
  static void TransferDirtyRectCollectionToUpdateCommand(HierarchyInfo *info);

private:
  // The info of the view's top-level view, or null when the view is to be ignored.
  HierarchyInfo *InfoForView(const IView *view) const;

  // By top-level view id. Looking up creates, also for the const queries.
  mutable std::map<unsigned long long, std::unique_ptr<HierarchyInfo>> m_hierarchyInfos;
};
