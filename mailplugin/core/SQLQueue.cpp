// SQL statements run through Tabrix's SQL interface, and the queue of statements run one per idle
// message.
#include "mailplugin/core/SQLQueue.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginParameterEx.h"
#include "mailplugin/core/VariableToHostValue.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringTBXText.h"

namespace {

// Runs SQL through the host's ExecuteFileSQL, or puts it off by storing it as an item in the
// "SQLQueue" configuration variable. sqlExecuteSQL decides between the two; sqlAddToQueue stores
// the statement with its file name and parameters, and sqlProcessQueue later picks one pending
// item, runs it through sqlExecuteSQL and writes the outcome back into the same item. The queue
// lives in the shared configuration, so both queue functions hold the configuration lock while
// they touch it. Parameters change form on the way: host values become variables for storing and
// host values again for running.
constexpr const char *kSourceFile = "Plugin_SQL";
constexpr int16_t kErrorNotSupportedInContext = 1225;
constexpr int16_t kFirstAPIVersionWithFileSQL = 52;

ucstring numberText(long long number) {
  return ucstringFromUTF8String(std::to_string(number));
}

void logLine(uint32_t line, const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(kSourceFile, line, message);
}

// The scope is empty when debugging was off as sqlExecuteSQL began, and the line is then dropped.
// The line number is an argument so that the log shows the caller's line.
void scopeLine(std::optional<FunctionDebug> &scope, uint32_t line, const ucstring &message) {
  if (scope)
    scope->output(line, message);
}

} // namespace

ucstring sqlQueueIDFor(const HLXDateTime &moment, unsigned int number) {
  const HLXDateTimeComponents parts = moment.decodeDateTime();
  char text[64];
  // The last field is padded to at least six digits but not cut: 42 gives "000042", while a
  // ten-digit number keeps all its digits.
  std::snprintf(text, sizeof text, "SQL-%04u_%02u_%02u-%02u_%02u_%02u-%6.6u", unsigned(parts.year),
                unsigned(parts.month), unsigned(parts.day), unsigned(parts.hour),
                unsigned(parts.minute), unsigned(parts.second), number);
  return ucstringFromUTF8CStr(text);
}

// Looks at word positions instead of parsing. "DROP TABLE x" has DROP at 0 and TABLE at 5 and
// passes; "SELECT * FROM Tables" has TABLE at 14 but no keyword before it and fails.
bool sqlQueryIsSchemaChangeSQL(const ucstring &statement) {
  const ucstring upper = stringUpperCase(statement);
  // Counted from the start of the text, leading blanks included: in "CREATE TEMPORARY TABLE" the
  // object word starts at 17 and is still accepted.
  constexpr size_t kLastObjectPosition = 20;
  size_t objectPosition = upper.find("TABLE"_uc);
  if (objectPosition == ucstring::npos || objectPosition > kLastObjectPosition) {
    objectPosition = upper.find("INDEX"_uc);
    if (objectPosition == ucstring::npos || objectPosition > kLastObjectPosition)
      return false;
  }
  static const char *const kKeywords[] = {"CREATE", "DROP", "ALTER"};
  static const char *const kMessages[] = {
      "Found 'create table/index'; 'create': ", "Found 'drop table/index'; 'drop': ",
      "Found 'alter table/index'; 'alter': "};
  for (size_t index = 0; index < 3; ++index) {
    const ucstring keyword = ucstringFromUTF8CStr(kKeywords[index]);
    const size_t position = upper.find(keyword);
    if (position == ucstring::npos || position >= objectPosition)
      continue;
    const size_t after = position + keyword.size();
    // Requiring white space keeps a longer word that merely begins with a keyword, such as
    // DROPPED, from counting.
    if (after < upper.size() && stringIsWhiteSpace(upper[after])) {
      if (debugMode() != debugModeOff)
        debugOutput(kSourceFile, __LINE__,
                    std::string(kMessages[index]) + std::to_string(position) +
                        "; 'table/index': " + std::to_string(objectPosition));
      return true;
    }
  }
  return false;
}

void sqlDataVectToHLXVariableArray(const tbx::DataVect &values, HLXVariableArray *output) {
  if (output == nullptr)
    return;
  output->mutableVariableArray().clear();
  PluginParameter converter;
  const uint32_t count = values.Size();
  for (uint32_t index = 0; index < count; ++index) {
    HLXVariable variable;
    converter.extract(values.At(index), &variable);
    output->addVariable(variable);
  }
}

// Appends to the vector without emptying it, so the caller passes an empty one to get just these
// values, in the order of the array.
void sqlHLXVariableArrayToDataVect(const HLXVariableArray &values, tbx::DataVect &vector,
                                   bool convertContainers) {
  for (const HLXVariable &variable : values.variableArray()) {
    tbx::DataUniquePtr value;
    value->Clear(0);
    sqlHLXVariableToData(variable, *value, convertContainers);
    vector.PushBack(*value);
  }
}

