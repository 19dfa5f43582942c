// Mailvane_StyledTextToHTML and the "Mailvane Styled Text To HTML" step: the styled text of a
// field as HTML with font tags or CSS spans.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Reads "FieldName", "UseCSS", "EncodeAngledBrackets" and "IgnoreTraits"; evaluates the field
// and its GetAsCSS form through the host and writes the HTML, lines joined with CR, into the host
// result. Answers the error text, empty on success.
ucstring styledTextToHTMLImp(const tbx::ExprEnv &environment, tbx::Data &hostResult,
                             const HLXVariableArray &parameters);

tbx::errcode StyledTextToHTMLFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode StyledTextToHTMLScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                                const tbx::DataVect &parameters, tbx::Data &result);
