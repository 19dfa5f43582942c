// Mailvane_IsConnected: whether the session keeps a connection that the server has not closed.
#include "mailplugin/functions/Function_IsConnected.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"

namespace {

// Answers whether the session still holds an open connection, through one implementation shared by
// a function and a script step. Each host callback hands its own static descriptor to
// runFamilyCallback, and the descriptor's implementation pointer leads through this adapter to
// isConnectedImp, which needs no parameters beyond the session and the result. Asking can change
// the session: a connection found closed by the server is let go on the way.
ucstring runIsConnected(FamilyCall &call) {
  return isConnectedImp(call.session, &call.result);
}

const FamilyCallback &isConnectedFunction() {
  // Built once, on the first call, and handed out by reference from then on, so the descriptor
  // outlives every call that uses it.
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "IsConnected",
                                       .sourceFile = __FILE__,
                                       .implementationName = "isConnectedImp",
                                       .implementation = runIsConnected,
                                       .withoutParameterList = true};
  return callback;
}

const FamilyCallback &isConnectedScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "IsConnected",
                                       .sourceFile = __FILE__,
                                       .implementationName = "isConnectedImp",
                                       .implementation = runIsConnected,
                                       .withoutParameterList = true};
  return callback;
}

} // namespace

ucstring isConnectedImp(PluginVariables *session, HLXVariable *result) {
  // A null session counts as not connected; the test has to come first because the second half
  // dereferences the pointer.
  bool connected = session != nullptr && sessionKeepsConnection(*session);
  // A connection the server has since closed (its idle time-out) is over: the session lets it
  // go, so that Connect opens a new one and Send its own.
  if (connected && curlConnectionClosedByServer(*session)) {
    closeSessionConnection(session);
    connected = false;
  }
  // Reached on both outcomes, so a null session, no kept connection and a dropped one all give the
  // integer 0 with an empty error text.
  result->clear(false);
  result->setType(varTypeInteger);
  result->_setIntegerValue(connected ? 1 : 0);
  return ucstring();
}

tbx::errcode IsConnectedFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(isConnectedFunction(), environment, parameters, result);
}

tbx::errcode IsConnectedScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(isConnectedScriptStep(), environment, parameters, result);
}
