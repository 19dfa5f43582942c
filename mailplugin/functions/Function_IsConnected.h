// Mailvane_IsConnected and the "Mailvane Is Connected" step: whether the session keeps a
// connection.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Sets the result to the integer 1 while Connect's connection is kept and open, else 0 (letting
// go of a connection the server has closed); never fails.
ucstring isConnectedImp(PluginVariables *session, HLXVariable *result);

tbx::errcode IsConnectedFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode IsConnectedScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result);
