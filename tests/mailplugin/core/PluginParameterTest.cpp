// Tabrix values read into typed values by native type, and the growth of the text buffer.
#include "mailplugin/core/PluginParameter.h"

#include <gtest/gtest.h>

#include "host/sdk/TbWrapper.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// Passes the length explicitly, so a zero unit inside the text reaches the host instead of ending
// it.
void setText(tbx::Data &data, const std::u16string &text) {
  tbx::TextUniquePtr hostText;
  hostText->AssignUnicodeWithLength(text.data(), static_cast<uint32_t>(text.size()));
  tbx::LocaleUniquePtr locale;
  data.SetAsText(*hostText, *locale, tbx::Data::kTypeText);
}

// One converter and one variable serve all the types in turn, so anything left over from the
// previous value would show up in the next check.
TEST(PluginParameterTest, EveryNativeType) {
  PluginParameter converter;
  HLXVariable variable;

  tbx::DataUniquePtr empty;
  // Gives the variable a name beforehand to show that extraction clears it as well as the type.
  variable.setName(u("Old"));
  converter.extract(*empty, &variable);
  EXPECT_EQ(variable.type(), varTypeNone);
  EXPECT_TRUE(variable.name().empty());

  tbx::DataUniquePtr text;
  setText(*text, u"h\u00e9llo");
  converter.extract(*text, &variable);
  EXPECT_EQ(variable.type(), varTypeString);
  EXPECT_EQ(utf8(variable.stringValue()), "h\xc3\xa9llo");

  tbx::DataUniquePtr number;
  tbx::FixPtUniquePtr fixed;
  // 2.5 has an exact binary form, so the value can be compared without a tolerance.
  fixed->AssignDouble(2.5);
  number->SetAsNumber(*fixed, tbx::Data::kTypeNumber);
  converter.extract(*number, &variable);
  EXPECT_EQ(variable.type(), varTypeFloat);
  EXPECT_EQ(variable.floatValue(), 2.5);

  tbx::DataUniquePtr integer;
  fixed->AssignInt(-123456);
  integer->SetAsNumber(*fixed, tbx::Data::kTypeInteger);
  // Confirms that the host kept the integer type. If it had stored a plain number, the checks
  // below would be testing the other branch.
  ASSERT_EQ(integer->GetNativeType(), tbx::Data::kTypeInteger);
  converter.extract(*integer, &variable);
  EXPECT_EQ(variable.type(), varTypeInteger);
  EXPECT_EQ(variable.integerValue(), -123456);

  tbx::DataUniquePtr date;
  tbx::DateTimeUniquePtr moment;
  // The order is month, day, year.
  moment->SetNormalizedDate(3, 14, 2024);
  date->SetAsDate(*moment, tbx::Data::kTypeDate);
  converter.extract(*date, &variable);
  EXPECT_EQ(variable.type(), varTypeDate);
  const HLXDateTimeComponents day = variable.timestampValue().decodeDateTime();
  EXPECT_EQ(day.year, 2024);
  EXPECT_EQ(day.month, 3);
  EXPECT_EQ(day.day, 14);
  // None of the parts is negative, so a zero sum means each of them is zero: a plain date stands
  // for midnight.
  EXPECT_EQ(day.hour + day.minute + day.second + day.millisecond, 0);

  // Microseconds are cut to milliseconds, never rounded.
  for (const int32_t microseconds : {250000, 250999}) {
    tbx::DataUniquePtr time;
    tbx::DateTimeUniquePtr clock;
    clock->SetNormalizedTime(13, 45, 30, microseconds);
    time->SetAsTime(*clock, tbx::Data::kTypeTime);
    converter.extract(*time, &variable);
    EXPECT_EQ(variable.type(), varTypeTime);
    const HLXDateTimeComponents parts = variable.timestampValue().decodeTime();
    EXPECT_EQ(parts.hour, 13);
    EXPECT_EQ(parts.minute, 45);
    EXPECT_EQ(parts.second, 30);
    // 250999 microseconds must give 250; rounding would give 251.
    EXPECT_EQ(parts.millisecond, 250) << microseconds;
  }

  tbx::DataUniquePtr timestamp;
  // The object still holds 14 March 2024 from above, so only the time is set. Rounding 999999
  // microseconds up would carry into the next second; cutting gives 999 milliseconds.
  moment->SetNormalizedTime(23, 59, 58, 999999);
  timestamp->SetAsTimeStamp(*moment, tbx::Data::kTypeTimeStamp);
  converter.extract(*timestamp, &variable);
  EXPECT_EQ(variable.type(), varTypeTimestamp);
  const HLXDateTimeComponents stamp = variable.timestampValue().decodeDateTime();
  EXPECT_EQ(stamp.year, 2024);
  EXPECT_EQ(stamp.day, 14);
  EXPECT_EQ(stamp.hour, 23);
  EXPECT_EQ(stamp.millisecond, 999);

  converter.extract(*text, nullptr); // ignored
}

// Capacity is counted in text units and grows in steps of 256, with at least one unit more than
// the text needs: (length / 256 + 1) * 256. Ten units give 256 and 300 give 512. Nothing is
// allocated before the first text, and the buffer never shrinks for a shorter one.
TEST(PluginParameterTest, BufferGrowsInSteps) {
  PluginParameter converter;
  EXPECT_EQ(converter.bufferSize(), 0u);
  EXPECT_EQ(converter.buffer(), nullptr);
  tbx::DataUniquePtr data;
  HLXVariable variable;

  setText(*data, std::u16string(10, u'a'));
  converter.extract(*data, &variable);
  EXPECT_EQ(converter.bufferSize(), 256u);
  setText(*data, std::u16string(300, u'b'));
  converter.extract(*data, &variable);
  EXPECT_EQ(converter.bufferSize(), 512u);
  const unichar *kept = converter.buffer();
  setText(*data, std::u16string(20, u'c'));
  converter.extract(*data, &variable);
  EXPECT_EQ(converter.bufferSize(), 512u);
  // An equal address shows that the shorter text reused the buffer.
  EXPECT_EQ(converter.buffer(), kept);
  // The buffer still holds the end of the 300-unit text, so the result must be limited by the new
  // length.
  EXPECT_EQ(utf8(variable.stringValue()), std::string(20, 'c'));

  // A new converter is needed, since the first already has 512 units and would hide the step. 255
  // units just fit into 256 with the spare one, while 256 units need the next step.
  PluginParameter exact;
  setText(*data, std::u16string(255, u'd'));
  exact.extract(*data, &variable);
  EXPECT_EQ(exact.bufferSize(), 256u);
  setText(*data, std::u16string(256, u'e'));
  exact.extract(*data, &variable);
  EXPECT_EQ(exact.bufferSize(), 512u);
  EXPECT_EQ(variable.stringValue().size(), 256u);

  // A text holding a zero unit is read whole.
  setText(*data, std::u16string(u"ab\0cd", 5));
  exact.extract(*data, &variable);
  EXPECT_EQ(utf8(variable.stringValue()), std::string("ab\0cd", 5));
}

} // namespace
