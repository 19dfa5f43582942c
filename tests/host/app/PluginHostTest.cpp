// The host with a real plug-in bundle: messages, registration, values both ways, calculations
// and SQL asked by the plug-in, callbacks, broken bundles, and plug-in failures kept out.
#include "host/app/HostValueBridge.h"
#include "host/app/PluginBundle.h"
#include "host/app/testing/PluginTestHarness.h"
#include "tests/support/ScratchEnvironment.h"

#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace tbx_host {
namespace {

namespace fs = std::filesystem;

fs::path testPluginBundle() {
  return fs::path(TABRIX_TEST_PLUGINS_DIR) / "TabrixTestPlugin.tbplugin";
}

class PluginHostTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests may use plugin without
  // checking it for null or for being active.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testPluginBundle())) << testPluginBundle();
    plugin = &harness.loadBundle(testPluginBundle().string());
    ASSERT_TRUE(plugin->active) << plugin->problem;
  }

  // Evaluates a calculation that is expected to succeed and gives its result as text. An error is
  // reported with its detail but does not stop the test, so the caller's comparison still runs.
  std::string text(const std::string &calculation) {
    CalculationOutcome outcome = harness.evaluate(calculation);
    EXPECT_EQ(outcome.error, 0) << calculation << ": " << outcome.detail;
    return outcome.value.asText();
  }

  tbx_test::ScratchEnvironment scratch{"UTC"};
  // Declared after scratch and so destroyed before it: the host goes down while the scratch
  // environment still stands.
  PluginTestHarness harness;
  LoadedPlugin *plugin = nullptr;
};

TEST_F(PluginHostTest, InitGetStringAndRegistration) {
  EXPECT_EQ(plugin->initAnswer, 60);
  EXPECT_EQ(plugin->displayName, "Tabrix Test Plug-In");
  EXPECT_EQ(plugin->options, "TsT11YnYnYY");
  EXPECT_TRUE(plugin->wantsPreferences());
  EXPECT_TRUE(plugin->wantsIdle());
  EXPECT_TRUE(plugin->wantsSessionShutdown());
  EXPECT_TRUE(plugin->wantsFileShutdown());
  EXPECT_EQ(harness.host().requestString(*plugin, externStringName, 6), "Tabrix");

  // The plug-in finds its own bundle folder through the reference in its call block.
  auto bundle = static_cast<CFBundleRef>(plugin->callBlock.pluginBundle);
  ASSERT_NE(bundle, nullptr);
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  char path[4096] = {};
  ASSERT_TRUE(
      CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8 *>(path), sizeof path));
  // A Core Foundation function with Copy in its name hands over ownership, so the URL is released
  // here. The bundle reference was only read from the call block and is not released.
  CFRelease(url);
  EXPECT_EQ(fs::path(path), fs::absolute(testPluginBundle()).lexically_normal());
  EXPECT_EQ(harness.host().requestString(*plugin, externStringReserved), "");

  const RegistryEntry *describe = harness.function("test_describe");
  ASSERT_NE(describe, nullptr);
  EXPECT_EQ(fourCharacterText(describe->pluginId), "TsT1");
  EXPECT_EQ(describe->id, 2);
  EXPECT_EQ(describe->maximumParameters, -1);
  EXPECT_EQ(describe->flags, 0xFF01u);
  EXPECT_EQ(describe->description, "test|A function of the test plug-in.");
  const RegistryEntry *step = harness.step("Test Step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->flags, 0xFF007Eu);
  EXPECT_NE(step->definition.find("<PluginStep>"), std::string::npos);
  // The plug-in keeps a log of the messages it gets, one to a line ended by a carriage return. Up
  // to here it holds just the init message.
  EXPECT_EQ(text("Test_Messages"), "init 60 0 Tabrix Studio 17.0.1\r");
}

TEST_F(PluginHostTest, MessagesReachThePluginAsAskedFor) {
  harness.host().sendIdle(externIdleScriptPaused);
  harness.host().sendPreferences(*plugin);
  harness.host().sendFileShutdown(1, 7);
  harness.host().sendSessionShutdown(1);
  // The log is cumulative and ordered, so this one comparison checks the arrival, order and
  // arguments of all messages since init, such as the 1 and 7 of the file shutdown.
  EXPECT_EQ(text("Test_Messages"), "init 60 0 Tabrix Studio 17.0.1\ridle 3\rpreferences\r"
                                   "file shutdown 1 7\rsession shutdown 1\r");
  harness.host().shutdownAll();
  // Shutting down the plug-ins also takes their functions and steps out of the registry.
  EXPECT_EQ(harness.function("Test_Echo"), nullptr);
  EXPECT_EQ(harness.step("Test Step"), nullptr);
}

