// Mailvane_SetInlineImage and the "Mailvane Add Inline Image" and "Mailvane Add Inline Image From
// Container" steps, which share one implementation.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/ucstring.h"

// Replaces the HTML part's inline images with the lines of "Images", or adds them when "Append".
// "Type" is read but selects nothing: HTML is the only kind of inline image there is.
ucstring setInlineImageImp(PluginVariables *session, const HLXVariableArray &parameters,
                           HLXVariable *result);

// The Type list of the inline-image steps, their first parameter: one item, HTML.
StepListChoice inlineImageTypeChoice();

tbx::errcode SetInlineImageFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddInlineImageScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddInlineImageFromContainerScriptStepCallback(int16_t functionId,
                                                           const tbx::ExprEnv &environment,
                                                           const tbx::DataVect &parameters,
                                                           tbx::Data &result);
