// Alerts, Core Foundation strings, localized strings, UTF-8 switch readers and the system version.
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/Ticks.h"

#include "tests/fileplugin/core/HostTextSupport.h"
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace varnel;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

// CFRelease must not be given null, hence the check. Taking a const void pointer lets one deleter
// serve every Core Foundation type.
struct CFReleaser {
  void operator()(const void *object) const {
    if (object != nullptr)
      CFRelease(object);
  }
};
// Core Foundation references are pointer types already, so the pointer is stripped to give
// unique_ptr its element type. A Holder releases one reference, so it may take only objects the
// caller owns, as from a Create call, never a borrowed one.
template <typename Reference>
using Holder = std::unique_ptr<std::remove_pointer_t<Reference>, CFReleaser>;

// The length counts UTF-16 units and is passed explicitly, so the array needs no terminator and
// may hold invalid sequences such as a lone surrogate.
Holder<CFStringRef> cfString(const char16_t *units, CFIndex length) {
  return Holder<CFStringRef>(
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units), length));
}

TEST(SystemServices, AlertsAreRecordedAndAnsweredFromTheScript) {
  // The alert records are shared state, so they are cleared before the script is set; the count
  // and indexes below rely on that.
  NSAlertResetRecords();
  NSAlertScriptResponses(
      {NSAlertSecondButtonReturn, NSAlertFirstButtonReturn, NSAlertThirdButtonReturn});
  auto message = makeText(u"Delete the folder \u00AB\u00E9t\u00E9\u00BB?");
  auto first = makeText(u"Delete");
  auto second = makeText(u"Cancel");
  // The scripted answers are used up in order. The second button gives 2, the first 1, and the
  // third, which this alert does not offer, gives 0. The fourth call finds no answer left.
  EXPECT_EQ(showTwoButtonAlert(*message, *first, *second), 2);
  EXPECT_EQ(showTwoButtonAlert(*message, *first, *second), 1);
  EXPECT_EQ(showTwoButtonAlert(*message, *first, *second), 0);
  // Unanswered, the alert ends aborted rather than taking its default button.
  EXPECT_EQ(showTwoButtonAlert(*message, *first, *second), 0);
  const auto shown = NSAlertShownAlerts();
  // Stops the test on a wrong count, since shown[0] and shown[3] are read next.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].messageText, "Delete the folder \u00AB\u00E9t\u00E9\u00BB?");
  EXPECT_EQ(shown[0].buttonTitles, (std::vector<std::string>{"Delete", "Cancel"}));
  EXPECT_EQ(shown[0].style, NSAlertStyleCritical);
  EXPECT_EQ(shown[3].response, NSModalResponseAbort);

  NSBeepResetCount();
  playAlertSound();
  EXPECT_EQ(NSBeepCount(), 1u);
}

