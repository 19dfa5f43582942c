// A host text with character styles as a tree of nested style runs, and its HTML and CSS forms.
#pragma once

#include "mailplugin/text/OrderedTree.h"
#include "mailplugin/text/StyledTextNode.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class Text;
}

typedef tree<StyledTextNode> StyledTextTree;
typedef StyledTextTree::pre_order_iterator StyledTextPosition;

// The tree holds one root without traits; below it style nodes, one per style run, whose first
// child holds the run's characters. A run that only adds traits to the one before nests inside
// it; a run that returns to an earlier style continues inside that style's node.
class StyledText {
public:
  StyledText() = default;
  virtual ~StyledText() = default;

  const StyledTextTree &styledTextTree() const { return tree_; }

  // Rebuilds the tree from a host text; fontNames holds the font name of each style run in text
  // order (a run past its end gets an empty name). Failures of the host calls propagate.
  void assign(const tbx::Text &text, const ucstringlist &fontNames);

  // A property's value at a node: its own when it sets the property; with inherit, else that of
  // the nearest ancestor that sets it, when the property is in effect around the node; else 0.
  uint16_t font(const StyledTextPosition &position, bool inherit) const;
  uint16_t size(const StyledTextPosition &position, bool inherit) const;
  uint8_t red(const StyledTextPosition &position, bool inherit) const;
  uint8_t green(const StyledTextPosition &position, bool inherit) const;
  uint8_t blue(const StyledTextPosition &position, bool inherit) const;
  // The face in effect at a node: its face bits joined with those of all its ancestors.
  uint16_t faceInEffect(const StyledTextPosition &position) const;

  // The node's style is the style in effect at the position.
  bool equal(const StyledTextNode &node, const StyledTextPosition &position) const;
  // The node's style is not that of the position but that of one of its ancestors.
  bool subset(const StyledTextNode &node, const StyledTextPosition &position) const;
  // The node can nest inside the position: it sets every trait in effect there, keeps every face
  // bit in effect there and shares at least one value with the position's own.
  bool superset(const StyledTextNode &node, const StyledTextPosition &position) const;
  // Takes off the node what the position already gives it; a null node is ignored.
  void removeDuplicateTraits(StyledTextNode *node, const StyledTextPosition &position) const;

  // Appends the text as HTML with font, face and line-break elements, or with CSS spans, to
  // *lines (cut at the text's line breaks); traits in traitsToIgnore are written as if absent.
  // Angle brackets in the text pass through unless encodeAngleBrackets is set.
  void textAsHTML(ucstringlist *lines, StyledTextNodeTrait traitsToIgnore,
                  bool encodeAngleBrackets) const;
  void textAsCSS(ucstringlist *lines, StyledTextNodeTrait traitsToIgnore,
                 bool encodeAngleBrackets) const;
  void textAsHTMLRecursive(const StyledTextPosition &position, ucstringlist *lines,
                           StyledTextNodeTrait traitsToIgnore, bool encodeAngleBrackets,
                           bool wordUnderline, bool upperCase, bool lowerCase) const;
  void textAsCSSRecursive(const StyledTextPosition &position, ucstringlist *lines,
                          StyledTextNodeTrait traitsToIgnore, bool encodeAngleBrackets,
                          bool wordUnderline) const;

  // Every "&" that does not start a character reference becomes "&amp;".
  static ucstring encodeSingleAmpersands(const ucstring &text);
  // Every unit with a named HTML 4.01 reference (other than quot, amp, lt, gt) becomes it.
  static ucstring encodeCommonEntities(const ucstring &text);

private:
  // The nearest node from position upward (itself first) whose value of trait the getters
  // report; empty when there is none.
  StyledTextPosition holderOf(const StyledTextPosition &position, StyledTextNodeTrait trait,
                              bool inherit) const;
  void appendLeafText(const StyledTextPosition &position, ucstringlist *lines,
                      bool encodeAngleBrackets, bool wordUnderline, const ucstring &wordStart,
                      const ucstring &wordEnd, bool upperCase, bool lowerCase) const;

  StyledTextTree tree_;
};
