// Dirty areas of top-level views kept in binned collections, and the screen-update commands made
// from them.
#include "views/core/BinnedDirtyRegionManager.h"

#include "views/core/IView.h"

// Collects the dirty area of each top-level view and turns it, with the scrolls, into commands for
// one screen update. Any view passed in is first resolved to its top-most view, and rectangles and
// offsets are converted to that view's coordinates before they are stored. Scrolls join the
// command list at once, while dirty rectangles wait in the collection until BeginUpdate appends
// them as one redraw. The caller runs the returned commands and then calls EndUpdate, which
// empties the list.
BinnedDirtyRegionManager::BinnedDirtyRegionManager() = default;
BinnedDirtyRegionManager::~BinnedDirtyRegionManager() = default;

void BinnedDirtyRegionManager::RemoveDirtyRegion(const IView *, const Zenth::CoordRect &) {}
void BinnedDirtyRegionManager::GetBoundingDirtyRegion(const IView *, Zenth::CoordRect &) {}
void BinnedDirtyRegionManager::RemoveDirtyRegionList(const IView *,
                                                     const Zenth::CoordRectQuickList &) {}
void BinnedDirtyRegionManager::AddDirtyRegionList(const IView *,
                                                  const Zenth::CoordRectQuickList &) {}

bool BinnedDirtyRegionManager::IsCompletelyDirty(const IView *) const {
  return false;
}

void BinnedDirtyRegionManager::MarkCompletelyDirty(const IView *) {}
void BinnedDirtyRegionManager::MarkCompletelyClean(const IView *) {}
void BinnedDirtyRegionManager::SetOptimizeLevel(float) {}

// A null view gives null, so the methods that resolve their view through here ignore null and
// views without a back end alike.
const IView *BinnedDirtyRegionManager::ViewForDirtyRegions(const IView *view) const {
  const IView *top = view ? view->GetTopMostView() : nullptr;
  return top && top->GetTopMostViewBackEnd() ? top : nullptr;
}

// The view must not be null. The map entry starts as a null pointer and is filled on first use;
// the info lives on the heap, so its address holds until ForgetViewSpecificDirtyRegionData erases
// it.
BinnedDirtyRegionManager::HierarchyInfo *
BinnedDirtyRegionManager::GetHierarchyInfoForTopLevelView(const IView *view) const {
  std::unique_ptr<HierarchyInfo> &info = m_hierarchyInfos[view->ID()];
  if (!info)
    info = std::make_unique<HierarchyInfo>();
  return info.get();
}

BinnedDirtyRectCollection *
BinnedDirtyRegionManager::GetDirtyRectCollectionForTopLevelView(const IView *view) const {
  return &GetHierarchyInfoForTopLevelView(view)->dirtyRects;
}

BinnedDirtyRegionManager::HierarchyInfo *
BinnedDirtyRegionManager::InfoForView(const IView *view) const {
  const IView *top = ViewForDirtyRegions(view);
  return top ? GetHierarchyInfoForTopLevelView(top) : nullptr;
}

void BinnedDirtyRegionManager::ClearAllDirtyRegions(const IView *view) {
  if (HierarchyInfo *info = InfoForView(view))
    info->dirtyRects.ClearAllRects();
}

// Although const, this can reorder and merge the stored rectangles, because listing optimises the
// collection first. For an ignored view the list is left untouched.
void BinnedDirtyRegionManager::GetDirtyRegionList(const IView *view,
                                                  Zenth::CoordRectQuickList &rects) const {
  if (HierarchyInfo *info = InfoForView(view))
    info->dirtyRects.GetDirtyRects(rects);
}

void BinnedDirtyRegionManager::AddDirtyRegion(const IView *view, const Zenth::CoordRect &rect,
                                              bool inTopLevelCoordinates) {
  const IView *top = ViewForDirtyRegions(view);
  if (!top)
    return;
  Zenth::CoordRect inTop =
      inTopLevelCoordinates ? rect : view->GetBoundingRectOfRectInTermsOfAncestor(top, rect);
  // Rounding happens after the conversion, so a scaled rectangle still covers each unit it touches
  // in the top-level view.
  BinnedDirtyRect adding = EnclosingBinnedDirtyRect(inTop);
  if (adding.right >= adding.left && adding.bottom >= adding.top)
    GetDirtyRectCollectionForTopLevelView(top)->Add_Rect(&adding);
}

