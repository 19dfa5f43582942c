// Host numbers, date-times and values: arithmetic, calendar, text forms and conversions.
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using sdk_test::setUnits;
using sdk_test::unitsOf;

// The precision given when the number is made still applies after AssignDouble, and it decides how
// many decimals the text form may have: 2.0 / 3.0 with precision 2 reads 0.67.
std::u16string textOfNumber(double value, int32_t precision = 16) {
  tbx::FixPtUniquePtr number(0, precision);
  number->AssignDouble(value);
  tbx::DataUniquePtr data;
  data->SetAsNumber(*number);
  return unitsOf(data->GetAsText());
}

// The text made here is gone when the function returns, so the tests rely on the value holding its
// units by itself.
tbx::DataUniquePtr textValue(std::u16string_view units) {
  tbx::TextUniquePtr text;
  setUnits(*text, units);
  tbx::DataUniquePtr data;
  data->SetAsText(*text, *tbx::LocaleUniquePtr());
  return data;
}

TEST(FixPt, ConvertsToIntegersByTruncationWithinRange) {
  tbx::FixPtUniquePtr number;
  // Values beyond the range of int32_t stop at its nearest end, so 1e12 gives 2147483647. The
  // lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
  const struct {
    double value;
    int32_t asLong;
  } cases[] = {
      {2.9, 2}, {-2.9, -2}, {2147483647, 2147483647}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  for (const auto &testCase : cases) {
    number->AssignDouble(testCase.value);
    EXPECT_EQ(number->AsLong(), testCase.asLong) << testCase.value;
  }
  // A double has 53 significant bits and would turn this number into 9007199254740992, so it must
  // go in and come out as an integer.
  number->AssignInt64(9007199254740993LL); // 2^53 + 1 survives
  EXPECT_EQ(number->AsLong64(), 9007199254740993LL);

  // An unsigned 32-bit size read in two steps, as the file plug-in does.
  number->AssignInt64(4000000000LL);
  // AsLong on the whole size would stop at 2147483647. Once that much is taken off in place, the
  // rest fits: 4000000000 - 2147483647 = 1852516353.
  number->Decrement(2147483647);
  EXPECT_EQ(number->AsLong(), 1852516353);
}

TEST(FixPt, ArithmeticAndComparisons) {
  tbx::FixPtUniquePtr a(7), b(2), result;
  // The operands stay as they are and the outcome goes into the last argument, so a is still 7 and
  // b still 2 for each of the following operations.
  a->Add(*b, *result);
  EXPECT_EQ(result->AsLong(), 9);
  a->Subtract(*b, *result);
  EXPECT_EQ(result->AsLong(), 5);
  a->Multiply(*b, *result);
  EXPECT_EQ(result->AsLong(), 14);
  EXPECT_EQ(a->Divide(*b, *result), tbx::kErrorNone);
  EXPECT_DOUBLE_EQ(result->AsFloat(), 3.5);
  tbx::FixPtUniquePtr zero;
  // A division by zero is reported through the return value and leaves the result untouched: it
  // still holds the 3.5 of the division before, which Negate then turns into -3.5.
  EXPECT_EQ(a->Divide(*zero, *result), tbx::kErrorDivideByZero);
  EXPECT_DOUBLE_EQ(result->AsFloat(), 3.5);
  result->Negate();
  EXPECT_TRUE(*result < *zero);
  EXPECT_TRUE(*a > *b);
  EXPECT_FALSE(*a == *b);
  EXPECT_EQ(a->GetPrecision(), 16);
}

TEST(FixPt, TextFormRoundsToThePrecisionWithoutTrailingZeros) {
  // The sum 0.1 + 0.2 is 0.30000000000000004 as a double, and rounding to 16 decimals removes the
  // tail. Large numbers are written out without an exponent, and a negative number that rounds to
  // zero loses its sign.
  const struct {
    double value;
    int32_t precision;
    std::u16string text;
  } cases[] = {{0.1 + 0.2, 16, u"0.3"}, {1.0 / 3.0, 16, u"0.3333333333333333"},
               {-0.5, 16, u"-0.5"},     {12.5, 16, u"12.5"},
               {2.0 / 3.0, 2, u"0.67"}, {1e20, 16, u"100000000000000000000"},
               {-0.0000001, 2, u"0"},   {0, 16, u"0"}};
  for (const auto &testCase : cases)
    EXPECT_EQ(textOfNumber(testCase.value, testCase.precision), testCase.text) << testCase.value;
}

TEST(FixPt, TextReadBackKeepsOnlyTheDigitsTheNumberCarries) {
  // The double nearest to the first text is 12345678901234.568359375, so printing that to 16
  // decimals would show digits the text never had.
  for (std::u16string text : {u"12345678901234.5678", u"0.1", u"-987654321.123456789", u"1e3"}) {
    auto data = textValue(text);
    ASSERT_EQ(data->ConvertData(tbx::Data::kTypeNumber), tbx::kErrorNone);
    // Number parsing skips letters, so there is no exponent notation: 1e3 is read as the digits 1
    // and 3.
    std::u16string expected = text == u"1e3" ? u"13" : text;
    EXPECT_EQ(unitsOf(data->GetAsText()), expected);
  }
}

// Day numbers and weekdays against Python's proleptic Gregorian ordinals (day 1 is 1/1/0001).
TEST(DateTime, DayNumbersMatchPythonOrdinals) {
  // Each row is month, day, year, the order SetNormalizedDate takes; the loop below reorders it to
  // year, month, day for the script. The rows include a leap day and 3/1/2100, which follows a
  // February of 28 days.
  const int dates[][3] = {{1, 1, 1},      {1, 1, 1904},   {2, 29, 2024}, {3, 1, 2100},
                          {10, 15, 1582}, {12, 31, 9999}, {7, 4, 1776}};
  std::string input;
  for (const auto &date : dates)
    input += std::to_string(date[2]) + " " + std::to_string(date[0]) + " " +
             std::to_string(date[1]) + "\n";
  // The script prints one line per date in input order, so the answers can be read in step with
  // the table. Python counts Monday as 1 and Sunday as 7; % 7 + 1 turns that into Sunday 1 to
  // Saturday 7.
  tbx_test::PeerResult python =
      tbx_test::runPython("import sys, datetime\n"
                          "for line in sys.stdin:\n"
                          "    y, m, d = map(int, line.split())\n"
                          "    day = datetime.date(y, m, d)\n"
                          "    print(day.toordinal(), day.isoweekday() % 7 + 1)\n",
                          input);
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  std::istringstream lines(python.output);
  tbx::DateTimeUniquePtr dateTime;
  for (const auto &date : dates) {
    int32_t ordinal = 0, weekday = 0;
    lines >> ordinal >> weekday;
    dateTime->SetNormalizedDate(static_cast<int16_t>(date[0]), static_cast<int16_t>(date[1]),
                                static_cast<int16_t>(date[2]));
    EXPECT_EQ(dateTime->GetDaysSinceEpoch(), ordinal) << date[2];
    EXPECT_EQ(dateTime->GetDayOfWeek(), weekday) << date[2];
    tbx::DateTimeUniquePtr back;
    // The way back starts from Python's number rather than from dateTime, so this direction is
    // checked on its own.
    back->SetDaysSinceEpoch(ordinal);
    EXPECT_EQ(back->GetYear(), date[2]);
    EXPECT_EQ(back->GetMonth(), date[0]);
    EXPECT_EQ(back->GetDay(), date[1]);
  }
}

TEST(DateTime, NormalizedSettersCarryOver) {
  tbx::DateTimeUniquePtr dateTime;
  // Month 13 of 2023 is January 2024.
  dateTime->SetNormalizedDate(13, 1, 2023);
  EXPECT_EQ(dateTime->GetYear(), 2024);
  EXPECT_EQ(dateTime->GetMonth(), 1);
  // Day 0 is the day before the first of the month, here the last of February in a leap year.
  dateTime->SetNormalizedDate(3, 0, 2024);
  EXPECT_EQ(dateTime->GetMonth(), 2);
  EXPECT_EQ(dateTime->GetDay(), 29);
  // The 61 seconds carry one minute, which makes 60 minutes and carries one hour: 1:59:61 becomes
  // 2:00:01. The microseconds stay as given.
  dateTime->SetNormalizedTime(1, 59, 61, 250000);
  EXPECT_EQ(dateTime->GetHour(), 2);
  EXPECT_EQ(dateTime->GetMinute(), 0);
  EXPECT_EQ(dateTime->GetSec(), 1);
  EXPECT_EQ(dateTime->GetUSec(), 250000);
}

TEST(DateTime, SecondsCountFromTheStartOfYearOne) {
  tbx::FixPtUniquePtr seconds;
  // 60052752000 is 695055 whole days of 86400 seconds. Days count from 1 while seconds count from
  // 0, so this is day 695056. The remaining 3661 seconds are 1:01:01.
  seconds->AssignInt64(60052752000LL + 3661);
  tbx::DateTimeUniquePtr dateTime;
  dateTime->SetSecondsSinceEpoch(*seconds);
  EXPECT_EQ(dateTime->GetDaysSinceEpoch(), 695056);
  EXPECT_EQ(dateTime->GetHour(), 1);
  EXPECT_EQ(dateTime->GetMinute(), 1);
  EXPECT_EQ(dateTime->GetSec(), 1);
  tbx::FixPtUniquePtr back;
  dateTime->GetSeconds(*back);
  EXPECT_EQ(back->AsLong64(), 60052752000LL + 3661);
  dateTime->GetSecsSinceMidnight(*back);
  EXPECT_EQ(back->AsLong(), 3661);

  // 90.5 seconds are one minute, 30 seconds and 500000 microseconds.
  seconds->AssignDouble(90.5);
  dateTime->SetSecsSinceMidnight(*seconds);
  EXPECT_EQ(dateTime->GetMinute(), 1);
  EXPECT_EQ(dateTime->GetUSec(), 500000);
}

TEST(Data, ANewValueIsInvalidAndEmpty) {
  tbx::DataUniquePtr data;
  EXPECT_FALSE(data->IsValid());
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_EQ(data->GetNativeType(), tbx::Data::kTypeInvalid);
  EXPECT_EQ(data->GetAsText().GetSize(), 0u);
  // Validity and emptiness are separate: clearing to a type gives a valid value that still holds
  // nothing.
  data->Clear(tbx::Data::kTypeText);
  EXPECT_TRUE(data->IsValid());
  EXPECT_TRUE(data->IsEmpty());
}

TEST(Data, EachNativeTypeHasItsTextForm) {
  tbx::DataUniquePtr data;
  tbx::DateTimeUniquePtr moment;
  // Month, day and hour are written without a leading zero, while minutes and seconds take two
  // digits.
  moment->SetNormalizedDate(1, 5, 2024);
  moment->SetNormalizedTime(9, 5, 3);
  data->SetAsDate(*moment);
  EXPECT_EQ(data->GetNativeType(), tbx::Data::kTypeDate);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"1/5/2024");
  data->SetAsTime(*moment);
  EXPECT_EQ(data->GetNativeType(), tbx::Data::kTypeTime);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"9:05:03");
  data->SetAsTimeStamp(*moment);
  EXPECT_EQ(data->GetNativeType(), tbx::Data::kTypeTimeStamp);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"1/5/2024 9:05:03");
  EXPECT_EQ(data->GetAsDate().GetDay(), 5);
  EXPECT_EQ(data->GetAsTime().GetMinute(), 5);

  // A time may run past 24 hours and is shown as it stands. As a timestamp, 30 hours are one day
  // and 6 hours, which moves 1/5 to 1/6.
  moment->SetNormalizedTime(30, 0, 0, 500000);
  data->SetAsTime(*moment);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"30:00:00.5");
  data->SetAsTimeStamp(*moment); // a timestamp carries the hours into the date
  EXPECT_EQ(unitsOf(data->GetAsText()), u"1/6/2024 6:00:00.5");

  tbx::FixPtUniquePtr number;
  // The fraction is cut towards zero, so -41.75 becomes -41 and not -42.
  number->AssignDouble(-41.75);
  data->SetAsNumber(*number, tbx::Data::kTypeInteger);
  EXPECT_EQ(data->GetNativeType(), tbx::Data::kTypeInteger);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"-41");
}

