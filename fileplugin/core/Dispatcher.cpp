// Routing of function and script-step calls by id.
#include "fileplugin/core/Dispatcher.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/PluginWiring.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/DiskOwnership.h>

#include <algorithm>
#include <new>

namespace varnel {

namespace {

// Ids answered before the disabled check.
bool bypassesDisabledCheck(int16_t id) {
  return id == kVersionId || id == kVersionWithSwitchesId || id == kControlId ||
         id == kControlStepId;
}

int32_t routeCall(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                  tbx::Data &result) {
  if (id == kVersionAutoUpdateId) {
    tbx::TextUniquePtr text;
    assignCString(kAutoUpdateVersionText, *text, kEncodingMacRoman);
    setResultText(*text, result);
    return 0;
  }
  if (!bypassesDisabledCheck(id) && !gDisabledPassword.empty()) {
    setResultErrorCode(kFunctionsDisabledError, result);
    return 0;
  }
  const Route *route = findRoute(id);
  if (route == nullptr)
    return 0;
  // Both registrations of the version function run as the one without parameters' id.
  return route->implementation(id == kVersionWithSwitchesId ? kVersionId : id, environment,
                               parameters, result);
}

// A failure of the host's interface inside an implementation becomes its error result; nothing
// is thrown back into the host.
void answerFailure(int32_t status, tbx::Data &result) {
  try {
    setResultErrorCode(status, result);
  } catch (...) {
    // The result cannot be written either: the call answers without one.
  }
}

} // namespace

const Route *findRoute(int16_t id) {
  for (const Route &route : installedWiring().routes) {
    if (std::find(route.ids.begin(), route.ids.end(), id) != route.ids.end())
      return &route;
  }
  return nullptr;
}

tbx::errcode dispatchExternalCall(int16_t id, const tbx::ExprEnv &environment,
                                  const tbx::DataVect &parameters, tbx::Data &result) {
  // What a call learns of a disk holds for the whole call: one that acts on every entry of a
  // folder asks the disk once.
  const TBXDiskFactsScope diskFacts;
  try {
    return static_cast<tbx::errcode>(routeCall(id, environment, parameters, result));
  } catch (const std::bad_alloc &) {
    answerFailure(kOutOfMemoryError, result);
  } catch (...) {
    answerFailure(kParameterError, result);
  }
  return 0;
}

} // namespace varnel
