// SQL through the host's database: bound parameters, one statement at a time, SQLite's errors.
#include "host/app/HostDatabase.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tbx_host {
namespace {

TEST(HostDatabaseTest, ParametersAreBoundNotSpliced) {
  HostDatabase database;
  ASSERT_TRUE(database.execute("CREATE TABLE People (Name TEXT, Data BLOB)").succeeded);
  // Spliced into the statement, this text would close the quoted value and start a second
  // statement. Bound, it is stored and found as it stands.
  const std::string hostile = "x'); DROP TABLE People; --";
  ASSERT_TRUE(database
                  .execute("INSERT INTO People VALUES (?, ?)",
                           {DatabaseValue::ofText(hostile), DatabaseValue::ofBlob({0, 1, 255})})
                  .succeeded);
  // Parameters fill the placeholders in the order they appear in the statement: 5 becomes the
  // third result column and the text is compared with Name.
  DatabaseResult result =
      database.execute("SELECT Name, Data, ? FROM People WHERE Name = ?",
                       {DatabaseValue::ofInteger(5), DatabaseValue::ofText(hostile)});
  ASSERT_TRUE(result.succeeded) << result.errorText;
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0][0].text, hostile);
  EXPECT_EQ(result.rows[0][1].blob, (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(result.rows[0][2].integer, 5);
}

TEST(HostDatabaseTest, FailuresComeBackWithSqliteText) {
  HostDatabase database;
  struct Case {
    const char *statement;
    std::vector<DatabaseValue> parameters;
    // Only a part of the error text, so SQLite may put its own words around it.
    const char *expected;
  } cases[] = {
      {"SELEKT 1", {}, "syntax error"},
      {"SELECT * FROM Missing", {}, "no such table: Missing"},
      {"SELECT ?", {}, "takes 1 parameters but 0 were given"},
      {"SELECT 1; DROP TABLE x", {}, "only one SQL statement"},
      {"", {}, "holds no statement"},
  };
  // One database serves all cases, so a failed statement must also leave it usable for the next
  // and for the check after the loop.
  for (const auto &entry : cases) {
    DatabaseResult result = database.execute(entry.statement, entry.parameters);
    EXPECT_FALSE(result.succeeded) << entry.statement;
    EXPECT_NE(result.errorText.find(entry.expected), std::string::npos)
        << entry.statement << ": " << result.errorText;
  }
  // A comment after the semicolon is not a second statement, unlike the DROP in the cases above.
  EXPECT_TRUE(database.execute("SELECT 1; -- comment\n").succeeded);
}

TEST(HostDatabaseTest, FileDatabaseKeepsItsData) {
  tbx_test::ScratchEnvironment scratch;
  auto path = scratch.temporary() / "host-database-test.sqlite";
  {
    // The inner block destroys this database before the file is opened again, so the values read
    // below come from the file and not from an open connection.
    HostDatabase database(path.string(), HostDatabase::Opening::CreateWhenMissing);
    ASSERT_TRUE(database.execute("CREATE TABLE T (V)").succeeded);
    ASSERT_TRUE(
        database.execute("INSERT INTO T VALUES (?)", {DatabaseValue::ofReal(2.5)}).succeeded);
  }
  // Opened without CreateWhenMissing, which succeeds only because the file now exists.
  HostDatabase reopened(path.string());
  EXPECT_EQ(reopened.tableNames(), std::vector<std::string>{"T"});
  EXPECT_EQ(reopened.currentRecordValue("T", "V").real, 2.5);
  // CreateWhenMissing makes the file but not the folder above it.
  EXPECT_THROW(
      HostDatabase("/nonexistent-folder/x.sqlite", HostDatabase::Opening::CreateWhenMissing),
      std::runtime_error);
}

// A missing file is refused unless creating it was asked for, and a damaged file is refused with
// SQLite's reason instead of reading as a database without tables; neither file is changed.
TEST(HostDatabaseTest, MissingAndDamagedFilesAreRefusedNamingTheFile) {
  tbx_test::ScratchEnvironment scratch;
  auto missing = scratch.temporary() / "mistyped.sqlite";
  auto damaged = scratch.temporary() / "damaged.sqlite";
  // SQLite files begin with a fixed header text, which a run of x lacks, so the content is
  // recognised as foreign.
  std::string garbage(4096, 'x');
  tbx_test::writeFile(damaged, garbage);

  struct Case {
    std::filesystem::path path;
    const char *reason;
  } cases[] = {
      {missing, "there is no such file"},
      {damaged, "file is not a database"},
  };
  for (const auto &entry : cases) {
    try {
      HostDatabase database(entry.path.string());
      // Reached only if the constructor did not throw; without it an accepted file would pass
      // unnoticed.
      ADD_FAILURE() << entry.path << " was opened";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()),
                "cannot open the database " + entry.path.string() + ": " + entry.reason);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(tbx_test::readFile(damaged), garbage);

  // The path refused above now opens, so the way of opening alone makes the difference. The file
  // exists even though no table was created.
  HostDatabase created(missing.string(), HostDatabase::Opening::CreateWhenMissing);
  EXPECT_TRUE(created.tableNames().empty());
  EXPECT_TRUE(std::filesystem::exists(missing));
}

} // namespace
} // namespace tbx_host
