// Mailvane_SetFrom and the "Mailvane Set From" step: the message's sender.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Cleans "From" as one address and stores it; an empty one clears the sender, an invalid one
// clears it too and fails.
ucstring setFromImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result);

tbx::errcode SetFromFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetFromScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
