// Reading a host text with character styles into a tree of nested style runs.
#include "mailplugin/text/StyledText.h"

#include "host/sdk/TbWrapper.h"

#include <new>
#include <vector>

// Looks for the node that supplies a trait at a position: the position itself first, then, if
// inherit is set, its nearest ancestor with the trait active. An invalid position means nobody
// supplies it, so callers must test the result before dereferencing it.
StyledTextPosition StyledText::holderOf(const StyledTextPosition &position,
                                        StyledTextNodeTrait trait, bool inherit) const {
  if (position->activeTraits() & trait)
    return position;
  // The parent traits recorded in the node spare the climb when no ancestor can supply the trait.
  // This relies on assign storing them before each node is appended.
  if (!inherit || !(position->parentTraits() & trait))
    return StyledTextPosition();
  for (StyledTextPosition ancestor = StyledTextTree::parent(position); ancestor.is_valid();
       ancestor = StyledTextTree::parent(ancestor)) {
    if (ancestor->activeTraits() & trait)
      return ancestor;
  }
  return StyledTextPosition();
}

// Gives 0 when no holder is found, which cannot be told apart from a stored 0; equal therefore
// compares the trait sets before any values.
uint16_t StyledText::font(const StyledTextPosition &position, bool inherit) const {
  const StyledTextPosition holder = holderOf(position, styledTextTraitFont, inherit);
  return holder.is_valid() ? holder->font() : 0;
}

uint16_t StyledText::size(const StyledTextPosition &position, bool inherit) const {
  const StyledTextPosition holder = holderOf(position, styledTextTraitSize, inherit);
  return holder.is_valid() ? holder->size() : 0;
}

uint8_t StyledText::red(const StyledTextPosition &position, bool inherit) const {
  const StyledTextPosition holder = holderOf(position, styledTextTraitColor, inherit);
  return holder.is_valid() ? holder->red() : 0;
}

uint8_t StyledText::green(const StyledTextPosition &position, bool inherit) const {
  const StyledTextPosition holder = holderOf(position, styledTextTraitColor, inherit);
  return holder.is_valid() ? holder->green() : 0;
}

uint8_t StyledText::blue(const StyledTextPosition &position, bool inherit) const {
  const StyledTextPosition holder = holderOf(position, styledTextTraitColor, inherit);
  return holder.is_valid() ? holder->blue() : 0;
}

// Faces add up along the path to the root, whereas for font, size and colour the nearest holder
// wins. A node with face 2 inside one with face 1 has 3 in effect.
uint16_t StyledText::faceInEffect(const StyledTextPosition &position) const {
  uint16_t face = 0;
  for (StyledTextPosition node = position; node.is_valid(); node = StyledTextTree::parent(node))
    face |= node->face();
  return face;
}

// Compares the node's own traits with everything in effect at the position, inherited values
// included. The node must still carry its full style, so this has to run before
// removeDuplicateTraits strips it.
bool StyledText::equal(const StyledTextNode &node, const StyledTextPosition &position) const {
  const StyledTextNodeTrait traits = node.activeTraits();
  if (traits != position->traitsInEffect())
    return false;
  if ((traits & styledTextTraitFont) && node.font() != font(position, true))
    return false;
  if ((traits & styledTextTraitFace) && node.face() != faceInEffect(position))
    return false;
  if ((traits & styledTextTraitSize) && node.size() != size(position, true))
    return false;
  if ((traits & styledTextTraitColor) &&
      (node.red() != red(position, true) || node.green() != green(position, true) ||
       node.blue() != blue(position, true)))
    return false;
  return true;
}

// True only when a strict ancestor of the position has exactly the node's style, meaning that the
// elements opened since then can be left. A match at the position itself gives false.
bool StyledText::subset(const StyledTextNode &node, const StyledTextPosition &position) const {
  if (equal(node, position))
    return false;
  for (StyledTextPosition ancestor = StyledTextTree::parent(position); ancestor.is_valid();
       ancestor = StyledTextTree::parent(ancestor)) {
    if (equal(node, ancestor))
      return true;
  }
  return false;
}

// Decides whether the node can nest inside the position: it must keep all that is in effect there
// and share at least one value with the position's own traits.
bool StyledText::superset(const StyledTextNode &node, const StyledTextPosition &position) const {
  const StyledTextNodeTrait nodeTraits = node.activeTraits();
  const StyledTextNodeTrait positionTraits = position->activeTraits();
  // Nested elements cannot take back what an enclosing one sets: a node that lacks a trait or a
  // face bit in effect at the position, even one the position only inherits, does not nest.
  if (position->traitsInEffect() & ~nodeTraits)
    return false;
  // With 3 in effect, a node of face 1 is refused because bit 2 would remain set; a node of face 7
  // passes.
  if ((nodeTraits & styledTextTraitFace) && (faceInEffect(position) & ~node.face()))
    return false;
  const StyledTextNodeTrait shared = nodeTraits & positionTraits;
  bool sharesAValue = false;
  if (shared & styledTextTraitFont)
    sharesAValue = node.font() == position->font();
  if (shared & styledTextTraitFace) {
    const uint16_t nodeFace = node.face(), positionFace = position->face();
    if (nodeFace != positionFace &&
        (nodeFace <= positionFace || (nodeFace & positionFace) != positionFace))
      return false;
    sharesAValue = true;
  }
  // A differing size does not prevent nesting, since the inner value overrides the outer one. Font
  // 5 size 12 nests in font 5 size 10 through the shared font.
  if (shared & styledTextTraitSize)
    sharesAValue = sharesAValue || node.size() == position->size();
  if (shared & styledTextTraitColor)
    sharesAValue =
        sharesAValue || (node.red() == position->red() && node.green() == position->green() &&
                         node.blue() == position->blue());
  return sharesAValue;
}