TEST_F(PluginHostTest, ValuesReachThePluginWithTheirTypes) {
  // One value of each type goes through a single call. Time(25; 3; 4.5) is past 24 hours and must
  // arrive as 25:03:04.5 without wrapping to the next day.
  std::string described =
      text("Test_Describe(\"caf\xC3\xA9\"; 12.5; Date(2; 29; 2024); Time(25; 3; 4.5); "
           "Timestamp(Date(1; 2; 2003); Time(4; 5; 6)); Test_MakeContainer(\"a.txt\"; "
           "\"hello\"))");
  // Only the part before the container line is compared exactly, as that line goes on after
  // "FNAM(" with text this test does not fix. FILE(5) matches the five bytes of "hello".
  EXPECT_EQ(described.substr(0, described.find("container")),
            "text: caf\xC3\xA9\rnumber: 12.5\rdate: 2024-02-29\rtime: 25:03:04.500000\r"
            "timestamp: 2003-01-02 04:05:06.000000\r");
  EXPECT_NE(described.find("container: FILE(5) FNAM("), std::string::npos) << described;
}

TEST_F(PluginHostTest, PluginResultsShowAsTheHostShowsThem) {
  struct Case {
    const char *calculation;
    const char *expected;
    // The type is compared as well as the text, because a date handed back as plain text could
    // show the same characters.
    CalculationValue::Type type;
  } cases[] = {
      {"Test_Echo(\"text\")", "text", CalculationValue::Type::Text},
      {"Test_Echo(0012.50)", "12.5", CalculationValue::Type::Number},
      {"Test_Echo(Date(12; 31; 1999))", "12/31/1999", CalculationValue::Type::Date},
      {"Test_Echo(Time(7; 8; 9))", "7:08:09", CalculationValue::Type::Time},
      {"Test_Echo(Timestamp(Date(1; 2; 2003); Time(4; 5; 6)))", "1/2/2003 4:05:06",
       CalculationValue::Type::Timestamp},
      {"Test_Echo(Test_MakeContainer(\"notes.txt\"; \"abc\"))", "notes.txt",
       CalculationValue::Type::Container},
  };
  for (const auto &entry : cases) {
    CalculationOutcome outcome = harness.evaluate(entry.calculation);
    ASSERT_EQ(outcome.error, 0) << entry.calculation << ": " << outcome.detail;
    EXPECT_EQ(outcome.value.type(), entry.type) << entry.calculation;
    // The expected text is searched for, not compared whole, so a longer text passes too.
    EXPECT_NE(outcome.value.asText().find(entry.expected), std::string::npos)
        << entry.calculation << " gave " << outcome.value.asText();
  }
}

TEST_F(PluginHostTest, PluginAsksTheHostToEvaluateAndRunSql) {
  ASSERT_TRUE(
      harness.host().database().execute("CREATE TABLE People (Name TEXT, Age INTEGER)").succeeded);
  // The name holds a single quote, a double quote and SQL, so it comes back whole only if the
  // plug-in's parameters are bound all the way down to SQLite. An INSERT has no rows and gives an
  // empty text.
  EXPECT_EQ(text("Test_SQL(\"INSERT INTO People VALUES (?, ?)\"; \"O'Brien\\\"; DROP TABLE People; "
                 "--\"; 42)"),
            "");
  // The test plug-in joins the fields of a row with a vertical bar.
  EXPECT_EQ(text("Test_SQL(\"SELECT Name, Age FROM People WHERE Age > ?\"; 40)"),
            "O'Brien\"; DROP TABLE People; --|42");
  EXPECT_EQ(text("Test_SQL(\"SELEKT\")"), "error 8310: near \"SELEKT\": syntax error");
  // The quotes are escaped twice, once for C++ and once for the calculation text, so the plug-in
  // asks for People::Name & "!". The field is read from the row inserted above.
  EXPECT_EQ(text("Test_Evaluate(\"People::Name & \\\"!\\\"\")"),
            "O'Brien\"; DROP TABLE People; --!");
  EXPECT_EQ(text("Test_Evaluate(\"Nope(\")"), "error 1203");
  EXPECT_EQ(text("Test_Get(1061)"), "People");
  EXPECT_EQ(text("Test_Get(999)"), "error 1215");
  // A variable of the surrounding Let is not visible to an expression the plug-in hands back for
  // evaluation, so x is unknown there.
  EXPECT_EQ(text("Let(x = 1; Test_Evaluate(\"x\"))"), "error 102");
  // Injected answers take the place of the host's own: "Secret" now evaluates without any such
  // field, and 1061, which gave People above, answers error 106.
  harness.injectAnswer("Secret", {0, CalculationValue::text("injected"), {}});
  harness.injectGetFunctionAnswer(1061, {106, {}, {}});
  EXPECT_EQ(text("Test_Evaluate(\"Secret\")"), "injected");
  EXPECT_EQ(text("Test_Get(1061)"), "error 106");
}

