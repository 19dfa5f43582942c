// Parameter reading with one cursor, fixed-point limits and the "0" / "$$" results.
#include "fileplugin/core/ParametersAndResults.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace varnel;
using fileplugin_test::hex;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

// Fills a parameter vector with texts, numbers and containers, reads it back through the plug-in's
// parameter functions, and checks the values its result functions produce. Each read takes the
// value at a cursor the caller owns and moves that cursor on by one, so the reads in a test have
// to follow the order of the pushes. The fixed-point test runs without a vector, and the result
// tests look at the type of a value as well as its content.
void pushText(tbx::DataVect &parameters, std::u16string_view units) {
  tbx::DataUniquePtr value;
  auto text = makeText(units);
  tbx::LocaleUniquePtr locale;
  value->SetAsText(*text, *locale);
  parameters.PushBack(*value);
}

void pushNumber(tbx::DataVect &parameters, int64_t number) {
  tbx::DataUniquePtr value;
  tbx::FixPtUniquePtr fixed(0, 16);
  fixed->AssignInt64(number);
  value->SetAsNumber(*fixed);
  parameters.PushBack(*value);
}

TEST(Parameters, CursorAdvancesAlsoPastTheEnd) {
  tbx::DataVectUniquePtr parameters;
  pushText(*parameters, u"-OverwriteExisting");
  pushNumber(*parameters, 42);
  uint32_t cursor = 0;
  char switches[2000];
  getParamAsCString(*parameters, switches, sizeof switches, &cursor, 0);
  EXPECT_STREQ(switches, "-OverwriteExisting");
  EXPECT_EQ(getParamAsInteger(*parameters, &cursor), 42);
  // Past the end: "", 0, and untouched outputs; the cursor still moves.
  char missing[8] = "zzz";
  // The buffer starts as "zzz", so an empty string here proves that a read past the end writes the
  // terminator instead of leaving the buffer alone.
  getParamAsCString(*parameters, missing, sizeof missing, &cursor, 0);
  EXPECT_STREQ(missing, "");
  EXPECT_EQ(readParamInteger(*parameters, &cursor), 0);
  auto text = makeText(u"stale");
  // Text is cleared by a missing parameter, while the date below keeps its 5 days; a caller must
  // set its own default before reading a timestamp.
  getParamAsText(*parameters, *text, &cursor);
  EXPECT_EQ(unitsOf(*text), u"");
  tbx::DateTimeUniquePtr dateTime;
  dateTime->SetDaysSinceEpoch(5);
  getParamAsTimestamp(*parameters, *dateTime, &cursor);
  EXPECT_EQ(dateTime->GetDaysSinceEpoch(), 5);
  tbx::BinaryDataUniquePtr container;
  getParamAsBinaryData(*parameters, *container, &cursor);
  EXPECT_EQ(container->GetCount(), 0);
  // Two reads found a value and five did not: 2 + 5 = 7, although the vector holds only two
  // entries.
  EXPECT_EQ(cursor, 7u);
}

TEST(Parameters, TextConversions) {
  tbx::DataVectUniquePtr parameters;
  pushText(*parameters, u"Gr\u00FC\u00DFe");
  pushText(*parameters, u"a\u4E2Db");
  // A low surrogate with no high one before it is not a valid character, which makes it a
  // different case from the unmappable one above.
  pushText(*parameters, std::u16string(u"x") + char16_t(0xDC00));
  pushText(*parameters, std::u16string(2500, u's'));
  pushText(*parameters, u"\u00E9\u4E2D");
  pushText(*parameters, u"\u00E9\u4E2D");
  uint32_t cursor = 0;
  char buffer[2000];
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 0);
  // The last argument 0 yields Mac Roman bytes, where ü is 9F and ß is A7.
  EXPECT_EQ(hex(buffer), "47 72 9F A7 65");
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 0);
  EXPECT_STREQ(buffer, "a*b");
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 0);
  EXPECT_STREQ(buffer, "x~");
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 0);
  // The 2500 characters are cut to 1999 because the last of the 2000 bytes is kept for the
  // terminating null.
  EXPECT_EQ(std::string(buffer), std::string(1999, 's'));
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 4200);
  // Under 4200 é is the single byte E9 and the Chinese character leaves nothing, not the "*" it
  // gives under 0.
  EXPECT_EQ(hex(buffer), "E9");
  getParamAsCString(*parameters, buffer, sizeof buffer, &cursor, 1);
  // Under 1 the same text comes out as UTF-8: two bytes for é and three for the Chinese character.
  EXPECT_EQ(hex(buffer), "C3 A9 E4 B8 AD");
}

