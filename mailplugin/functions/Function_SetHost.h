// Mailvane_SetHost and the "Mailvane Set Host" step: the session's own SMTP host and port.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Stores "Host" (trimmed; empty clears it) and "Port" (0 or missing: the preference's) in the
// session and reports them. Never fails.
ucstring setHostImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result);

tbx::errcode SetHostFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetHostScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
