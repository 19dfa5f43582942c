// Mailvane_SetAttachment and the "Mailvane Add Attachment" and "Mailvane Add Attachment From
// Container" steps, which share one implementation.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Replaces the message's attachments with the lines of "Attachments", or adds them when
// "Append"; each line is a path or a name, "=" and a path. Never fails once it has a message.
ucstring setAttachmentImp(PluginVariables *session, const HLXVariableArray &parameters,
                          HLXVariable *result);

tbx::errcode SetAttachmentFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddAttachmentScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                             const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddAttachmentFromContainerScriptStepCallback(int16_t functionId,
                                                          const tbx::ExprEnv &environment,
                                                          const tbx::DataVect &parameters,
                                                          tbx::Data &result);
