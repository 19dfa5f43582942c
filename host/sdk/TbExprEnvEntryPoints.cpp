// The Tb_ entry points of calculation environments and registration, which reach the host
// through its installed bridge.
#include "host/sdk/EntryPoint.h"
#include "host/sdk/HostBridge.h"
#include "host/sdk/SdkObjects.h"

#include <atomic>

using namespace tbx_sdk;

namespace {

// Passes calculation, SQL and registration requests to the host through one process-wide bridge
// pointer, and keeps the session, file and context values of environment objects. Requests check
// their arguments first, then load the bridge, and answer kErrorCommandUnavailable when none is
// installed. The host's own answer comes back as the return value, while a failure of the call
// itself goes to the error record. The pointer is atomic but not owning: whoever installs a bridge
// must keep it alive while calls may still be using it.
std::atomic<tbx_host::HostBridge *> installedBridge{nullptr};

const ExprEnvObject &environmentOf(const tbx::ExprEnv *environment) {
  return the(required(environment, "calculation environment"));
}

// The label tells which text argument was at fault. The view owns no characters, so it is usable
// only while the text stays alive and unchanged.
std::u16string_view unitsOf(const tbx::Text *text, const char *what) {
  return the(required(text, what)).units();
}

} // namespace

namespace tbx_host {

void installHostBridge(HostBridge *bridge) {
  // Replaces the previous bridge without deleting it; null uninstalls, after which requests answer
  // kErrorCommandUnavailable.
  installedBridge = bridge;
}

HostBridge *installedHostBridge() {
  return installedBridge;
}

// Called with a reference from the host side, so it takes no error record. Both ids are written
// together, which keeps a file id from being paired with an older session.
void setEnvironmentSession(tbx::ExprEnv &environment, uint64_t sessionId, uint64_t fileId) {
  the(&environment).sessionId = sessionId;
  the(&environment).fileId = fileId;
}

void setEnvironmentContext(tbx::ExprEnv &environment, void *context) {
  // Stored as an opaque pointer that is neither read nor freed here; its lifetime stays with
  // whoever set it.
  the(&environment).context = context;
}

void *environmentContext(const tbx::ExprEnv &environment) {
  return the(&environment).context;
}

} // namespace tbx_host

tbx::ExprEnv *Tb_ExprEnv_Constructor1(tbx::ErrorRecord *error) {
  // The wrapper class deletes its constructors, so environments come into being here and are
  // released through Tb_ExprEnv_Delete.
  return runEntryPoint(__func__, error, [] { return handle<tbx::ExprEnv>(new ExprEnvObject); });
}

void Tb_ExprEnv_Delete(tbx::ExprEnv *environment, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<ExprEnvObject>(environment); });
}

uint64_t Tb_ExprEnv_SessionID(const tbx::ExprEnv *environment, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return environmentOf(environment).sessionId; });
}

uint64_t Tb_ExprEnv_FileID(const tbx::ExprEnv *environment, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return environmentOf(environment).fileId; });
}

tbx::errcode Tb_ExprEnv_Evaluate(const tbx::ExprEnv *environment, const tbx::Text *expression,
                                 tbx::Data *result, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Called only for its check; the bridge receives the handle itself. Checking before the bridge
    // test reports a bad argument even when no host is present.
    environmentOf(environment);
    required(expression, "calculation");
    required(result, "result");
    // One load into a local makes the null test and the call use the same pointer, even if another
    // thread uninstalls the bridge in between.
    tbx_host::HostBridge *bridge = installedBridge;
    // Both returns must have type errcode, because the lambda's return type is deduced from them.
    // The result object is left untouched on this path.
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    return bridge->evaluate(*environment, *expression, *result);
  });
}

tbx::errcode Tb_ExprEnv_EvaluateGetFunction(const tbx::ExprEnv *environment, int16_t functionId,
                                            tbx::Data *result, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    environmentOf(environment);
    required(result, "result");
    tbx_host::HostBridge *bridge = installedBridge;
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    // The function id goes to the host unchecked, so judging an unknown id is left to the bridge.
    return bridge->evaluateGetFunction(*environment, functionId, *result);
  });
}

tbx::errcode Tb_ExprEnv_ExecuteFileSQL(const tbx::ExprEnv *environment, const tbx::Text *statement,
                                       const tbx::Text *fileName, const tbx::DataVect *parameters,
                                       tbx::RowVect *result, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    environmentOf(environment);
    required(statement, "SQL statement");
    required(fileName, "file name");
    // A statement without `?` placeholders still needs a parameter vector, which may be empty.
    required(parameters, "parameters");
    required(result, "result rows");
    tbx_host::HostBridge *bridge = installedBridge;
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    return bridge->executeFileSQL(*environment, *statement, *fileName, *parameters, *result);
  });
}

