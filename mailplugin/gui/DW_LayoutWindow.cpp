// Window layout: the layout passes for a whole dialog inside its margins, and collapsing and
// expanding boxes without a full new layout (adjusted sizes, new bounds, a relative resize).
#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutMetrics.h"
#include "mailplugin/gui/DW_LayoutNavigation.h"
#include "mailplugin/gui/DynamicWindow.h"

using namespace dw_layout;

namespace {

// Lays out a dialog inside its margins and recomputes the geometry when a box is collapsed or
// expanded. Three sets of sizes live on the layout nodes: the laid-out size, the adjusted size
// (zero where collapsing changes nothing) and the r-rectangle, the place a node finally gets. A
// full layout fills the first set. After that, or after a collapse, calculateAdjustedBounds works
// from the children up to the root, the caller sets the root's r-rectangle, and
// resizeLayoutObjects carries it down to the children. That order matters, because the downward
// pass reads the adjusted sizes.
struct WindowMargins {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

WindowMargins windowMargins() {
  WindowMargins margins;
  getLayoutObjectSpacing(dwSpaceWindowTopLeft, &margins.left, &margins.top);
  getLayoutObjectSpacing(dwSpaceWindowBottomRight, &margins.right, &margins.bottom);
  return margins;
}

// Zero in the adjusted field means that collapsing did not change this dimension, so the laid-out
// width still holds.
int32_t adjustedWidth(const DWLayoutObject &node) {
  return node.aWidth() != 0 ? node.aWidth() : node.width();
}
int32_t adjustedHeight(const DWLayoutObject &node) {
  return node.aHeight() != 0 ? node.aHeight() : node.height();
}

// A laid-out tree starts again from the origin, so that laying a layout out a second time (a
// window built again after it was destroyed) gives the same geometry as the first time.
void clearPositions(DWLayoutTree &tree) {
  // The adjusted sizes are not reset here: calculateAdjustedBounds resets them on the uncollapsed
  // boxes and tab controls it reaches.
  for (DWLayoutIterator node = tree.begin(); node != tree.end(); ++node) {
    node->setLeft(0);
    node->setTop(0);
    node->setRLeft(0);
    node->setRTop(0);
    node->setRWidth(0);
    node->setRHeight(0);
  }
}

} // namespace

// Full layout of the tree; an empty tree leaves the window size as it was. The size is set from
// the expanded root first, then set again for a dimension that collapsed boxes have changed.
void DWLayout::layoutWindow(DynamicWindow *) {
  if (mutableLayout().empty())
    return;
  clearPositions(mutableLayout());
  const DWLayoutIterator top = root();
  measureLayoutObjects(top);
  calculateLayout(top, true, true);
  expandLayoutObjects(top, top->width(), top->height(), true);
  const WindowMargins margins = windowMargins();
  // The whole tree moves by the top-left margin after expansion, so the passes above work from the
  // origin.
  moveLayoutObject(top, margins.left, margins.top);
  setWidth(top->width() + margins.left + margins.right);
  setHeight(top->height() + margins.top + margins.bottom);
  calculateAdjustedBounds(top);
  // With both adjusted sizes zero, no collapsed box affects the root and the laid-out geometry is
  // final.
  if (top->aWidth() == 0 && top->aHeight() == 0)
    return;
  top->setRLeft(margins.left);
  top->setRTop(margins.top);
  top->setRWidth(adjustedWidth(*top));
  top->setRHeight(adjustedHeight(*top));
  // No window is passed, so the new rectangles are recorded on the nodes without moving a view.
  resizeLayoutObjects(top, nullptr);
  if (top->aWidth() != 0)
    setWidth(top->aWidth() + margins.left + margins.right);
  if (top->aHeight() != 0)
    setHeight(top->aHeight() + margins.top + margins.bottom);
}

// Computes what a box or tab control would measure with its collapsed children gone. Collapsed
// nodes and nodes without children are left alone, so their adjusted sizes stay as they were.
void DWLayout::calculateAdjustedBounds(DWLayoutIterator node) {
  DWLayoutObject &object = *node;
  if (object.collapsed() || !hasChildren(node))
    return;
  if (object.isBox()) {
    const bool horizontal = object.type() == dwloHBox;
    object.setAWidth(0);
    object.setAHeight(0);
    int32_t width = object.width(), height = object.height();
    for (DWLayoutIterator child : Children(node)) {
      if (child->collapsed()) {
        const DWLayoutIterator next = nextSibling(child);
        const int32_t gap =
            next.node != nullptr ? getSpacingBetweenLayoutObjects(child, next, !horizontal) : 0;
        // A collapsed child gives up its own extent and the gap after it; a last child has no
        // following gap to give up. In a horizontal box 300 wide, a collapsed child of 80 with a
        // gap of 12 leaves 208.
        if (horizontal)
          width -= child->width() + gap;
        else
          height -= child->height() + gap;
        continue;
      }
      // The child has to be recomputed before its adjusted size is read, or the difference added
      // below would come from an earlier state.
      if (hasChildren(child))
        calculateAdjustedBounds(child);
      if (child->aWidth() != 0)
        width += child->aWidth() - child->width();
      if (child->aHeight() != 0)
        height += child->aHeight() - child->height();
    }
    // Stored only when it differs, which keeps zero as the sign for an unchanged size.
    if (width != object.width())
      object.setAWidth(width);
    if (height != object.height())
      object.setAHeight(height);
  } else if (object.type() == dwloTabControl) {
    const DWLOInsets insets = layoutObjectInsets(object);
    const int32_t horizontalInsets = insets.left + insets.right;
    const int32_t verticalInsets = insets.top + insets.bottom;
    object.setAWidth(0);
    object.setAHeight(0);
    // The pages share one area, so the largest page decides. Starting from the laid-out inner size
    // means the control can grow but does not shrink: 400 wide with insets of 10 and 10 gives 380,
    // and a page of 420 makes the adjusted width 440.
    int32_t width = object.width() - horizontalInsets;
    int32_t height = object.height() - verticalInsets;
    for (DWLayoutIterator page : Children(node)) {
      calculateAdjustedBounds(page);
      width = std::max(width, adjustedWidth(*page));
      height = std::max(height, adjustedHeight(*page));
    }
    if (width + horizontalInsets != object.width())
      object.setAWidth(width + horizontalInsets);
    if (height + verticalInsets != object.height())
      object.setAHeight(height + verticalInsets);
  }
}

// Places the children of a node whose own r-rectangle the caller has already set. Each placed
// child gets its rectangle first, then its contents, and then its view is positioned when there is
// a window.
void DWLayout::resizeLayoutObjects(DWLayoutIterator node, DynamicWindow *window) {
  DWLayoutObject &object = *node;
  if (object.collapsed() || !hasChildren(node))
    return;
  const DWLOInsets insets = layoutObjectInsets(object);
  if (object.type() == dwloTabControl) {
    for (DWLayoutIterator page : Children(node)) {
      page->setRLeft(insets.left);
      page->setRTop(0);
      page->setRWidth(object.rWidth() - insets.left - insets.right);
      page->setRHeight(object.rHeight() - insets.top - insets.bottom);
      resizeLayoutObjects(page, window);
      if (window != nullptr)
        window->positionLayoutObject(page);
    }
    return;
  }
  if (!object.isBox())
    return;
  const bool horizontal = object.type() == dwloHBox;
  const auto isVisible = [](const DWLayoutObject &child) { return !child.collapsed(); };
  const int32_t current = horizontal ? adjustedWidth(object) : adjustedHeight(object);
  // Begins as the difference between the room given and the room needed; adding the expandable
  // children's sizes turns it into the room they divide. With 320 given, 300 needed and expandable
  // children of 60 and 80, that is 20 + 140 = 160, or 80 each.
  int32_t spare = (horizontal ? object.rWidth() : object.rHeight()) - current;
  int32_t count = 0;
  for (DWLayoutIterator child : Children(node)) {
    if (child->collapsed() || !expandableAlong(*child, horizontal))
      continue;
    ++count;
    spare += mainSize(*child, horizontal);
    // Clears a mark left by an earlier pass, since the placing loop reads it to decide who grows.
    child->setSkipExpand(false);
  }
  freezeLargeChildren(node, horizontal, isVisible, &spare, &count);
  // The test on count also avoids a division by zero when no visible child can expand.
  const int32_t share = spare > 0 && count > 0 ? spare / count : 0;

  // The contents of a bordered box are placed relative to it; those of a box without a border
  // share its coordinates.
  const int32_t originLeft = object.hasFeature(dwFeatureBoxBorder) ? 0 : object.rLeft();
  const int32_t originTop = object.hasFeature(dwFeatureBoxBorder) ? 0 : object.rTop();
  int32_t offset = 0;
  for (DWLayoutIterator child : Children(node)) {
    if (child->collapsed()) {
      const DWLayoutIterator next = nextSibling(child);
      if (next.node == nullptr)
        return;
      // Later siblings move back by the distance between the two starts, which covers the
      // collapsed child and its gap: starts of 20 and 112 shift them by -92.
      offset -= horizontal ? next->left() - child->left() : next->top() - child->top();
      continue;
    }
    const bool grows = expandableAlong(*child, horizontal) && !child->skipExpand();
    if (horizontal) {
      child->setRWidth(grows ? share : child->width());
      child->setRHeight(child->expandableDown() ? object.rHeight() - insets.top - insets.bottom
                                                : child->height());
      child->setRLeft(child->left() + offset);
      child->setRTop(originTop + insets.top);
    } else {
      child->setRWidth(child->expandableRight() ? object.rWidth() - insets.left - insets.right
                                                : child->width());
      child->setRHeight(grows ? share : child->height());
      child->setRLeft(originLeft + insets.left);
      child->setRTop(child->top() + offset);
    }
    if (hasChildren(child))
      resizeLayoutObjects(child, window);
    if (window != nullptr)
      window->positionLayoutObject(child);
    // Growth pushes the later siblings along. In the example above, the child of 60 becomes 80 and
    // the next one starts 20 further on.
    if (grows)
      offset += share - mainSize(*child, horizontal);
  }
}

// Shared path of collapseBox and expandBox. An unknown ID, a node that is not a box, or a box
// already in the wanted state changes nothing.
void DWLayout::setCollapsedBox(int32_t objectID, bool collapsed, DynamicWindow *window) {
  if (mutableLayout().empty())
    return;
  const DWLayoutIterator top = root();
  // Read before the state changes, because calculateAdjustedBounds overwrites the adjusted sizes
  // this is taken from.
  const int32_t widthBefore = adjustedWidth(*top), heightBefore = adjustedHeight(*top);
  bool found = false;
  const DWLayoutIterator box = findLayoutObjectWithID(objectID, &found);
  if (!found || !box->isBox() || box->collapsed() == collapsed)
    return;
  box->setCollapsed(collapsed);
  // The whole tree is recomputed from the root, since the box's size feeds into every box around
  // it.
  calculateAdjustedBounds(top);
  top->setRLeft(0);
  top->setRTop(0);
  top->setRWidth(adjustedWidth(*top));
  top->setRHeight(adjustedHeight(*top));
  resizeLayoutObjects(top, window);
  const int32_t widthAfter = adjustedWidth(*top), heightAfter = adjustedHeight(*top);
  const WindowMargins margins = windowMargins();
  setWidth(widthAfter + margins.left + margins.right);
  setHeight(heightAfter + margins.top + margins.bottom);
  // The window is given the change in size, not the new size; the margins are the same before and
  // after and so drop out. Going from 300 to 208 passes -92.
  if ((widthAfter != widthBefore || heightAfter != heightBefore) && window != nullptr)
    window->setWindowSize(widthAfter - widthBefore, heightAfter - heightBefore, true);
}

void DWLayout::collapseBox(int32_t objectID, DynamicWindow *window) {
  setCollapsedBox(objectID, true, window);
}

void DWLayout::expandBox(int32_t objectID, DynamicWindow *window) {
  setCollapsedBox(objectID, false, window);
}
