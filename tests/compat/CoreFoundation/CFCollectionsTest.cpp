// CFData, CFArray, CFDictionary, CFNumber and CFBoolean: contents and the references they hold.
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using cf_test::makeString;
using cf_test::Owned;
using cf_test::utf8;

namespace {

TEST(CFData, CopiesGrowsAndReplacesBytes) {
  const UInt8 bytes[] = {1, 2, 3, 4};
  // The bytes are copied into the object, so later changes to either side do not show in the
  // other.
  Owned data(CFDataCreate(nullptr, bytes, 4));
  EXPECT_EQ(CFDataGetLength(data.get()), 4);
  EXPECT_EQ(CFDataGetBytePtr(data.get())[3], 4);
  // A capacity of 0 sets no limit, so the copy may grow from 4 to 6 bytes in the append that
  // follows.
  Owned mutableData(CFDataCreateMutableCopy(nullptr, 0, data.get()));
  CFDataAppendBytes(mutableData.get(), bytes, 2);
  // The pointer is fetched after the append, since growing may move the storage and leave an
  // earlier pointer dangling.
  CFDataGetMutableBytePtr(mutableData.get())[0] = 9;
  std::string contents(reinterpret_cast<const char *>(CFDataGetBytePtr(mutableData.get())),
                       static_cast<size_t>(CFDataGetLength(mutableData.get())));
  // Byte 0 was overwritten with 9, bytes 1 to 3 are the original's, and the last two are the
  // appended 1 and 2. The length is given so that the comparison does not depend on a terminating
  // zero.
  EXPECT_EQ(contents, std::string("\x09\x02\x03\x04\x01\x02", 6));
  EXPECT_EQ(CFDataGetLength(data.get()), 4) << "the original is untouched";
  EXPECT_FALSE(CFEqual(data.get(), mutableData.get()));
  CFDataSetLength(mutableData.get(), 0);
  EXPECT_EQ(CFDataGetLength(mutableData.get()), 0);
}

// Plain references are used instead of Owned so that the retain counts can be followed step by
// step. Both strings start with a count of 1, the test's own.
TEST(CFArray, RetainsItsObjectsAndReleasesThemWhenRemovedOrDestroyed) {
  CFStringRef first = makeString("first");
  CFStringRef second = makeString("second");
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, first);
  CFArrayAppendValue(array, second);
  // The array is now second, first, second. The same object may sit in two places and is retained
  // for both: 1 for the test plus 2 for the array makes 3.
  CFArrayInsertValueAtIndex(array, 0, second);
  EXPECT_EQ(CFGetRetainCount(second), 3);
  EXPECT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), first);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(0, 3), first), 1);
  // A different object with the same text is found too, because kCFTypeArrayCallBacks compares
  // with CFEqual and not by address.
  CFStringRef equalToFirst = makeString("first");
  EXPECT_TRUE(CFArrayContainsValue(array, CFRangeMake(0, 3), equalToFirst));
  CFRelease(equalToFirst);
  // Removing one of the two places gives up one retain, so second drops from 3 to 2 and the array
  // is first, second.
  CFArrayRemoveValueAtIndex(array, 0);
  EXPECT_EQ(CFGetRetainCount(second), 2);
  // The copy retains the elements again without duplicating them: first is held by the test, the
  // array and the copy, which makes 3.
  CFArrayRef copy = CFArrayCreateCopy(nullptr, array);
  EXPECT_TRUE(CFEqual(copy, array));
  EXPECT_EQ(CFGetRetainCount(first), 3);
  CFRelease(copy);
  CFRelease(array);
  // Both containers are gone and have given back what they took, leaving the test's own references
  // for the two releases below.
  EXPECT_EQ(CFGetRetainCount(first), 1);
  EXPECT_EQ(CFGetRetainCount(second), 1);
  CFRelease(first);
  CFRelease(second);
}

// With null callbacks the array stores bare addresses and neither retains nor releases them, so
// values has to outlive the array.
TEST(CFArray, KeepsPlainPointersWithoutCallBacks) {
  int values[] = {1, 2};
  const void *pointers[] = {&values[0], &values[1]};
  Owned array(CFArrayCreate(nullptr, pointers, 2, nullptr));
  EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), &values[1]);
  // Index 2 is one past the end; the lookup answers null instead of reading beyond the stored
  // pointers.
  EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 2), nullptr);
}

