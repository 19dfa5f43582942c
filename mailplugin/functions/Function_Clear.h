// Mailvane_Clear and the "Mailvane Clear" step: the session's own connection settings and parts
// of its message reset, and its temporary files deleted.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Clears what "Items" names (connection words here, every other word by the message), or, with
// no items, the whole message and the temporary files; sets the result to "Cleared " and the
// report. Never fails; a kept connection stays open.
ucstring clearImp(PluginVariables *session, const HLXVariableArray &parameters,
                  HLXVariable *result);

tbx::errcode ClearFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode ClearScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