TEST(Data, TextReadsAsANumberAsTheHostReadsIt) {
  // Digits are collected and other characters skipped. A minus counts before the first digit but
  // not after it, and the first point is the decimal one while later points are dropped: x-1.5.3
  // gives -1.53, and 5-3 gives 53.
  const struct {
    std::u16string text;
    bool hasNumber;
    double number;
  } cases[] = {{u"12.50", true, 12.5},
               {u"a1b2", true, 12},
               {u"-5", true, -5},
               {u"x-1.5.3", true, -1.53},
               {u"1,234.5 EUR", true, 1234.5},
               {u"5-3", true, 53},
               {u"abc", false, 0},
               {u"", false, 0}};
  for (const auto &testCase : cases) {
    auto data = textValue(testCase.text);
    EXPECT_DOUBLE_EQ(data->GetAsNumber().AsFloat(), testCase.number);
    // Text without digits converts without an error to an empty number. IsEmpty is what tells it
    // from a real 0, since GetAsNumber returns 0 for both.
    EXPECT_EQ(data->ConvertData(tbx::Data::kTypeNumber), tbx::kErrorNone);
    EXPECT_EQ(data->IsEmpty(), !testCase.hasNumber);
  }
}

TEST(Data, ConversionsBetweenTypes) {
  const struct {
    std::u16string text;
    int32_t type;
    tbx::errcode result;
    std::u16string textAfter;
  } cases[] = {
      {u"2024-02-29", tbx::Data::kTypeDate, 0, u"2/29/2024"},
      {u"2/30/2024", tbx::Data::kTypeDate, tbx::kErrorCannotEvaluateNumber, u"2/30/2024"},
      {u"12:30", tbx::Data::kTypeTime, 0, u"12:30:00"},
      {u"1/2/2024 3:04:05 PM", tbx::Data::kTypeTimeStamp, 0, u"1/2/2024 15:04:05"},
      {u"12:00:00 AM", tbx::Data::kTypeTime, 0, u"0:00:00"},
      {u"noon", tbx::Data::kTypeTime, tbx::kErrorCannotEvaluateNumber, u"noon"},
      {u"", tbx::Data::kTypeDate, 0, u""},
      {u"3.7", tbx::Data::kTypeInteger, 0, u"3"},
  };
  for (const auto &testCase : cases) {
    auto data = textValue(testCase.text);
    EXPECT_EQ(data->ConvertData(testCase.type), testCase.result)
        << std::string(testCase.text.begin(), testCase.text.end());
    EXPECT_EQ(unitsOf(data->GetAsText()), testCase.textAfter);
    // A failed conversion changes nothing: the value stays a text with its old units. Empty text
    // does convert, to an empty value of the new type.
    EXPECT_EQ(data->GetNativeType(), testCase.result ? tbx::Data::kTypeText : testCase.type);
  }

  // A number as a date is a day number, as a time a count of seconds.
  tbx::DataUniquePtr data;
  // Day 695056 is 1/1/1904, and 3725 seconds are 3600 + 2 * 60 + 5, that is 1:02:05.
  tbx::FixPtUniquePtr number(695056);
  data->SetAsNumber(*number, tbx::Data::kTypeDate);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"1/1/1904");
  number->AssignInt(3725);
  data->SetAsNumber(*number, tbx::Data::kTypeTime);
  EXPECT_EQ(unitsOf(data->GetAsText()), u"1:02:05");
  EXPECT_EQ(data->GetAsNumber().AsLong(), 3725);
}