namespace {

// Shared by both function registration calls. It gathers the arguments into one record before
// looking for the bridge, so an incomplete registration is reported as such even without a host.
tbx::errcode registerFunction(const tbx::QuadChar *pluginId, int16_t functionId,
                              const tbx::Text *name, const tbx::Text *prototype,
                              const tbx::Text *description, int16_t minimumParameters,
                              int16_t maximumParameters, uint32_t flags,
                              tbx::ExternalFunctionCallback callback) {
  tbx_host::FunctionRegistration registration;
  registration.pluginId = the(required(pluginId, "plug-in id")).macType();
  registration.functionId = functionId;
  registration.name = unitsOf(name, "function name");
  registration.prototype = unitsOf(prototype, "prototype");
  // Null is a valid value here and means the caller used the form without a description;
  // hasDescription lets the bridge tell that from an empty description.
  if (description != nullptr) {
    registration.description = the(description).units();
    registration.hasDescription = true;
  }
  // Counts are passed on as given, neither compared nor limited; a maximum of kParametersUnlimited
  // (-1) reaches the bridge as -1.
  registration.minimumParameters = minimumParameters;
  registration.maximumParameters = maximumParameters;
  registration.flags = flags;
  registration.callback = required(callback, "callback");
  tbx_host::HostBridge *bridge = installedBridge;
  if (bridge == nullptr)
    return tbx::kErrorCommandUnavailable;
  return bridge->registerExternalFunction(registration);
}

} // namespace

tbx::errcode Tb_ExprEnv_RegisterExternalFunction(const tbx::QuadChar *pluginId, int16_t functionId,
                                                 const tbx::Text *name, const tbx::Text *prototype,
                                                 int16_t minimumParameters,
                                                 int16_t maximumParameters, uint32_t flags,
                                                 tbx::ExternalFunctionCallback callback,
                                                 tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return registerFunction(pluginId, functionId, name, prototype, nullptr, minimumParameters,
                            maximumParameters, flags, callback);
  });
}

tbx::errcode Tb_ExprEnv_RegisterExternalFunctionEx(
    const tbx::QuadChar *pluginId, int16_t functionId, const tbx::Text *name,
    const tbx::Text *prototype, const tbx::Text *description, int16_t minimumParameters,
    int16_t maximumParameters, uint32_t flags, tbx::ExternalFunctionCallback callback,
    tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // The description is checked here because registerFunction accepts null; without this check, a
    // missing one would silently register as the plain form.
    return registerFunction(pluginId, functionId, name, prototype,
                            required(description, "description"), minimumParameters,
                            maximumParameters, flags, callback);
  });
}

tbx::errcode Tb_ExprEnv_UnRegisterExternalFunction(const tbx::QuadChar *pluginId,
                                                   int16_t functionId, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Converted with macType() exactly as at registration, so the bridge gets the same plug-in and
    // function id pair that it was given then.
    uint32_t plugin = the(required(pluginId, "plug-in id")).macType();
    tbx_host::HostBridge *bridge = installedBridge;
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    return bridge->unregisterExternalFunction(plugin, functionId);
  });
}

tbx::errcode Tb_ExprEnv_RegisterScriptStep(const tbx::QuadChar *pluginId, int16_t stepId,
                                           const tbx::Text *name, const tbx::Text *definition,
                                           const tbx::Text *description, uint32_t flags,
                                           tbx::ScriptStepCallback callback,
                                           tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    tbx_host::ScriptStepRegistration registration;
    registration.pluginId = the(required(pluginId, "plug-in id")).macType();
    registration.stepId = stepId;
    registration.name = unitsOf(name, "step name");
    registration.definition = unitsOf(definition, "step definition");
    // Unlike functions, steps have no form without a description, so it is mandatory. No parameter
    // counts are passed either, since the definition text describes the parameters.
    registration.description = unitsOf(description, "description");
    registration.flags = flags;
    registration.callback = required(callback, "callback");
    tbx_host::HostBridge *bridge = installedBridge;
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    return bridge->registerScriptStep(registration);
  });
}

tbx::errcode Tb_ExprEnv_UnRegisterScriptStep(const tbx::QuadChar *pluginId, int16_t stepId,
                                             tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    uint32_t plugin = the(required(pluginId, "plug-in id")).macType();
    tbx_host::HostBridge *bridge = installedBridge;
    if (bridge == nullptr)
      return tbx::kErrorCommandUnavailable;
    // Steps have their own bridge call, separate from functions, so the id here is matched as a
    // step id.
    return bridge->unregisterScriptStep(plugin, stepId);
  });
}
