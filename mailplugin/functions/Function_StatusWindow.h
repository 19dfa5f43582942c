// Mailvane_StatusWindow and the "Mailvane Status Window" step: scripts show, hide, move and ask
// about the status window that sends update, whose last position the preferences remember.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/text/ucstring.h"

// Acts by "Action" (Show, Hide, Move or State, in any case) with "Left", "Top" (0: not given, then
// the remembered position) and "WindowTitle"; answers the error text, the result holds the window's
// position as lines.
ucstring statusWindowImp(const HLXVariableArray &parameters, HLXVariable *result);

tbx::errcode StatusWindowFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode StatusWindowScriptStepCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result);
