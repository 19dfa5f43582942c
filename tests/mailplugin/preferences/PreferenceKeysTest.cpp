// The preference key table: every key's type and default, read through the typed accessors from
// an empty file, and the generic and list accessors.
#include "mailplugin/preferences/PreferenceKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mailplugin/preferences/PluginPrefs.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Checks the table of preference keys against a separate hand-written list, then uses that same
// list to check what the typed accessors give when nothing is stored. The list has to follow the
// table's order, since the two are compared index by index. The remaining tests work on a
// PluginPrefs in memory, without a load, and cover copying a variable out and storing lists.
// toText turns the plain literals into the store's text type along the way.
ucstring toText(const char *value) {
  return ucstringFromUTF8String(value);
}

// One row of the expected table. Which default counts depends on the type: textDefault for text
// and password, integerDefault for integer, boolean and debugSwitch. Lists have no default here,
// and their two fields hold an empty text and 0.
struct ExpectedKey {
  const char *name;
  PreferenceType type;
  // Never null, because it is compared as a C string and converted by toText; no default is
  // written as an empty text.
  const char *textDefault;
  // Booleans use 0 and 1 here, so AddHelp with 1 is on by default.
  long integerDefault;
  // Runs from 1 to 28 in table order; the keys after Clears have 0.
  int step;
};

using enum PreferenceType;

// The keys as the preferences documentation lists them.
const ExpectedKey kExpected[] = {
    {"AddHelp", boolean, "", 1, 1},
    {"Host", text, "mail.example.com", 0, 2},
    {"Port", integer, "", 25, 3},
    {"Priority", integer, "", 3, 4},
    {"Timeout", integer, "", 30, 5},
    {"LineBreak", integer, "", 76, 6},
    {"DisableEmailValidation", boolean, "", 0, 7},
    {"PopupSent", boolean, "", 0, 8},
    {"ClearAll", boolean, "", 0, 9},
    {"AuthType", text, "None", 0, 10},
    {"Username", text, "", 0, 11},
    {"Password", password, "", 0, 12},
    {"From", text, "Mailvane Plus <mailvane@example.com>", 0, 13},
    {"ReplyTo", text, "", 0, 14},
    {"Subject", text, "Email from Mailvane Plus", 0, 15},
    {"TLSType", text, "None", 0, 16},
    {"CharSet", text, "", 0, 17},
    {"BreakOnBadRcpt", boolean, "", 1, 18},
    {"DNSIP", text, "", 0, 19},
    {"TextHeader", list, "", 0, 20},
    {"TextFooter", list, "", 0, 21},
    {"HTMLHeader", list, "", 0, 22},
    {"HTMLFooter", list, "", 0, 23},
    {"Attachments", list, "", 0, 24},
    {"HTMLImages", list, "", 0, 25},
    {"EmailHeaders", list, "", 0, 26},
    {"ContentTypes", list, "", 0, 27},
    {"Clears", list, "", 0, 28},
    {"SSLVerifyPeer", boolean, "", 1, 0},
    {"SSLVerifyHost", boolean, "", 1, 0},
    {"FQDN", text, "", 0, 0},
    {"LastStatusLeft", integer, "", -1, 0},
    {"LastStatusTop", integer, "", -1, 0},
    {"LastAdvancedDialogLeft", integer, "", 0, 0},
    {"LastAdvancedDialogTop", integer, "", 0, 0},
    {"LastAdvancedDialogWidth", integer, "", 0, 0},
    {"LastAdvancedDialogHeight", integer, "", 0, 0},
    {"DebugMode", debugSwitch, "", 0, 0},
    {"ExtraDebugInfo", debugSwitch, "", 0, 0},
    {"UseSystemLog", debugSwitch, "", 0, 0},
};

TEST(PreferenceKeys, TableHoldsEveryKeyWithItsTypeAndDefault) {
  const auto keys = preferenceKeys();
  // Has to stop the test on failure, because the loop uses one index for both tables and would run
  // past the end of the shorter one.
  ASSERT_EQ(keys.size(), std::size(kExpected));
  for (size_t index = 0; index < keys.size(); ++index) {
    const ExpectedKey &expected = kExpected[index];
    SCOPED_TRACE(expected.name);
    EXPECT_STREQ(keys[index].name, expected.name);
    EXPECT_EQ(keys[index].type, expected.type);
    // Compares the characters; a plain EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(keys[index].textDefault, expected.textDefault);
    EXPECT_EQ(keys[index].integerDefault, expected.integerDefault);
    EXPECT_EQ(keys[index].stepNumber, expected.step);
  }
  // Spaces and case are ignored, and the result points into the table itself: LineBreak is the
  // sixth row, so index 5.
  EXPECT_EQ(findPreferenceKey(toText("  lineBREAK ")), &keys[5]);
  EXPECT_EQ(findPreferenceKey(toText("NoSuchKey")), nullptr);
  EXPECT_TRUE(isPasswordPreference(toText("password")));
  EXPECT_FALSE(isPasswordPreference(toText("Username")));
}

