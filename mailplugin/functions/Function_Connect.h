// Mailvane_Connect and the "Mailvane Connect" step: a connection opened once and kept for the
// session's following sends.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Reads "GetTranscript" and "UseIPOnly"; opens, probes and keeps the session's connection under
// the configuration lock. On success sets the result to "Connected to: " + host + "." (with the
// probe's transcript after it when asked) and answers empty, else answers the error text.
ucstring connectImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result);

tbx::errcode ConnectFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode ConnectScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
