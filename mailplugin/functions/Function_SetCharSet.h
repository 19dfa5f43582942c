// Mailvane_SetCharSet and the "Mailvane Set Character Set" step.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Sets the message's character set by the name or alias in "CharSet"; an unknown name is an
// error and leaves the set unset. An empty name takes the "CharSet" preference.
ucstring setCharSetImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result);

tbx::errcode SetCharSetFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetCharacterSetScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                               const tbx::DataVect &parameters, tbx::Data &result);
