// Mailvane_GetSendValue and the "Mailvane Get Send Value" step: one value of the message the
// session sent last, read from the message's record of it.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// The value that "Which" names (a keyword, in any case, blanks around it ignored), as a text or a
// list; an empty or unknown keyword is an error. Changes nothing.
ucstring getSendValueImp(PluginVariables *session, const HLXVariableArray &parameters,
                         HLXVariable *result);

tbx::errcode GetSendValueFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode GetSendValueScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
