// The recipient members: Mailvane_SetTo, Mailvane_SetCC, Mailvane_SetBCC and the "Mailvane Add
// Recipient" step, which share one implementation.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/ucstring.h"

// Cleans the "Recipients" and puts the valid ones into the list of "Type" (1 To, 2 CC, 3 BCC),
// replacing it unless "Append"; reports what was added and what was refused. Never fails.
ucstring addRecipientImp(PluginVariables *session, const HLXVariableArray &parameters,
                         HLXVariable *result);

// The declaration the three function callbacks share but for their name and recipient type.
FamilyCallback recipientFunction(const char *name, int64_t type);

tbx::errcode SetToFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddRecipientScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