TEST(CFDictionary, FindsValuesByEqualKeysAndKeepsInsertionOrder) {
  CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
      nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // A mutable key is used on purpose: had the dictionary merely retained it, the append below
  // would change the stored key as well, and "name" would no longer be found.
  CFMutableStringRef key = CFStringCreateMutableCopy(nullptr, 0, CFSTR("name"));
  CFStringRef value = makeString("value");
  CFDictionarySetValue(dictionary, key, value);
  CFDictionarySetValue(dictionary, CFSTR("other"), kCFBooleanTrue);
  // The key was copied, so changing the caller's string does not move the entry.
  CFStringAppend(key, CFSTR("changed"));
  EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), value);
  // The caller's string now reads "namechanged", which is no key of the dictionary.
  EXPECT_EQ(CFDictionaryGetValue(dictionary, key), nullptr);
  CFDictionaryAddValue(dictionary, CFSTR("name"), kCFBooleanFalse);
  EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), value) << "Add never replaces";
  // One reference is the test's and one the dictionary's. The ignored Add and the lookups have
  // left the count alone.
  EXPECT_EQ(CFGetRetainCount(value), 2);

  // The call fills as many slots as there are entries and gets no size to check against, so the
  // arrays must hold at least two. The references written there are borrowed.
  const void *keys[2];
  const void *values[2];
  CFDictionaryGetKeysAndValues(dictionary, keys, values);
  EXPECT_EQ(utf8(static_cast<CFStringRef>(keys[0])), "name");
  // The entry for "other" was set second, so its value stands in slot 1, matching the key order.
  EXPECT_EQ(values[1], kCFBooleanTrue);

  CFDictionaryRemoveValue(dictionary, CFSTR("name"));
  EXPECT_EQ(CFGetRetainCount(value), 1);
  EXPECT_FALSE(CFDictionaryContainsKey(dictionary, CFSTR("name")));
  EXPECT_TRUE(CFDictionaryContainsKey(dictionary, CFSTR("other")));
  CFRelease(dictionary);
  CFRelease(key);
  CFRelease(value);
}

// A false return means the value did not survive the conversion exactly; the output may have been
// written all the same, as the fraction below shows.
TEST(CFNumber, ReadsBackInOtherTypesAndSaysWhenValuesDoNotFit) {
  long long big = 5000000000LL;
  Owned number(CFNumberCreate(nullptr, kCFNumberLongLongType, &big));
  SInt32 narrow = 0;
  // 5000000000 is above 2147483647, the largest SInt32, so the conversion is reported as lossy.
  EXPECT_FALSE(CFNumberGetValue(number.get(), kCFNumberSInt32Type, &narrow));
  double asDouble = 0;
  // A double holds whole numbers exactly up to 2 to the power of 53, so the same value passes
  // here.
  EXPECT_TRUE(CFNumberGetValue(number.get(), kCFNumberDoubleType, &asDouble));
  EXPECT_EQ(asDouble, 5e9);
  double fraction = 2.75;
  Owned real(CFNumberCreate(nullptr, kCFNumberDoubleType, &fraction));
  long long truncated = 0;
  // 2.75 loses its fraction: the call returns false yet stores 2, cut toward zero.
  EXPECT_FALSE(CFNumberGetValue(real.get(), kCFNumberLongLongType, &truncated));
  EXPECT_EQ(truncated, 2);
  EXPECT_TRUE(CFNumberIsFloatType(real.get()));
  int three = 3;
  double threeReal = 3.0;
  Owned integer(CFNumberCreate(nullptr, kCFNumberIntType, &three));
  Owned sameReal(CFNumberCreate(nullptr, kCFNumberDoubleType, &threeReal));
  EXPECT_TRUE(CFEqual(integer.get(), sameReal.get()));
  // Equal objects must have equal hashes, or a dictionary keyed by the integer 3 could miss a
  // lookup with the real 3.0.
  EXPECT_EQ(CFHash(integer.get()), CFHash(sameReal.get()));
  EXPECT_EQ(CFNumberCompare(integer.get(), real.get(), nullptr), kCFCompareGreaterThan);
}

