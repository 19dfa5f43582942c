// The host's database: one SQLite file (or memory), its tables' current records and bound SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tbx_host {

// One cell or parameter as SQLite holds it.
struct DatabaseValue {
  enum class Type { Null, Integer, Real, Text, Blob };
  Type type = Type::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text; // UTF-8
  std::vector<uint8_t> blob;

  static DatabaseValue ofText(std::string value);
  static DatabaseValue ofInteger(int64_t value);
  static DatabaseValue ofReal(double value);
  static DatabaseValue ofBlob(std::vector<uint8_t> value);
};

using DatabaseRow = std::vector<DatabaseValue>;

// What a statement gave: rows, or SQLite's message when it failed.
struct DatabaseResult {
  bool succeeded = true;
  std::vector<DatabaseRow> rows;
  std::string errorText;
};

class HostDatabase {
public:
  enum class Opening { ExistingFile, CreateWhenMissing };

  // Opens the SQLite file at path, or a private in-memory database when path is empty (made by
  // the first statement). A missing file is created only when asked to. Throws
  // std::runtime_error naming the file and giving SQLite's reason when it is missing, cannot be
  // opened or is not a database.
  explicit HostDatabase(const std::string &path = {}, Opening opening = Opening::ExistingFile);
  ~HostDatabase();
  HostDatabase(const HostDatabase &) = delete;
  HostDatabase &operator=(const HostDatabase &) = delete;

  const std::string &path() const { return path_; }

  // Runs exactly one statement with its "?" parameters bound in order; never builds SQL text
  // from the values.
  DatabaseResult execute(const std::string &statement,
                         const std::vector<DatabaseValue> &parameters = {});

  // The user tables in the order they were created.
  std::vector<std::string> tableNames();

  // The table's name as stored, found without regard to case; empty when there is none.
  std::optional<std::string> findTable(const std::string &name);
  std::optional<std::string> findField(const std::string &table, const std::string &field);
  // The type a field was declared with, upper-cased ("DATE", "TEXT", ""); the host reads DATE,
  // TIME and TIMESTAMP (or DATETIME) fields as dates, times and timestamps.
  std::string declaredType(const std::string &table, const std::string &field);

  // The value of a field in the table's current record (its first record by row id); a table
  // without records gives a null value.
  DatabaseValue currentRecordValue(const std::string &table, const std::string &field);

  // 1 for a table that has records, 0 for an empty one.
  int64_t currentRecordNumber(const std::string &table);

private:
  sqlite3 *connection_ = nullptr; // null until the first statement for an in-memory database
  std::string path_;
};

// An SQL identifier in double quotes with inner quotes doubled.
std::string quoteIdentifier(const std::string &name);

} // namespace tbx_host
