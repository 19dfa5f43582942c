// Mailvane_IsConnected and the "Mailvane Is Connected" step: whether the session keeps a
// connection.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Sets the result to the integer 1 while Connect's connection is kept, else 0; never fails.
ucstring isConnectedImp(const PluginVariables *session, HLXVariable *result);

tbx::errcode IsConnectedFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode IsConnectedScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result);
