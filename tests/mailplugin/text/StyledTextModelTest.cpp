// Tests of the styled-text model: how style runs of a host text become a tree.
#include "mailplugin/text/StyledText.h"

#include "StyledTextFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace styled_text_test;

// These bits are combined with | and show up in hexadecimal in the expected shapes below, so bold
// | italic reads as 300.
constexpr uint16_t bold = 0x0100, italic = 0x0200, underline = 0x0400;

// A shape reads {active traits/inherited traits face}(children), with texts in quotes. The trait
// bits seen here are 1 for font, 2 for face and 4 for size. For example {4/2 100} adds a size,
// inherits a face, and still holds the inherited bold value although its face bit is off.
TEST(StyledTextModel, BuildsTheTreeShapesOfItsRuns) {
  const struct {
    const char *name;
    std::vector<StyleRun> runs;
    const char *shape;
  } cases[] = {
      {"empty text builds no root", {}, ""},
      {"one style without properties", {{"abc"}}, "{0/0 0}({0/0 0}('abc'))"},
      {"plain then bold share nothing",
       {{"a"}, {"b", {}, bold}},
       "{0/0 0}({0/0 0}('a') {2/0 100}('b'))"},
      {"bold then plain returns to the root",
       {{"a", {}, bold}, {"b"}},
       "{0/0 0}({2/0 100}('a') 'b')"},
      {"a nested run carries only what it adds and the next run continues outside",
       {{"a", {}, bold}, {"b", {}, bold | italic}, {"c", {}, bold}},
       "{0/0 0}({2/0 100}('a' {2/2 200}('b') 'c'))"},
      {"a run that adds a size nests and keeps only the size",
       {{"a", {}, bold}, {"b", {}, bold, 14}},
       "{0/0 0}({2/0 100}('a' {4/2 100}('b')))"},
      {"a run that differs only by font id does not nest",
       {{"a", 1}, {"b", 2}},
       "{0/0 0}({1/0 0}('a') {1/0 0}('b'))"},
      {"a run that drops a face bit does not nest",
       {{"a", {}, bold | italic},
        {"b", {}, bold | italic | underline},
        {"c", {}, bold | underline}},
       "{0/0 0}({2/0 300}('a' {2/2 400}('b')) {2/0 500}('c'))"},
      {"a run that drops an inherited trait does not nest",
       {{"a", {}, bold}, {"b", {}, bold, 14}, {"c", {}, {}, 14}},
       "{0/0 0}({2/0 100}('a' {4/2 100}('b')) {4/0 0}('c'))"},
      {"a run that drops an inherited face bit does not nest",
       {{"a", {}, bold}, {"b", {}, bold | italic, 14}, {"c", {}, italic, 14}},
       "{0/0 0}({2/0 100}('a' {6/2 200}('b')) {6/0 200}('c'))"},
      {"a run back to a grand-parent's style continues there",
       {{"a", 1}, {"b", 1, bold}, {"c", 1, bold, 20}, {"d", 1}},
       "{0/0 0}({1/0 0}('a' {2/1 100}('b' {4/3 100}('c')) 'd'))"},
  };
  for (const auto &testCase : cases)
    EXPECT_EQ(describe(makeStyledText(testCase.runs)), testCase.shape) << testCase.name;
}

// Three runs get two font names, so the third font must come out with an empty name instead of
// being dropped.
TEST(StyledTextModel, NamesFontsByRunAndKeepsTextBeforeAZeroUnit) {
  // The middle run passes its text as a ucstring because a literal would already end at the zero
  // unit. The model keeps the "b" before it and drops the "c".
  const StyledText styled =
      makeStyledText({{"a", 1}, {"", 2, {}, {}, {}, ucstring{'b', 0, 'c'}}, {"d", 3}},
                     {ucstringFromUTF8CStr("Arial"), ucstringFromUTF8CStr("Times")});
  const StyledTextTree &nodes = styled.styledTextTree();
  std::vector<std::string> fontNames, texts;
  for (auto position = nodes.begin(); position != nodes.end(); ++position) {
    // The active bit decides here, not the font value, since a node can hold a value for a trait
    // that is switched off.
    if (position->activeTraits() & styledTextTraitFont)
      fontNames.push_back(ucstringToUTF8String(position->fontName()));
    // Nodes that only carry a style have no text of their own, so they are left out.
    if (!position->text().empty())
      texts.push_back(ucstringToUTF8String(position->text()));
  }
  EXPECT_EQ(fontNames, (std::vector<std::string>{"Arial", "Times", ""}));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "d"}));
}