// Strips from the node what it would inherit at the position anyway, leaving only the differences
// to be stored.
void StyledText::removeDuplicateTraits(StyledTextNode *node,
                                       const StyledTextPosition &position) const {
  if (node == nullptr)
    return;
  const StyledTextNodeTrait shared = node->activeTraits() & position->traitsInEffect();
  auto drop = [node](StyledTextNodeTrait trait) {
    node->setActiveTraits(node->activeTraits() & ~trait);
  };
  if ((shared & styledTextTraitFont) && node->font() == font(position, true))
    drop(styledTextTraitFont);
  if (shared & styledTextTraitFace) {
    const uint16_t bits = faceInEffect(position);
    if (node->face() == bits)
      drop(styledTextTraitFace);
    else if (node->face() > bits)
      node->setFace(static_cast<uint16_t>(node->face() ^ bits));
  }
  if ((shared & styledTextTraitSize) && node->size() == size(position, true))
    drop(styledTextTraitSize);
  // The three components share one trait, so colour is dropped only when all of them match.
  if ((shared & styledTextTraitColor) && node->red() == red(position, true) &&
      node->green() == green(position, true) && node->blue() == blue(position, true))
    drop(styledTextTraitColor);
}

// Splits the text into runs of equal style and hangs each under the deepest suitable node. For
// example, font 5, then font 5 with face 1, then font 5 again gives one font node holding text, a
// nested face node and more text. An empty text leaves the tree without even a root.
void StyledText::assign(const tbx::Text &text, const ucstringlist &fontNames) {
  tree_.clear();
  const uint32_t length = text.GetSize();
  if (length == 0)
    return;
  const StyledTextPosition root = tree_.insert(tree_.end(), StyledTextNode());
  StyledTextPosition current = root;

  tbx::CharacterStyleUniquePtr runStyle, nextStyle;
  text.GetStyle(*runStyle, 0);
  std::vector<uint16_t> units;
  size_t runIndex = 0;
  uint32_t next = 0;
  StyledTextNode node;
  // A text node with a run's characters and the traits in effect at its parent.
  auto appendText = [this, &node](const StyledTextPosition &parent, const ucstring &characters) {
    // The shared node is overwritten here, so a style held in it must be compared and appended
    // beforehand.
    node.clear();
    node.mutableText() = characters;
    node.setParentTraits(parent->traitsInEffect());
    tree_.append_child(parent, node);
  };
  while (next < length) {
    const uint32_t runStart = next;
    // Extends the run to the first character whose style differs; at the end of the text no style
    // is read past the last character.
    do {
      ++next;
      if (next < length)
        text.GetStyle(*nextStyle, next);
      else
        nextStyle->DisableAll();
    } while (next < length && *runStyle == *nextStyle);
    const uint32_t runLength = next - runStart;

    bool haveBuffer = true;
    if (units.size() < static_cast<size_t>(runLength) + 1) {
      try {
        units.resize(static_cast<size_t>(runLength) + 1);
      } catch (const std::bad_alloc &) {
        haveBuffer = false;
      }
    }
    if (haveBuffer) {
      text.GetUnicode(units.data(), runStart, runLength);
      // The buffer is reused and may hold units of a longer earlier run, so the terminator marks
      // where this one ends.
      units[runLength] = 0;
      const ucstring characters(units.data());

      // Font names are matched by run number, not by distinct font; a run beyond the list gets an
      // empty name.
      node.assign(*runStyle, runIndex < fontNames.size() ? fontNames[runIndex] : ucstring());
      if (subset(node, current)) {
        StyledTextPosition home = root;
        for (StyledTextPosition ancestor = StyledTextTree::parent(current); ancestor.is_valid();
             ancestor = StyledTextTree::parent(ancestor)) {
          if (equal(node, ancestor)) {
            home = ancestor;
            break;
          }
        }
        appendText(home, characters);
        current = home;
      } else {
        StyledTextPosition parent = current;
        if (superset(node, current))
          removeDuplicateTraits(&node, current);
        else
          parent = root;
        node.setParentTraits(parent->traitsInEffect());
        const StyledTextPosition style = tree_.append_child(parent, node);
        appendText(style, characters);
        current = style;
      }
    }
    *runStyle = *nextStyle;
    // Advances even when a run was left out for lack of memory, which keeps later runs paired with
    // their own font names.
    ++runIndex;
  }
}
