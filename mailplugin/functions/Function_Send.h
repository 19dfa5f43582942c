// Mailvane_Send and the "Mailvane Send" step: the session's message checked, merged and sent over
// the kept connection or one of its own.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Reads "GetTranscript", "ShowResultDialog" and "UseIPOnly"; on success sets the result to
// "Email Sent Successfully." (with the transcript after it when asked) and answers empty, else
// answers the error text and leaves the result unset.
ucstring sendImp(const tbx::ExprEnv &environment, PluginVariables *session,
                 const HLXVariableArray &parameters, HLXVariable *result);

tbx::errcode SendFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SendScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result);
