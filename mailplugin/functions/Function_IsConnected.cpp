// Mailvane_IsConnected: the kept connection as the session records it, without asking the server.
#include "mailplugin/functions/Function_IsConnected.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"

namespace {

ucstring runIsConnected(FamilyCall &call) {
  return isConnectedImp(call.session, &call.result);
}

const FamilyCallback kIsConnectedFunction{.kind = CallbackKind::function,
                                          .name = "IsConnected",
                                          .sourceFile = __FILE__,
                                          .implementationName = "isConnectedImp",
                                          .implementation = runIsConnected,
                                          .withoutParameterList = true};

const FamilyCallback kIsConnectedScriptStep{.kind = CallbackKind::scriptStep,
                                            .name = "IsConnected",
                                            .sourceFile = __FILE__,
                                            .implementationName = "isConnectedImp",
                                            .implementation = runIsConnected,
                                            .withoutParameterList = true};

} // namespace

ucstring isConnectedImp(const PluginVariables *session, HLXVariable *result) {
  result->clear(false);
  result->setType(varTypeInteger);
  result->_setIntegerValue(session != nullptr && sessionKeepsConnection(*session) ? 1 : 0);
  return ucstring();
}

tbx::errcode IsConnectedFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kIsConnectedFunction, environment, parameters, result);
}

tbx::errcode IsConnectedScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kIsConnectedScriptStep, environment, parameters, result);
}
