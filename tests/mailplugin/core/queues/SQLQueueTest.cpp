// Statements run through the host's SQLite database, schema-change detection and the idle queue.
#include "mailplugin/core/SQLQueue.h"

#include <gtest/gtest.h>

#include <regex>

#include "host/app/testing/PluginTestHarness.h"
#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginConfig.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// Runs SQL through sqlExecuteSQL against the host's SQLite database and checks the rows, error
// texts and the queue worked off on idle. The fixture brings up the configuration before each test
// and takes it down afterwards; the queue lives in that configuration, in the variable SQLQueue. A
// statement either runs at once and fills the output array, or is queued and later run by
// sqlProcessQueue, one per call. Tests look at the queue through a copy taken under the
// configuration lock, and hold the same lock when they change an item themselves.
class SQLQueueTest : public ::testing::Test {
protected:
  void SetUp() override { start(57, "Tabrix 16.0.1"); }
  void TearDown() override { stop(); }
  // Kept apart from SetUp so that a test can stop and start again as another host version. The
  // library's configuration comes up before the plug-in's, and stop takes them down the other way
  // round.
  void start(int16_t apiVersion, const std::string &versionText) {
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(apiVersion, 0, u(versionText));
  }
  void stop() {
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
  }

  // By default this runs the statement at once, even one that changes the schema; only runNow =
  // false or forceQueue = true sends it to the queue. The returned text is the error, empty on
  // success.
  ucstring run(const std::string &statement, HLXVariableArray &output, int16_t *code = nullptr,
               bool runNow = true, bool forceQueue = false, ucstring *queueID = nullptr) {
    tbx::DataVectUniquePtr parameters;
    return sqlExecuteSQL(*environment, u(""), u(statement), *parameters, &output, runNow,
                         forceQueue, code, queueID, false);
  }

  // The queue's items; read under the lock.
  HLXVariableArray queueItems() {
    EXPECT_TRUE(lockPluginConfigLock(1000).empty());
    HLXVariableList::const_iterator queue;
    EXPECT_TRUE(getPluginConfigVar(u("SQLQueue"), &queue).empty());
    // The array is copied before the lock is released, so the result is a snapshot: it does not
    // show items that complete later, and tests fetch it anew after each run.
    HLXVariableArray items(queue->arrayValue());
    unlockPluginConfigLock();
    return items;
  }

  static std::string member(const HLXVariable &item, const std::string &name) {
    HLXVariableList::const_iterator position;
    // The marker keeps a member that does not exist apart from one that exists but is empty.
    if (!item.arrayValue().variableWithName(u(name), &position))
      return "<missing>";
    return utf8(position->variableAsString(lineEndingCR));
  }

  // Members are built in this order and destroyed in reverse, so the host is there for the whole
  // life of the environment. Swapping the two lines would break that.
  tbx_host::PluginTestHarness harness;
  tbx::ExprEnvUniquePtr environment;
};

TEST_F(SQLQueueTest, RowsBecomeNumberedArraysOfCells) {
  HLXVariableArray output;
  EXPECT_EQ(utf8(run("CREATE TABLE t (a INTEGER, b TEXT, c REAL)", output)), "");
  // Statements that return no rows succeed with an empty array, not with a row count.
  EXPECT_TRUE(output.variableArray().empty());
  EXPECT_EQ(utf8(run("INSERT INTO t VALUES (1, 'one', 1.5), (2, 'two', 2.5)", output)), "");
  EXPECT_TRUE(output.variableArray().empty());

  // Starts at -1 so that the 0 checked below must have been written by the call.
  int16_t code = -1;
  EXPECT_EQ(utf8(run("SELECT a, b, c FROM t ORDER BY a", output, &code)), "");
  EXPECT_EQ(code, 0);
  // The loops index a fixed 2 by 3 table, so the sizes of the rows and of the cells are asserted
  // before it is read.
  ASSERT_EQ(output.variableArray().size(), 2u);
  const char *expected[2][3] = {{"1", "one", "1.5"}, {"2", "two", "2.5"}};
  int rowIndex = 0;
  for (const HLXVariable &row : output.variableArray()) {
    // Rows and cells are named by position, counted from zero: "#0", "#1". Column names from the
    // SELECT are not carried over.
    EXPECT_EQ(utf8(row.name()), "#" + std::to_string(rowIndex));
    ASSERT_EQ(row.type(), varTypeArray);
    ASSERT_EQ(row.arrayValue().variableArray().size(), 3u);
    int column = 0;
    for (const HLXVariable &cell : row.arrayValue().variableArray()) {
      EXPECT_EQ(utf8(cell.name()), "#" + std::to_string(column));
      EXPECT_EQ(utf8(cell.variableAsString(lineEndingCR)), expected[rowIndex][column]);
      ++column;
    }
    ++rowIndex;
  }
}

