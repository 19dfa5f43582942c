// The layout passes: natural sizes from the metrics and the measured texts, spacing between
// neighbours, box sizes and positions, and the sharing of spare space among nodes that may grow.
#include <algorithm>

#include "mailplugin/gui/DW_Layout.h"
#include "mailplugin/gui/DW_LayoutMetrics.h"
#include "mailplugin/gui/DW_LayoutNavigation.h"
#include "mailplugin/gui/DW_LayoutPicture.h"

using namespace dw_layout;

namespace {

// A limit of 0 or less means no limit: a value of 40 stays 40 with limit 0 and becomes 60 with
// limit 60.
int32_t atLeast(int32_t value, int32_t limit) {
  return limit > 0 ? std::max(value, limit) : value;
}
// The same rule for the upper bound: 80 stays 80 with limit 0 and becomes 50 with limit 50.
int32_t atMost(int32_t value, int32_t limit) {
  return limit > 0 ? std::min(value, limit) : value;
}

} // namespace

// Finds the natural size of one node and stores it. Where both limits apply, the maximum is
// applied after the minimum and so wins if the two conflict.
void DWLayout::measureControl(DWLayoutIterator node) {
  DWLayoutObject &object = *node;
  const DWLayoutIterator parent = DWLayoutTree::parent(node);
  // A top-level node has no parent and is treated as if it were outside an HBox.
  const bool inHBox = parent.node != nullptr && parent->type() == dwloHBox;
  int32_t width = 0, height = 0;
  switch (object.type()) {
  case dwloRadioGroup: {
    // The placeholder is stored in the node itself, so the item count used below is at least 1.
    if (object.items().empty())
      object.mutableItems().push_back(ucstringFromUTF8CStr("No Items"));
    DWLOMetrics metrics;
    getLayoutObjectMetrics(dwloRadioGroup, &metrics);
    int32_t widest = 0, tallest = 0;
    for (const ucstring &item : object.items()) {
      // The 10 and 24 taken off here are added back to the widest item below, so a maximum width
      // of 134 leaves 100 for the item text. A maximum of 0 passes 0 on.
      int32_t itemWidth = object.maxWidth() != 0 ? object.maxWidth() - 10 - 24 : 0;
      int32_t itemHeight = 0;
      calculateLayoutObjectSize(dwloRadioGroup, item, &itemWidth, &itemHeight);
      widest = std::max(widest, itemWidth);
      tallest = std::max(tallest, itemHeight);
    }
    const int32_t count = static_cast<int32_t>(object.items().size());
    width = atMost(atLeast(widest + 10 + 24, object.minWidth()), object.maxWidth());
    // All rows are as tall as the tallest item, with a gap between rows but none after the last.
    // Three items of height 16 with a row gap of 4 need 12 + 18 + 2 * 4 + 3 * 16 = 86.
    height = atMost(
        atLeast(12 + 18 + (count - 1) * metrics.rowGap + count * tallest, object.minHeight()),
        object.maxHeight());
    break;
  }
  // A separator runs across its parent's direction: upright in an HBox, lying flat elsewhere. The
  // thickness is fixed and the minimum affects the length alone, so a minimum height of 40 in an
  // HBox gives 3 by 40.
  case dwloSeparator:
    if (inHBox) {
      width = 3;
      height = std::max(object.minHeight(), 25);
    } else {
      width = std::max(object.minWidth(), 50);
      height = 3;
    }
    break;
  case dwloSlider:
    if (inHBox) {
      width = 25;
      height = std::max(object.minHeight(), 100);
    } else {
      width = std::max(object.minWidth(), 100);
      height = 25;
    }
    break;
  case dwloPicture:
    // The size is read just for pictures that carry the resource feature. Without it the node
    // stays 0 by 0, and its minimum size is not applied here.
    if (object.hasFeature(dwFeaturePictureFromResource) &&
        loadPictureResourceSize(object, &width, &height)) {
      width = std::max(width, object.minWidth());
      height = std::max(height, object.minHeight());
    }
    break;
  default:
    // The maximum width goes in as the starting width and is replaced by the measured one.
    width = object.maxWidth();
    calculateLayoutObjectSize(object.type(), object.text(), &width, &height);
    width = atMost(atLeast(width, object.minWidth()), object.maxWidth());
    height = atMost(atLeast(height, object.minHeight()), object.maxHeight());
    break;
  }
  object.setWidth(width);
  object.setHeight(height);
}

