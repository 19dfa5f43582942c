// Mailvane_SetPriority: the message's priority by name or number.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Sets the priority named by the first parameter ("Highest" to "Lowest", or 1 to 5 by its leading
// digits); empty sets Normal, which leaves the priority to the preferences. A value it does not
// know leaves the priority unchanged and answers an empty text.
ucstring setPriorityFromParameter(PluginVariables *session, const HLXVariableArray &parameters,
                                  HLXVariable *result);

tbx::errcode SetPriorityFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result);
