// Mailvane_Configure and the "Mailvane Set Configure Option", "Mailvane Get Configure Option" and
// "Mailvane Show Configure Dialog" steps: calculations and scripts set and read single
// preferences and open the configuration dialog at a tab.
#pragma once

#include "host/sdk/TbWrapper.h"

tbx::errcode ConfigureFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetConfigureOptionScriptStepCallback(int16_t functionId,
                                                  const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result);
tbx::errcode GetConfigureOptionScriptStepCallback(int16_t functionId,
                                                  const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result);
tbx::errcode ShowConfigureDialogScriptStepCallback(int16_t functionId,
                                                   const tbx::ExprEnv &environment,
                                                   const tbx::DataVect &parameters,
                                                   tbx::Data &result);