TEST_F(PluginHostTest, CallBlockCallbacks) {
  EXPECT_EQ(text("Test_StartScript(\"Orders\"; \"Import\"; \"p1\")"), "0");
  // The host notes the request, so file, script, control value and parameter can be checked
  // without any script existing.
  ASSERT_EQ(harness.host().startedScripts().size(), 1u);
  const StartedScript &started = harness.host().startedScripts()[0];
  EXPECT_EQ(started.fileName, "Orders");
  EXPECT_EQ(started.scriptName, "Import");
  EXPECT_EQ(started.control, 3);
  EXPECT_TRUE(started.hasParameter);
  EXPECT_EQ(started.parameter, "p1");
  harness.failStartScript(104);
  EXPECT_EQ(text("Test_StartScript(\"Orders\"; \"Gone\")"), "104");

  EXPECT_EQ(text("Test_CurrentEnvironment"), "0 session 1");
  // The injected failure changes both the error and the session the callback reports, while
  // Test_Session still gives 1.
  harness.failCurrentEnvironment(3);
  EXPECT_EQ(text("Test_CurrentEnvironment"), "3 session 0");
  EXPECT_EQ(text("Test_Session"), "1");
}

TEST_F(PluginHostTest, PluginFailuresStayInsideTheCall) {
  // The exception must not cross into the host. It becomes an error code, and its text is kept in
  // lastPluginFailure.
  EXPECT_EQ(harness.evaluate("Test_Throw").error, kHostErrorUnexpected);
  EXPECT_NE(harness.host().lastPluginFailure().find("throws on purpose"), std::string::npos);
  // An error code the plug-in returns itself is passed on unchanged, unlike the exception above.
  EXPECT_EQ(harness.evaluate("Test_Fail(1552)").error, 1552);
  // The parameter count is checked on both routes, the written calculation and the direct call by
  // name.
  EXPECT_EQ(harness.evaluate("Test_Echo()").error, kHostErrorTooFewParameters);
  EXPECT_EQ(harness.callFunction("Test_Echo", {}).error, kHostErrorTooFewParameters);

  // A failing interface call inside the plug-in becomes the plug-in's exception.
  for (int code : {1, 2}) {
    harness.injectFault("Tb_Data_SetAsText", 1, code);
    EXPECT_EQ(harness.evaluate("Test_Describe(1)").error, kHostErrorUnexpected) << code;
  }
  // Without this the injected fault could still be in force for the call below, which shows that
  // the plug-in works again after its failures.
  harness.clearFaults();
  EXPECT_EQ(text("Test_Describe(\"fine\")"), "text: fine");
}

TEST_F(PluginHostTest, ScriptStepsAnswerResultAndError) {
  // The parameters are given as calculation text in parentheses, here a text and a number that the
  // test step uses as its error code.
  CalculationOutcome done = harness.host().performScriptStep("Test Step", "(\"a\"; 0)");
  EXPECT_EQ(done.error, 0);
  EXPECT_EQ(done.value.asText(), "step:a,0");
  CalculationOutcome failed = harness.host().performScriptStep("test step", "(\"b\"; 1552)");
  // A step can answer a result and an error together; the failure must not drop the result. The
  // step name is matched without regard to case.
  EXPECT_EQ(failed.error, 1552);
  EXPECT_EQ(failed.value.asText(), "step:b,1552");
  EXPECT_EQ(text("Get(LastError)"), "1552");
  // This route hands over values directly instead of parameter text; with a single one the step
  // shows no error code.
  EXPECT_EQ(harness.performStep("Test Step", {CalculationValue::text("c")}).value.asText(),
            "step:c");
  EXPECT_EQ(harness.host().performScriptStep("No Such Step", "").error, kHostErrorCommandUnknown);
  EXPECT_EQ(harness.host().performScriptStep("Test Step", "(\"open").error,
            kHostErrorTextNotTerminated);
}

