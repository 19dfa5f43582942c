// Mailvane_SetAttachmentWithDialog and the "Mailvane Add Attachment From Dialog" step: one file
// chosen in an open panel becomes an attachment.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Empties the attachments unless "Append" (before the panel shows), then adds the chosen file;
// a cancelled panel is the error "Dialog Canceled.".
ucstring setAttachmentWithDialogImp(PluginVariables *session, const HLXVariableArray &parameters,
                                    HLXVariable *result);

tbx::errcode SetAttachmentWithDialogFunctionCallback(int16_t functionId,
                                                     const tbx::ExprEnv &environment,
                                                     const tbx::DataVect &parameters,
                                                     tbx::Data &result);
tbx::errcode AddAttachmentFromDialogScriptStepCallback(int16_t functionId,
                                                       const tbx::ExprEnv &environment,
                                                       const tbx::DataVect &parameters,
                                                       tbx::Data &result);
