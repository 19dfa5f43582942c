// Cutting, merging and scrolling of binned dirty rectangles.
#include "views/core/BinnedDirtyRectCollection.h"
#include "views/core/BinnedRectIndex.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Areas of 64-bit rectangles need 128 bits.
using Wide = __int128;

// One bit per side, so that a set of sides can be a single switch value in Add_MeetNode.
enum Side : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

// Edges are inclusive, so rectangles must share a unit to meet: 0..9 and 10..19 are neighbours and
// do not intersect.
bool Intersects(const BinnedDirtyRect &a, const BinnedDirtyRect &b) {
  return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

// Both edges belong to the rectangle, hence the + 1: {0, 0, 9, 9} covers 100 units.
Wide Area(const BinnedDirtyRect &rect) {
  return (Wide{rect.right} - rect.left + 1) * (Wide{rect.bottom} - rect.top + 1);
}

// The result may cover units that belong to neither rectangle.
BinnedDirtyRect Bounds(const BinnedDirtyRect &a, const BinnedDirtyRect &b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Equal edges are not empty; they make a rectangle one unit wide or high.
bool IsEmpty(const BinnedDirtyRect &rect) {
  return rect.right < rect.left || rect.bottom < rect.top;
}

// Where the existing rectangle sticks out beyond the one being added.
unsigned SidesSticking(const BinnedDirtyRect &existing, const BinnedDirtyRect &adding) {
  return (existing.left < adding.left ? kLeft : 0u) |
         (existing.right > adding.right ? kRight : 0u) | (existing.top < adding.top ? kTop : 0u) |
         (existing.bottom > adding.bottom ? kBottom : 0u);
}

// Shared edges count as inside, so a rectangle contains its equal.
bool Contains(const BinnedDirtyRect &outer, const BinnedDirtyRect &inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Room left between neighbouring sequence numbers, and the lowest number handed out before the
// list is renumbered.
constexpr std::int64_t kSequenceGap = std::int64_t{1} << 20;
// Half the range stays free below this number, so subtracting one more gap from a sequence near it
// cannot overflow.
constexpr std::int64_t kLowestSequence = INT64_MIN / 2;

} // namespace

// Rounds outwards to whole units and turns the exclusive far edges into inclusive ones: x 0.5 with
// width 2 ends at 2.5, which gives units 0..2, while x 0 with width 10 gives 0..9.
BinnedDirtyRect EnclosingBinnedDirtyRect(const Zenth::CoordRect &rect) {
  // An edge that saturates at the lowest integer has no unit before it: the rectangle is empty.
  auto lastUnitBefore = [](Zenth::Coord edge) {
    std::int64_t end = edge.Ceil().AsLongLong();
    return end == INT64_MIN ? end : end - 1;
  };
  BinnedDirtyRect enclosing{rect.x.Floor().AsLongLong(), rect.y.Floor().AsLongLong(),
                            lastUnitBefore(rect.Right()), lastUnitBefore(rect.Bottom())};
  if (enclosing.right == INT64_MIN || enclosing.bottom == INT64_MIN)
    return BinnedDirtyRect{};
  return enclosing;
}

BinnedDirtyRectCollection::BinnedDirtyRectCollection()
    : spare_(new BinnedDirtyRectNode), index_(std::make_unique<BinnedRectIndex>()) {}

// The spare node is not linked into the list, so clearing the list does not free it.
BinnedDirtyRectCollection::~BinnedDirtyRectCollection() {
  ClearAllRects();
  delete spare_;
}

// Takes ownership of the node, whose rect must already be set because the index receives it here.
// Sequence numbers grow from front to back, so each new front goes one gap below the old one: 0,
// then -1048576, and so on.
void BinnedDirtyRectCollection::InsertAtFront(BinnedDirtyRectNode *node) {
  if (head_.next != nullptr && head_.next->sequence - kSequenceGap < kLowestSequence)
    Renumber();
  node->sequence = head_.next == nullptr ? 0 : head_.next->sequence - kSequenceGap;
  node->previous = &head_;
  node->next = head_.next;
  if (head_.next != nullptr)
    head_.next->previous = node;
  head_.next = node;
  ++count_;
  index_->Insert(node);
}

void BinnedDirtyRectCollection::InsertBefore(BinnedDirtyRectNode *node,
                                             BinnedDirtyRectNode *existing) {
  // The first node has only head_ before it, which is a list anchor and not a rectangle, so there
  // is no neighbour's number to halve towards.
  if (existing->previous == &head_) {
    InsertAtFront(node);
    return;
  }
  // With a difference below 2 no whole number lies strictly between the neighbours. Renumbering
  // opens the gaps again; between 0 and 1048576 the new node then gets 524288.
  if (existing->sequence - existing->previous->sequence < 2)
    Renumber();
  node->sequence =
      existing->previous->sequence + (existing->sequence - existing->previous->sequence) / 2;
  node->previous = existing->previous;
  node->next = existing;
  existing->previous->next = node;
  existing->previous = node;
  ++count_;
  index_->Insert(node);
}

// Changes the numbers but not their order, so nodes already sorted by sequence stay correctly
// sorted.
void BinnedDirtyRectCollection::Renumber() {
  std::int64_t sequence = 0;
  for (BinnedDirtyRectNode *node = head_.next; node != nullptr; node = node->next) {
    node->sequence = sequence;
    sequence += kSequenceGap;
  }
}

void BinnedDirtyRectCollection::SetNodeRect(BinnedDirtyRectNode *node,
                                            const BinnedDirtyRect &rect) {
  // The node leaves the index while it still has the rectangle it was inserted with; rect of a
  // linked node should change only through here.
  index_->Erase(node);
  node->rect = rect;
  index_->Insert(node);
}

// Detaches the node without freeing it, so the caller owns it afterwards. The first node needs no
// special case, because its previous is head_.
BinnedDirtyRectCollection::BinnedDirtyRectNode *
BinnedDirtyRectCollection::Unlink(BinnedDirtyRectNode *node) {
  index_->Erase(node);
  BinnedDirtyRectNode *next = node->next;
  node->previous->next = next;
  if (next != nullptr)
    next->previous = node->previous;
  node->next = node->previous = nullptr;
  --count_;
  return next;
}

void BinnedDirtyRectCollection::InsertSpareBefore(BinnedDirtyRectNode *existing,
                                                  const BinnedDirtyRect &piece) {
  // The next spare is allocated before anything is linked, so a failed allocation leaves the list
  // and spare_ unchanged. Once linked, the old spare belongs to the list.
  auto replacement = std::make_unique<BinnedDirtyRectNode>();
  spare_->rect = piece;
  InsertBefore(spare_, existing);
  spare_ = replacement.release();
}

// Keeps the listed rectangles from overlapping by trimming, splitting or dropping nodes, or by
// shrinking the new rectangle. The shrinking is done in the caller's own object, so *rect may hold
// only the remainder on return.
void BinnedDirtyRectCollection::Add_Rect(BinnedDirtyRect *rect) {
  // A step-by-step walk cannot go on after this, as the node it stands on may be deleted below.
  EndWalk();
  if (rect == nullptr || IsEmpty(*rect))
    return;
  optimised_ = false;
  if (head_.next == nullptr) {
    auto node = std::make_unique<BinnedDirtyRectNode>();
    node->rect = *rect;
    InsertAtFront(node.release());
    return;
  }
  // In this mode the one node grows to the bounds of everything added.
  if (singleRectMode_) {
    SetNodeRect(head_.next, Bounds(head_.next->rect, *rect));
    return;
  }
  keepAdding_ = true;
  BinnedDirtyRect &adding = *rect;
  // The nodes that meet the rectangle as it came in, in list order; the rectangle only shrinks
  // while they are visited, and pieces split off during the visit are not visited.
  met_.clear();
  index_->Query(adding, met_);
  // Sorting by sequence restores list order, so the cuts do not depend on the order in which the
  // index answers.
  std::sort(met_.begin(), met_.end(), [](BinnedDirtyRectNode *a, BinnedDirtyRectNode *b) {
    return a->sequence < b->sequence;
  });
  // Handling a node deletes at most that node, so the later pointers in met_ stay valid.
  for (BinnedDirtyRectNode *node : met_) {
    if (!keepAdding_)
      break;
    // Tested again because an earlier node may have shrunk the rectangle away from this one.
    if (Intersects(adding, node->rect))
      Add_MeetNode(node, adding);
  }
  // Still set when no node contained the rectangle, so what is left of it becomes a node of its
  // own.
  if (keepAdding_) {
    auto added = std::make_unique<BinnedDirtyRectNode>();
    added->rect = adding;
    InsertAtFront(added.release());
  }
  keepAdding_ = false;
}

// Chooses the cut by the sides on which the node reaches beyond the new rectangle. The two must
// intersect. Containment is tested first because shared edges do not count as sticking out: a node
// equal to the new rectangle would otherwise show no sides and be deleted, only for the same area
// to be added again.
void BinnedDirtyRectCollection::Add_MeetNode(BinnedDirtyRectNode *node, BinnedDirtyRect &adding) {
  if (Contains(node->rect, adding)) {
    Add_ClassAInside();
    return;
  }
  const unsigned sides = SidesSticking(node->rect, adding);
  switch (sides) {
  case 0:
    Add_ClassAOutside(node);
    break;
  case kLeft:
  case kRight:
  case kTop:
  case kBottom:
    Add_ClassBOutside(node, adding, sides);
    break;
  case kLeft | kRight:
  case kTop | kBottom:
    Add_ClassC(node, adding, sides);
    break;
  case kLeft | kTop:
  case kRight | kTop:
  case kLeft | kBottom:
  case kRight | kBottom:
    Add_ClassD(node, adding, sides);
    break;
  // Four sides would mean containment, which is handled above, so exactly three are left here.
  default:
    Add_ClassBInside(node, adding, sides);
    break;
  }
}

// Starts the step-by-step form of Add_Rect, working on a copy. The caller runs
// Add_ProcessCurrentRect while Add_IsAdding holds and then calls Add_BailAndFinish, which inserts
// the remainder. With an empty list the walk is at its end at once, and the finish adds the whole
// rectangle.
void BinnedDirtyRectCollection::Add_CreateNewRectToAdd(const BinnedDirtyRect &rect) {
  walkAdding_ = rect;
  walkCurrent_ = head_.next;
  keepAdding_ = !IsEmpty(rect);
  if (!keepAdding_)
    return;
  optimised_ = false;
  if (singleRectMode_ && head_.next != nullptr) {
    SetNodeRect(head_.next, Bounds(head_.next->rect, rect));
    keepAdding_ = false;
  }
}

// The walk stops for two reasons that Add_BailAndFinish tells apart: keepAdding_ is cleared when
// nothing is left to add, while a null walkCurrent_ alone means that the list ran out.
bool BinnedDirtyRectCollection::Add_IsAdding() const {
  return keepAdding_ && walkCurrent_ != nullptr;
}

void BinnedDirtyRectCollection::Add_ProcessCurrentRect() {
  if (!Add_IsAdding())
    return;
  if (Intersects(walkAdding_, walkCurrent_->rect))
    Add_ProcessCurrentRectIntersectingTestRect();
  else
    Add_GoToNextRect();
}

void BinnedDirtyRectCollection::Add_ProcessCurrentRectIntersectingTestRect() {
  if (!Add_IsAdding())
    return;
  BinnedDirtyRectNode *node = walkCurrent_;
  // The case table assumes that the rectangles meet; applied to apart ones it would grow them.
  if (!Intersects(walkAdding_, node->rect)) {
    Add_GoToNextRect();
    return;
  }
  // A fully covered node is deleted, so it is handled apart from Add_MeetNode: the walk has to
  // step off it first, or Add_GoToNextRect would read a freed node.
  if (!Contains(node->rect, walkAdding_) && SidesSticking(node->rect, walkAdding_) == 0) {
    Add_RemoveCurrentRectAndGoToNext();
    return;
  }
  // Pieces split off are linked in front of the node, where the walk has been already.
  Add_MeetNode(node, walkAdding_);
  // Does nothing if the node contained the rectangle, since that has just cleared keepAdding_.
  Add_GoToNextRect();
}

void BinnedDirtyRectCollection::Add_GoToNextRect() {
  if (Add_IsAdding())
    walkCurrent_ = walkCurrent_->next;
}

void BinnedDirtyRectCollection::Add_RemoveCurrentRectAndGoToNext() {
  if (!Add_IsAdding())
    return;
  BinnedDirtyRectNode *node = walkCurrent_;
  // Has to come before the deletion, while the node's next link can still be read.
  walkCurrent_ = node->next;
  Add_ClassAOutside(node);
}

void BinnedDirtyRectCollection::Add_BailAndFinish() {
  // Only a walk that reached the end of the list with something left inserts a node; one stopped
  // earlier inserts nothing.
  if (keepAdding_ && walkCurrent_ == nullptr) {
    auto added = std::make_unique<BinnedDirtyRectNode>();
    added->rect = walkAdding_;
    InsertAtFront(added.release());
  }
  EndWalk();
}

void BinnedDirtyRectCollection::EndWalk() {
  keepAdding_ = false;
  walkCurrent_ = nullptr;
}

void BinnedDirtyRectCollection::Add_ClassAInside() {
  keepAdding_ = false;
}

// The pointer is dead on return; Unlink also takes the node out of the index before it is freed.
void BinnedDirtyRectCollection::Add_ClassAOutside(BinnedDirtyRectNode *existing) {
  Unlink(existing);
  delete existing;
}

// The node sticks out on one side only, so one trim is enough. Node {0, 0, 9, 9} against {5, 0,
// 14, 9} becomes {0, 0, 4, 9}. The side sticks out by at least one unit, so the node never becomes
// empty.
void BinnedDirtyRectCollection::Add_ClassBOutside(BinnedDirtyRectNode *existing,
                                                  const BinnedDirtyRect &adding, unsigned sides) {
  BinnedDirtyRect rect = existing->rect;
  switch (sides) {
  case kLeft:
    rect.right = adding.left - 1;
    break;
  case kRight:
    rect.left = adding.right + 1;
    break;
  case kTop:
    rect.bottom = adding.top - 1;
    break;
  default:
    rect.top = adding.bottom + 1;
    break;
  }
  SetNodeRect(existing, rect);
}

// The node covers one whole end of the new rectangle, so the new one is shortened and the node
// stays whole. Node {0, 0, 19, 9} against {5, 5, 14, 14} leaves {5, 10, 14, 14} to add. Some of it
// always remains, because a contained rectangle was ruled out before.
void BinnedDirtyRectCollection::Add_ClassBInside(const BinnedDirtyRectNode *existing,
                                                 BinnedDirtyRect &adding, unsigned sides) {
  const BinnedDirtyRect &rect = existing->rect;
  switch (sides) {
  case kLeft | kRight | kTop:
    adding.top = rect.bottom + 1;
    break;
  case kLeft | kRight | kBottom:
    adding.bottom = rect.top - 1;
    break;
  case kLeft | kTop | kBottom:
    adding.left = rect.right + 1;
    break;
  default:
    adding.right = rect.left - 1;
    break;
  }
}

// The node passes right through the new rectangle and is split into its two ends. Node {0, 0, 29,
// 9} against {10, -5, 19, 14} keeps {0, 0, 9, 9}, and {20, 0, 29, 9} is linked in front of it.
void BinnedDirtyRectCollection::Add_ClassC(BinnedDirtyRectNode *existing,
                                           const BinnedDirtyRect &adding, unsigned sides) {
  BinnedDirtyRect piece = existing->rect;
  BinnedDirtyRect kept = existing->rect;
  if (sides == (kLeft | kRight)) {
    piece.left = adding.right + 1;
    kept.right = adding.left - 1;
  } else {
    piece.top = adding.bottom + 1;
    kept.bottom = adding.top - 1;
  }
  InsertSpareBefore(existing, piece);
  SetNodeRect(existing, kept);
}

// One corner of the node is covered, and the L-shaped rest becomes two rectangles. Node {0, 0, 9,
// 9} against {5, 5, 14, 14} keeps {0, 0, 4, 9}, the full height beside the new rectangle, and gets
// the piece {5, 0, 9, 4}. The piece stops at the new rectangle's edge so that it does not overlap
// the kept part.
void BinnedDirtyRectCollection::Add_ClassD(BinnedDirtyRectNode *existing,
                                           const BinnedDirtyRect &adding, unsigned sides) {
  BinnedDirtyRect piece = existing->rect;
  BinnedDirtyRect kept = existing->rect;
  if (sides & kLeft)
    piece.left = adding.left;
  else
    piece.right = adding.right;
  if (sides & kTop)
    piece.bottom = adding.top - 1;
  else
    piece.top = adding.bottom + 1;
  if (sides & kLeft)
    kept.right = adding.left - 1;
  else
    kept.left = adding.right + 1;
  InsertSpareBefore(existing, piece);
  SetNodeRect(existing, kept);
}

void BinnedDirtyRectCollection::ClearAllRects() {
  EndWalk();
  BinnedDirtyRectNode *node = head_.next;
  while (node != nullptr) {
    BinnedDirtyRectNode *next = node->next;
    delete node;
    node = next;
  }
  head_.next = nullptr;
  count_ = 0;
  // Clearing also ends single-rectangle mode, so later additions are cut against each other again.
  singleRectMode_ = false;
  index_->Clear();
}

void BinnedDirtyRectCollection::GetDirtyRects(Zenth::CoordRectQuickList &rects) {
  // Runs before the count is read, because merging lowers count_.
  OptimiseRects(true);
  rects.SetCount(static_cast<std::size_t>(count_));
  std::size_t index = 0;
  for (BinnedDirtyRectNode *node = head_.next; node != nullptr; node = node->next) {
    const BinnedDirtyRect &rect = node->rect;
    // Inclusive edges become sizes, so 0..9 gives a width of 10; the subtraction is done in 128
    // bits.
    rects[index++] = Zenth::CoordRect(static_cast<double>(rect.left), static_cast<double>(rect.top),
                                      static_cast<double>(Wide{rect.right} - rect.left + 1),
                                      static_cast<double>(Wide{rect.bottom} - rect.top + 1));
  }
}

void BinnedDirtyRectCollection::OptimiseRects(bool strict) {
  // An unchanged list is not merged twice; adding a rectangle clears the flag. The flag does not
  // record strictness, so a list merged loosely by ScrollDirtyRects is not merged again here.
  if (optimised_ || singleRectMode_)
    return;
  OptimiseRects2(strict);
  optimised_ = true;
}

// The arguments point to node pointers, not to nodes. The order is by top edge, then by left edge.
int BinnedDirtyRectCollection::CompareBinnedDirtyRectNode(const void *a, const void *b) {
  const BinnedDirtyRect &first = (*static_cast<BinnedDirtyRectNode *const *>(a))->rect;
  const BinnedDirtyRect &second = (*static_cast<BinnedDirtyRectNode *const *>(b))->rect;
  if (first.top != second.top)
    return first.top < second.top ? -1 : 1;
  if (first.left != second.left)
    return first.left < second.left ? -1 : 1;
  return 0;
}

// Trades exact cover for fewer rectangles. In each pass one node absorbs those later ones that are
// worth merging, and the first one left over leads the next pass. Nodes passed over are not tried
// again when the kept rectangle grows. Survivors go to the front one by one, so the list ends in
// reverse sorted order.
void BinnedDirtyRectCollection::OptimiseRects2(bool strict) {
  if (count_ < 2)
    return;
  std::vector<BinnedDirtyRectNode *> nodes(static_cast<std::size_t>(count_));
  MoveRectsIntoPointerList(nodes.data());
  std::stable_sort(nodes.begin(), nodes.end(), [](BinnedDirtyRectNode *a, BinnedDirtyRectNode *b) {
    return CompareBinnedDirtyRectNode(&a, &b) < 0;
  });
  std::size_t current = 0;
  while (true) {
    BinnedDirtyRectNode *kept = nodes[current];
    nodes[current] = nullptr;
    std::size_t next = nodes.size();
    for (std::size_t later = current + 1; later < nodes.size(); ++later) {
      BinnedDirtyRectNode *other = nodes[later];
      if (other == nullptr)
        continue;
      BinnedDirtyRect bounds = Bounds(kept->rect, other->rect);
      Wide unionArea = Area(bounds);
      Wide sum = Area(kept->rect) + Area(other->rect);
      Wide ratio = unionArea == 0 ? 0 : sum * 256 / unionArea;
      // Merges when the bounds waste fewer than 18001 units, when the two areas make up more than
      // 203/256 of the bounds, or when the rectangles intersect, which in strict mode also takes a
      // ratio of at least one half. Two 100 by 100 squares 50 units apart waste 5000 and merge;
      // 200 units apart they waste 20000 at ratio 128 and stay separate.
      bool merge = unionArea - sum < 18001 || ratio > 203 ||
                   (Intersects(kept->rect, other->rect) && (!strict || ratio >= 128));
      if (merge) {
        // Set directly and not through SetNodeRect, because the node is outside the index until
        // InsertAtFront puts it back.
        kept->rect = bounds;
        delete other;
        nodes[later] = nullptr;
      } else if (next == nodes.size()) {
        next = later;
      }
    }
    InsertAtFront(kept);
    if (next == nodes.size())
      break;
    current = next;
  }
}

// Adds a shifted copy of each part inside scrollRect and leaves the old rectangles listed, so both
// places stay dirty. With delta y -5, {0, 0, 9, 9} also adds {0, -5, 9, 4}; the shifted part is
// not clipped again.
void BinnedDirtyRectCollection::ScrollDirtyRects(const Zenth::CoordRect &scrollRect,
                                                 const Zenth::CoordPoint &delta) {
  if (!optimised_ && !singleRectMode_) {
    OptimiseRects2(false);
    optimised_ = true;
  }
  // Collected first, because Add_Rect may delete or split the nodes that the loop above walks
  // over.
  std::vector<Zenth::CoordRect> moved;
  for (BinnedDirtyRectNode *node = head_.next; node != nullptr; node = node->next) {
    const BinnedDirtyRect &rect = node->rect;
    Zenth::CoordRect area(static_cast<double>(rect.left), static_cast<double>(rect.top),
                          static_cast<double>(Wide{rect.right} - rect.left + 1),
                          static_cast<double>(Wide{rect.bottom} - rect.top + 1));
    Zenth::CoordRect inside;
    if (area.CalcIntersection(scrollRect, inside))
      moved.emplace_back(inside.x + delta.x, inside.y + delta.y, inside.width, inside.height);
  }
  for (const Zenth::CoordRect &rect : moved) {
    BinnedDirtyRect adding = EnclosingBinnedDirtyRect(rect);
    if (!IsEmpty(adding))
      Add_Rect(&adding);
  }
}

// Reuses the first node for the bounds of the whole list and frees the others; an empty list stays
// empty.
void BinnedDirtyRectCollection::UnionRects() {
  EndWalk();
  BinnedDirtyRectNode *first = head_.next;
  if (first == nullptr)
    return;
  Unlink(first);
  BinnedDirtyRectNode *node = head_.next;
  while (node != nullptr) {
    first->rect = Bounds(first->rect, node->rect);
    BinnedDirtyRectNode *next = node->next;
    delete node;
    node = next;
  }
  // The freed nodes must be gone from the list, the count and the index before the survivor is
  // inserted, which then counts as the only node.
  head_.next = nullptr;
  count_ = 0;
  index_->Clear();
  InsertAtFront(first);
}

// Hands every node to the caller, who must provide room for count_ pointers and then relink or
// delete each node. The list and the index are empty afterwards.
void BinnedDirtyRectCollection::MoveRectsIntoPointerList(BinnedDirtyRectNode **nodes) {
  EndWalk();
  std::size_t index = 0;
  for (BinnedDirtyRectNode *node = head_.next; node != nullptr;) {
    BinnedDirtyRectNode *next = node->next;
    node->next = node->previous = nullptr;
    nodes[index++] = node;
    node = next;
  }
  head_.next = nullptr;
  count_ = 0;
  index_->Clear();
}