ucstring sqlExecuteSQL(const tbx::ExprEnv &environment, const ucstring &fileName,
                       const ucstring &statement, const tbx::DataVect &parameters,
                       HLXVariableArray *output, bool runNow, bool forceQueue, int16_t *errorCode,
                       ucstring *queueID, bool extractContainers) {
  std::optional<FunctionDebug> scope;
  if (debugMode() != debugModeOff)
    scope.emplace(kSourceFile, __LINE__, "sqlExecuteSQL (HLXVariable result)");
  const ucstring trimmedFileName = stringTrim(fileName);
  ucstring result;

  // These two refusals come before anything is reset, so output and errorCode keep what the caller
  // had in them.
  if (statement.empty()) {
    result = "You must specify an SQL Expression."_uc;
  } else if (output == nullptr) {
    result = "Output Variable is NULL."_uc;
  } else {
    output->mutableVariableArray().clear();
    if (errorCode)
      *errorCode = 0;
    // forceQueue wins over runNow. sqlProcessQueue passes runNow so that a queued CREATE TABLE is
    // executed here and not put back into the queue.
    if (forceQueue || (!runNow && envIsTb_8_5_Plus() && sqlQueryIsSchemaChangeSQL(statement))) {
      scopeLine(scope, __LINE__, "Adding to SQL Queue: "_uc + statement);
      HLXVariableArray queuedParameters;
      sqlDataVectToHLXVariableArray(parameters, &queuedParameters);
      sqlAddToQueue(statement, trimmedFileName, queuedParameters, queueID, false);
      output->addStringVariable(ucstring(), "SQL Queued."_uc, true);
    } else if (constTbAPIVersion() < kFirstAPIVersionWithFileSQL) {
      scopeLine(scope, __LINE__, "ExecuteSQL (first 100 chars): "_uc + statement.substr(0, 100));
      scopeLine(scope, __LINE__, "Returned from Tabrix."_uc);
      if (errorCode)
        *errorCode = kErrorNotSupportedInContext;
      scopeLine(scope, __LINE__, "Complete SQL Statement: "_uc + statement);
      result = "Error Executing SQL; Tabrix Error: "_uc +
               ucstringFromTbError(kErrorNotSupportedInContext);
    } else {
      scopeLine(scope, __LINE__,
                "ExecuteFileSQL (first 100 chars): "_uc + statement.substr(0, 100));
      tbx::TextUniquePtr statementText;
      tbx::TextUniquePtr fileNameText;
      ucstringToTBXText(statement, *statementText);
      // Without a file name the host text stays as it was made and is still passed on.
      if (!trimmedFileName.empty())
        ucstringToTBXText(trimmedFileName, *fileNameText);
      tbx::RowVectUniquePtr rows;
      const tbx::errcode code =
          environment.ExecuteFileSQL(*statementText, *fileNameText, parameters, *rows);
      scopeLine(scope, __LINE__, "Returned from Tabrix."_uc);
      if (errorCode)
        *errorCode = static_cast<int16_t>(code);
      if (code == 0) {
        if (!rows->IsEmpty()) {
          const uint32_t rowCount = rows->Size();
          // The first row's width is used for all rows; reading it is allowed only because the
          // rows were just found not to be empty.
          const uint32_t columnCount = rows->At(0).Size();
          scopeLine(scope, __LINE__, "Extracting Result"_uc);
          PluginParameterEx converter(extractContainers);
          for (uint32_t row = 0; row < rowCount; ++row) {
            const tbx::DataVect &values = rows->At(row);
            HLXVariableArray rowArray;
            for (uint32_t column = 0; column < columnCount; ++column) {
              HLXVariable cell;
              converter.extract(values.At(column), &cell);
              // Names count from 0 at both levels: two rows of three columns give arrays "#0" and
              // "#1", each holding "#0", "#1" and "#2".
              cell.setName("#"_uc + numberText(column));
              rowArray.addVariable(cell, true);
            }
            output->addArrayVariable("#"_uc + numberText(row), rowArray, true);
          }
          scopeLine(scope, __LINE__, "Done"_uc);
        }
      } else {
        scopeLine(scope, __LINE__, "Complete SQL Statement: "_uc + statement);
        ucstring detail;
        // A failed call may leave its message in the first cell, which is preferred over the
        // general text for the code. Both emptiness tests must come before the cell is read.
        if (!rows->IsEmpty() && !rows->At(0).IsEmpty())
          detail = ucstringFromTBXText(rows->At(0).AtAsText(0));
        if (detail.empty())
          detail = ucstringFromTbError(code);
        result = "Error Executing SQL; Tabrix Error: "_uc + detail;
        output->mutableVariableArray().clear();
      }
    }
  }
  if (!result.empty())
    scopeLine(scope, __LINE__, result);
  return result;
}

