// The body members: Mailvane_SetBody, Mailvane_SetBodyHeader, Mailvane_SetBodyFooter,
// Mailvane_SetBodyWithFile and the "Mailvane Add Body" step, which share one implementation.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/text/ucstring.h"

// Fills one of the six content blocks ("Type" TEXT or HTML, "Location" 1 body, 2 header,
// 3 footer) with the lines of "Content", or of the file it names when "From File" (read in the
// character set "FileCharSet" minus one); replaces unless "Append", which continues the last line.
ucstring setBodyImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result);

// The declaration the text-content function callbacks share but for their name and location.
FamilyCallback bodyFunction(const char *name, int64_t location);

tbx::errcode SetBodyFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode AddBodyScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
