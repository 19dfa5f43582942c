// Mailvane_SetAuthentication and the "Mailvane Set Authentication" step: the session's own
// authentication type, user name, password and TLS type.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// The authentication type stored for "Default": the preferences apply.
constexpr int32_t kAuthenticationTypeDefault = 7;

// Stores "Type", "Username", "Password" and "TLSType" in the session, or for "Default" hands the
// session back to the preferences, and reports what now applies; the password is never reported.
ucstring setAuthenticationImp(PluginVariables *session, const HLXVariableArray &parameters,
                              HLXVariable *result);

tbx::errcode SetAuthenticationFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                               const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode SetAuthenticationScriptStepCallback(int16_t functionId,
                                                 const tbx::ExprEnv &environment,
                                                 const tbx::DataVect &parameters,
                                                 tbx::Data &result);
