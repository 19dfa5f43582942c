// Mailvane_SetInlineImageWithDialog and the "Mailvane Add Inline Image From Dialog" step: one
// image chosen in an open panel becomes an inline image of the HTML body.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Empties the inline images unless "Append" (before the panel shows), then adds the chosen file;
// a cancelled panel is no error: the result says so.
ucstring setInlineImageWithDialogImp(PluginVariables *session, const HLXVariableArray &parameters,
                                     HLXVariable *result);

tbx::errcode SetInlineImageWithDialogFunctionCallback(int16_t functionId,
                                                      const tbx::ExprEnv &environment,
                                                      const tbx::DataVect &parameters,
                                                      tbx::Data &result);
tbx::errcode AddInlineImageFromDialogScriptStepCallback(int16_t functionId,
                                                        const tbx::ExprEnv &environment,
                                                        const tbx::DataVect &parameters,
                                                        tbx::Data &result);