// Children are measured before their parent because a box learns from them whether it can grow. An
// edit without a maximum width makes its VBox growable to the right, and that VBox in turn makes
// the HBox around it growable. calculateLayout relies on the sizes and flags set here, so this
// pass must come first.
void DWLayout::measureLayoutObjects(DWLayoutIterator node) {
  DWLayoutObject &object = *node;
  for (DWLayoutIterator child : Children(node)) {
    measureLayoutObjects(child);
    if (child->expandableRight())
      object.setExpandableRight(true);
    if (child->expandableDown())
      object.setExpandableDown(true);
    const DWLayoutIterator next = nextSibling(child);
    // Pages of a tab control lie on top of each other, so a growing page pushes no sibling.
    if (next.node == nullptr || object.type() == dwloTabControl)
      continue;
    // Whatever follows a growing or moving child has to move too, and the flag is handed from
    // sibling to sibling. In an HBox holding an edit and two buttons, the edit grows, so the first
    // button moves, and therefore the second does as well.
    if (object.type() == dwloHBox)
      next->setMoveableRight(child->expandableRight() || child->moveableRight());
    else
      next->setMoveableDown(child->expandableDown() || child->moveableDown());
  }

  object.setWidth(0);
  object.setHeight(0);
  DWLOMetrics metrics;
  getLayoutObjectMetrics(object.type(), &metrics);
  object.setSkipExpand(false);
  switch (object.type()) {
  case dwloLabel:
    object.setExpandableRight(object.hasFeature(dwFeatureLabelExpandRight));
    object.setExpandableDown(object.hasFeature(dwFeatureLabelExpandDown));
    break;
  case dwloEdit:
    // A single-line edit can grow in width alone. Growing in height needs the multi-line feature,
    // and a maximum in either direction switches growth off there.
    object.setExpandableRight(object.maxWidth() == 0);
    object.setExpandableDown(object.hasFeature(dwFeatureEditMultiLine) && object.maxHeight() == 0);
    break;
  case dwloHBox:
  // Boxes keep the growth flags gathered from their children above.
  case dwloVBox:
    break;
  case dwloFill:
  case dwloSeparator:
  case dwloSlider: {
    const bool vertical = object.hasFeature(dwFeatureFillVertical);
    object.setExpandableRight(!vertical);
    object.setExpandableDown(vertical);
    break;
  }
  case dwloSpace:
    // A space is rigid when its maximum is set and does not exceed its minimum: 10 and 10 is
    // fixed, 10 and 30 may grow, and a maximum of 0 means no limit.
    object.setExpandableRight(object.maxWidth() == 0 || object.maxWidth() > object.minWidth());
    object.setExpandableDown(object.maxHeight() == 0 || object.maxHeight() > object.minHeight());
    break;
  default:
    object.setExpandableRight(metrics.expandRight);
    object.setExpandableDown(metrics.expandDown);
    break;
  }
  // The order of the type constants matters: types up to dwloNone keep the zero size set above.
  if (object.type() > dwloNone)
    measureControl(node);
}

