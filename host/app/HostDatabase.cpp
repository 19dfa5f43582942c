// SQLite behind the host's fields and its SQL interface, with every value bound.
#include "host/app/HostDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tbx_host {

// Runs SQL on one SQLite connection and carries each cell and parameter as a DatabaseValue, whose
// type tag says which member holds the data while the others keep their defaults. The schema and
// record lookups all go through execute, which prepares, binds, steps and copies the rows out
// before the statement is finalized, so a result outlives its statement. execute reports failure
// in its result; the constructor and currentRecordValue throw std::runtime_error instead, and the
// other lookups answer a failed query as if nothing had been found.
DatabaseValue DatabaseValue::ofText(std::string value) {
  DatabaseValue result;
  result.type = Type::Text;
  result.text = std::move(value);
  return result;
}

DatabaseValue DatabaseValue::ofInteger(int64_t value) {
  DatabaseValue result;
  result.type = Type::Integer;
  result.integer = value;
  return result;
}

DatabaseValue DatabaseValue::ofReal(double value) {
  DatabaseValue result;
  result.type = Type::Real;
  result.real = value;
  return result;
}

DatabaseValue DatabaseValue::ofBlob(std::vector<uint8_t> value) {
  DatabaseValue result;
  result.type = Type::Blob;
  result.blob = std::move(value);
  return result;
}

