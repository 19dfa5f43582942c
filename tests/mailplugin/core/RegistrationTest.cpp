// What the host's registry holds for the plug-in: prototypes, help comments, descriptions, flags,
// step definitions, and what happens when the host refuses a registration.
#include "mailplugin/core/FunctionRegistration.h"

#include <gtest/gtest.h>

#include "mailplugin/core/ScriptStepRegistration.h"
#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"

namespace {

// Checks the plug-in's registration tables and what a host's registry holds once the plug-in is
// linked. The table tests read the rows directly and need no host; the later tests link the
// plug-in to an in-process host and look entries up by name. Registration happens while the
// plug-in is being linked, so a test that wants other preferences, or a rival plug-in, must set
// them up before that. The plug-in's answer at init, 60 or -2, tells whether the start went
// through, and the registry lookups show what it left behind.
const FunctionRegistrationRow &row(const char *name) {
  size_t count = 0;
  const FunctionRegistrationRow *rows = functionRegistrationRows(&count);
  for (size_t index = 0; index < count; ++index) {
    // Wrapping the name in std::string compares characters; comparing two char pointers would only
    // compare addresses.
    if (std::string(rows[index].name) == name)
      return rows[index];
  }
  // The return type is a reference, so there is no value for "not found". The exception makes
  // GoogleTest fail the calling test and print the name that was missing.
  throw std::runtime_error(std::string("no row ") + name);
}

TEST(RegistrationTest, PrototypesWithAndWithoutHelp) {
  // With help on, the comment follows the prototype after a carriage return, and each parameter
  // gets its own line, indented by four spaces. The separators are \r and not \n, so an editor or
  // a refactoring that normalises line endings breaks this comparison.
  EXPECT_EQ(
      utf8(functionPrototype(row("Mailvane_SetHost"), true)),
      "Mailvane_SetHost ( Host {; Port } )\r/* Sets the domain name or IP address of your mail "
      "server.\r    Host = The domain name or IP address of the SMTP server to send the email "
      "through.\r    Port = The TCP/IP port number for the SMTP server. [Default is 25.] */");
  // A function without parameters shows neither parentheses nor parameter lines; the closing
  // comment mark follows the summary directly.
  EXPECT_EQ(utf8(functionPrototype(row("Mailvane_IsConnected"), true)),
            "Mailvane_IsConnected\r/* Returns whether or not you are connected to your mail "
            "server. */");
  EXPECT_EQ(utf8(functionPrototype(row("Mailvane_SetHost"), false)),
            "Mailvane_SetHost ( Host {; Port } )");
  // This help text is long, so only the joints are searched: a line break inside one parameter's
  // help must be followed by the indent that lines it up under the text above.
  const std::string configure = utf8(functionPrototype(row("Mailvane_Configure"), true));
  EXPECT_NE(configure.find("opened to that tab.\r             Specify \"Get\" with the PrefName"),
            std::string::npos);
  EXPECT_NE(configure.find("returned.]\r             Specify \"Set\" with the PrefName"),
            std::string::npos);
  // The keywords carry the closing bar themselves, so plain joining gives the form that the
  // registry test below expects as a description. Converting the first operand to std::string is
  // what makes + legal on two C strings.
  EXPECT_EQ(std::string(row("Mailvane_Clear").keywords) + row("Mailvane_Clear").description,
            "Clear Email Mail Message Mailvane Mailvane Plus|Clears all or some of the email "
            "content settings.");
}

TEST(RegistrationTest, TablesInRegistrationOrder) {
  size_t count = 0;
  const FunctionRegistrationRow *rows = functionRegistrationRows(&count);
  // The fixed indexes below reach up to 35, so a wrong count has to stop the test here before a
  // row past the end is read.
  ASSERT_EQ(count, 36u);
  // Ids do not rise with the position: row 14 has id 240 while the later row 18 has id 130.
  // Sorting the table by id would therefore fail here.
  EXPECT_EQ(rows[0].id, 10);
  EXPECT_EQ(rows[14].id, 240);
  EXPECT_EQ(rows[18].id, 130);
  EXPECT_EQ(rows[35].id, 1003);
  for (size_t index = 0; index < count; ++index) {
    // Ids 1020 and 1021 are the two constants. They differ from the other rows in two ways: the
    // flags are 0x0001 instead of 0xFF01, and the description is a null pointer.
    const bool constant = rows[index].id == 1020 || rows[index].id == 1021;
    EXPECT_EQ(rows[index].flags, constant ? 0x0001u : 0xFF01u) << rows[index].name;
    EXPECT_EQ(rows[index].description == nullptr, constant) << rows[index].name;
    if (!constant) {
      const std::string keywords = rows[index].keywords;
      // The expected ending is exactly 24 characters long, counting the leading space and the bar.
      // Keywords shorter than that make the unsigned subtraction wrap, and substr then throws
      // std::out_of_range, which also fails the test.
      EXPECT_EQ(keywords.substr(keywords.size() - 24), " Mailvane Mailvane Plus|");
    }
  }
  // count is reused and now holds the number of steps, so rows must not be indexed with it from
  // here on.
  const ScriptStepRegistrationRow *steps = scriptStepRegistrationRows(&count);
  ASSERT_EQ(count, 31u);
  EXPECT_EQ(steps[0].id, 5010);
  EXPECT_EQ(steps[30].id, 6050);
  EXPECT_STREQ(steps[11].definition, steps[10].definition); // Disconnect as Connect
}

TEST(RegistrationTest, StepDefinitionsAreWellFormedXML) {
  // Without the external parser there is nothing to judge the XML with, so the test is reported as
  // skipped and not as passed.
  if (!tbx_test::havePeer("xmllint"))
    GTEST_SKIP() << "xmllint is not installed";
  size_t count = 0;
  const ScriptStepRegistrationRow *steps = scriptStepRegistrationRows(&count);
  for (size_t index = 0; index < count; ++index) {
    // The "-" makes xmllint read standard input, and --noout keeps it from echoing the document.
    // It exits with 0 only if the text parses, so the exit code is the verdict and the error
    // output goes into the failure message.
    const tbx_test::PeerResult result =
        tbx_test::runPeer({"xmllint", "--noout", "-"}, steps[index].definition);
    EXPECT_EQ(result.exitCode, 0) << steps[index].name << ": " << result.errors;
  }
}

TEST(RegistrationTest, AddBodyOffersTheFileStepsCharacterSets) {
  size_t count = 0;
  const ScriptStepRegistrationRow *steps = scriptStepRegistrationRows(&count);
  // The position is tied to id 5040 first; if the table were reordered, the long comparison below
  // would otherwise fail against some other step's text.
  ASSERT_EQ(steps[3].id, 5040);
  // The whole definition is compared, value ids included. The character set ids do not follow the
  // display order (1, 2, 3, 5, 8, 9 and so on, with MacRoman as 4), so numbering the list afresh
  // by position would change which id a choice stands for.
  EXPECT_STREQ(
      steps[3].definition,
      "<PluginStep><Parameter ID=\"0\" Label=\"Type\" Type=\"list\" Default=\"0\" ShowInline=\""
      "true\"><Value ID=\"1\">Text</Value><Value ID=\"2\">HTML</Value></Parameter><Parameter ID"
      "=\"1\" Label=\"Location\" Type=\"list\" Default=\"0\" ShowInline=\"true\"><Value ID=\"2"
      "\">Header</Value><Value ID=\"1\">Main Content</Value><Value ID=\"3\">Footer</Value></Par"
      "ameter><Parameter ID=\"2\" Label=\"Content\" Type=\"calc\" DataType=\"text\" /><Paramete"
      "r ID=\"3\" Label=\"From File\" Type=\"bool\" Default=\"kParam_Unchecked\" /><Parameter I"
      "D=\"4\" Label=\"File Charater Set\" Type=\"list\" Default=\"0\" ><Value ID=\"1\">UCS-2</"
      "Value><Value ID=\"2\">UTF-8</Value><Value ID=\"3\">ISO-8859-1 (US-ASCII, Latin1)</Value>"
      "<Value ID=\"5\">ISO-8859-2</Value><Value ID=\"8\">ISO-8859-3</Value><Value ID=\"9\">ISO-"
      "8859-4</Value><Value ID=\"10\">ISO-8859-5</Value><Value ID=\"11\">ISO-8859-6</Value><Val"
      "ue ID=\"12\">ISO-8859-9</Value><Value ID=\"13\">ISO-8859-15</Value><Value ID=\"7\">ISO-2"
      "022-JP (ShiftJIS)</Value><Value ID=\"4\">MacRoman</Value><Value ID=\"6\">MacCentEurope</"
      "Value><Value ID=\"14\">Windows-1250 (WinEasternEurope)</Value><Value ID=\"15\">Windows-1"
      "251 (WinCyrillic)</Value><Value ID=\"16\">Windows-1252 (WinASCII)</Value><Value ID=\"17"
      "\">Windows-1253 (WinGreek)</Value><Value ID=\"18\">Windows-1254 (WinTurkish)</Value><Val"
      "ue ID=\"19\">Windows-1255 (WinHebrew)</Value><Value ID=\"20\">Windows-1256 (WinArabic)</"
      "Value><Value ID=\"21\">Windows-1257 (WinBaltic)</Value><Value ID=\"22\">Big5 (ChineseTra"
      "d)</Value><Value ID=\"23\">GB2312 (ChineseSimp)</Value><Value ID=\"24\">KOI8-R (Cyrillic"
      ")</Value><Value ID=\"25\">KS-C-5601-1987 (Korean)</Value></Parameter></PluginStep>");
}

TEST(RegistrationTest, RegistryOnCurrentHost) {
  tbx_test::LinkedMailPlugin linked(60);
  // Everything after this depends on a completed start, so a refused init ends the test here.
  ASSERT_EQ(linked.plugin().initAnswer, 60);
  const tbx_host::RegistryEntry *version = linked.harness().function("Mailvane_Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->id, 1000);
  EXPECT_EQ(version->prototype, "Mailvane_Version\r/* Returns the version of the plug-in. */");
  EXPECT_EQ(version->description,
            "Version Mailvane Mailvane Plus|Returns the version of the plug-in.");
  // The minimum of 0 and maximum of -1 go with a function that VersionFunctionsTest calls with no,
  // one and two arguments. Mailvane_VersionNumber below takes none and has a maximum of 0.
  EXPECT_EQ(version->minimumParameters, 0);
  EXPECT_EQ(version->maximumParameters, -1);
  EXPECT_EQ(version->flags, 0xFF01u);
  const tbx_host::RegistryEntry *number = linked.harness().function("Mailvane_VersionNumber");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->maximumParameters, 0);
  const tbx_host::RegistryEntry *append = linked.harness().function("Mailvane_Append");
  ASSERT_NE(append, nullptr);
  // A constant gets its bare name even while help is on, and its null description arrives in the
  // registry as an empty string.
  EXPECT_EQ(append->prototype, "Mailvane_Append");
  EXPECT_EQ(append->flags, 0x0001u);
  EXPECT_EQ(append->description, "");
  // Steps are found by their display name, written with a space, where the function of the same
  // purpose has an underscore.
  const tbx_host::RegistryEntry *step = linked.harness().step("Mailvane Version");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->id, 6050);
  EXPECT_EQ(step->flags, 0xFF007Eu);
  EXPECT_EQ(step->definition,
            "<PluginStep><Parameter Label=\"Target\" Type=\"target\" DataType=\"text\" "
            "ShowInline=\"true\"/><Parameter ID=\"0\" Label=\"Number Only\" Type=\"bool\" "
            "Default=\"kParam_Unchecked\" /></PluginStep>");
  EXPECT_EQ(step->description,
            "Version Mailvane Mailvane Plus|Returns the version of the plug-in.");
  // Functions not part of this build are not registered.
  EXPECT_EQ(linked.harness().function("Mailvane_Send"), nullptr);

