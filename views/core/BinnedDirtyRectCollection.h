// The dirty area of a view as a list of integer rectangles without overlaps, with a merge pass
// that trades a little over-drawing for fewer rectangles, and scrolling of the dirty area.
#pragma once

#include "host/support/CoordRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class BinnedRectIndex;

// Corners are inclusive: a one-pixel rectangle has right == left and bottom == top.
struct BinnedDirtyRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = -1;
  std::int64_t bottom = -1;
};

// The smallest integer rectangle that covers the rectangle: its edges widened outwards to whole
// units. Empty (right < left or bottom < top) for an empty rectangle or one beyond 64 bits.
BinnedDirtyRect EnclosingBinnedDirtyRect(const Zenth::CoordRect &rect);

class BinnedDirtyRectCollection {
public:
  struct BinnedDirtyRectNode {
    BinnedDirtyRect rect;
    BinnedDirtyRectNode *next = nullptr;
    BinnedDirtyRectNode *previous = nullptr;
    // Increases along the list; orders the nodes an addition meets as the list does.
    std::int64_t sequence = 0;
  };

  BinnedDirtyRectCollection();
  ~BinnedDirtyRectCollection();
  BinnedDirtyRectCollection(const BinnedDirtyRectCollection &) = delete;
  BinnedDirtyRectCollection &operator=(const BinnedDirtyRectCollection &) = delete;

  // Adds a rectangle; the rectangle passed in may be trimmed in place. A rectangle with
  // right < left or bottom < top adds nothing.
  void Add_Rect(BinnedDirtyRect *rect);
  void ClearAllRects();
  // Optimises (strictly) when needed, then lists every rectangle as (x, y, width, height).
  void GetDirtyRects(Zenth::CoordRectQuickList &rects);
  void OptimiseRects(bool strict);
  void OptimiseRects2(bool strict);
  // Adds the dirty area inside scrollRect, moved by delta; the area itself stays dirty.
  void ScrollDirtyRects(const Zenth::CoordRect &scrollRect, const Zenth::CoordPoint &delta);
  // Replaces all rectangles by their bounding rectangle.
  void UnionRects();
  // Hands every node, in list order, to the caller's array (which must hold GetCount() entries)
  // and empties the list; the caller then owns the nodes.
  void MoveRectsIntoPointerList(BinnedDirtyRectNode **nodes);

  // The steps of one addition by their names, for a host or test that walks an addition through
  // the whole list, node by node; Add_Rect takes the same steps over only the nodes the rectangle
  // meets, found through an index. A walk starts with Add_CreateNewRectToAdd, goes on with
  // Add_ProcessCurrentRect while Add_IsAdding() holds, and ends with Add_BailAndFinish, which adds
  // what is left of the rectangle in front of the list once every node has been visited (and
  // nothing when the walk was ended early). Any other change to the list ends a walk; the steps
  // then do nothing.
  void Add_CreateNewRectToAdd(const BinnedDirtyRect &rect);
  bool Add_IsAdding() const;
  // Passes over a node the rectangle does not meet, else handles it by the case table.
  void Add_ProcessCurrentRect();
  // The case table on the current node, which meets the rectangle; then the next node.
  void Add_ProcessCurrentRectIntersectingTestRect();
  void Add_GoToNextRect();
  void Add_RemoveCurrentRectAndGoToNext();
  void Add_BailAndFinish();
  // The collection keeps every rectangle: there is no watermark to reduce to.
  void Add_ReduceRectsToWatermarkIfNeeded() {}
  // The rectangle being added by a walk, as trimmed so far.
  const BinnedDirtyRect &Add_RectToAdd() const { return walkAdding_; }

  // Orders nodes by rows from top to bottom, then from left to right.
  static int CompareBinnedDirtyRectNode(const void *a, const void *b);

  void SetSingleRectMode(bool on) { singleRectMode_ = on; }
  bool IsInSingleRectMode() const { return singleRectMode_; }
  std::int32_t GetCount() const { return count_; }
  bool IsOptimised() const { return optimised_; }

private:
  // Gives the node a sequence number before the first node's and links it in front.
  void InsertAtFront(BinnedDirtyRectNode *node);
  void InsertBefore(BinnedDirtyRectNode *node, BinnedDirtyRectNode *existing);
  BinnedDirtyRectNode *Unlink(BinnedDirtyRectNode *node);
  // Spreads the sequence numbers evenly again when two neighbours have no room between them.
  void Renumber();
  // Changes a listed node's rectangle and keeps the index in step.
  void SetNodeRect(BinnedDirtyRectNode *node, const BinnedDirtyRect &rect);
  // Links the spare node, holding the piece, in front of existing and allocates a new spare.
  void InsertSpareBefore(BinnedDirtyRectNode *existing, const BinnedDirtyRect &piece);

  // Ends a walk through the public steps; whatever changes the list of nodes ends it, so that a
  // walk never reaches a node that is gone.
  void EndWalk();
  // The case table for a node that meets the rectangle being added.
  void Add_MeetNode(BinnedDirtyRectNode *node, BinnedDirtyRect &adding);
  // The cases of an addition that meets an existing rectangle.
  void Add_ClassAInside();
  void Add_ClassAOutside(BinnedDirtyRectNode *existing);
  void Add_ClassBOutside(BinnedDirtyRectNode *existing, const BinnedDirtyRect &adding,
                         unsigned sides);
  void Add_ClassBInside(const BinnedDirtyRectNode *existing, BinnedDirtyRect &adding,
                        unsigned sides);
  void Add_ClassC(BinnedDirtyRectNode *existing, const BinnedDirtyRect &adding, unsigned sides);
  void Add_ClassD(BinnedDirtyRectNode *existing, const BinnedDirtyRect &adding, unsigned sides);

  BinnedDirtyRectNode head_;
  std::int32_t count_ = 0;
  bool optimised_ = false;
  bool singleRectMode_ = false;
  BinnedDirtyRectNode *spare_;
  bool keepAdding_ = false;
  // Finds the nodes an addition meets; they are then visited in list order, as a walk of the
  // whole list would.
  std::unique_ptr<BinnedRectIndex> index_;
  std::vector<BinnedDirtyRectNode *> met_;
  // A walk through the public steps: the rectangle being added and the node reached.
  BinnedDirtyRect walkAdding_;
  BinnedDirtyRectNode *walkCurrent_ = nullptr;
};
