// Mailvane_SendWithDialog and the "Mailvane Send With Dialog" step: the user completes the
// session's message in the simple or advanced send-e-mail dialog, which is then merged and sent
// on Send's road.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Reads "Type", "AddressList", "MergeFields", "Containers", "SendEmail", "GetTranscript",
// "ShowResultDialog" and "UseIPOnly". On success the result is "Email Sent Successfully." (with
// the transcript when asked) or, with SendEmail off, "Message Dialog Accepted.".
ucstring sendWithDialogImp(const tbx::ExprEnv &environment, PluginVariables *session,
                           const HLXVariableArray &parameters, HLXVariable *result);

tbx::errcode SendWithDialogFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SendWithDialogScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result);
