// Mailvane_SetHost: the session overrides the Host and Port preferences for its own connections.
#include "mailplugin/functions/Function_SetHost.h"

#include <string>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Keeps a host and port in the session rather than in its message, so no message is looked up and
// no path returns an error. The function and the step share this parameter list and one runner and
// differ in kind and name; runFamilyCallback takes either description to setHostImp. Both session
// fields are written on every call, so passing one value alone resets the other.
constexpr std::initializer_list<const char *> kParameterNames = {"Host", "Port"};

ucstring runSetHost(FamilyCall &call) {
  return setHostImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setHostFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetHost",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "setHostImp",
                                       .implementation = runSetHost};
  return callback;
}

const FamilyCallback &setHostScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Set Host",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "setHostImp",
                                       .implementation = runSetHost};
  return callback;
}

} // namespace

ucstring setHostImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result) {
  const ucstring host = stringTrim(parameterText(parameters, "Host"));
  // -1 stands for no port of the session's own, and it stays in place when Port was not passed.
  int32_t port = -1;
  HLXVariableList::const_iterator portParameter;
  // portParameter is read only inside this branch, once the search has reported a match.
  if (parameters.variableWithName(ucstringFromUTF8CStr("Port"), &portParameter)) {
    port = static_cast<int32_t>(portParameter->variableAsInteger());
    // Zero is folded into the same -1, so a script can pass 0 to return to the preference's port.
    if (port == 0)
      port = -1;
  }
  session->host = host;
  session->port = port;

  ucstring text = host.empty()
                      ? ucstringFromUTF8CStr("Host Cleared")
                      : ucstringFromUTF8CStr("Host set to: '") + host + ucstringFromUTF8CStr("'");
  // Host "mail" with port 587 reads "Host set to: 'mail'; Port set to: 587.", without a port "Host
  // set to: 'mail'.", and with neither "Host Cleared.".
  if (port < 1)
    text += u'.';
  else
    text += ucstringFromString("; Port set to: " + std::to_string(port) + ".");
  setTextResult(result, text);
  return ucstring();
}

tbx::errcode SetHostFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setHostFunction(), environment, parameters, result);
}

tbx::errcode SetHostScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setHostScriptStep(), environment, parameters, result);
}