TEST(Data, SetAsTextKeepsStylesAndLocaleAndCopiesAreIndependent) {
  tbx::TextUniquePtr text;
  text->Assign("styled", tbx::kEncodingUTF8);
  tbx::CharacterStyleUniquePtr bold;
  bold->SetFace(tbx::kFaceBold);
  text->SetStyle(*bold, 0, 3);
  tbx::DataUniquePtr data;
  EXPECT_EQ(data->SetAsText(*text, *tbx::LocaleUniquePtr()), tbx::kErrorNone);
  EXPECT_EQ(data->GetLocale().GetKind(), tbx::Locale::kCurrent);
  tbx::CharacterStyleUniquePtr style;
  data->GetAsText().GetStyle(*style, 1);
  EXPECT_TRUE(*style == *bold);

  tbx::DataUniquePtr copy;
  *copy = *data;
  // Both the text and the value it was set into change after the copy was made; the copy must
  // still hold the first units.
  text->Assign("changed", tbx::kEncodingUTF8);
  data->SetAsText(*text, *tbx::LocaleUniquePtr());
  EXPECT_EQ(unitsOf(copy->GetAsText()), u"styled");
  EXPECT_TRUE(textValue(u"1")->GetAsBoolean());
  EXPECT_FALSE(textValue(u"0")->GetAsBoolean());
}

} // namespace