TEST(SystemServices, CFStringConversions) {
  auto text = makeText(u"a\u00E9\U0001F600");
  CFStringRef made = nullptr;
  ASSERT_EQ(textToCFString(*text, &made), 0);
  // The string made by textToCFString is the caller's to release. Once the holder has it, the
  // variable can be used again for the empty text without losing a reference.
  Holder<CFStringRef> string(made);
  // Four units for three characters: the emoji lies outside the basic plane and takes a surrogate
  // pair.
  EXPECT_EQ(CFStringGetLength(string.get()), 4);
  auto back = makeText(u"old");
  EXPECT_EQ(cfStringToText(string.get(), *back), 0);
  EXPECT_EQ(unitsOf(*back), u"a\u00E9\U0001F600");
  // A null string is reported as an error and leaves the target text as it was, which the next
  // line checks.
  EXPECT_EQ(cfStringToText(nullptr, *back), -4176);
  EXPECT_EQ(unitsOf(*back), u"a\u00E9\U0001F600");

  auto empty = makeText(u"");
  ASSERT_EQ(textToCFString(*empty, &made), 0);
  Holder<CFStringRef> emptyString(made);
  ASSERT_NE(emptyString, nullptr);
  EXPECT_EQ(CFStringGetLength(emptyString.get()), 0);

  // Filled with nines so that the terminator is seen to be written. The limit of 3 counts
  // characters without the terminator, so the buffer needs room for one unit more: "abc" fills 0
  // to 2 and the zero lands in units[3].
  uint16_t units[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  auto five = cfString(u"abcde", 5);
  cfStringToUniChars(five.get(), units, 3);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(units)), u"abc");
  EXPECT_EQ(units[3], 0);
  // Null still writes a terminator, so the buffer reads as empty rather than keeping "abc".
  cfStringToUniChars(nullptr, units, 3);
  EXPECT_EQ(units[0], 0);

  // The result is a new array that the caller must free with delete[], which this holder does.
  std::unique_ptr<char[]> utf8(cfStringToNewUtf8(string.get()));
  EXPECT_STREQ(utf8.get(), "a\xC3\xA9\xF0\x9F\x98\x80");
  // An empty string yields an allocated empty result, so callers can tell it from the null that a
  // null string gives.
  std::unique_ptr<char[]> none(cfStringToNewUtf8(emptyString.get()));
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none.get(), "");
  EXPECT_EQ(cfStringToNewUtf8(nullptr), nullptr);
  // An unpaired surrogate has no UTF-8 form. It comes out as the single byte FF, which never
  // occurs in valid UTF-8, and the characters around it survive.
  const char16_t broken[] = {u'x', 0xD800, u'y'};
  auto lone = cfString(broken, 3);
  std::unique_ptr<char[]> replaced(cfStringToNewUtf8(lone.get()));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(std::string(replaced.get()), "x\xFFy");
}

// Builds a small bundle on disk, with a property list and one strings table, so the lookups go
// through a real CFBundle. The number passed in replaces %d to form the key, so 6 looks up "Varnel
// File 6".
TEST(SystemServices, LocalizedStrings) {
  tbx_test::ScratchEnvironment environment{std::string("UTC")};
  const auto bundlePath = environment.root() / "Test.bundle";
  tbx_test::writeFile(bundlePath / "Contents" / "Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                      "<string>com.example.test</string></dict></plist>\n");
  tbx_test::writeFile(bundlePath / "Contents" / "Resources" / "Vnf7.strings",
                      "\"Varnel File 1\" = \"Varnel File Plug-in\";\n"
                      "\"Varnel File 5\" = \"VnFile_ExecuteShell( switches ; command )\";\n"
                      "\"Varnel File 6\" = \"abcd\";\n");
  const std::string path = bundlePath.string();
  Holder<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.c_str()), static_cast<CFIndex>(path.size()),
      true));
  Holder<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
  ASSERT_NE(bundle, nullptr);

  uint16_t buffer[16];
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Vnf7", "Varnel File %d", 6, buffer, 16), 4u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"abcd");
  // The buffer size must exceed the text by two units, not just by the terminator: for the four
  // units of "abcd", 5 is refused with 0 and 6 is enough.
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Vnf7", "Varnel File %d", 6, buffer, 5), 0u);
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Vnf7", "Varnel File %d", 6, buffer, 6), 4u);
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Vnf7", "Varnel File %d", 99, buffer, 16), 0u);
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Vnf7", "Varnel File %d", 6, buffer, 1), 0u);
  EXPECT_EQ(copyLocalizedString(bundle.get(), "Missing", "Varnel File %d", 6, buffer, 16), 0u);

  auto text = makeText(u"old");
  // With true, only the part before the opening parenthesis is kept, which leaves the bare
  // function name; with false the whole signature comes back.
  getLocalizedText(bundle.get(), "Vnf7", "Varnel File %d", 5, *text, true);
  EXPECT_EQ(unitsOf(*text), u"VnFile_ExecuteShell");
  getLocalizedText(bundle.get(), "Vnf7", "Varnel File %d", 5, *text, false);
  EXPECT_EQ(unitsOf(*text), u"VnFile_ExecuteShell( switches ; command )");
  // The table has no entry 131, yet the text of entry 1 comes back. Number 77 is missing as well
  // but gives an empty text, which replaces the earlier contents.
  getLocalizedText(bundle.get(), "Vnf7", "Varnel File %d", 131, *text, false);
  EXPECT_EQ(unitsOf(*text), u"Varnel File Plug-in");
  getLocalizedText(bundle.get(), "Vnf7", "Varnel File %d", 77, *text, false);
  EXPECT_EQ(unitsOf(*text), u"");
}

