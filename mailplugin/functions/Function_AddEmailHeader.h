// Mailvane_AddEmailHeader and the "Mailvane Add Email Header" step: extra header lines.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Adds every "Header" line ("Name: value" or "Name=value") to the message, or none of them when
// one is malformed or names a header other functions own.
ucstring addEmailHeaderImp(PluginVariables *session, const HLXVariableArray &parameters,
                           HLXVariable *result);

tbx::errcode AddEmailHeaderFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddEmailHeaderScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result);