// The tests run from special to general, and their order decides mixed cases: a fill beside a box
// gives 0, not the box gap.
int32_t DWLayout::getSpacingBetweenLayoutObjects(DWLayoutIterator first, DWLayoutIterator second,
                                                 bool vertical) const {
  const DWLOType a = first->type(), b = second->type();
  auto amount = [vertical](DWLOSpaceType space) {
    int32_t horizontal = 0, verticalAmount = 0;
    getLayoutObjectSpacing(space, &horizontal, &verticalAmount);
    return vertical ? verticalAmount : horizontal;
  };
  const bool eitherIsController = a == dwloRadioController || b == dwloRadioController;
  // These nodes bring their own size in place of a gap; calculateLayout gives a fill the gap its
  // two neighbours would have had.
  if (a == dwloFill || a == dwloSpace || b == dwloFill || b == dwloSpace)
    return 0;
  if (a == dwloHBox || a == dwloVBox || b == dwloHBox)
    return eitherIsController ? 0 : amount(dwSpaceBox);
  if (a != b)
    return eitherIsController ? 0 : amount(dwSpaceBase);
  // Both types are equal from here on, so testing the first is enough.
  switch (a) {
  case dwloRadioController:
    return 0;
  case dwloButton:
    return amount(dwSpaceButtons);
  case dwloSmallButton:
    return amount(dwSpaceSmallButtons);
  case dwloEdit:
    return amount(dwSpaceEdits);
  case dwloCheckBox:
    return amount(dwSpaceCheckBoxes);
  case dwloRadioGroup:
  case dwloRadioButton:
    return amount(dwSpaceRadios);
  default:
    return amount(dwSpaceBase);
  }
}

