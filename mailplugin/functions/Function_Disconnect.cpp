// Mailvane_Disconnect: the end of a connection that Connect kept.
#include "mailplugin/functions/Function_Disconnect.h"

#include <string>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnection.h"
#include "mailplugin/functions/SessionMessage.h"

namespace {

// Ends the session's connection and names the host it led to. Function and step share
// disconnectImp through runDisconnect. It empties the transcript, notes the host, closes, and then
// builds the result from the noted host and whatever the close has logged.
ucstring runDisconnect(FamilyCall &call) {
  return disconnectImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &disconnectFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "Disconnect",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"GetTranscript"},
                                       .implementationName = "disconnectImp",
                                       .implementation = runDisconnect};
  return callback;
}

const FamilyCallback &disconnectScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Disconnect",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"GetTranscript"},
                                       .implementationName = "disconnectImp",
                                       .implementation = runDisconnect};
  return callback;
}

} // namespace

ucstring disconnectImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result) {
  // "GetTranscript" decides whether the result shows the log; the transcript is emptied and
  // refilled either way.
  const bool getTranscript = parameterFlag(parameters, "GetTranscript");
  // What libcurl logs while it says QUIT lands in the emptied transcript.
  session->transcript.clear();
  // The host is copied before the close, so the text below does not depend on what the close
  // leaves in curlHost.
  const std::string host = session->curlHost;
  closeSessionConnection(session);
  // Each byte of the host becomes one character.
  ucstring text = ucstringFromUTF8CStr("Disconnected from: ");
  // The step through unsigned char matters where char is signed: the byte 0xE9 would be -23 and
  // widen to 0xFFE9 in 16 bits, while this way it becomes 0x00E9.
  for (const char byte : host)
    text += static_cast<unichar>(static_cast<unsigned char>(byte));
  // With no host noted the text is "Disconnected from: ." and the call still succeeds.
  text += u'.';
  // The transcript is read after the close; read earlier, it would still be empty.
  setResultWithTranscript(result, text, getTranscript, session->transcript);
  return ucstring();
}

tbx::errcode DisconnectFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(disconnectFunction(), environment, parameters, result);
}

tbx::errcode DisconnectScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(disconnectScriptStep(), environment, parameters, result);
}