  // Shutting down must take out functions, constants and steps alike. The lookups are repeated
  // because the pointers fetched above belong to entries that are now gone.
  linked.harness().host().shutdownAll();
  EXPECT_EQ(linked.harness().function("Mailvane_Version"), nullptr);
  EXPECT_EQ(linked.harness().function("Mailvane_Append"), nullptr);
  EXPECT_EQ(linked.harness().step("Mailvane Version"), nullptr);
}

TEST(RegistrationTest, HostVersionsChooseCallsAndSteps) {
  // Each row is one step up in host ability: 55 has neither descriptions nor steps, 56 adds
  // descriptions, 57 adds steps.
  const struct {
    int16_t extensionVersion;
    bool description;
    bool steps;
  } cases[] = {{55, false, false}, {56, true, false}, {57, true, true}};
  for (const auto &test : cases) {
    tbx_test::LinkedMailPlugin linked(test.extensionVersion);
    // The answer stays 60 on each of these hosts. It does not echo the host's own extension
    // version.
    ASSERT_EQ(linked.plugin().initAnswer, 60) << test.extensionVersion;
    const tbx_host::RegistryEntry *version = linked.harness().function("Mailvane_Version");
    ASSERT_NE(version, nullptr);
    // On 55 the function itself is still registered, with its full prototype, and only the
    // description stays empty.
    EXPECT_EQ(version->description.empty(), !test.description) << test.extensionVersion;
    EXPECT_EQ(version->prototype, "Mailvane_Version\r/* Returns the version of the plug-in. */");
    EXPECT_EQ(linked.harness().step("Mailvane Version") != nullptr, test.steps)
        << test.extensionVersion;
  }
}