TEST_F(SQLQueueTest, ParametersAreBoundNeverSpliced) {
  HLXVariableArray output;
  ASSERT_EQ(utf8(run("CREATE TABLE people (name TEXT)", output)), "");
  HLXVariableArray values;
  // The text would end the statement and drop the table if it were pasted into the SQL. As a bound
  // value it is only data.
  values.addStringVariable(u(""), u("O'Brien'); DROP TABLE people; --"), true);
  values.addIntegerVariable(u(""), int64_t(7), true);
  tbx::DataVectUniquePtr parameters;
  sqlHLXVariableArrayToDataVect(values, *parameters, false);
  ASSERT_EQ(parameters->Size(), 2u);
  // The two placeholders are joined by SQLite's || operator, so the text and the number 7 end up
  // as one string ending in "--7". That shows both values were bound, and in order.
  EXPECT_EQ(utf8(sqlExecuteSQL(*environment, u(" "), u("INSERT INTO people VALUES (? || ?)"),
                               *parameters, &output, true, false, nullptr, nullptr, false)),
            "");
  EXPECT_EQ(utf8(run("SELECT name FROM people", output)), "");
  ASSERT_EQ(output.variableArray().size(), 1u);
  EXPECT_EQ(utf8(output.variableArray().front().arrayValue().variableArray().front().stringValue()),
            "O'Brien'); DROP TABLE people; --7");

  HLXVariableArray back;
  sqlDataVectToHLXVariableArray(*parameters, &back);
  ASSERT_EQ(back.variableArray().size(), 2u);
  EXPECT_EQ(utf8(back.variableArray().back().variableAsString(lineEndingCR)), "7");
  EXPECT_EQ(utf8(back.variableArray().back().name()), "");
}

// A text holding a NUL goes into the database and comes back whole, never cut at the NUL.
TEST_F(SQLQueueTest, ATextHoldingNULComesBackWhole) {
  HLXVariableArray output;
  ASSERT_EQ(utf8(run("CREATE TABLE notes (text TEXT)", output)), "");
  // 13 characters, the NUL and 15 more make 29. The length is given explicitly because std::string
  // would otherwise stop at the NUL.
  const ucstring whole = u(std::string("a@example.org\0, b@example.org", 29));
  HLXVariableArray values;
  values.addStringVariable(ucstring(), whole, true);
  tbx::DataVectUniquePtr parameters;
  sqlHLXVariableArrayToDataVect(values, *parameters, false);
  // The conversion is checked there and back without the database first, so a text cut short can
  // be traced to the conversion or to the SQL run.
  HLXVariableArray back;
  sqlDataVectToHLXVariableArray(*parameters, &back);
  ASSERT_EQ(back.variableArray().size(), 1u);
  EXPECT_EQ(back.variableArray().front().stringValue(), whole);
  ASSERT_EQ(utf8(sqlExecuteSQL(*environment, u(""), u("INSERT INTO notes VALUES (?)"), *parameters,
                               &output, true, false, nullptr, nullptr, false)),
            "");
  // SQLite counts a text only up to its NUL; its bytes count whole.
  ASSERT_EQ(utf8(run("SELECT text, length(CAST(text AS BLOB)) FROM notes", output)), "");
  ASSERT_EQ(output.variableArray().size(), 1u);
  const HLXVariableList &cells = output.variableArray().front().arrayValue().variableArray();
  EXPECT_EQ(cells.front().stringValue(), whole);
  // The address text is plain ASCII, one byte per character in the database, so the byte count
  // equals the 29 characters put in.
  EXPECT_EQ(utf8(cells.back().variableAsString(lineEndingCR)), "29");
}

TEST_F(SQLQueueTest, FailuresGiveTheirTexts) {
  HLXVariableArray output;
  // A leftover entry is planted so that the check for an empty array proves that a failed run
  // clears old output.
  output.addStringVariable(u("left"), u("over"));
  int16_t code = 0;
  const std::string error = utf8(run("SELECT * FROM missing", output, &code));
  // rfind with position 0 can match only at the start, so the result 0 means "begins with". The
  // rest of the text comes from the database and is checked only for the table's name.
  EXPECT_EQ(error.rfind("Error Executing SQL; Tabrix Error: ", 0), 0u) << error;
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_NE(code, 0);
  EXPECT_TRUE(output.variableArray().empty());

  EXPECT_EQ(utf8(run("", output)), "You must specify an SQL Expression.");
  tbx::DataVectUniquePtr parameters;
  EXPECT_EQ(utf8(sqlExecuteSQL(*environment, u(""), u("SELECT 1"), *parameters, nullptr, true,
                               false, nullptr, nullptr, false)),
            "Output Variable is NULL.");
}

