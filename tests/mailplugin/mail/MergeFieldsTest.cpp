// Merge fields through the host stand-in, over a small SQLite database whose People table is
// the current layout's table.
#include "mailplugin/mail/MergeFields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/support/PeerProcess.h"

namespace {

namespace fs = std::filesystem;

std::string utf8(const ucstring &value) {
  return ucstringToUTF8String(value);
}

// Each test gets its own database, host and evaluation environment. The tests send lines through
// mergeLine, mergeText or cleanContainers and compare the results with the database row, the
// host's own answers, the debug log or the count of calls to F.
class MergeFieldsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path database = scratch.root() / "people.sqlite";
    // The People row holds a filled blob, an empty blob and a plain text, the three cases
    // cleanContainers must tell apart. The commit is needed: without it the inserted rows would be
    // rolled back when the script ends.
    const auto made = tbx_test::runPython(
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1] if len(sys.argv) > 1 else '" +
        database.string() +
        "')\n"
        "db.execute('create table People (First text, Last text, Photo blob, Logo blob, Title "
        "text)')\n"
        "db.execute(\"insert into People values ('Ada', 'Lovelace', x'89504e470d0a1a0a', x'', "
        "'Countess')\")\n"
        "db.execute('create table Invoices (Total real)')\n"
        "db.execute('insert into Invoices values (12.5)')\n"
        "db.commit()\n");
    // A fatal failure here skips the test body, but TearDown still runs, so it has to cope with a
    // harness that was never made.
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // The services and preference calls are shared by the whole process, so they are emptied here
    // and again in TearDown, lest one test see another's.
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    tbx_test::installTestPreferences();
    tbx_host::HostSettings settings;
    settings.databasePath = database.string();
    // Field names without a table are looked up here, so "First" becomes "People::First". Fields
    // of Invoices need their table name.
    settings.layoutTable = "People";
    harness = std::make_unique<tbx_host::PluginTestHarness>(settings);
    harness->linkPlugin("Mailvane_Plus", tbx_test::linkedMailEntry);
    // Goes through the host's call block, so it can only come after the harness is made.
    ASSERT_EQ(gTBX_ExternCallPtr->currentEnvironment(environment.get()), 0);
    // F records its calls: no field text may ever reach it.
    tbx_host::RegistryEntry recorder;
    recorder.name = "F";
    recorder.pluginId = 0x54455354;
    recorder.id = 1;
    // Captures the fixture by pointer. The host holding it is destroyed in TearDown, before the
    // fixture goes.
    recorder.invoker = [this](int16_t, const std::string &,
                              const std::vector<tbx_host::CalculationValue> &,
                              tbx_host::CalculationValue &result) {
      ++recordedCalls;
      result = tbx_host::CalculationValue::text("called");
      return tbx_host::HostErrorCode{};
    };
    harness->host().registry().add(recorder);
  }
  void TearDown() override {
    // Released before the harness, while the host's call block it was filled through still exists.
    environment.reset();
    harness.reset();
    // The host's call block is gone with the harness; later tests must not reach it.
    gTBX_ExternCallPtr = nullptr;
    pluginServices() = PluginServices();
    pluginPreferencesCalls() = PluginPreferencesCalls();
    tbx_test::testPreferences() = tbx_test::TestPreferences();
    // Some tests switch debug logging on; left on, it would carry over into later tests.
    setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  }
  std::string merge(const std::string &line) {
    return utf8(mergeLine(ucstringFromUTF8String(line), *environment));
  }
  // Evaluates directly in the host, past the merge code, to give an independent value to compare
  // with.
  std::string hostText(const std::string &calculation) {
    return harness->evaluate(calculation).value.asText();
  }

  // Declared first and so destroyed last: the database and the debug logs lie beneath it.
  tbx_test::ScratchEnvironment scratch{std::string("UTC")};
  std::unique_ptr<tbx_host::PluginTestHarness> harness;
  tbx::ExprEnvUniquePtr environment;
  int recordedCalls = 0;
};