// Adds a moved copy of the whole top-level dirty area, clipped to the visible bounds of this view;
// the area already dirty stays dirty.
void BinnedDirtyRegionManager::OffsetDirtyRegion(const IView *view, int dx, int dy) {
  const IView *top = ViewForDirtyRegions(view);
  if (!top)
    return;
  Zenth::Coord3x3Matrix toTop = view->GetTransformToAncestorView(top);
  // Subtracting the transformed origin removes the translation and leaves scale and rotation. With
  // a scale of 2 and a shift of (100, 50), dx = 3 and dy = 0 give (106, 50) - (100, 50) = (6, 0).
  Zenth::CoordPoint offset =
      toTop.TransformPoint({static_cast<double>(dx), static_cast<double>(dy)}) -
      toTop.TransformPoint(Zenth::CoordPoint::kZero);
  Zenth::CoordRect visibleInTop =
      view->GetBoundingRectOfRectInTermsOfAncestor(top, view->GetVisibleBounds());
  // The loop works on a separate list, since AddDirtyRegion changes the collection while the
  // rectangles are being visited.
  Zenth::CoordRectQuickList dirty;
  GetDirtyRegionList(top, dirty);
  for (const Zenth::CoordRect &rect : dirty) {
    Zenth::CoordRect moved{rect.x + offset.x, rect.y + offset.y, rect.width, rect.height};
    Zenth::CoordRect kept;
    if (moved.CalcIntersection(visibleInTop, kept))
      AddDirtyRegion(top, kept, true);
  }
}

void BinnedDirtyRegionManager::ScrollView(const IView *view, const Zenth::CoordRect &rect,
                                          const Zenth::CoordPoint &delta) {
  const IView *top = ViewForDirtyRegions(view);
  if (!top)
    return;
  Zenth::CoordRect scrolled = view->GetBoundingRectOfRectInTermsOfAncestor(top, rect);
  Zenth::CoordPoint offset = view->GetPointInTermsOfView(top, delta) -
                             view->GetPointInTermsOfView(top, Zenth::CoordPoint::kZero);
  // Dirty pixels have not been redrawn yet, so the scroll copies their stale content to the moved
  // place. That place must be dirty too, as the redraw comes after the scrolls.
  HierarchyInfo *info = GetHierarchyInfoForTopLevelView(top);
  if (info->dirtyRects.GetCount() > 0)
    info->dirtyRects.ScrollDirtyRects(scrolled, offset);
  auto *command = new SUC_ScrollRect(scrolled, offset);
  // The command list takes ownership; lastScrollCommand only points into it.
  info->commands.AddCommand(command);
  info->lastScrollCommand = command;
}

void BinnedDirtyRegionManager::TransferDirtyRectCollectionToUpdateCommand(HierarchyInfo *info) {
  auto *command = new SUC_UpdateDirtyRects;
  info->commands.AddCommand(command);
  info->dirtyRects.GetDirtyRects(command->rects);
  // Without this the next BeginUpdate would list the same rectangles again.
  info->dirtyRects.ClearAllRects();
}

// Returns null for an ignored view. The list still belongs to this manager and is valid until the
// view's data is forgotten; it may be empty.
ScreenUpdateCommands *BinnedDirtyRegionManager::BeginUpdate(const IView *view) {
  HierarchyInfo *info = InfoForView(view);
  if (!info)
    return nullptr;
  if (info->dirtyRects.GetCount() > 0)
    TransferDirtyRectCollectionToUpdateCommand(info);
  return &info->commands;
}

// Leaves the dirty area alone, so rectangles added since BeginUpdate wait for the next update.
void BinnedDirtyRegionManager::EndUpdate(const IView *view) {
  if (HierarchyInfo *info = InfoForView(view)) {
    info->commands.Clear();
    // Clearing the list deletes the command this pointed to.
    info->lastScrollCommand = nullptr;
  }
}

// Uses the view's own id without looking for its top-most view, so it also works once the back end
// is gone. Pointers obtained from BeginUpdate for this view are invalid afterwards.
void BinnedDirtyRegionManager::ForgetViewSpecificDirtyRegionData(const IView *view) {
  if (view)
    m_hierarchyInfos.erase(view->ID());
}
