// Mailvane_Disconnect and the "Mailvane Disconnect" step: the kept connection ended.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Closes the session's connection, if any, and sets the result to "Disconnected from: " + host +
// "." (with the lines of the close after it when "GetTranscript" is true); never fails.
ucstring disconnectImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result);

tbx::errcode DisconnectFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode DisconnectScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result);