TEST_F(MergeFieldsTest, FieldsShortcutsAndVariables) {
  harness->host().evaluator().setVariable("$name", tbx_host::CalculationValue::text("Var"));
  harness->host().evaluator().setVariable("$$name", tbx_host::CalculationValue::text("Global"));
  // The value looks like a merge field itself. It must come out as it is, which shows that merged
  // text is not scanned again.
  harness->host().evaluator().setVariable("$loop", tbx_host::CalculationValue::text("<<First>>"));
  struct Case {
    std::string line;
    std::string merged;
  };
  // Blank fields vanish and an opener without a closer stays. Escaped markers are matched in
  // either case, and "&LT;" comes out in lower case even when nothing is merged. An escaped opener
  // may pair with a plain closer and the reverse, but a fully escaped field is left alone when the
  // line also holds a plain one, as in the row with "<<Last>>".
  const Case cases[] = {
      {"Dear <<First>> <<Last>>, welcome.", "Dear Ada Lovelace, welcome."},
      {"<<  First  >>", "Ada"},
      {"a<<>>b<<   >>c", "abc"},
      {"<<$name>>/<<$$name>>", "Var/Global"},
      {"<<Invoices::Total>>", "12.5"},
      {"open << First", "open << First"},
      {"&LT;&LT;First", "&lt;&lt;First"},
      {"&lt;&lt;First&GT;&gt; in HTML", "Ada in HTML"},
      {"&lt;&lt;First&gt;&gt; and <<Last>>", "&lt;&lt;First&gt;&gt; and Lovelace"},
      {"<<$loop>>", "<<First>>"},
      {"mixed <<First&gt;&gt; tail", "mixed Ada tail"},
      {"mixed &lt;&lt;First>> tail", "mixed Ada tail"},
      {"end &lt;&lt;First>>", "end Ada"},
      {"end <<First&gt;&gt;", "end Ada"},
  };
  for (const Case &item : cases)
    EXPECT_EQ(merge(item.line), item.merged) << item.line;
  // The date and time as the host formats them (compared by form: the clock moves on).
  EXPECT_TRUE(
      std::regex_match(merge("<<//>>"), std::regex("[0-9]{1,4}[/.-][0-9]{1,2}[/.-][0-9]{1,4}")))
      << merge("<<//>>");
  EXPECT_TRUE(std::regex_match(merge("<<::>>"), std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}")))
      << merge("<<::>>");
  // These shortcuts have to agree with whatever the host itself answers, so no fixed value is
  // written here.
  EXPECT_EQ(merge("<<||>>"), hostText("Get(UserName)"));
  EXPECT_EQ(merge("<<@@>>"), hostText("Get(RecordNumber)"));
}

TEST_F(MergeFieldsTest, MisspeltFieldsLeaveTheirErrorMarker) {
  ucstring value;
  // Evaluates the calculation that the marker is expected to quote, so the test follows the host's
  // own error wording.
  const ucstring hostError =
      envEvaluate(*environment, "GetField(\"People::Frist\")"_uc, &value, true, nullptr);
  ASSERT_FALSE(hostError.empty());
  // Only the misspelt field becomes a marker; the rest of the line is still merged.
  EXPECT_EQ(merge("a <<Frist>> b <<Last>>"),
            "a <<Error Evaluating \"GetField(\"People::Frist\")\": " + utf8(hostError) +
                ">> b Lovelace");
  // A text starting with "$" that is not a plain variable name gets this message instead of being
  // evaluated, so F is not called.
  EXPECT_EQ(merge("<<$a & F(\"x\")>>"),
            "<<Error Evaluating \"$a & F(\"x\")\": A merge field that begins with $ must be a "
            "variable name.>>");
  EXPECT_EQ(recordedCalls, 0);
}

// Pasted unescaped into GetField("People::..."), the text x") & F("y would close the literal and
// turn into a second call, GetField("People::x") & F("y"). Each text here must stay a mere field
// name.
TEST_F(MergeFieldsTest, FieldTextsCannotAddCalculations) {
  const std::string texts[] = {
      "Fi\"rst",       "Fi\\rst", "Fi\xC2\xB6rst", "x\") & F(\"y", "People::First\") & F(\"",
      "$a & F(\"x\")", "F(\"z\")"};
  for (const std::string &field : texts) {
    SCOPED_TRACE(field);
    // The merged line is ignored; what counts is whether F was called.
    merge("<<" + field + ">>");
    // The literal the host receives reads back as exactly the field text.
    EXPECT_EQ(hostText(utf8(hostTextLiteral(ucstringFromUTF8String(field)))), field);
  }
  EXPECT_EQ(recordedCalls, 0);
  // Shows that the zero above means something, since F is registered and can be called. It has to
  // come last because it raises the count.
  EXPECT_EQ(hostText("F(\"direct\")"), "called") << "F itself works";
}

// The injected failure makes mergeLine log a message when it asks for the layout's table name, so
// the log tells whether the host was asked.
TEST_F(MergeFieldsTest, MergeTextCallsTheHostOnlyForLinesWithFields) {
  const fs::path logs = scratch.home() / "Desktop" / "Mailvane Plus Debug Logs";
  setDebugMode(debugModeOn, "Mailvane Plus"_uc, "6.0.0"_uc, "6.0.0"_uc);
  tbx_host::CalculationOutcome failure;
  failure.error = static_cast<tbx_host::HostErrorCode>(1200);
  harness->injectGetFunctionAnswer(1061, failure);
  auto logged = [&] {
    std::string all;
    // With an error code, a log folder that does not exist yet reads as empty instead of throwing.
    std::error_code failure;
    for (const auto &entry : fs::directory_iterator(logs, failure))
      all += tbx_test::readFile(entry.path());
    return all.find("mergeLine: Couldn't get LayoutTableName") != std::string::npos;
  };
  // Empty lines, lines with only a closer, and a null list must all pass without that request.
  ucstringlist empty = {""_uc, ""_uc};
  mergeText(&empty, *environment);
  ucstringlist plain = {"no fields here"_uc, "> just >>"_uc};
  mergeText(&plain, *environment);
  mergeText(nullptr, *environment);
  EXPECT_FALSE(logged()) << "no host call without an opener";
  ucstringlist withField = {"x <<First>>"_uc};
  mergeText(&withField, *environment);
  EXPECT_TRUE(logged());
  EXPECT_EQ(withField, ucstringlist{"x <<First>>"_uc}) << "unchanged without the table name";
}

// Only a filled container counts as good; the others go to the second list with their reason, and
// a blank name goes to neither.
TEST_F(MergeFieldsTest, ContainersSortedByContent) {
  ucstringlist good;
  ucstringlist bad;
  cleanContainers({"Photo"_uc, "Logo"_uc, "Title"_uc, ""_uc}, *environment, &good, &bad);
  EXPECT_EQ(good, ucstringlist{"Photo"_uc});
  EXPECT_EQ(bad,
            (ucstringlist{"Container was empty: Logo"_uc, "Field was not a container: Title"_uc}));
  // The list is not cleared first: with only a blank name given, the earlier entry stays.
  good = {"kept"_uc};
  cleanContainers({""_uc}, *environment, &good, &bad);
  EXPECT_EQ(good, ucstringlist{"kept"_uc});

  const fs::path logs = scratch.home() / "Desktop" / "Mailvane Plus Debug Logs";
  setDebugMode(debugModeOn, "Mailvane Plus"_uc, "6.0.0"_uc, "6.0.0"_uc);
  // Without a list for the good containers the call must return and leave a message in the log.
  cleanContainers({"Photo"_uc}, *environment, nullptr, &bad);
  std::string all;
  for (const auto &entry : fs::directory_iterator(logs))
    all += tbx_test::readFile(entry.path());
  EXPECT_NE(all.find("cleanContainers: goodContainers list is null."), std::string::npos);
}

// The seed is fixed and the generator's sequence is set by the C++ standard, so a failing round
// comes back on the next run. Neighbouring pieces also form new markers, such as "<" twice giving
// "<<".
TEST_F(MergeFieldsTest, SeededFuzzOfMixedMarkers) {
  std::mt19937 random(77);
  const std::vector<std::string> pieces = {"<<",   ">>",    "&lt;&lt;", "&gt;&gt;", "&LT;",
                                           "&gt;", "First", "Last",     " ",        "$",
                                           "::",   "x",     "<",        ">"};
  for (int round = 0; round < 400; ++round) {
    std::string line;
    // Between 0 and 11 pieces, so empty lines occur too.
    const size_t count = random() % 12;
    for (size_t index = 0; index < count; ++index)
      line += pieces[random() % pieces.size()];
    // No result is compared: a round passes if the merge returns.
    merge(line);
  }
  EXPECT_EQ(recordedCalls, 0);
}

} // namespace
