// Evaluation of calculations and Get() functions through Tabrix, and the texts of Tabrix's error
// codes.
#pragma once

#include <cstdint>

#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

// Every overload answers an error text, empty on success, and leaves its output empty on a
// failure. The error-code output, when given, receives Tabrix's answer once Tabrix was asked.
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation,
                     HLXVariable *result, bool quiet, int16_t *tbError, bool extractContainers);
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation, ucstring *result,
                     bool quiet, int16_t *tbError);
ucstring envEvaluate(const tbx::ExprEnv &environment, const ucstring &calculation,
                     ucstringlist *result, bool quiet, int16_t *tbError);
ucstring envGet(const tbx::ExprEnv &environment, int16_t getFunctionId, HLXVariable *result,
                int16_t *tbError);
ucstring envGet(const tbx::ExprEnv &environment, int16_t getFunctionId, ucstring *result,
                int16_t *tbError);

// The calculation text that calls the Get() function of that id; empty for an unknown id.
ucstring envGetFunctionNameToString(int16_t getFunctionId);
// The English text of a Tabrix error code followed by " (<code>)".
ucstring ucstringFromTbError(int32_t error);