// The second run adds just bold to the first, so the tree has an outer node with font, size and
// color and an inner node with the face.
TEST(StyledTextModel, InheritsValuesOnlyWhereTheyAreInEffect) {
  const StyledText styled =
      makeStyledText({{"a", 7, {}, 10, Color{1, 2, 3}}, {"b", 7, bold, 10, Color{1, 2, 3}}});
  const StyledTextTree &nodes = styled.styledTextTree();
  const auto outer = StyledTextTree::first_child(nodes.begin());
  // The outer node's first child is the text "a", so the nested style has to be fetched as the
  // last child.
  const auto inner = StyledTextTree::last_child(outer);
  // The reads below prove inheritance only if the inner node sets nothing but the face, hence the
  // assertion that stops the test.
  ASSERT_EQ(inner->activeTraits(), styledTextTraitFace);
  // With true the lookup climbs to the outer node and finds 7. With false it reads the inner node
  // alone and gives 0.
  EXPECT_EQ(styled.font(inner, true), 7);
  EXPECT_EQ(styled.font(inner, false), 0);
  EXPECT_EQ(styled.size(inner, true), 10);
  EXPECT_EQ(styled.red(inner, true), 1);
  EXPECT_EQ(styled.green(inner, true), 2);
  EXPECT_EQ(styled.blue(inner, true), 3);
  EXPECT_EQ(styled.faceInEffect(inner), bold);
  EXPECT_EQ(styled.size(nodes.begin(), true), 0);

  // This loose node spells out all that is in effect at the inner node. It equals that node
  // although only the face is active there, because inherited values count in the comparison.
  StyledTextNode node;
  node.setActiveTraits(styledTextTraitFont | styledTextTraitSize | styledTextTraitColor |
                       styledTextTraitFace);
  node.setFont(7);
  node.setSize(10);
  node.setRed(1);
  node.setGreen(2);
  node.setBlue(3);
  node.setFace(bold);
  EXPECT_TRUE(styled.equal(node, inner));
  EXPECT_FALSE(styled.equal(node, outer));
  // Without the face the node matches the outer node exactly, and the subset test then fails
  // there: a subset must lack something the other has.
  node.setFace(0);
  node.setActiveTraits(node.activeTraits() & ~styledTextTraitFace);
  EXPECT_TRUE(styled.subset(node, inner));
  EXPECT_FALSE(styled.subset(node, outer));

  // Font, size and color match what is in effect at the inner node, so they go. The face 0x300
  // loses the inherited 0x100 and stays active as 0x200.
  StyledTextNode nested = node;
  nested.setActiveTraits(nested.activeTraits() | styledTextTraitFace);
  nested.setFace(bold | italic);
  ASSERT_TRUE(styled.superset(nested, inner));
  styled.removeDuplicateTraits(&nested, inner);
  EXPECT_EQ(nested.activeTraits(), styledTextTraitFace);
  EXPECT_EQ(nested.face(), italic);
  EXPECT_EQ(nested.size(), 10) << "a removed trait keeps its value";
  // A null node is accepted, and the call just has to return.
  styled.removeDuplicateTraits(nullptr, inner);
}

TEST(StyledTextModel, RebuildsFromScratchOnEveryAssign) {
  StyledText styled = makeStyledText({{"a", {}, bold}, {"b"}});
  // The old tree had a bold node, and none of it may remain. Assigning an empty text afterwards
  // leaves no root at all.
  styled.assign(*makeHostText({{"c"}}), {});
  EXPECT_EQ(describe(styled), "{0/0 0}({0/0 0}('c'))");
  styled.assign(*makeHostText({}), {});
  EXPECT_TRUE(styled.styledTextTree().empty());
}

} // namespace