TEST_F(SQLQueueTest, OldHostsCannotRunStatements) {
  // SetUp has already started version 57, so that has to be shut down before the older host is set
  // up.
  stop();
  start(51, "Tabrix 8.0v1");
  HLXVariableArray output;
  int16_t code = 0;
  EXPECT_EQ(utf8(run("SELECT 1", output, &code)),
            "Error Executing SQL; Tabrix Error: Function referred to is not supported in this "
            "context (1225)");
  // The code handed back is the same number that the text shows in parentheses.
  EXPECT_EQ(code, 1225);
}

TEST(SQLSchemaChangeTest, KeywordsBeforeTableOrIndex) {
  // The table pins down a search for keywords, not a parse of the SQL. The words count even inside
  // a quoted string, DROP VIEW does not count, a comment between the two words hides them, and a
  // no-break space separates them like an ordinary one.
  struct Case {
    const char *statement;
    bool schemaChange;
  } cases[] = {
      {"create table t (a int)", true},
      {"CREATE TEMPORARY TABLE t (a INT)", true},
      {"DROP TABLE IF EXISTS t", true},
      {"ALTER TABLE t ADD c INT", true},
      {"CREATE UNIQUE INDEX i ON t(a)", true},
      {"SELECT * FROM t", false},
      {"DROP VIEW v", false},
      {"CREATE/**/TABLE t", false},
      {"select 'drop table'", true},
      {"SELECT a FROM aaaaaaa, TABLE t", false},
      {"CREATE INDEX i ON xxxxxxxx TABLE", true},
      {"DROP\u00a0TABLE t", true},
  };
  for (const Case &test : cases)
    EXPECT_EQ(sqlQueryIsSchemaChangeSQL(ucstringFromUTF8String(test.statement, false)),
              test.schemaChange)
        << test.statement;
}

TEST(SQLQueueIDTest, Format) {
  HLXDateTime moment;
  // The values are year, month, day, hour, minute, second and millisecond; the last does not
  // appear in the id.
  moment.encodeDateTime({2019, 3, 7, 14, 5, 9, 0});
  EXPECT_EQ(utf8(sqlQueueIDFor(moment, 4711)), "SQL-2019_03_07-14_05_09-004711");
  // Six digits are a minimum for the last part: 4711 is padded to 004711, while a longer number is
  // written whole and not cut.
  EXPECT_EQ(utf8(sqlQueueIDFor(moment, 12345678)), "SQL-2019_03_07-14_05_09-12345678");
}

TEST_F(SQLQueueTest, SchemaChangesAreQueuedAndRunInOrderOnePerIdle) {
  HLXVariableArray output;
  ucstring firstID;
  // CREATE TABLE changes the schema and may not run now, so it is queued. That counts as success:
  // the error text is empty, the output says so in a single entry, and firstID receives a
  // generated id.
  EXPECT_EQ(utf8(run("CREATE TABLE q (a INTEGER)", output, nullptr, false, false, &firstID)), "");
  ASSERT_EQ(output.variableArray().size(), 1u);
  EXPECT_EQ(utf8(output.variableArray().front().stringValue()), "SQL Queued.");
  // The time in the id is the current one, so only its shape can be checked.
  EXPECT_TRUE(
      std::regex_match(utf8(firstID), std::regex(R"(SQL-\d{4}_\d\d_\d\d-\d\d_\d\d_\d\d-\d{6,})")))
      << utf8(firstID);

  // An INSERT would run directly, and runNow is even true here; forceQueue overrides both. An id
  // that the caller supplies is kept.
  ucstring secondID = u("second");
  EXPECT_EQ(utf8(run("INSERT INTO q VALUES (42)", output, nullptr, true, true, &secondID)), "");
  EXPECT_EQ(utf8(secondID), "second");
  // Not run yet: the table does not exist.
  EXPECT_NE(utf8(run("SELECT a FROM q", output)), "");

  // True means that an item was run. Only the first one may be complete now, since one call
  // handles a single item, and the second has no result member until its turn.
  EXPECT_TRUE(sqlProcessQueue(*environment));
  HLXVariableArray items = queueItems();
  ASSERT_EQ(items.variableArray().size(), 2u);
  EXPECT_EQ(member(items.variableArray().front(), "complete"), "1");
  EXPECT_EQ(member(items.variableArray().front(), "resultCode"), "0");
  EXPECT_EQ(member(items.variableArray().back(), "complete"), "0");
  EXPECT_EQ(member(items.variableArray().back(), "result"), "<missing>");

  // The INSERT can succeed only because the CREATE ran before it. With nothing left pending, the
  // next call answers false.
  EXPECT_TRUE(sqlProcessQueue(*environment));
  EXPECT_FALSE(sqlProcessQueue(*environment));
  EXPECT_EQ(utf8(run("SELECT a FROM q", output)), "");
  ASSERT_EQ(output.variableArray().size(), 1u);
  EXPECT_EQ(member(output.variableArray().front(), "#0"), "42");

  HLXVariableArray after = queueItems();
  EXPECT_EQ(member(after.variableArray().back(), "complete"), "1");
  // The iterator points into the copy, so the copy needs a name that keeps it alive through the
  // type check below.
  HLXVariableList::const_iterator stamp;
  EXPECT_TRUE(
      after.variableArray().back().arrayValue().variableWithName(u("completeTimestamp"), &stamp));
  EXPECT_EQ(stamp->type(), varTypeDate);
}