namespace {

// Finalizes the statement on each way out of execute. SQLite refuses to close a connection that
// still has unfinalized statements, so the destructor depends on this.
struct StatementCloser {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Tells whether the text behind the first statement holds nothing more to run: blanks, semicolons
// and "--" comments pass, anything else counts as a second statement.
bool onlySpaceOrComments(const char *tail) {
  while (*tail) {
    // The cast matters because std::isspace is undefined for negative values, which UTF-8 bytes
    // can give as plain char.
    if (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';') {
      ++tail;
    } else if (tail[0] == '-' && tail[1] == '-') {
      // Stops at the newline, which the outer loop then skips as space; a comment may also run to
      // the end of the text.
      while (*tail && *tail != '\n')
        ++tail;
    } else {
      return false;
    }
  }
  return true;
}

// Copies one cell of the current row. SQLite's text and blob pointers last only until the next
// step or finalize, so the bytes must be taken here.
DatabaseValue columnValue(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
  case SQLITE_INTEGER:
    return DatabaseValue::ofInteger(sqlite3_column_int64(statement, column));
  case SQLITE_FLOAT:
    return DatabaseValue::ofReal(sqlite3_column_double(statement, column));
  case SQLITE_TEXT: {
    // The text is fetched before its byte count, since fetching may convert it to UTF-8 and so
    // change the length. Giving the length keeps zero bytes inside the text.
    auto text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return DatabaseValue::ofText(std::string(text, sqlite3_column_bytes(statement, column)));
  }
  case SQLITE_BLOB: {
    auto bytes = static_cast<const uint8_t *>(sqlite3_column_blob(statement, column));
    int size = sqlite3_column_bytes(statement, column);
    return DatabaseValue::ofBlob(std::vector<uint8_t>(bytes, bytes + size));
  }
  default:
    return {};
  }
}

// Binds one value at a 1-based index and returns SQLite's status. SQLITE_TRANSIENT makes SQLite
// copy text and blob bytes during the call.
int bindValue(sqlite3_stmt *statement, int index, const DatabaseValue &value) {
  switch (value.type) {
  case DatabaseValue::Type::Integer:
    return sqlite3_bind_int64(statement, index, value.integer);
  case DatabaseValue::Type::Real:
    return sqlite3_bind_double(statement, index, value.real);
  case DatabaseValue::Type::Text:
    return sqlite3_bind_text(statement, index, value.text.data(),
                             static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
  case DatabaseValue::Type::Blob:
    return sqlite3_bind_blob(statement, index, value.blob.data(),
                             static_cast<int>(value.blob.size()), SQLITE_TRANSIENT);
  case DatabaseValue::Type::Null:
    break;
  }
  return sqlite3_bind_null(statement, index);
}

} // namespace

std::string quoteIdentifier(const std::string &name) {
  std::string quoted = "\"";
  for (char character : name) {
    quoted += character;
    // An inner quote is written twice so that it cannot end the identifier: a"b becomes "a""b".
    if (character == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

HostDatabase::HostDatabase(const std::string &path, Opening opening) : path_(path) {
  // The private in-memory database is opened by the first statement: a run that never reaches
  // SQL spares SQLite's start, a fifth of a million instructions and a score of fresh pages.
  if (path.empty())
    return;
  std::error_code ignored;
  // With the error_code overload a path that cannot be examined counts as missing instead of
  // raising a filesystem exception.
  if (opening == Opening::ExistingFile && !std::filesystem::exists(path, ignored))
    throw std::runtime_error("cannot open the database " + path + ": there is no such file");
  int flags = SQLITE_OPEN_READWRITE;
  if (opening == Opening::CreateWhenMissing)
    flags |= SQLITE_OPEN_CREATE;
  int status = sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr);
  // SQLite reads the file's header only when first asked; a damaged file is refused here rather
  // than looking like a database without tables.
  if (status == SQLITE_OK)
    status =
        sqlite3_exec(connection_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (status != SQLITE_OK) {
    // SQLite may hand back a connection even when opening failed, and its message belongs to that
    // connection. The text is therefore copied before the close, which must happen here because
    // the destructor does not run when a constructor throws.
    std::string message = connection_ ? sqlite3_errmsg(connection_) : sqlite3_errstr(status);
    sqlite3_close(connection_);
    connection_ = nullptr;
    throw std::runtime_error("cannot open the database " + path + ": " + message);
  }
}

HostDatabase::~HostDatabase() {
  // Closing a null connection does nothing, which covers an in-memory database that was never
  // used.
  sqlite3_close(connection_);
}

DatabaseResult HostDatabase::execute(const std::string &statementText,
                                     const std::vector<DatabaseValue> &parameters) {
  DatabaseResult result;
  // Discards rows already gathered, so a failed result never carries part of an answer. The
  // message is copied into the argument while the statement and connection are still alive.
  auto fail = [&](std::string text) {
    result.succeeded = false;
    result.rows.clear();
    result.errorText = std::move(text);
    return result;
  };

  // Only an empty path leaves the connection null. Once opened it is kept, so tables made by one
  // call are there for the next.
  if (connection_ == nullptr) {
    const int status = sqlite3_open_v2(":memory:", &connection_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
      std::string message = connection_ ? sqlite3_errmsg(connection_) : sqlite3_errstr(status);
      sqlite3_close(connection_);
      connection_ = nullptr;
      return fail("cannot open the database :memory:: " + message);
    }
  }
  sqlite3_stmt *prepared = nullptr;
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(connection_, statementText.c_str(), static_cast<int>(statementText.size()),
                         &prepared, &tail) != SQLITE_OK)
    return fail(sqlite3_errmsg(connection_));
  Statement statement(prepared);
  // Preparing empty text or a lone comment succeeds but yields a null statement.
  if (!statement)
    return fail("the SQL text holds no statement");
  if (tail && !onlySpaceOrComments(tail))
    return fail("only one SQL statement can be run at a time");

  int expected = sqlite3_bind_parameter_count(statement.get());
  // SQLite would treat an unbound parameter as NULL without complaint, so a wrong count is refused
  // before anything runs.
  if (expected != static_cast<int>(parameters.size()))
    return fail("the statement takes " + std::to_string(expected) + " parameters but " +
                std::to_string(parameters.size()) + " were given");
  for (int index = 0; index < expected; ++index) {
    // SQLite numbers parameters from 1, the vector from 0.
    if (bindValue(statement.get(), index + 1, parameters[index]) != SQLITE_OK)
      return fail(sqlite3_errmsg(connection_));
  }

  // Each step gives one row until SQLITE_DONE; a statement without rows, such as an INSERT, does
  // its work in the first step.
  for (;;) {
    int status = sqlite3_step(statement.get());
    if (status == SQLITE_DONE)
      return result;
    if (status != SQLITE_ROW)
      return fail(sqlite3_errmsg(connection_));
    DatabaseRow row;
    int columns = sqlite3_column_count(statement.get());
    for (int column = 0; column < columns; ++column)
      row.push_back(columnValue(statement.get(), column));
    result.rows.push_back(std::move(row));
  }
}

std::vector<std::string> HostDatabase::tableNames() {
  std::vector<std::string> names;
  // An underscore in LIKE matches any character, so it is escaped: unescaped, the pattern would
  // also hide a user table named sqlitedata.
  DatabaseResult result = execute("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
  for (const auto &row : result.rows)
    names.push_back(row[0].text);
  return names;
}

// NOCASE folds only the ASCII letters, so accented letters must match exactly.
std::optional<std::string> HostDatabase::findTable(const std::string &name) {
  DatabaseResult result =
      execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE "
              "ORDER BY rowid LIMIT 1",
              {DatabaseValue::ofText(name)});
  if (result.rows.empty())
    return std::nullopt;
  return result.rows[0][0].text;
}

std::optional<std::string> HostDatabase::findField(const std::string &table,
                                                   const std::string &field) {
  DatabaseResult result = execute(
      "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE ORDER BY cid LIMIT 1",
      {DatabaseValue::ofText(table), DatabaseValue::ofText(field)});
  if (result.rows.empty())
    return std::nullopt;
  return result.rows[0][0].text;
}

std::string HostDatabase::declaredType(const std::string &table, const std::string &field) {
  DatabaseResult result =
      execute("SELECT upper(type) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE LIMIT 1",
              {DatabaseValue::ofText(table), DatabaseValue::ofText(field)});
  if (result.rows.empty() || result.rows[0][0].type != DatabaseValue::Type::Text)
    return {};
  return result.rows[0][0].text;
}

// Table and field are names found in the schema by findTable and findField; as SQL cannot bind
// names, they are quoted as identifiers.
DatabaseValue HostDatabase::currentRecordValue(const std::string &table, const std::string &field) {
  // SQLite may read a double-quoted name that matches no column as a text constant, so an unknown
  // field could yield its own name instead of an error. That is why the names must come from the
  // schema.
  DatabaseResult result = execute("SELECT " + quoteIdentifier(field) + " FROM " +
                                  quoteIdentifier(table) + " ORDER BY rowid LIMIT 1");
  if (!result.succeeded)
    throw std::runtime_error("cannot read " + table + "::" + field + ": " + result.errorText);
  if (result.rows.empty())
    return {};
  return result.rows[0][0];
}

int64_t HostDatabase::currentRecordNumber(const std::string &table) {
  // EXISTS stops at the first record instead of counting them all, and itself yields the 1 or 0. A
  // failed query, as for an unknown table, also gives 0.
  DatabaseResult result = execute("SELECT EXISTS (SELECT 1 FROM " + quoteIdentifier(table) + ")");
  return result.succeeded && !result.rows.empty() ? result.rows[0][0].integer : 0;
}

} // namespace tbx_host