TEST(PluginBundleTest, BrokenBundlesGiveOneLineAndTheHostGoesOn) {
  tbx_test::ScratchEnvironment scratch;
  fs::path folder = scratch.root() / "plugins";
  fs::create_directories(folder / "Empty.tbplugin");
  fs::create_directories(folder / "Garbage.tbplugin" / "Contents" / "MacOS");
  // The file is where the executable is expected, so this bundle passes the check that stops
  // Empty.tbplugin and fails only when it is loaded.
  tbx_test::writeFile(folder / "Garbage.tbplugin" / "Contents" / "MacOS" / "Garbage", "not code");
  fs::create_directories(folder / "NoEntry.tbplugin" / "Contents" / "MacOS");
  // A real shared object without the entry point: a copy of the SQLite library in use.
  Dl_info sqlite{};
  // dladdr tells which loaded image holds a function, and so gives the path of the SQLite library
  // without fixing it in the test.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&sqlite3_libversion), &sqlite), 0);
  fs::copy_file(sqlite.dli_fname, folder / "NoEntry.tbplugin" / "Contents" / "MacOS" / "NoEntry");
  fs::copy(testPluginBundle(), folder / "TabrixTestPlugin.tbplugin", fs::copy_options::recursive);

  PluginTestHarness harness;
  std::vector<std::string> problems = harness.host().loadFolder(folder.string());
  // One problem for each broken bundle, in the order of their names, and none for the sound one.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("Empty.tbplugin: no executable at Contents/MacOS/Empty"),
            std::string::npos);
  EXPECT_NE(problems[1].find("Garbage.tbplugin: cannot be loaded"), std::string::npos);
  EXPECT_NE(problems[2].find("NoEntry.tbplugin: has no entry point TbExternCallProc"),
            std::string::npos);
  // The sound bundle comes last by name, so it works only if the failures before it did not end
  // the loading.
  EXPECT_EQ(harness.evaluate("Test_Echo(\"still here\")").value.asText(), "still here");

  PluginTestHarness other;
  EXPECT_EQ(other.host().loadFolder((scratch.root() / "missing").string()).size(), 1u);
}

// Info.plist files that once overflowed the stack while the executable name was looked for: each
// bundle is refused with one line naming it, and a sound Info.plist still names the executable.
TEST(PluginBundleTest, HostileInfoPlistsAreRefusedWithOneLine) {
  tbx_test::ScratchEnvironment scratch;
  auto plist = [](const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
  };
  // Writes a property list naming an executable, with optional blanks between the key and its
  // value; XML allows any number of them there.
  auto naming = [&](const std::string &executable, const std::string &blanks = "") {
    return plist("<dict><key>CFBundleExecutable</key>" + blanks + "<string>" + executable +
                 "</string></dict>");
  };
  // The arrays are opened 100000 deep and never closed, which a reader that recurses once per
  // level would follow until its stack ran out.
  std::string deepArrays;
  for (int level = 0; level < 100000; ++level)
    deepArrays += "<array>";
  struct Case {
    std::string name;
    std::string infoPlist;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"LongName", naming(std::string(200000, 'x')), "no executable at Contents/MacOS/xxxx"},
      {"Blanks", naming("Missing", std::string(300000, ' ')),
       "no executable at Contents/MacOS/Missing"},
      {"Deep", plist(deepArrays), "Contents/Info.plist cannot be read"},
      {"Broken", plist("<dict><key>CFBundleExecutable</key>"),
       "Contents/Info.plist cannot be read"},
      {"Escape", naming("../../Other"), "is not a file name"},
  };
  for (const Case &entry : cases) {
    fs::path bundle = scratch.root() / "plugins" / (entry.name + ".tbplugin");
    tbx_test::writeFile(bundle / "Contents" / "Info.plist", entry.infoPlist);
    try {
      // The result is dropped, as only the exception matters here.
      PluginBundle::load(bundle.string());
      ADD_FAILURE() << entry.name << " was loaded";
    } catch (const std::runtime_error &error) {
      std::string message = error.what();
      // rfind with position 0 looks at the start only, so the message must begin with the path of
      // the bundle.
      EXPECT_EQ(message.rfind(bundle.string() + ": ", 0), 0u) << entry.name << ": " << message;
      EXPECT_NE(message.find(entry.problem), std::string::npos) << entry.name << ": " << message;
    }
  }

  fs::path renamed = scratch.root() / "plugins" / "Renamed.tbplugin";
  fs::copy(testPluginBundle(), renamed, fs::copy_options::recursive);
  // The bundle takes its name from its folder, yet the copy has no executable called Renamed: the
  // load succeeds only through the name in Info.plist.
  EXPECT_EQ(PluginBundle::load(renamed.string()).name(), "Renamed");
}