TEST(Parameters, NumbersAndContainers) {
  tbx::DataVectUniquePtr parameters;
  pushNumber(*parameters, -3);
  pushText(*parameters, u"17.9");
  tbx::DataUniquePtr containerValue;
  tbx::BinaryDataUniquePtr container;
  tbx::QuadCharUniquePtr type('J', 'P', 'E', 'G');
  container->Add(*type, 3, "abc");
  containerValue->SetBinaryData(*container);
  parameters->PushBack(*containerValue);
  uint32_t cursor = 0;
  EXPECT_EQ(readParamInteger(*parameters, &cursor), -3);
  // A text parameter is accepted as a number and its fraction is cut off, not rounded: "17.9"
  // gives 17.
  EXPECT_EQ(readParamInteger(*parameters, &cursor), 17);
  tbx::BinaryDataUniquePtr copy;
  getParamAsBinaryData(*parameters, *copy, &cursor);
  EXPECT_EQ(copy->GetCount(), 1);
  EXPECT_EQ(copy->GetSize(0), 3u);
}

TEST(Parameters, FixedPointToUnsigned) {
  struct Case {
    int64_t value;
    uint32_t result;
    // The conversion can change the number passed in, so each case also states what is left in it.
    int64_t leftInNumber;
  };
  // From 2147483647 upwards that amount is taken off the caller's number: 4294967294 returns whole
  // but leaves 4294967294 - 2147483647 = 2147483647. Smaller values stay as they were, and
  // negative ones return 0.
  const Case cases[] = {
      {-5, 0, -5},
      {0, 0, 0},
      {12, 12, 12},
      {2147483646, 2147483646, 2147483646},
      {2147483647, 2147483647, 0},
      {2147483648, 2147483648u, 1},
      {4000000000, 4000000000u, 4000000000 - 2147483647},
      {4294967294, 4294967294u, 2147483647},
      {INT64_MIN, 0, INT64_MIN},
  };
  for (const auto &c : cases) {
    tbx::FixPtUniquePtr number(0, 16);
    number->AssignInt64(c.value);
    EXPECT_EQ(fixPtToUInt32(*number), c.result) << c.value;
    EXPECT_EQ(number->AsLong64(), c.leftInNumber) << c.value;
  }
}

TEST(Results, StatusTextsAndValues) {
  // Only 0 gives the plain "0"; a positive status gets the "$$" prefix too. INT32_MIN is included
  // because its magnitude does not fit in an int32_t, so its digits cannot come from simply
  // negating it.
  const std::pair<int32_t, std::u16string> statuses[] = {
      {0, u"0"}, {-43, u"$$-43"}, {-4280, u"$$-4280"}, {5, u"$$5"}, {INT32_MIN, u"$$-2147483648"}};
  for (const auto &[status, expected] : statuses) {
    auto text = makeText(u"");
    errorCodeToText(status, *text);
    EXPECT_EQ(unitsOf(*text), expected);
    tbx::DataUniquePtr result;
    setResultErrorCode(status, *result);
    EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeText);
    EXPECT_EQ(unitsOf(result->GetAsText()), expected);
  }
  tbx::DataUniquePtr result;
  setResultNumber(-1, *result);
  EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeNumber);
  EXPECT_EQ(result->GetAsNumber().AsLong(), -1);
  auto text = makeText(u"value \u00E9");
  setResultText(*text, *result);
  EXPECT_EQ(result->GetNativeType(), tbx::Data::kTypeText);
  EXPECT_EQ(unitsOf(result->GetAsText()), u"value \u00E9");
}

TEST(Results, ErrorResultTexts) {
  // The test is on the first two characters alone: "$$" without a number counts as an error, but a
  // leading space or letter, or a single "$", does not.
  const std::pair<std::u16string, bool> cases[] = {
      {u"$$-43", true},   {u"$$", true},    {u"", false},  {u"a$$-43", false},
      {u" $$-43", false}, {u"$-43", false}, {u"0", false},
  };
  for (const auto &[units, expected] : cases) {
    auto text = makeText(units);
    EXPECT_EQ(isErrorResultText(*text), expected);
  }
}

} // namespace