void sqlAddToQueue(const ucstring &statement, const ucstring &fileName,
                   const HLXVariableArray &parameters, ucstring *queueID, bool convertContainers) {
  // Taken before the wait for the lock, so the timestamp and a generated id tell when queuing was
  // asked for, even if the lock came seconds later.
  const HLXDateTime now;
  PluginConfigLockGuard lock(10000);
  if (!lock.held()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: "_uc + lock.error());
    return;
  }
  HLXVariableList::iterator queue;
  if (const ucstring error = getMutablePluginConfigVar("SQLQueue"_uc, &queue); !error.empty()) {
    logLine(__LINE__, "Could not get SQLQueue Config Var: "_uc + error);
    return;
  }
  HLXVariableArray item;
  item.addStringVariable("sql"_uc, statement);
  item.addStringVariable("fileName"_uc, stringTrim(fileName));
  item.addArrayVariable("parameters"_uc, parameters);
  // sqlProcessQueue looks these values up by the same names, "convertContainer" without an s
  // included; a name changed here must change there too.
  item.addIntegerVariable("convertContainer"_uc, int64_t(convertContainers ? 1 : 0));
  item.addIntegerVariable("complete"_uc, int64_t(0));
  item.addDateVariable("createTimestamp"_uc, now);

  const ucstring id = (queueID && !queueID->empty())
                          ? *queueID
                          : sqlQueueIDFor(now, static_cast<unsigned int>(std::rand()));
  queue->mutableArrayValue().addArrayVariable(id, item);
  if (queueID)
    *queueID = id;
}

bool sqlProcessQueue(const tbx::ExprEnv &environment) {
  // Waits far less than sqlAddToQueue does, 250 against 10000 milliseconds; a missed turn changes
  // nothing and the item stays pending. Once held, the lock is kept until the function returns,
  // which keeps the item pointer and iterators below usable while the SQL runs.
  PluginConfigLockGuard lock(250);
  if (!lock.held()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: "_uc + lock.error());
    return false;
  }
  HLXVariableList::iterator queue;
  if (const ucstring error = getMutablePluginConfigVar("SQLQueue"_uc, &queue); !error.empty()) {
    logLine(__LINE__, "Could not get SQLQueue Config Var: "_uc + error);
    return false;
  }
  HLXVariableList &items = queue->mutableArrayValue().mutableVariableArray();
  HLXVariable *chosen = nullptr;
  // Goes from the newest item back to the first completed one, overwriting the choice at each
  // pending item, so the last choice is the oldest of that run. With complete values 1, 1, 0, 0
  // the fourth item is chosen, then the third, and the second ends the walk.
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    if (item->type() != varTypeArray)
      continue;
    HLXVariableList::const_iterator complete;
    if (!item->arrayValue().variableWithName("complete"_uc, &complete))
      continue;
    if (complete->variableAsInteger() != 0)
      break;
    chosen = &*item;
  }
  if (chosen == nullptr)
    return false;
  logLine(__LINE__, "sqlProcessQueue: Processing Queue Item: "_uc + chosen->name());

  HLXVariableArray &item = chosen->mutableArrayValue();
  HLXVariableList::const_iterator statement, fileName, parameters, convert;
  if (!item.variableWithName("sql"_uc, &statement) ||
      !item.variableWithName("fileName"_uc, &fileName) ||
      !item.variableWithName("parameters"_uc, &parameters))
    return false;
  const bool convertContainers =
      item.variableWithName("convertContainer"_uc, &convert) && convert->variableAsBoolean();
  const ucstring statementText = statement->variableAsString(lineEndingCR);
  const ucstring fileNameText = fileName->variableAsString(lineEndingCR);

  tbx::DataVectUniquePtr values;
  sqlHLXVariableArrayToDataVect(parameters->arrayValue(), *values, convertContainers);
  HLXVariableArray result;
  int16_t errorCode = 0;
  // With runNow set and forceQueue off this call cannot reach sqlAddToQueue, so the lock held here
  // is not asked for again.
  const ucstring errorText = sqlExecuteSQL(environment, fileNameText, statementText, *values,
                                           &result, true, false, &errorCode, nullptr, false);
  item.addIntegerVariable("resultCode"_uc, int64_t(errorCode));
  if (!errorText.empty()) {
    logLine(__LINE__, "sqlProcessQueue: Failure; TbError: "_uc + numberText(errorCode) +
                          "; Error Text: "_uc + errorText);
    // After a failure the stored result is the error text alone, in place of rows.
    result.mutableVariableArray().clear();
    result.addStringVariable(ucstring(), errorText, true);
  } else {
    logLine(__LINE__, "sqlProcessQueue: Success"_uc);
  }
  item.addArrayVariable("result"_uc, result);
  // Set after failures as well as successes, so a failed statement is not run again; resultCode
  // and result tell the two apart.
  item.setIntegerVariable("complete"_uc, int64_t(1));
  item.addDateVariable("completeTimestamp"_uc, HLXDateTime());
  return true;
}