TEST(PluginBundleTest, ExceptionsFromEntryMessagesStayInThePlugin) {
  tbx_test::ScratchEnvironment scratch;
  HostSettings settings;
  // The test plug-in throws from its init message when it sees this version text, so a setting is
  // enough to bring about the failure.
  settings.versionText = "Tabrix Throw 1.0";
  PluginTestHarness throwingInit(settings);
  LoadedPlugin &refused = throwingInit.loadBundle(testPluginBundle().string());
  EXPECT_FALSE(refused.active);
  EXPECT_NE(refused.problem.find("failed to start: the plug-in threw an exception: init throws"),
            std::string::npos)
      << refused.problem;

  PluginTestHarness harness;
  LoadedPlugin &plugin = harness.loadBundle(testPluginBundle().string());
  ASSERT_TRUE(plugin.active);
  // The test plug-in throws for this string number. The host answers with an empty text, notes the
  // failure and keeps the plug-in active, as the evaluation below shows.
  EXPECT_EQ(harness.host().requestString(plugin, 200), "");
  EXPECT_NE(harness.host().lastPluginFailure().find("get-string throws"), std::string::npos);
  EXPECT_EQ(harness.evaluate("Test_Echo(1)").value.asText(), "1");
}

TEST(PluginBundleTest, WrongExtensionVersionIsRefused) {
  tbx_test::ScratchEnvironment scratch;
  HostSettings settings;
  // The plug-in refuses this extension version itself by answering -1 to init, where it answers 60
  // under the default settings. The host must then leave it inactive.
  settings.extensionVersion = 49;
  PluginTestHarness harness(settings);
  LoadedPlugin &plugin = harness.loadBundle(testPluginBundle().string());
  EXPECT_FALSE(plugin.active);
  EXPECT_NE(plugin.problem.find("refused to start (init answered -1)"), std::string::npos);
}

TEST(HostValueBridgeTest, Utf16RoundTrip) {
  // The samples cover UTF-8 sequences of one to four bytes; the four-byte one needs a surrogate
  // pair in UTF-16. The last is split into several literals because a hex escape takes all hex
  // digits that follow: "\xA9" joined to "cd" would be read as one escape.
  const std::string samples[] = {"",
                                 "plain",
                                 "caf\xC3\xA9",
                                 "\xE2\x82\xAC",
                                 "\xF0\x9F\x98\x80",
                                 "a\rb",
                                 "ab\xC3\xA9"
                                 "cd\xF0\x9F\x98\x80"
                                 "ef\xE2\x82\xAC"};
  for (const auto &sample : samples)
    EXPECT_EQ(utf8FromUtf16(utf16FromUtf8(sample)), sample);
  // A byte that cannot occur in UTF-8 becomes the replacement character U+FFFD, whose UTF-8 form
  // is the EF BF BD expected below.
  EXPECT_EQ(utf16FromUtf8("\xFF"), u"\xFFFD");
  // A lone surrogate is replaced too, whether a high one alone, a high one at the end of a text or
  // a low one at its start, and the characters around it are kept.
  EXPECT_EQ(utf8FromUtf16(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8FromUtf16(u"ab\xD800"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(utf8FromUtf16(u"\xDC00yz"), "\xEF\xBF\xBDyz");
}

} // namespace
} // namespace tbx_host
