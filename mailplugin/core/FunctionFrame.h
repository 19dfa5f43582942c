// The frame every external function and script step runs in: finding the session's state,
// converting the arguments, and writing the result or the error text back to Tabrix.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// The error a script step answers when it failed.
constexpr tbx::errcode kScriptStepFailed = 1552;

// Finds the session's record, refreshes the preferences and converts the arguments, under the
// configuration lock; answers an error text. Either output may be null; the record stays alive
// while the caller holds its handle.
ucstring functionBegin(PluginVariablesHandle *variables, const tbx::ExprEnv &environment,
                       const tbx::DataVect &parameters, HLXVariableArray *parameterList);
// Writes the result value as the Tabrix value its type calls for.
void functionEnd(const HLXVariable &value, tbx::Data &result, const tbx::DataVect &parameters);
// Writes the error text, even an empty one, as text.
void functionEndError(const ucstring &error, tbx::Data &result, const tbx::DataVect &parameters);

// The end of a function callback: a non-empty error becomes "ERROR: <name>: <error>" as the
// result. Answers 0.
tbx::errcode finishFunction(const char *functionName, const ucstring &error, HLXVariable &value,
                            tbx::Data &result, const tbx::DataVect &parameters);
// The end of a script-step callback: a non-empty error is written as "Mailvane Plus <step>:
// <error>" and answers failureCode (1552 unless the step says otherwise); otherwise the result
// value is written and 0 answered.
tbx::errcode finishScriptStep(const char *stepName, const ucstring &error, const HLXVariable &value,
                              tbx::Data &result, const tbx::DataVect &parameters,
                              tbx::errcode failureCode = kScriptStepFailed);
// What a callback answers for an exception that reached it; the debug log names the callback's
// source file when one is given.
tbx::errcode functionUnhandledException(tbx::Data &result, const char *sourceFile = nullptr);
tbx::errcode scriptStepUnhandledException(tbx::Data &result, const char *sourceFile = nullptr,
                                          tbx::errcode failureCode = kScriptStepFailed);