TEST(CFBoolean, IsTwoSharedObjects) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  // One retain against two releases would destroy an ordinary object with a single reference. The
  // shared boolean must still answer afterwards.
  CFRetain(kCFBooleanTrue);
  CFRelease(kCFBooleanTrue);
  CFRelease(kCFBooleanTrue);
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}

TEST(CFPropertyList, ReadsTheXMLFormAndReportsMalformedData) {
  // Covers one value of several element types, named and numeric entities, and a nested array.
  // Four base64 characters without padding carry 24 bits, hence the length of 3 expected for
  // Bytes.
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>Name</key><string>A &amp; B &lt;&#x263A;&gt;</string>
  <key>Count</key><integer>-12</integer>
  <key>Ratio</key><real>0.5</real>
  <key>On</key><true/>
  <key>List</key><array><string>x</string><false/></array>
  <key>Bytes</key><data>AAEC</data>
</dict></plist>)";
  Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                          static_cast<CFIndex>(xml.size())));
  // The reader returns a general property list reference; the cast holds because the root element
  // is a dict. Values fetched from it below are borrowed and live as long as list does.
  Owned list(static_cast<CFDictionaryRef>(
      CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr)));
  ASSERT_TRUE(list);
  EXPECT_EQ(utf8(static_cast<CFStringRef>(CFDictionaryGetValue(list.get(), CFSTR("Name")))),
            "A & B <\u263A>");
  long long count = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(list.get(), CFSTR("Count"))),
                   kCFNumberLongLongType, &count);
  EXPECT_EQ(count, -12);
  // Comparing addresses is enough, because true and false are shared objects.
  EXPECT_EQ(CFDictionaryGetValue(list.get(), CFSTR("On")), kCFBooleanTrue);
  EXPECT_EQ(
      CFArrayGetCount(static_cast<CFArrayRef>(CFDictionaryGetValue(list.get(), CFSTR("List")))), 2);
  EXPECT_EQ(
      CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(list.get(), CFSTR("Bytes")))), 3);

  // The key "a" has no value after it, so the whole list is refused: the result is null and the
  // caller owns the error.
  std::string broken = "<plist><dict><key>a</key></dict></plist>";
  Owned brokenData(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(broken.data()),
                                static_cast<CFIndex>(broken.size())));
  CFErrorRef error = nullptr;
  EXPECT_EQ(CFPropertyListCreateWithData(nullptr, brokenData.get(), 0, nullptr, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFErrorGetCode(error), 3840);
  CFRelease(error);
}

// Texts of keys and strings: ASCII runs around characters of every UTF-8 length, bytes that are
// not UTF-8 (each bad sequence one replacement character), and entities anywhere in the text.
TEST(CFPropertyList, DecodesTextsRunByRunAndEntityByEntity) {
  // The text is held as raw bytes, since some cases are not valid UTF-8, and the expected result
  // as UTF-16 units, so U+1F600 counts as two.
  struct Case {
    std::string text;
    std::u16string expected;
  };
  // Adjacent literals such as "a\xFF" and "b" stop the hex escape from swallowing the next letter.
  // In the sixth case the overlong pair C0 AF, the encoded surrogate ED A0 80 and the cut-off E2
  // 82 give one U+FFFD apiece, while the "x" and "!" between them survive.
  const std::vector<Case> cases = {
      {"", u""},
      {"  plain ASCII, spaces kept \n", u"  plain ASCII, spaces kept \n"},
      {"caf\xC3\xA9 au lait \xE2\x82\xAC", u"caf\u00E9 au lait \u20AC"},
      {"\xF0\x9F\x98\x80 then ASCII", u"\U0001F600 then ASCII"},
      {"a\xFF"
       "b\xC3"
       "c",
       u"a\uFFFDb\uFFFDc"},
      {"\xC0\xAFx\xED\xA0\x80!\xE2\x82", u"\uFFFDx\uFFFD!\uFFFD"},
      {"&#65;&#x42;&#x1F600;&amp;end", u"AB\U0001F600&end"},
      {"&lt;&gt;&quot;&apos; mid &amp; \xC3\xA9&#233;", u"<>\"' mid & \u00E9\u00E9"},
  };
  for (const Case &entry : cases) {
    // The same text goes through both the key and the string element. The leading "k" keeps the
    // key from being empty when the text is.
    const std::string xml = "<plist><dict><key>k" + entry.text + "</key><string>" + entry.text +
                            "</string></dict></plist>";
    Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                            static_cast<CFIndex>(xml.size())));
    Owned list(static_cast<CFDictionaryRef>(
        CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr)));
    ASSERT_TRUE(list) << entry.text;
    // This must stop the test on any other count: key and value below are single variables, and a
    // second entry would be written past them.
    ASSERT_EQ(CFDictionaryGetCount(list.get()), 1) << entry.text;
    const void *key = nullptr;
    const void *value = nullptr;
    CFDictionaryGetKeysAndValues(list.get(), &key, &value);
    EXPECT_EQ(cf_test::units(static_cast<CFStringRef>(key)), u"k" + entry.expected) << entry.text;
    EXPECT_EQ(cf_test::units(static_cast<CFStringRef>(value)), entry.expected) << entry.text;
  }

  // An entity with an unknown name, one without its semicolon, and an element inside a string are
  // refused outright, unlike bad UTF-8, which is replaced.
  for (const std::string text : {"&unknown;", "a &amp b", "x<b>y</b>"}) {
    const std::string xml = "<plist><string>" + text + "</string></plist>";
    Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                            static_cast<CFIndex>(xml.size())));
    CFErrorRef error = nullptr;
    EXPECT_EQ(CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, &error), nullptr)
        << text;
    // The test asks just for a null result here, so the error may be unset, and CFRelease must not
    // be given null.
    if (error)
      CFRelease(error);
  }
}

