// Mailvane_SetSubject and the "Mailvane Set Subject" step: the message's subject.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Replaces the subject by "Subject", or with "Append" adds it without a separator. Never fails.
ucstring setSubjectImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result);

tbx::errcode SetSubjectFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetSubjectScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result);
