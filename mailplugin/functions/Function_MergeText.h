// Mailvane_MergeText and the "Mailvane Merge Text" step: the merge fields of any text filled from
// the database, as a send fills the message's texts.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// The lines of "Text" with their merge fields replaced through the calling environment; a field
// that cannot be evaluated shows its error in its place. Never fails.
ucstring mergeTextImp(const tbx::ExprEnv &environment, const HLXVariableArray &parameters,
                      HLXVariable *result);

tbx::errcode MergeTextFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode MergeTextScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result);