TEST(RegistrationTest, AddHelpOffGivesBarePrototypes) {
  // The preferences are installed and changed before the plug-in is linked, because the prototypes
  // are built during linking; a change made afterwards would come too late for this check.
  tbx_test::installTestPreferences();
  tbx_test::testPreferences().addHelp = false;
  tbx_test::LinkedMailPlugin linked(60);
  const tbx_host::RegistryEntry *version = linked.harness().function("Mailvane_Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->prototype, "Mailvane_Version");
  // The preference governs the help in the prototype only; the description is registered in full
  // either way.
  EXPECT_EQ(version->description,
            "Version Mailvane Mailvane Plus|Returns the version of the plug-in.");
}

TEST(RegistrationTest, MissingPreferencesFailInit) {
  tbx_test::installTestPreferences();
  tbx_test::testPreferences().present = false;
  tbx_test::LinkedMailPlugin linked(60);
  // Without preferences the plug-in answers -2, and the next check shows that it gave up without
  // leaving its version function in the registry.
  EXPECT_EQ(linked.plugin().initAnswer, -2);
  EXPECT_EQ(linked.harness().function("Mailvane_Version"), nullptr);
  // The host sends no shut-down to a plug-in that refused to start; what it started goes here.
  glueShutdown();
}

tbx::errcode otherAppend(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &) {
  return 0;
}

// A plug-in that already holds the name Mailvane_Assign, so the host refuses the e-mail
// plug-in's registration of it.
void otherEntry(TbExternCallBlock *block) {
  // Only the init message is handled, so this plug-in does nothing of its own at shut-down or on
  // idle.
  if (block->message != externMsgInit)
    return;
  tbx::QuadCharUniquePtr id('O', 't', 'h', '1');
  tbx::TextUniquePtr name;
  const std::u16string text = u"Mailvane_Assign";
  name->AssignUnicodeWithLength(text.data(), static_cast<uint32_t>(text.size()));
  // One text serves as both name and prototype. The call's answer is not looked at, so init
  // reports 60 regardless.
  tbx::ExprEnv::RegisterExternalFunction(*id, 1, *name, *name, 0, 0, 1, otherAppend);
  block->result = 60;
}

TEST(RegistrationTest, RefusedRegistrationStopsTheRest) {
  // The set-up is done by hand here because another plug-in has to be linked to the same host
  // before the e-mail plug-in.
  tbx_test::installTestPreferences();
  tbx_test::ScratchEnvironment scratch("UTC");
  tbx_host::PluginTestHarness harness;
  // The order decides the test: the first plug-in to register the name keeps it, so linking this
  // one second would let the e-mail plug-in start normally.
  harness.linkPlugin("Other", otherEntry);
  tbx_host::LoadedPlugin &plugin = harness.linkPlugin("Mailvane_Plus", tbx_test::linkedMailEntry);
  // One refused name fails the whole start, with the same answer as missing preferences.
  EXPECT_EQ(plugin.initAnswer, -2);
  // The rows after the refused one were not tried.
  EXPECT_EQ(harness.function("Mailvane_Version"), nullptr);
  harness.host().shutdownAll();
  glueShutdown();
  // Both accessors hand out process-wide state by reference. Assigning fresh objects drops what
  // this test's set-up put there, so that it does not reach the next test.
  pluginServices() = PluginServices();
  pluginPreferencesCalls() = PluginPreferencesCalls();
}

} // namespace
