// Disabling and enabling the plug-in's functions under a password.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include <gtest/gtest.h>

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedVarnelPlugin;

// Builds the step's parameters in their fixed order: switches, an empty text, the password, then
// the action's number. Without an action the fourth parameter is left off altogether, which
// differs from passing 0, since 0 means disable.
std::string step(LinkedVarnelPlugin &plugin, const std::string &switches,
                 const std::string &password, std::optional<double> action) {
  std::vector<CalculationValue> parameters{CalculationValue::text(switches),
                                           CalculationValue::text(""),
                                           CalculationValue::text(password)};
  if (action)
    parameters.push_back(CalculationValue::number(*action));
  return plugin.harness()
      .performStep("Enable/Disable Varnel File Plug-in", parameters)
      .value.asText();
}

// The calls build on each other: the plug-in starts enabled, is disabled with "secret", refuses
// other work, and is enabled again by the same password.
TEST(ControlFunction, StatusDisableAndEnable) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_Control", {"CurrentEnabledStatus"}), "1");
  EXPECT_EQ(plugin.call("VnFile_Control", {"-DisableAllFunctions", "secret"}), "0");
  // The same switch in lower case and, one line up, another with a leading hyphen: neither case
  // nor the hyphen matters to the switch.
  EXPECT_EQ(plugin.call("VnFile_Control", {"currentenabledstatus"}), "0");
  EXPECT_EQ(plugin.call("VnFile_Exists", {"", "/"}), "$$-4220");
  EXPECT_EQ(plugin.call("VnFile_AsciiValueToText", {"", "65"}), "$$-4220");
  // The version functions keep answering while the others return -4220, and so does
  // VnFile_Control, without which nothing could enable the plug-in again.
  EXPECT_EQ(plugin.text("VnFile_Version"), "Varnel File Plug-In 11.0.2");
  EXPECT_EQ(plugin.call("VnFile_Version", {"-getversionstring"}), "Varnel File Plug-In 11.0.2");
  EXPECT_EQ(plugin.text("VnFile_VersionAutoUpdate"), "11000200");
  // Disabling twice is refused with -4217 and does not replace the password: "secret" still
  // enables the functions below.
  EXPECT_EQ(plugin.call("VnFile_Control", {"DisableAllFunctions", "other"}), "$$-4217");
  // Passwords are compared with case. The wrong one gives -4218 and leaves the functions disabled.
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "Secret"}), "$$-4218");
  EXPECT_EQ(plugin.call("VnFile_Exists", {"", "/"}), "$$-4220");
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "secret"}), "0");
  EXPECT_EQ(plugin.call("VnFile_Control", {"CurrentEnabledStatus"}), "1");
  // Once enabled there is nothing to enable, so even the password that worked a moment ago gives
  // -4218.
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "secret"}), "$$-4218");
  EXPECT_EQ(plugin.call("VnFile_AsciiValueToText", {"", "65"}), "A");
}

TEST(ControlFunction, PasswordLengthsAndActions) {
  LinkedVarnelPlugin plugin;
  struct Case {
    std::string switches;
    std::string password;
    std::string expected;
  };
  // The cases share one plug-in and run in order, so each accepted disable is followed by an
  // enable with the same password; a second disable in a row would give -4217. Lengths of 3 and 64
  // are accepted, 2 and 65 give -416. Naming both actions or neither gives -50 although "abc" is
  // long enough. The final case leaves the functions disabled.
  const Case cases[] = {
      {"DisableAllFunctions", "ab", "$$-416"},
      {"DisableAllFunctions", std::string(65, 'x'), "$$-416"},
      {"DisableAllFunctions EnableAllFunctions", "abc", "$$-50"},
      {"", "abc", "$$-50"},
      {"DisableAllFunctions", std::string(64, 'x'), "0"},
      {"EnableAllFunctions", std::string(64, 'x'), "0"},
      {"DisableAllFunctions", "abc", "0"},
      {"EnableAllFunctions", "abc", "0"},
      // Characters, not bytes, are counted: 64 two-byte letters are accepted.
      {"DisableAllFunctions",
       [] {
         // The text comes to 128 bytes, so counting bytes against the limit of 64 would turn it
         // into a -416.
         std::string text;
         for (int index = 0; index < 64; ++index)
           text += "\xC3\xA9";
         return text;
       }(),
       "0"},
  };
  for (const Case &entry : cases)
    EXPECT_EQ(plugin.call("VnFile_Control", {entry.switches, entry.password}), entry.expected)
        << entry.switches << " " << entry.password.size();
  // Here the failure is the host's own error in the outcome, not a "$$" text as in the cases
  // above.
  EXPECT_EQ(plugin.harness().callFunction("VnFile_Control", {}).error,
            tbx_host::kHostErrorTooFewParameters);
}

// The first two passwords have six letters each. If the letters were reduced to one replacement
// character on the way, both would become the same text and the wrong one would be accepted. The
// third differs from the right one in the case of its first letter alone.
TEST(ControlFunction, CyrillicPasswordsOfOneLengthStayDistinct) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.call("VnFile_Control", {"DisableAllFunctions", "пароль"}), "0");
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "секрет"}), "$$-4218");
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "Пароль"}), "$$-4218");
  EXPECT_EQ(plugin.call("VnFile_Control", {"EnableAllFunctions", "пароль"}), "0");
}

// Action 0 disables and 1 enables. Action 2 chooses nothing by itself: with empty switches it
// gives -50, while with a switch the switch decides, as the later DisableAllFunctions shows.
TEST(ControlFunction, TheStepChoosesItsActionFromItsList) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(step(plugin, "", "secret", 0), "0");
  EXPECT_EQ(plugin.call("VnFile_Control", {"CurrentEnabledStatus"}), "0");
  EXPECT_EQ(step(plugin, "", "secret", 2), "$$-50");
  EXPECT_EQ(step(plugin, "", "secret", 1), "0");
  EXPECT_EQ(plugin.call("VnFile_Control", {"CurrentEnabledStatus"}), "1");
  EXPECT_EQ(step(plugin, "DisableAllFunctions", "secret", 2), "0");
  EXPECT_EQ(step(plugin, "", "secret", 1), "0");
}

// Unlike a function call without parameters, the step reaches the plug-in, which answers with its
// own error text.
TEST(ControlFunction, WithoutAnyParameterTheAnswerIsAParameterError) {
  LinkedVarnelPlugin plugin;
  EXPECT_EQ(plugin.harness().performStep("Enable/Disable Varnel File Plug-in", {}).value.asText(),
            "$$-50");
}

} // namespace
