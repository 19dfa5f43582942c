// The 38 script steps: order, flags, descriptions, the exact definitions, well-formed XML, and the
// failure rule of their registration.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include "fileplugin/core/ScriptSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using tbx_host::RegistryEntry;
using tbx_test::LinkedVarnelPlugin;

// The tests filter the plug-in's registrations by this kind, so the other functions it registers
// never enter the lists compared here.
constexpr auto kStep = RegistryEntry::Kind::ScriptStep;

// The order is the point of this list: it is the sequence in which the steps reach the host, not a
// numeric one, and the whole vector is compared. Moving, adding or dropping a step therefore has
// to be matched here.
const std::vector<int16_t> kStepOrder{7308, 7202, 7203, 7210, 7296, 7306, 7211, 7212, 7284, 7303,
                                      7213, 7214, 7298, 7309, 7295, 7302, 7314, 7252, 7312, 7261,
                                      7262, 7297, 7299, 7310, 7264, 7271, 7272, 7313, 7282, 7311,
                                      7287, 7285, 7286, 7283, 7290, 7304, 7317, 7320};

// Searches the registered steps one by one and gives null when no step has the id. The callers
// dereference the result directly, so they ask only for ids listed in kStepOrder, and only from a
// plug-in built with version 57.
const RegistryEntry *stepOf(LinkedVarnelPlugin &plugin, int16_t id) {
  for (const RegistryEntry *entry : plugin.registrations(kStep)) {
    if (entry->id == id)
      return entry;
  }
  return nullptr;
}

TEST(ScriptSteps, RegisteredInOrderWithFlagsAndDescriptions) {
  LinkedVarnelPlugin plugin(57);
  std::vector<int16_t> ids;
  for (const RegistryEntry *entry : plugin.registrations(kStep)) {
    ids.push_back(entry->id);
    // The id is streamed into the message because the loop would otherwise not tell which of the
    // steps failed.
    EXPECT_EQ(entry->flags, 0xFF6Eu) << entry->id;
    // substr(0, 1) of an empty description is an empty string, so a step without a description
    // fails the comparison instead of being read out of bounds.
    EXPECT_EQ(entry->description.substr(0, 1), "|") << entry->id;
  }
  EXPECT_EQ(ids, kStepOrder);
  // The counter covers every registration, not only steps: the 38 here come on top of the 83 that
  // a version 56 host gets, which makes 121. A new function or step changes this number.
  EXPECT_EQ(varnel::gRegistrationCount, 121);
  EXPECT_EQ(stepOf(plugin, 7203)->name, "Enable/Disable Varnel File Plug-in");
  EXPECT_EQ(stepOf(plugin, 7203)->description,
            "|Controls the functions of the plug-in. You can disable and enable the functions of "
            "the plug-in.");
  EXPECT_EQ(stepOf(plugin, 7272)->description,
            "|With this function the user can select a folder on disk. The function will show the "
            "user a standard dialog with the hierarcy of folders on the computer.");
  // Shutdown must undo each registration, which shows both in the plug-in's own counter and in the
  // host's list.
  plugin.shutdown();
  EXPECT_EQ(varnel::gRegistrationCount, 0);
  EXPECT_TRUE(plugin.registrations(kStep).empty());
}

