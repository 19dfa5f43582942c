// Host texts: searching, editing and character styles.
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

using sdk_test::setUnits;
using sdk_test::unitsOf;

tbx::TextUniquePtr textOf(std::u16string_view units) {
  tbx::TextUniquePtr text;
  setUnits(*text, units);
  return text;
}

TEST(Text, FindsForwardBackwardAndIgnoringCase) {
  auto haystack = textOf(u"Stra\u00DFe, STRASSE, stra\u00DFe: \u00C9t\u00E9 \u00E9T\u00C9");
  const struct {
    std::u16string needle;
    uint32_t start;
    uint32_t found;
    uint32_t foundIgnoringCase;
  } cases[] = {
      {u"stra", 0, 17, 0},
      {u"stra", 1, 17, 8},
      {u"\u00E9t\u00E9", 0, tbx::Text::npos, 25}, // simple case folding: É matches é
      {u"missing", 0, tbx::Text::npos, tbx::Text::npos},
      {u"Stra", 200, tbx::Text::npos, tbx::Text::npos},
  };
  for (const auto &testCase : cases) {
    auto needle = textOf(testCase.needle);
    EXPECT_EQ(haystack->Find(*needle, testCase.start), testCase.found);
    EXPECT_EQ(haystack->FindIgnoringCase(*needle, testCase.start), testCase.foundIgnoringCase);
  }
  auto comma = textOf(u",");
  EXPECT_EQ(haystack->FindPrev(*comma), 15u);
  EXPECT_EQ(haystack->FindPrev(*comma, 15), 15u);
  EXPECT_EQ(haystack->FindPrev(*comma, 14), 6u);
  EXPECT_EQ(haystack->FindPrev(*comma, 5), tbx::Text::npos);
  // Callers compare with -1.
  EXPECT_EQ(static_cast<int32_t>(haystack->Find(*textOf(u"?"))), -1);
}

TEST(Text, EditsClipRangesToTheText) {
  auto text = textOf(u"Hello, world");
  auto other = textOf(u"[brave new]");
  text->InsertText(*textOf(u"brave "), 7);
  EXPECT_EQ(unitsOf(*text), u"Hello, brave world");
  text->DeleteText(5, 7);
  EXPECT_EQ(unitsOf(*text), u"Hello world");
  text->AppendText(*other, 1, 5);
  EXPECT_EQ(unitsOf(*text), u"Hello worldbrave");
  text->SetText(*other, 7);
  EXPECT_EQ(unitsOf(*text), u"new]");
  text->AppendText(*text);
  EXPECT_EQ(unitsOf(*text), u"new]new]");
  text->DeleteText(2, tbx::Text::npos);
  EXPECT_EQ(unitsOf(*text), u"ne");
  text->DeleteText(0);
  EXPECT_EQ(text->GetSize(), 0u);
  EXPECT_THROW(text->InsertText(*other, 1), tbx::GeneralError);
}

TEST(Text, GetUnicodeCopiesExactlyTheRange) {
  auto text = textOf(u"abcdef");
  char16_t units[8];
  std::fill(std::begin(units), std::end(units), u'#');
  text->GetUnicode(units, 2, 3);
  EXPECT_EQ(std::u16string(units, 4), u"cde#");
  text->GetUnicode(units, 0, 0xFFFFFFFF);
  EXPECT_EQ(std::u16string(units, 7), u"abcdef#");
}

TEST(Text, EveryUnitCarriesItsStyleThroughEdits) {
  auto text = textOf(u"plain bold");
  tbx::CharacterStyleUniquePtr bold;
  bold->SetFace(tbx::kFaceBold);
  bold->SetSize(14);
  bold->SetColor(*tbx::ColorUniquePtr(255, 0, 128));
  text->SetStyle(*bold, 6, 4);

  tbx::CharacterStyleUniquePtr style;
  text->GetStyle(*style, 0);
  EXPECT_FALSE(style->IsAnyFaceEnabled());
  EXPECT_FALSE(style->IsFontEnabled());
  text->GetStyle(*style, 7);
  EXPECT_TRUE(*style == *bold);
  EXPECT_EQ(style->GetFace(), tbx::kFaceBold);
  EXPECT_EQ(style->GetSize(), 14);
  EXPECT_TRUE(style->IsColorEnabled());
  EXPECT_EQ(style->GetColor().GetRed(), 255);
  EXPECT_EQ(style->GetColor().GetBlue(), 128);

  // Copies, appends and deletions keep each unit's style.
  auto copy = textOf(u">");
  copy->AppendText(*text, 4);
  EXPECT_EQ(unitsOf(*copy), u">n bold");
  copy->GetStyle(*style, 2);
  EXPECT_FALSE(style->IsAnyFaceEnabled());
  copy->GetStyle(*style, 3);
  EXPECT_TRUE(*style == *bold);
  copy->DeleteText(0, 3);
  copy->GetStyle(*style, 0);
  EXPECT_TRUE(*style == *bold);

  // Styles compare by their enabled properties only.
  tbx::CharacterStyleUniquePtr other;
  other->SetFace(tbx::kFaceBold);
  EXPECT_FALSE(*other == *bold);
  bold->DisableAll();
  other->DisableAll();
  EXPECT_TRUE(*other == *bold);
  EXPECT_THROW(copy->GetStyle(*style, 4), tbx::GeneralError);
}