// An immutable list's containers refuse changes, as copies would; mutable containers take them.
TEST(CFPropertyList, ImmutableContainersRefuseChangesAndMutableOnesTakeThem) {
  const std::string xml =
      "<plist><dict><key>List</key><array><string>x</string></array></dict></plist>";
  Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                          static_cast<CFIndex>(xml.size())));
  // The list is read anew for both options, so changes made in one round cannot reach the other.
  for (const CFOptionFlags options : {kCFPropertyListImmutable, kCFPropertyListMutableContainers}) {
    Owned list(static_cast<CFDictionaryRef>(
        CFPropertyListCreateWithData(nullptr, data.get(), options, nullptr, nullptr)));
    ASSERT_TRUE(list);
    auto array = static_cast<CFArrayRef>(CFDictionaryGetValue(list.get(), CFSTR("List")));
    ASSERT_NE(array, nullptr);
    // The cast changes the static type alone; whether the change is taken depends on how the
    // object was made. A refusal is silent, so the counts below are what reveals it.
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(list.get()), CFSTR("Added"),
                         kCFBooleanTrue);
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(array), CFSTR("y"));
    // Dictionary and array both start with one entry, so one number serves for both: 1 if the
    // additions were refused, 2 if they were taken.
    const CFIndex expected = options == kCFPropertyListImmutable ? 1 : 2;
    EXPECT_EQ(CFDictionaryGetCount(list.get()), expected) << options;
    EXPECT_EQ(CFArrayGetCount(array), expected) << options;
  }
}

// Deep nesting is refused with a parse error instead of exhausting the stack; nesting within the
// limit still reads.
TEST(CFPropertyList, DeepNestingIsAParseErrorNotACrash) {
  // Opens depth arrays and closes them again, so nested(2) is two arrays, one inside the other,
  // within the plist element.
  auto nested = [](int depth) {
    std::string xml = "<plist>";
    for (int level = 0; level < depth; ++level)
      xml += "<array>";
    for (int level = 0; level < depth; ++level)
      xml += "</array>";
    return xml + "</plist>";
  };
  // The data is released when the lambda returns, so the parsed list must not depend on it. The
  // caller owns the result and any error.
  auto read = [](const std::string &xml, CFErrorRef *error) {
    Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(xml.data()),
                            static_cast<CFIndex>(xml.size())));
    return CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, error);
  };

  // 200 levels stay under the limit of 512 that the error message below names.
  Owned shallow(static_cast<CFArrayRef>(read(nested(200), nullptr)));
  EXPECT_TRUE(shallow);

  CFErrorRef error = nullptr;
  EXPECT_EQ(read(nested(100000), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(CFErrorGetCode(error), 3840);
  Owned description(CFErrorCopyDescription(error));
  EXPECT_NE(utf8(description.get()).find("nested more than 512 deep"), std::string::npos)
      << utf8(description.get());
  CFRelease(error);
}

} // namespace
