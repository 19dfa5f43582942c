// Tests of converting Core Foundation strings into the Support framework's UTF-16 string.
#include "host/support/unistringCoreFoundation.h"

#include <gtest/gtest.h>

// Builds a Core Foundation string from raw UTF-16 units, a surrogate pair among them, and checks
// its conversion in both encodings.
TEST(unistringCoreFoundation, CopiesTheUtf16Units) {
  const UniChar units[] = {u'G', 0x00FC, 0xD83D, 0xDE00};
  CFStringRef text = CFStringCreateWithCharacters(nullptr, units, 4);
  ASSERT_NE(text, nullptr);
  Zenth::unistring converted(u"old");
  converted.ConvertFromCFString(text);
  EXPECT_EQ(static_cast<std::u16string>(converted), u"G\u00FC\U0001F600");
  EXPECT_EQ(converted.ConvertToStdString(), "G\xC3\xBC\xF0\x9F\x98\x80");
  CFRelease(text);
  // Null must clear the text left by the conversion above.
  converted.ConvertFromCFString(nullptr);
  EXPECT_TRUE(converted.empty());
}