// Copies share their units until one changes: every edit of one copy, through every way a text is
// copied, leaves the others as they were.
TEST(Text, CopiesStayIndependentWhicheverOfThemChanges) {
  const std::u16string original = u"shared units";
  auto source = textOf(original);
  struct Edit {
    const char *name;
    std::function<void(tbx::Text &)> apply;
  };
  const Edit edits[] = {
      {"append", [](tbx::Text &text) { text.AppendText(*textOf(u"!")); }},
      {"insert", [](tbx::Text &text) { text.InsertText(*textOf(u">"), 0); }},
      {"delete", [](tbx::Text &text) { text.DeleteText(0, 7); }},
      {"assign", [](tbx::Text &text) { text.Assign("other", tbx::kEncodingUTF8); }},
      {"assign more units",
       [](tbx::Text &text) { setUnits(text, u"other units, and more of them"); }},
      {"assign fewer units", [](tbx::Text &text) { setUnits(text, u"o"); }},
      {"style",
       [](tbx::Text &text) {
         tbx::CharacterStyleUniquePtr bold;
         bold->SetFace(tbx::kFaceBold);
         text.SetStyle(*bold, 0, 3);
       }},
  };
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    tbx::TextUniquePtr whole;
    whole->SetText(*source, 0, tbx::Text::npos);
    tbx::DataUniquePtr value;
    value->SetAsText(*whole, *tbx::LocaleUniquePtr());
    tbx::DataVectUniquePtr vector;
    vector->PushBack(*value);
    // The copy changes: the source and the values made of it keep their units and no styles.
    edit.apply(*whole);
    tbx::CharacterStyleUniquePtr style;
    const tbx::Text *const keptTexts[] = {source.get(), &value->GetAsText(), &vector->AtAsText(0)};
    for (const tbx::Text *kept : keptTexts) {
      EXPECT_EQ(unitsOf(*kept), original);
      kept->GetStyle(*style, 0);
      EXPECT_EQ(style->GetFace(), 0);
    }
    // The source changes: the copies keep theirs.
    tbx::TextUniquePtr before;
    before->SetText(*whole, 0, tbx::Text::npos);
    edit.apply(*source);
    EXPECT_EQ(unitsOf(*whole), unitsOf(*before));
    EXPECT_EQ(unitsOf(value->GetAsText()), original);
    source->SetText(*textOf(original), 0, tbx::Text::npos);
  }
}

// A text filled again and again, as a plug-in fills one text for each of its registrations,
// holds exactly the units of the last filling, without the styles it had, whether it keeps its
// memory (a shorter or a little longer text) or takes new (a far longer text, or a short one
// after a very long one).
TEST(Text, ATextFilledAgainHoldsTheLastUnitsAndNoStyles) {
  tbx::TextUniquePtr text;
  const size_t lengths[] = {12, 3, 40, 5000, 4, 20000, 19000, 0, 9, 9};
  for (size_t round = 0; round < std::size(lengths); ++round) {
    SCOPED_TRACE(lengths[round]);
    std::u16string units(lengths[round], u' ');
    for (size_t index = 0; index < units.size(); ++index)
      units[index] = static_cast<char16_t>(u'a' + (index + round) % 26);
    tbx::CharacterStyleUniquePtr bold;
    bold->SetFace(tbx::kFaceBold);
    if (text->GetSize() > 0)
      text->SetStyle(*bold, 0, text->GetSize());
    setUnits(*text, units);
    EXPECT_EQ(unitsOf(*text), units);
    if (!units.empty()) {
      tbx::CharacterStyleUniquePtr style;
      text->GetStyle(*style, units.size() - 1);
      EXPECT_EQ(style->GetFace(), 0);
    }
  }
}

// A text that grows past a few MiB moves its units once into space of its own and grows there:
// what it held before and what is added, inserted, deleted or copied stays whole.
TEST(Text, LargeTextsKeepTheirUnitsAsTheyGrowAndChange) {
  std::u16string piece(65536, u'a');
  for (size_t index = 0; index < piece.size(); ++index)
    piece[index] = static_cast<char16_t>(u'a' + index % 26);
  std::u16string expected;
  tbx::TextUniquePtr large;
  auto pieceText = textOf(piece);
  for (int count = 0; count < 160; ++count) { // 10 Mi units, 20 MiB
    large->AppendText(*pieceText);
    expected += piece;
  }
  ASSERT_EQ(unitsOf(*large), expected);
  large->InsertText(*textOf(u"\u20AC"), 5);
  expected.insert(5, u"\u20AC");
  large->DeleteText(70000, 3000000);
  expected.erase(70000, 3000000);
  EXPECT_EQ(unitsOf(*large), expected);
  // A copy that changes takes units of its own; the original keeps its own.
  tbx::TextUniquePtr copy;
  copy->SetText(*large, 0, tbx::Text::npos);
  copy->AppendText(*textOf(u"!"));
  EXPECT_EQ(unitsOf(*large), expected);
  EXPECT_EQ(unitsOf(*copy), expected + u"!");
  // Decoded whole from bytes, as a command's output or a file is.
  const std::string bytes(24u << 20, 'z');
  large->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), tbx::kEncodingUTF8);
  EXPECT_EQ(unitsOf(*large), std::u16string(bytes.size(), u'z'));
}

TEST(Text, EqualityComparesUnitsNotStyles) {
  auto first = textOf(u"same");
  auto second = textOf(u"same");
  tbx::CharacterStyleUniquePtr italic;
  italic->SetFace(tbx::kFaceItalic);
  second->SetStyle(*italic);
  EXPECT_TRUE(*first == *second);
  EXPECT_FALSE(*first == *textOf(u"Same"));
}

} // namespace