TEST(PreferenceKeys, EmptyFileGivesEveryDefaultThroughTheAccessors) {
  // Has to stand before the getenv call below, so that the path leads into the scratch folder.
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  tbx_test::writeFile(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Preferences" /
                          "HLX" / "Mailvane Plus" / "6.0" / "Mailvane Plus Prefs",
                      "");
  PluginPrefsEx store;
  store.load(true);
  for (const ExpectedKey &expected : kExpected) {
    SCOPED_TRACE(expected.name);
    const ucstring key = toText(expected.name);
    // Nothing is stored for the key, so the values checked below can only be defaults.
    EXPECT_FALSE(store.prefExists(key));
    switch (expected.type) {
    case text:
      // No default is passed in these calls, so the accessor has to supply the key's own.
      EXPECT_EQ(store.stringPref(key), toText(expected.textDefault));
      break;
    case password:
      EXPECT_EQ(store.passwordPref(key), toText(expected.textDefault));
      break;
    case integer:
      EXPECT_EQ(store.integerPref(key), expected.integerDefault);
      break;
    case boolean:
    case debugSwitch:
      EXPECT_EQ(store.booleanPref(key), expected.integerDefault != 0);
      break;
    case list: {
      // Filled beforehand, so that an accessor which cleared the list or added to it would be
      // noticed.
      ucstringlist items{toText("prepared")};
      store.listPref(key, &items);
      EXPECT_EQ(items, ucstringlist{toText("prepared")});
      break;
    }
    }
  }
}

TEST(PreferenceKeys, PrefCopiesTheStoredVariableOrTheDefault) {
  PluginPrefs store;
  HLXVariable fallback;
  // The name differs from the key asked for, so it tells whether the fallback or a stored variable
  // came back.
  fallback.setName(toText("Fallback"));
  fallback.setType(varTypeInteger);
  EXPECT_EQ(store.pref(toText("Port"), fallback).name(), toText("Fallback"));

  store.setIntegerPref(toText("Port"), 587);
  // The variable keeps the spelling it was stored under: asking for " port " gives one named Port.
  const HLXVariable stored = store.pref(toText(" port "), fallback);
  EXPECT_EQ(stored.name(), toText("Port"));
  EXPECT_EQ(stored.type(), varTypeInteger);
  EXPECT_EQ(stored.integerValue(), 587);
}

TEST(PreferenceKeys, ListsSetFromTextOrItems) {
  struct Case {
    const char *text;
    ucstringlist items;
  };
  // An empty text gives one empty item, not an empty list. In the second case the carriage return
  // and line feed count as a single break, so there are four items and not five.
  const Case cases[] = {
      {"", {toText("")}},
      {"a\r\nb\rc\nd", {toText("a"), toText("b"), toText("c"), toText("d")}},
      {"one", {toText("one")}},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.text);
    PluginPrefs store;
    store.setListPref(toText("Clears"), toText(item.text));
    ucstringlist read;
    store.listPref(toText("Clears"), &read);
    EXPECT_EQ(read, item.items);
    EXPECT_EQ(store.pref(toText("Clears"), HLXVariable()).type(), varTypeList);
  }

  PluginPrefs store;
  // Attachments starts as plain text with another variable after it, so that a list stored by
  // removing and appending would show up in second place.
  store.setStringPref(toText("Attachments"), toText("first"));
  store.setStringPref(toText("Other"), toText("second"));
  // The empty item in the middle and the space inside the path have to survive.
  const ucstringlist items{toText("/a b/c.pdf"), toText(""), toText("x")};
  store.setListPref(toText("Attachments"), items);
  ucstringlist read;
  store.listPref(toText("attachments"), &read);
  EXPECT_EQ(read, items);
  EXPECT_EQ(store.systemPrefs().variableArray().front().name(), toText("Attachments"))
      << "an existing key keeps its place";
  // Even without items the variable is stored as a list.
  store.setListPref(toText("New"), ucstringlist{});
  EXPECT_EQ(store.pref(toText("New"), HLXVariable()).type(), varTypeList);
}

} // namespace