TEST_F(SQLQueueTest, PendingItemsBeforeACompletedOneAreNeverChosen) {
  HLXVariableArray none;
  // The id is passed by pointer, and one that is already filled in becomes the name of the item,
  // which is how B is found again further down.
  ucstring id = u("A");
  sqlAddToQueue(u("CREATE TABLE a (x)"), u(""), none, &id, false);
  id = u("B");
  sqlAddToQueue(u("CREATE TABLE b (x)"), u(""), none, &id, false);
  id = u("C");
  sqlAddToQueue(u("CREATE TABLE c (x)"), u(""), none, &id, false);
  ASSERT_TRUE(lockPluginConfigLock(1000).empty());
  HLXVariableList::iterator queue;
  ASSERT_TRUE(getMutablePluginConfigVar(u("SQLQueue"), &queue).empty());
  HLXVariableList::iterator b;
  ASSERT_TRUE(queue->mutableArrayValue().mutableVariableWithName(u("B"), &b));
  // Completing B by hand gives the order A pending, B complete, C pending, which running the queue
  // from the front would not produce.
  b->mutableArrayValue().setIntegerVariable(u("complete"), int64_t(1));
  unlockPluginConfigLock();

  // The search picks up after the last completed item: C is run, and the second call answers false
  // although A is still waiting. The checks below confirm it with A at 0 and C at 1.
  EXPECT_TRUE(sqlProcessQueue(*environment));
  EXPECT_FALSE(sqlProcessQueue(*environment));
  HLXVariableArray items = queueItems();
  EXPECT_EQ(member(items.variableArray().front(), "complete"), "0");
  EXPECT_EQ(member(items.variableArray().back(), "complete"), "1");

  // An id with a character forbidden in names is refused.
  id = u("bad;id");
  sqlAddToQueue(u("SELECT 1"), u(""), none, &id, false);
  // Still three items, A, B and C, so the refused one left no trace in the queue.
  EXPECT_EQ(queueItems().variableArray().size(), 3u);
}

TEST_F(SQLQueueTest, AFailedRunIsRecordedAndNotRetried) {
  HLXVariableArray none;
  // With an empty id the call fills in a generated one, which the name check below compares with
  // the stored item.
  ucstring id;
  sqlAddToQueue(u("SELECT * FROM nowhere"), u(" "), none, &id, false);
  EXPECT_TRUE(sqlProcessQueue(*environment));
  // A failed item counts as complete, so it is not picked again and cannot block the ones behind
  // it.
  EXPECT_FALSE(sqlProcessQueue(*environment));
  const HLXVariableArray items = queueItems();
  const HLXVariable &item = items.variableArray().front();
  EXPECT_EQ(utf8(item.name()), utf8(id));
  EXPECT_NE(member(item, "resultCode"), "0");
  HLXVariableList::const_iterator result;
  ASSERT_TRUE(item.arrayValue().variableWithName(u("result"), &result));
  // The result of a failed run is an array with one entry, the error text, in the place where a
  // successful SELECT would have its rows.
  ASSERT_EQ(result->arrayValue().variableArray().size(), 1u);
  EXPECT_EQ(utf8(result->arrayValue().variableArray().front().stringValue())
                .rfind("Error Executing SQL; Tabrix Error: ", 0),
            0u);
}

} // namespace