// Whole definitions are compared character by character, so letter case (ShowInLine beside
// ShowInline) and the double space before Default count as part of the text. The longer
// definitions further down are checked only by excerpts.
TEST(ScriptSteps, DefinitionsAreExact) {
  LinkedVarnelPlugin plugin(57);
  EXPECT_EQ(stepOf(plugin, 7203)->definition,
            "<PluginStep><Parameter Type=\"target\" Label=\"Result (error)\" ShowInLine=\"true\"/>"
            "<Parameter Type=\"list\" ShowInline=\"true\" Label=\"Action\"  Default=\"2\" "
            "ID=\"3\"><Value ID=\"0\">Disable</Value><Value ID=\"1\">Enable</Value></Parameter>"
            "<Parameter Type=\"calc\" DataType=\"text\" ShowInline=\"true\" Label=\"Password\" "
            "ID=\"2\"/></PluginStep>");
  EXPECT_EQ(stepOf(plugin, 7308)->definition,
            "<PluginStep><Parameter Type=\"target\" Label=\"Result (error)\" ShowInLine=\"true\"/>"
            "<Parameter Type=\"calc\" DataType=\"text\" ShowInline=\"true\" Label=\"FilePath\" "
            "ID=\"1\"/><Parameter Type=\"calc\" DataType=\"text\" ShowInline=\"true\" "
            "Label=\"Text to append\" ID=\"2\"/><Parameter Type=\"list\" ShowInline=\"true\" "
            "Label=\"Encoding\"  Default=\"1\" ID=\"3\"><Value ID=\"0\">Platform native</Value>"
            "<Value ID=\"1\">UTF-8</Value><Value ID=\"2\">ASCII DOS</Value><Value ID=\"3\">ASCII "
            "Windows</Value><Value ID=\"4\">ASCII Mac</Value><Value ID=\"5\">ISO-8859-1 (Windows "
            "Latin-1)</Value><Value ID=\"4200\">Bytes Only</Value></Parameter><Parameter "
            "Type=\"list\" ShowInline=\"true\" Label=\"Line endings\"  Default=\"0\" ID=\"4\">"
            "<Value ID=\"0\">Don't change</Value><Value ID=\"1\">CR to CRLF (Windows)</Value>"
            "</Parameter></PluginStep>");
  // This step takes no parameters at all, not even the result target that the two above begin
  // with.
  EXPECT_EQ(stepOf(plugin, 7309)->definition, "<PluginStep></PluginStep>");
  const std::string_view substitute = stepOf(plugin, 7283)->definition;
  EXPECT_NE(substitute.find("Label=\"Ignore case\"  Default=\"true\" ID=\"5\""), std::string::npos);
  const std::string_view shell = stepOf(plugin, 7295)->definition;
  EXPECT_NE(shell.find("DataType=\"number\" ShowInline=\"true\" Label=\"Shell command\""),
            std::string::npos);
  EXPECT_NE(shell.find("Label=\"Wait on result\" Default=\"true\" ID=\"3\""), std::string::npos);
  const std::string_view attributes = stepOf(plugin, 7282)->definition;
  EXPECT_NE(attributes.find("<Value ID=\"3\">2 (Green)</Value><Value ID=\"4\">2 (Purple)</Value>"),
            std::string::npos);
  const std::string_view movie = stepOf(plugin, 7320)->definition;
  EXPECT_NE(movie.find("Label=\"Action\" ID=\"4\"><Value ID=\"2\">Set Title</Value>"),
            std::string::npos);
}

// Reads the step table directly, without a plug-in or host. Each definition goes to a file of its
// own for xmllint, which must be on the search path: when the shell cannot find it, the status is
// not 0 and every step fails.
TEST(ScriptSteps, EveryDefinitionIsWellFormedXml) {
  tbx_test::ScratchEnvironment scratch;
  for (const varnel::ScriptStep &entry : varnel::scriptSteps()) {
    const auto file = scratch.root() / ("step-" + std::to_string(entry.id) + ".xml");
    tbx_test::writeFile(file, std::string(entry.definition));
    const std::string command = "xmllint --noout '" + file.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << entry.id;
  }
  // Without this count, an empty table would pass, since the loop would then check nothing.
  EXPECT_EQ(varnel::scriptSteps().size(), 38u);
}

TEST(ScriptSteps, NoStepsBelowExtensionVersion57) {
  LinkedVarnelPlugin plugin(56);
  EXPECT_TRUE(plugin.registrations(kStep).empty());
  // The version limit holds back the steps alone; the other 83 registrations still take place and
  // are taken back at shutdown.
  EXPECT_EQ(varnel::gRegistrationCount, 83);
  plugin.shutdown();
  EXPECT_EQ(varnel::gRegistrationCount, 0);
}

// The host is told to refuse one step by name. The ids end after the first three of kStepOrder, so
// the steps behind the refused one, such as 7296, are not registered either, and a single problem
// line carries the host's error code.
TEST(ScriptSteps, ARefusedStepEndsThePhaseAndIsReported) {
  LinkedVarnelPlugin plugin(57, 1, {{kStep, "Copy File"}});
  std::vector<int16_t> ids;
  for (const RegistryEntry *entry : plugin.registrations(kStep))
    ids.push_back(entry->id);
  EXPECT_EQ(ids, (std::vector<int16_t>{7308, 7202, 7203}));
  // An assertion that stops the test, because the next line indexes the list.
  ASSERT_EQ(tbx_test::problemLines().size(), 1u);
  EXPECT_EQ(tbx_test::problemLines()[0], "Varnel File Plug-In: startup problem, errorcode = " +
                                             std::to_string(tbx_host::kHostErrorAlreadyRegistered));
  // Shutdown after a broken-off registration is not silent: it adds a second line, with a count of
  // -1 and the host's code for a missing function.
  plugin.shutdown();
  ASSERT_EQ(tbx_test::problemLines().size(), 2u);
  EXPECT_EQ(tbx_test::problemLines()[1],
            "Varnel File Plug-In: shutdown problem: count of unregistered functions incorrect: -1 "
            "ErrorCode: " +
                std::to_string(tbx_host::kHostErrorFunctionMissing));
}

} // namespace
