// Mailvane_VerifyEmailAddress and the "Mailvane Verify Email Address" step: an address checked by
// its form, or by asking the mail server of its domain.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

// Reads "CheckType" (Syntax, Server or Host), "EmailAddress", "Timeout" and "Port"; on success sets
// the result to "Verified." CR and the cleaned address (or the server's confirmation) and answers
// empty, else answers the error text.
ucstring verifyEmailAddressImp(PluginVariables *session, const HLXVariableArray &parameters,
                               HLXVariable *result);

tbx::errcode VerifyEmailAddressFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                                const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode VerifyEmailAddressScriptStepCallback(int16_t functionId,
                                                  const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result);
