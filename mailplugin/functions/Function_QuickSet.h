// Mailvane_QuickSet and the "Mailvane Quick Set" step: sender, To list, subject and text body in
// one call.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Stores each of "From", "To", "Subject" and "Body" that is present, as typed, and reports what
// the message now holds; turns "To" and "Body" into lists in place. Never fails.
ucstring quickSetImp(PluginVariables *session, HLXVariableArray &parameters, HLXVariable *result);

tbx::errcode QuickSetFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                      const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode QuickSetScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result);
