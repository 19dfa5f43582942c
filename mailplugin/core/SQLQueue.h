// SQL statements run through Tabrix's SQL interface, and the queue of statements run one per idle
// message.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
class DataVect;
} // namespace tbx

// Runs one statement (or queues it) and collects the rows into `output` as "#row" arrays of
// "#column" values. Answers an empty text on success and when queued, otherwise the error text.
ucstring sqlExecuteSQL(const tbx::ExprEnv &environment, const ucstring &fileName,
                       const ucstring &statement, const tbx::DataVect &parameters,
                       HLXVariableArray *output, bool runNow, bool forceQueue, int16_t *errorCode,
                       ucstring *queueID, bool extractContainers);

// Appends a pending item to the "SQLQueue" configuration variable; `queueID` gives the id to use
// when not empty and receives the id used.
void sqlAddToQueue(const ucstring &statement, const ucstring &fileName,
                   const HLXVariableArray &parameters, ucstring *queueID, bool convertContainers);

// Runs the oldest pending item newer than the newest completed one; true when one was run.
bool sqlProcessQueue(const tbx::ExprEnv &environment);

// True when the statement looks like CREATE, DROP or ALTER of a TABLE or INDEX.
bool sqlQueryIsSchemaChangeSQL(const ucstring &statement);

void sqlDataVectToHLXVariableArray(const tbx::DataVect &values, HLXVariableArray *output);
void sqlHLXVariableArrayToDataVect(const HLXVariableArray &values, tbx::DataVect &vector,
                                   bool convertContainers);

// The new queue id for a moment and a number: "SQL-yyyy_mm_dd-hh_mm_ss-nnnnnn".
ucstring sqlQueueIDFor(const HLXDateTime &moment, unsigned int number);