TEST(SystemServices, Utf8SwitchReaders) {
  auto hasValid = cfString(u"-HasValidCodeSign", 17);
  EXPECT_TRUE(utf8ContainsIgnoringCase("-hasvalidcodesign -x", hasValid.get()));
  EXPECT_TRUE(utf8ContainsIgnoringCase("caf\xC3\xA9 -HASVALIDCODESIGN", hasValid.get()));
  EXPECT_FALSE(utf8ContainsIgnoringCase("-HasValid", hasValid.get()));
  EXPECT_FALSE(utf8ContainsIgnoringCase(nullptr, hasValid.get()));
  // The whole text must be valid UTF-8: one stray byte makes the search fail although the switch
  // follows it intact.
  EXPECT_FALSE(utf8ContainsIgnoringCase("\xC3 -HasValidCodeSign", hasValid.get()));

  struct Case {
    const char *switches;
    bool found;
    double value;
  };
  // These rules differ from the readers in Switches: "=-3" is read as -3 and ".75s" as 0.75. A
  // value is still not taken from the next switch, so "-MovieTimeSecs= -Other=4" finds nothing.
  const Case cases[] = {
      {"-MovieTimeSecs=2.5", true, 2.5},
      {"-movietimesecs=2.5", true, 2.5},
      {"-MovieTimeSecs=-3 -Other", true, -3},
      {"-Other -MovieTimeSecs=-3", true, -3},
      {"-MovieTimeSecs=abc", false, 0},
      {"-MovieTimeSecs", false, 0},
      {"-MovieTimeSecs .75s", true, 0.75},
      {"-MovieTimeSecs=1.5.2", true, 1.5},
      {"-Other=4", false, 0},
      {"-MovieTimeSecs= -Other=4", false, 0},
      {"\xFF -MovieTimeSecs=2", false, 0},
  };
  for (const auto &c : cases) {
    // A starting value that no row expects shows that a failed read sets the result to 0.
    double value = 99;
    EXPECT_EQ(readSwitchDouble(c.switches, "-MovieTimeSecs", &value), c.found) << c.switches;
    EXPECT_DOUBLE_EQ(value, c.value) << c.switches;
  }
  double value = 99;
  EXPECT_FALSE(readSwitchDouble(nullptr, "-MovieTimeSecs", &value));
  EXPECT_EQ(value, 0);
}

TEST(SystemServices, SystemVersion) {
  struct Case {
    int32_t systemMajor, systemMinor;
    bool atLeast1010;
  };
  // The major number decides first: 11.0 passes although its minor is below 10, and 9.12 fails
  // although its minor is above.
  const Case cases[] = {
      {10, 10, true}, {10, 15, true}, {11, 0, true}, {10, 9, false}, {9, 12, false}};
  for (const auto &c : cases)
    EXPECT_EQ(versionAtLeast(c.systemMajor, c.systemMinor, 10, 10), c.atLeast1010);

  tbx_test::ScratchEnvironment environment;
  // The variable stands in for the system's version. It is set twice in one process and the answer
  // changes, so the version must not be cached between calls.
  environment.set("TBX_SYSTEM_VERSION", "10.9");
  EXPECT_FALSE(isSystemVersionAtLeast(10, 10));
  environment.set("TBX_SYSTEM_VERSION", "11.2");
  EXPECT_TRUE(isSystemVersionAtLeast(10, 10));
  int32_t response = 0;
  // The first selector yields the major number alone, 11 out of 11.2; one that is not known gives
  // -5551.
  EXPECT_EQ(callGestalt(0x73797331, &response), 0);
  EXPECT_EQ(response, 11);
  EXPECT_EQ(callGestalt(0x61626364, &response), -5551);
}

TEST(SystemServices, Ticks) {
  const uint32_t before = tickCount();
  delayTicks(3);
  // Unsigned subtraction stays right even if the counter wraps between the two readings. Only a
  // lower bound is checked, because a busy machine may wait longer.
  const uint32_t elapsed = tickCount() - before;
  EXPECT_GE(elapsed, 3u);
}

} // namespace
