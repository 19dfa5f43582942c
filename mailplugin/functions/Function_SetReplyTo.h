// Mailvane_SetReplyTo and the "Mailvane Set Reply-To" step: the message's reply addresses.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Replaces the Reply-To list by the valid addresses of "ReplyTo" and reports what was refused.
// Never fails.
ucstring setReplyToImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result);

tbx::errcode SetReplyToFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetReplyToScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result);