// Measuring works from the leaves up, since a box needs its children's sizes. Positioning then
// spreads the final size and moves the children into place. Both can be done in one call, or
// measuring first and positioning later, as the tab control does with its pages. A node without
// children keeps the size it already has.
void DWLayout::calculateLayout(DWLayoutIterator node, bool measure, bool position) {
  if (!hasChildren(node))
    return;
  DWLayoutObject &object = *node;
  if (object.isBox()) {
    const bool horizontal = object.type() == dwloHBox;
    for (DWLayoutIterator child : Children(node)) {
      if (hasChildren(child)) {
        calculateLayout(child, measure, position);
      } else if (measure) {
        const DWLayoutIterator previous = previousSibling(child);
        const DWLayoutIterator next = nextSibling(child);
        if (child->type() == dwloFill) {
          // Spacing next to a fill is 0, so the fill itself must hold its neighbours apart.
          // Between two buttons that would be 12 apart it becomes 12 long; as first or last child
          // it has nothing to separate and gets 0.
          const int32_t gap = previous.node != nullptr && next.node != nullptr
                                  ? getSpacingBetweenLayoutObjects(previous, next, !horizontal)
                                  : 0;
          child->setWidth(horizontal ? gap : 0);
          child->setHeight(horizontal ? 0 : gap);
        } else if (child->type() == dwloSpace) {
          child->setWidth(child->minWidth());
          child->setHeight(child->minHeight());
        } else {
          // Moves add to the old position, so controls restart at 0 or a second layout would shift
          // them further.
          child->setLeft(0);
          child->setTop(0);
        }
      }
    }
    const DWLOInsets insets = layoutObjectInsets(object);
    if (measure) {
      int32_t width = 0, height = 0;
      DWLayoutIterator previous;
      for (DWLayoutIterator child : Children(node)) {
        const int32_t gap = previous.node != nullptr
                                ? getSpacingBetweenLayoutObjects(previous, child, !horizontal)
                                : 0;
        // Sizes add up along the box and the largest counts across it. In an HBox, children of 40
        // by 20 and 60 by 30 with a gap of 8 give 108 by 30.
        if (horizontal) {
          width += gap + child->width();
          height = std::max(height, child->height());
        } else {
          width = std::max(width, child->width());
          height += gap + child->height();
        }
        if (object.moveableRight())
          child->setMoveableRight(true);
        if (object.moveableDown())
          child->setMoveableDown(true);
        previous = child;
      }
      // The content size must be stored before expandLayoutObjects runs, because that method takes
      // the spare space from the difference between the target and the stored size.
      object.setWidth(width);
      object.setHeight(height);
      // The box's minimum includes its insets, while the sizes here do not yet. A minimum width of
      // 200 with insets of 10 on each side asks for 180 inside.
      width = std::max(width, object.minWidth() - insets.left - insets.right);
      height = std::max(height, object.minHeight() - insets.top - insets.bottom);
      if (width > object.width() || height > object.height()) {
        // Following siblings need not be moved, since positions are not assigned until the
        // positioning step.
        expandLayoutObjects(node, width, height, false);
        object.setWidth(width);
        object.setHeight(height);
      }
      // From here on the stored size is the outer one, which the parent adds up.
      object.setWidth(object.width() + insets.left + insets.right);
      object.setHeight(object.height() + insets.top + insets.bottom);
    }
    if (position) {
      const int32_t innerWidth = object.width() - insets.left - insets.right;
      const int32_t innerHeight = object.height() - insets.top - insets.bottom;
      for (DWLayoutIterator child : Children(node)) {
        if (!hasChildren(child))
          continue;
        // Nested boxes are stretched across this box to its full inner size but keep their length
        // along it. Their children already have positions, so the ones after a grown child must
        // move along.
        if (horizontal)
          expandLayoutObjects(child, child->width(), innerHeight, true);
        else
          expandLayoutObjects(child, innerWidth, child->height(), true);
      }
      DWLayoutIterator previous;
      // The far edge of the previous child, counted from the box's origin. With a left inset of
      // 10, a gap of 8 and widths 40 and 60, the first child moves to 10 and the cursor becomes
      // 50; the second moves to 58 and the cursor becomes 118.
      int32_t cursor = 0;
      for (DWLayoutIterator child : Children(node)) {
        if (previous.node == nullptr) {
          cursor = mainSize(*child, horizontal);
          if (insets.left > 0 || insets.top > 0) {
            moveLayoutObject(child, insets.left, insets.top);
            cursor += horizontal ? insets.left : insets.top;
          }
        } else {
          const int32_t gap = getSpacingBetweenLayoutObjects(previous, child, !horizontal);
          if (horizontal)
            moveLayoutObject(child, cursor + gap, insets.top);
          else
            moveLayoutObject(child, insets.left, cursor + gap);
          cursor += gap + mainSize(*child, horizontal);
        }
        previous = child;
      }
    }
  } else if (object.type() == dwloTabControl) {
    const DWLOInsets insets = layoutObjectInsets(object);
    if (measure) {
      int32_t width = 0, height = 0;
      for (DWLayoutIterator page : Children(node)) {
        // Pages are just measured here. Their contents can't be placed until the largest page has
        // fixed the common size: pages of 300 by 100 and 200 by 150 both end up 300 by 150.
        calculateLayout(page, true, false);
        width = std::max(width, page->width());
        height = std::max(height, page->height());
        if (object.moveableRight())
          page->setMoveableRight(true);
        if (object.moveableDown())
          page->setMoveableDown(true);
      }
      width = std::max(width, object.minWidth());
      height = std::max(height, object.minHeight());
      object.setWidth(width + insets.left + insets.right);
      object.setHeight(height + insets.top + insets.bottom);
    }
    if (position) {
      const int32_t innerWidth = object.width() - insets.left - insets.right;
      const int32_t innerHeight = object.height() - insets.top - insets.bottom;
      for (DWLayoutIterator page : Children(node)) {
        expandLayoutObjects(page, innerWidth, innerHeight, false);
        // expandLayoutObjects can raise a size but not lower it, so the exact page size is set
        // here, before the contents are positioned against it.
        page->setWidth(innerWidth);
        page->setHeight(innerHeight);
        calculateLayout(page, false, true);
      }
      for (DWLayoutIterator page : Children(node))
        moveLayoutObject(page, insets.left, 0);
    }
  }
}

