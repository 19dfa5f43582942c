// Tests of ucstring, its UTF-8 conversions and StrCat.
#include "mailplugin/text/ucstring.h"

#include <gtest/gtest.h>

namespace {

// A short check that U+00E9 and U+1F600 encode to the expected UTF-8 bytes, and that the latter
// decodes back to its surrogate pair.
ucstring units(std::initializer_list<unichar> list) {
  return ucstring(list.begin(), list.end());
}

TEST(UCStringUTF8, EncodesAndDecodesTheEdgeCases) {
  EXPECT_EQ(ucstringToUTF8String(units({0xE9})), "\xC3\xA9");
  EXPECT_EQ(ucstringToUTF8String(units({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ucstringFromUTF8String("\xF0\x9F\x98\x80"), units({0xD83D, 0xDE00}));
}

} // namespace
