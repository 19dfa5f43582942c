// The text element and the text attributes it shares with the button and table-row elements:
// counting in UTF-16 units, selections and ranges cut at the end of the text, which class answers
// which attribute for which view types, the secure subrole and the press of a static text.
#include "ElementTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/accessibility/ControlAccessibilityElements.h"
#include "views/accessibility/NavigableStaticTextLayoutObjectViewAccessibilityElement.h"
#include "views/accessibility/TableAccessibilityElements.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>

namespace {

using TextElement = NavigableStaticTextLayoutObjectViewAccessibilityElement;

// Five letters, the second of them two UTF-8 bytes.
const char *const kFiveLetters = "h\xC3\xA9llo";

// The view starts as a text field under a top-level view. Tests turn it into other kinds by
// setting its type, often after the element exists, since the element looks at the view again for
// each question.
class TextElementTest : public testing::Test {
protected:
  void SetUp() override { top->AddChild(view); }

  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<AutomationView> view = AutomationView::Make(IView::kViewTypeTextField);
};

TEST_F(TextElementTest, ATextFieldCountsAndReadsItsTextInUtf16Units) {
  view->value = kFiveLetters;
  ElementUnderTest field = FactoryElement(*view);
  ASSERT_EQ(field.element->className(), "NavigableStaticTextLayoutObjectViewAccessibilityElement");
  // The text takes six UTF-8 bytes, but the accented letter is a single UTF-16 unit, so the count
  // is 5.
  EXPECT_EQ(field->accessibilityNumberOfCharacters(), 5);
  EXPECT_EQ(Text(field->accessibilityVisibleCharacterRange()), "0,5");
  for (NSInteger line : {0, 1, 7})
    EXPECT_EQ(Text(field->accessibilityRangeForLine(line)), "0,5") << line;
  EXPECT_EQ(field->accessibilityLineForIndex(4), 0);
  // Location 2 and length 3 take units 2 to 4. Counted in bytes, the range would start inside the
  // accented letter.
  EXPECT_EQ(Text(field->accessibilityStringForRange(NSRange{2, 3})), "llo");
  EXPECT_EQ(Text(field->accessibilityAttributedStringForRange(NSRange{2, 3})), "attributed llo");
  // One unit brings back both bytes of the accented letter.
  EXPECT_EQ(Text(field->accessibilityStringForRange(NSRange{1, 1})), "\xC3\xA9");
  // Cut at the end of the text; empty beyond it.
  EXPECT_EQ(Text(field->accessibilityStringForRange(NSRange{3, 50})), "lo");
  // A range starting at the end (5) or past it (8) gives an empty string, not nil, so a caller can
  // tell it from an attribute that is not answered.
  EXPECT_EQ(Text(field->accessibilityStringForRange(NSRange{5, 2})), "");
  EXPECT_EQ(Text(field->accessibilityAttributedStringForRange(NSRange{8, 2})), "attributed ");
}

TEST_F(TextElementTest, TheSelectionIsCutToTheText) {
  view->value = kFiveLetters;
  ElementUnderTest field = FactoryElement(*view);
  // The end is exclusive: 1 to 3 selects two units.
  struct Case {
    int start, end;
    const char *range, *text;
  };
  // The range is the start and end minus start, never less than 0, and is not cut: 1 to 100 gives
  // "1,99" for five letters. Only the selected text is cut, and it is empty when the start is
  // negative or at the end of the text. The last case needs a difference wider than 32 bits:
  // 2147483647 + 2147483648 = 4294967295.
  const Case cases[] = {
      {1, 3, "1,2", "\xC3\xA9l"},
      {4, 2, "4,0", ""},
      {1, 100, "1,99", "\xC3\xA9llo"},
      {-2, 3, "-2,5", ""},
      {5, 9, "5,4", ""},
      {INT_MIN, INT_MAX, "-2147483648,4294967295", ""},
  };
  for (const Case &c : cases) {
    // The same element serves every case, so the selection has to be read from the view at each
    // call.
    view->selectionStart = c.start;
    view->selectionEnd = c.end;
    EXPECT_EQ(Text(field->accessibilitySelectedTextRange()), c.range) << c.start << ", " << c.end;
    EXPECT_EQ(Text(field->accessibilitySelectedText()), c.text) << c.start << ", " << c.end;
  }
}

TEST_F(TextElementTest, AValueThatIsNotUtf8IsCountedAsConverted) {
  // Two letters, then a byte that never occurs in UTF-8 and a lead byte with nothing after it.
  // Each bad byte turns into one replacement character of one UTF-16 unit, hence 2 + 2 = 4.
  view->value = "ab\xFF\xC3";
  ElementUnderTest field = FactoryElement(*view);
  EXPECT_EQ(field->accessibilityNumberOfCharacters(), 4);
  // The range is cut to the two units left after "ab", and each replacement character is three
  // bytes in UTF-8.
  EXPECT_EQ(Text(field->accessibilityStringForRange(NSRange{2, 9})), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(TextElementTest, AStaticTextCountsButIsNotReadByRange) {
  view->type = IView::kViewTypeStaticText;
  view->value = kFiveLetters;
  ElementUnderTest text = FactoryElement(*view);
  EXPECT_EQ(text->accessibilityNumberOfCharacters(), 5);
  // Nil, not empty, although the range fits the text: reading by range is not offered for this
  // type, while counting is.
  EXPECT_EQ(Text(text->accessibilityStringForRange(NSRange{0, 5})), "(nil)");
  EXPECT_EQ(Text(text->accessibilityAttributedStringForRange(NSRange{0, 5})), "(nil)");
  EXPECT_EQ(Text(text->accessibilityRangeForLine(0)), "0,0");
}

TEST_F(TextElementTest, OnlyPasswordTextFieldsAreSecure) {
  ElementUnderTest field = FactoryElement(*view);
  EXPECT_EQ(Text(field->accessibilitySubrole()), "(nil)");
  // The element stays the same while the view changes, so the subrole is worked out at each call.
  view->password = true;
  EXPECT_EQ(Text(field->accessibilitySubrole()), "AXSecureTextField");
  // The password flag is still set here, so the type alone takes the secure subrole away.
  view->type = IView::kViewTypeStaticText;
  EXPECT_EQ(Text(field->accessibilitySubrole()), "(nil)");
}

TEST_F(TextElementTest, AStaticTextTakesAPressOnlyWhenClickingFocusesIt) {
  view->type = IView::kViewTypeStaticText;
  ElementUnderTest text = FactoryElement(*view);
  // The permission and the press itself have to agree: the press is not offered, returns false and
  // leaves no action on the view.
  EXPECT_FALSE(text->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(text->accessibilityPerformPress());
  EXPECT_TRUE(view->actions.empty());

  // The flag is changed on the view under an existing element, and both answers follow it.
  view->canClickToFocus = true;
  EXPECT_TRUE(text->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_TRUE(text->accessibilityPerformPress());
  EXPECT_EQ(view->actions, std::vector<int>{2});

  // A text field takes it whatever clicking does.
  view->type = IView::kViewTypeTextField;
  // Clicking is switched off again so that the type alone has to allow the press.
  view->canClickToFocus = false;
  EXPECT_TRUE(text->accessibilityPerformPress());
  // The log still holds the static text's press, so the second entry is the text field's.
  EXPECT_EQ(view->actions, (std::vector<int>{2, 2}));
}

TEST_F(TextElementTest, OnlyAComboBoxIsExpanded) {
  // The view is marked expanded from the start, and the text field ignores it until the type
  // becomes combo box.
  view->expanded = true;
  ElementUnderTest field = FactoryElement(*view);
  EXPECT_FALSE(field->isAccessibilityExpanded());
  view->type = IView::kViewTypeComboBox;
  EXPECT_TRUE(field->isAccessibilityExpanded());
}

TEST(TextElementWithoutViewTest, EveryAttributeGivesItsAnswerForNoView) {
  // Without a view, strings are nil, counts, ranges and frames are zero, and yes-or-no questions
  // are answered with false.
  ElementUnderTest text = ElementWithoutView<TextElement>();
  EXPECT_EQ(Text(text->accessibilitySelectedText()), "(nil)");
  EXPECT_EQ(Text(text->accessibilitySelectedTextRange()), "0,0");
  EXPECT_EQ(text->accessibilityNumberOfCharacters(), 0);
  EXPECT_EQ(Text(text->accessibilityVisibleCharacterRange()), "0,0");
  EXPECT_EQ(text->accessibilityLineForIndex(3), 0);
  EXPECT_EQ(Text(text->accessibilityRangeForLine(0)), "0,0");
  EXPECT_EQ(Text(text->accessibilityStringForRange(NSRange{0, 1})), "(nil)");
  EXPECT_EQ(Text(text->accessibilityAttributedStringForRange(NSRange{0, 1})), "(nil)");
  EXPECT_EQ(Text(text->accessibilityFrameForRange(NSRange{0, 1})), "0,0,0,0");
  EXPECT_EQ(Text(text->accessibilitySubrole()), "(nil)");
  EXPECT_FALSE(text->isAccessibilityExpanded());
  EXPECT_FALSE(text->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
  EXPECT_FALSE(text->accessibilityPerformPress());
}

// Which class answers which text attribute for which view types; any other type, and a class
// that does not answer it at all, gives the answer for no view.
TEST(TextAttributeFamilyTest, EachClassAnswersForItsViewTypes) {
  auto top = HostedTopLevelView::Make(200, 100);
  // A group is none of the types tried below; the loop sets a type before it asks anything.
  auto view = AutomationView::Make(IView::kViewTypeGroup, {0, 0, 40, 20});
  // Differs from the frame given above, so the expected "10,20,40,30" can only come from the
  // bounding rectangle.
  view->boundingRect = Zenth::CoordRect{10, 20, 40, 30};
  view->value = kFiveLetters;
  // Selects units 1 and 2, the accented letter and the first "l", which gives the range "1,2".
  view->selectionStart = 1;
  view->selectionEnd = 3;
  top->AddChild(view);

  // Every answer is turned into text, so attributes with different return types share one table
  // and one comparison.
  struct Attribute {
    const char *name;
    std::function<std::string(NSAccessibility &)> answer;
    std::string answered;
    std::string withoutView;
  };
  const Attribute attributes[] = {
      {"selected text", [](NSAccessibility &e) { return Text(e.accessibilitySelectedText()); },
       "\xC3\xA9l", "(nil)"},
      {"selected text range",
       [](NSAccessibility &e) { return Text(e.accessibilitySelectedTextRange()); }, "1,2", "0,0"},
      {"number of characters",
       [](NSAccessibility &e) { return std::to_string(e.accessibilityNumberOfCharacters()); }, "5",
       "0"},
      {"visible character range",
       [](NSAccessibility &e) { return Text(e.accessibilityVisibleCharacterRange()); }, "0,5",
       "0,0"},
      {"range for line", [](NSAccessibility &e) { return Text(e.accessibilityRangeForLine(2)); },
       "0,5", "0,0"},
      {"string for range",
       [](NSAccessibility &e) {
         return Text(e.accessibilityStringForRange(NSRange{2, 3}));
       },
       "llo", "(nil)"},
      {"attributed string for range",
       [](NSAccessibility &e) {
         return Text(e.accessibilityAttributedStringForRange(NSRange{2, 3}));
       },
       "attributed llo", "(nil)"},
      {"frame for range",
       [](NSAccessibility &e) {
         // One character is asked for, but the answer is the rectangle of the whole view.
         return Text(e.accessibilityFrameForRange(NSRange{0, 1}));
       },
       "10,20,40,30", "0,0,0,0"},
  };
  const std::set<IView::ViewType> all = {IView::kViewTypeStaticText,
                                         IView::kViewTypeTextField,
                                         IView::kViewTypeComboBox,
                                         IView::kViewTypeTextFieldButton,
                                         IView::kViewTypeTableRow,
                                         IView::kViewTypeTableCell},
                                  none = {},
                                  editable = {IView::kViewTypeTextField, IView::kViewTypeComboBox,
                                              IView::kViewTypeTextFieldButton},
                                  comboOrField14 = {IView::kViewTypeComboBox,
                                                    IView::kViewTypeTextFieldButton};
  struct Family {
    const char *className;
    // Makes the named class whatever the view's type, unlike the factory, so a class can also be
    // tried with types the factory gives to another.
    ElementUnderTest (*make)(IView &);
    // For each attribute above, in order, the view types the class answers it for.
    std::vector<std::set<IView::ViewType>> types;
  };
  // Position links each set to an attribute. For a text field, for example, the button class reads
  // strings by range (sixth and seventh sets) but gives no selection (first) and no range for a
  // line (fifth).
  const Family families[] = {
      {"text",
       ElementOfClass<TextElement>,
       {all, all, all, all, editable, editable, editable, all}},
      {"button",
       ElementOfClass<ButtonLayoutObjectViewAccessibilityElement>,
       {comboOrField14, comboOrField14, comboOrField14, comboOrField14, none, editable, editable,
        none}},
      {"table row",
       ElementOfClass<TableRowLayoutObjectViewAccessibilityElement>,
       {all, all, all, all, none, none, none, none}},
  };
  // Three classes, six types and eight attributes make 144 comparisons; the failure message names
  // all three.
  for (const Family &family : families) {
    for (IView::ViewType type : all) {
      view->type = type;
      ElementUnderTest element = family.make(*view);
      for (std::size_t index = 0; index < std::size(attributes); ++index) {
        const Attribute &attribute = attributes[index];
        // The index is not checked against the family's list, so a new attribute needs a set at
        // the same position in every family.
        const bool answers = family.types[index].count(type) != 0;
        EXPECT_EQ(attribute.answer(*element.element.get()),
                  answers ? attribute.answered : attribute.withoutView)
            << family.className << " element, type " << type << ": " << attribute.name;
      }
    }
  }
}

} // namespace