// Only children that may grow along the box share the new room, and they are brought towards equal
// length instead of each getting the same increase. A node that is no box, or has no children, is
// left untouched, its size included.
void DWLayout::expandLayoutObjects(DWLayoutIterator node, int32_t width, int32_t height,
                                   bool moveFollowing) {
  DWLayoutObject &object = *node;
  if (!object.isBox() || !hasChildren(node))
    return;
  const bool horizontal = object.type() == dwloHBox;
  const DWLOInsets insets = layoutObjectInsets(object);
  const auto isCandidate = [](const DWLayoutObject &child) {
    return !(child.isBox() && !child.hasFeature(dwFeatureBoxBorder)) && child.type() != dwloSpace;
  };
  // Begins as the added length. The loop adds the current lengths of the growing children, which
  // makes it the total they may fill together. If an HBox grows from 200 to 260 with edits of 50
  // and 70, that is 60 + 120 = 180, or 90 for each.
  int32_t spare = horizontal ? width - object.width() : height - object.height();
  int32_t count = 0;
  for (DWLayoutIterator child : Children(node)) {
    if (!isCandidate(*child))
      continue;
    if (expandableAlong(*child, horizontal)) {
      ++count;
      spare += mainSize(*child, horizontal);
      // Clears a mark left by an earlier pass, so the child takes part again.
      child->setSkipExpand(false);
    }
    // Across the box nothing is shared: each child that can grow that way gets the full inner
    // size.
    if (expandableAlong(*child, !horizontal)) {
      if (horizontal)
        child->setHeight(height - insets.top - insets.bottom);
      else
        child->setWidth(width - insets.left - insets.right);
    }
  }
  // Must run before the division, as it receives the spare room and the count by address. Children
  // marked with skipExpand are passed over below.
  freezeLargeChildren(node, horizontal, isCandidate, &spare, &count);
  if (spare > 0 && count > 0) {
    // Whole pixels are shared out, so a remainder stays unused: 181 for two children gives 90
    // each.
    const int32_t share = spare / count;
    for (DWLayoutIterator child : Children(node)) {
      if (!isCandidate(*child) || !expandableAlong(*child, horizontal) || child->skipExpand() ||
          mainSize(*child, horizontal) >= share)
        continue;
      // Has to be taken before the new size is set, or the difference would be 0.
      const int32_t growth = share - mainSize(*child, horizontal);
      if (horizontal)
        child->setWidth(share);
      else
        child->setHeight(share);
      if (!moveFollowing)
        continue;
      // Shifts from several growing children add up. If the first grows by 40 and the second by
      // 20, the third moves by 60 in all.
      for (DWLayoutIterator later = nextSibling(child); later.node != nullptr;
           later = nextSibling(later))
        moveLayoutObject(later, horizontal ? growth : 0, horizontal ? 0 : growth);
    }
  }
  // The box takes the target size even if no child could use the room, and it does not shrink when
  // the target is smaller.
  object.setWidth(std::max(object.width(), width));
  object.setHeight(std::max(object.height(), height));
}

void DWLayout::moveLayoutObject(DWLayoutIterator node, int32_t dx, int32_t dy) {
  DWLayoutObject &object = *node;
  object.setLeft(object.left() + dx);
  object.setTop(object.top() + dy);
  // Children of a bordered box are placed relative to that box, so they follow without a change. A
  // tab control is no box either, and its pages keep their coordinates.
  if (!object.isBox() || object.hasFeature(dwFeatureBoxBorder))
    return;
  for (DWLayoutIterator child : Children(node)) {
    // The recursion applies the same border test to the nested box, so the shift stops at the
    // first bordered one. An empty box or a control has nothing to carry and is shifted directly.
    if (child->isBox() && hasChildren(child)) {
      moveLayoutObject(child, dx, dy);
    } else {
      child->setLeft(child->left() + dx);
      child->setTop(child->top() + dy);
    }
  }
}
