// Mailvane_SetBCC: the message's BCC list, through the recipient members' implementation.
#pragma once

#include "host/sdk/TbWrapper.h"

tbx::errcode SetBCCFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result);
