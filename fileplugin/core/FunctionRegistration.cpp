// The order and failure rules of the plug-in's function registrations.
#include "fileplugin/core/FunctionRegistration.h"

#include "fileplugin/core/Dispatcher.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/FunctionTable.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/ScriptSteps.h"
#include "fileplugin/core/TextFromBytes.h"

#include <memory>
#include <string>
#include <string_view>

namespace varnel {

namespace {

// These counts cut the table by position: rows 0 to 69 are phase 1, 70 to 77 phase 2, and those
// from 78 on phase 3. A row inserted or removed further up shifts the borders, and the table must
// have at least 78 rows, as std::span requires for these cuts.
constexpr int kAlwaysRegisteredRows = 70; // phase 1; phase 2 follows with the next eight
constexpr int kOptionalRegisteredRows = 8;
// Counts entries of unregistrationOrder(), a list of its own, not rows of the function table.
constexpr int kUnconditionalUnregistrations = 75;

// Returns the holder by reference, so that getPluginId can fill it and releasePluginIdObject can
// empty it.
std::unique_ptr<tbx::QuadCharUniquePtr> &pluginIdHolder() {
  static std::unique_ptr<tbx::QuadCharUniquePtr> holder;
  return holder;
}

// The id's place in gOptionalRegistered, or -1 for an id that is not optional; callers test for
// that before they index.
int optionalIndex(int32_t id) {
  switch (id) {
  case kResolveAliasId:
    return kOptionalResolveAlias;
  case kSetMovieMetaDataId:
    return kOptionalSetMovieMetaData;
  case kExportToFileId:
    return kOptionalExportToFile;
  case kIsFreeId:
    return kOptionalIsFree;
  default:
    return -1;
  }
}

int16_t registerRow(const FunctionRow &row) {
  return registerExternalFunction(row.stringId, row.minimumParameters, row.maximumParameters,
                                  row.flags, row.hostId);
}

// An id without a row in the table is taken as the host's id unchanged.
int16_t hostIdOf(int16_t stringId) {
  const FunctionRow *row = findFunctionRow(stringId);
  return row == nullptr ? stringId : row->hostId;
}

// Phase 3: always attempted; VnFile_CreateZip only after VnFile_GetIcon succeeded. A failure is
// named in the debug log, whether the log is on or not.
int16_t registerLateFunctions(std::span<const FunctionRow> rows) {
  // Holds the result of the last row tried, so a failure followed by a success returns 0;
  // lastFailedId still remembers it for the log.
  int16_t outcome = 0;
  int16_t lastFailedId = 0;
  int16_t getIconOutcome = 0;
  for (const FunctionRow &row : rows) {
    // getIconOutcome starts at 0, so this test only works if the icon row comes earlier in the
    // table. A skipped row leaves outcome as it was.
    if (row.stringId == kCreateZipId && getIconOutcome != 0)
      continue;
    outcome = registerRow(row);
    if (row.stringId == kGetIconId)
      getIconOutcome = outcome;
    if (outcome != 0)
      lastFailedId = row.stringId;
  }
  if (lastFailedId != 0) {
    const std::string line = kRegistrationErrorPrefix + std::to_string(lastFailedId);
    appendCString(line.c_str(), debugLogText(), kEncodingMacRoman);
  }
  return outcome;
}

} // namespace

// Builds the id on first use. The reference holds until releasePluginIdObject; a call after that
// builds a new object.
const tbx::QuadChar &getPluginId() {
  auto &holder = pluginIdHolder();
  if (!holder)
    holder = std::make_unique<tbx::QuadCharUniquePtr>(kPluginId[0], kPluginId[1], kPluginId[2],
                                                      kPluginId[3]);
  return **holder;
}

void releasePluginIdObject() {
  pluginIdHolder().reset();
}

// The length is passed along because a string_view need not end in a zero byte.
void assignUtf8(tbx::Text &text, std::string_view source) {
  text.AssignWithLength(source.data(), static_cast<uint32_t>(source.size()), tbx::kEncodingUTF8);
}

// One set of texts serves all registrations, and each overwrites the one before, so registrations
// must not overlap.
RegistrationTexts &registrationTexts() {
  static const std::unique_ptr<RegistrationTexts> texts = std::make_unique<RegistrationTexts>();
  return *texts;
}

// A negative idSelector means that the host's id equals stringId; 0 is a real id, that of the
// version function.
int16_t registerExternalFunction(int32_t stringId, int16_t minimumParameters,
                                 int16_t maximumParameters, uint32_t flags, int32_t idSelector) {
  // The texts getFunctionString gives, taken from the table once.
  const std::string_view prototypeText = functionString(stringId);
  // The name is taken out of the prototype text; without one, nothing reaches the host and the
  // count stays as it is.
  const std::string_view nameText = functionName(prototypeText);
  if (nameText.empty() || prototypeText.empty())
    return kEmptyFunctionNameError;
  RegistrationTexts &texts = registrationTexts();
  assignUtf8(*texts.name, nameText);
  assignUtf8(*texts.prototype, prototypeText);
  // From version 56 on the description is looked up at a fixed distance from stringId. Below that
  // it is empty, which makes registerFunctionWithHost choose the call without a description.
  assignUtf8(*texts.description, hostExtensionVersion() > 55
                                     ? functionString(stringId + kDescriptionStringOffset)
                                     : std::string_view());
  const auto hostId = static_cast<int16_t>(idSelector >= 0 ? idSelector : stringId);
  const int16_t error = registerFunctionWithHost(
      getPluginId(), hostId, *texts.name, *texts.prototype, *texts.description, minimumParameters,
      maximumParameters, flags, dispatchExternalCall);
  if (error == 0)
    ++gRegistrationCount;
  return error;
}

int16_t registerFunctionWithHost(const tbx::QuadChar &pluginId, int16_t hostId,
                                 const tbx::Text &name, const tbx::Text &prototype,
                                 const tbx::Text &description, int16_t minimumParameters,
                                 int16_t maximumParameters, uint32_t flags,
                                 tbx::ExternalFunctionCallback callback) {
  if (description.GetSize() > 0)
    return tbx::ExprEnv::RegisterExternalFunctionEx(pluginId, hostId, name, prototype, description,
                                                    minimumParameters, maximumParameters, flags,
                                                    callback);
  return tbx::ExprEnv::RegisterExternalFunction(
      pluginId, hostId, name, prototype, minimumParameters, maximumParameters, flags, callback);
}

// Gives 0 without calling the host for an id that is not optional or whose flag is already set.
// Otherwise the flag is set whatever the host answers, so a failed attempt is not repeated while
// it stays set.
int16_t registerOptionalFunction(int16_t id) {
  const int index = optionalIndex(id);
  if (index < 0 || gOptionalRegistered[index])
    return 0;
  const FunctionRow *row = findFunctionRow(id);
  const int16_t outcome = registerExternalFunction(
      id, row->minimumParameters, row->maximumParameters, kDefaultDisplayFlags, id);
  gOptionalRegistered[index] = true;
  return outcome;
}

int16_t unregisterExternalFunction(const tbx::QuadChar &pluginId, int16_t hostId) {
  --gRegistrationCount;
  return tbx::ExprEnv::UnRegisterExternalFunction(pluginId, hostId);
}

// A failure in phase 1 ends that phase and skips phase 2, but phase 3 still runs, and the returned
// value comes from phase 3 or the script steps.
int16_t registerAllFunctions() {
  const std::span<const FunctionRow> rows = functionRows();
  int16_t error = 0;
  for (const FunctionRow &row : rows.first(kAlwaysRegisteredRows)) {
    error = registerRow(row);
    if (error != 0)
      break;
  }
  if (error == 0) {
    for (const FunctionRow &row : rows.subspan(kAlwaysRegisteredRows, kOptionalRegisteredRows)) {
      error = registerRow(row);
      if (error != 0)
        break;
    }
  }
  // With the flags set, registerOptionalFunction does not register these functions a second time.
  for (bool &flag : gOptionalRegistered)
    flag = true;
  int16_t outcome =
      registerLateFunctions(rows.subspan(kAlwaysRegisteredRows + kOptionalRegisteredRows));
  if (hostExtensionVersion() >= 57 && outcome == 0)
    outcome = registerScriptSteps();
  return outcome;
}

int16_t unregisterAllFunctions() {
  const tbx::QuadChar &pluginId = getPluginId();
  const std::span<const int16_t> order = unregistrationOrder();
  int16_t runningError = 0;
  // This loop goes on after a failure; only the last call's result is kept, and it decides whether
  // the remaining entries are tried.
  for (int16_t stringId : order.first(kUnconditionalUnregistrations))
    runningError = unregisterExternalFunction(pluginId, hostIdOf(stringId));
  for (int16_t stringId : order.subspan(kUnconditionalUnregistrations)) {
    if (runningError != 0)
      break;
    // An id that is not optional gets -1 and is unregistered in any case; an optional one is
    // passed over while its flag is unset.
    const int index = optionalIndex(stringId);
    if (index >= 0 && !gOptionalRegistered[index])
      continue;
    runningError = unregisterExternalFunction(pluginId, stringId);
  }
  // Once cleared, these three can be registered again through registerOptionalFunction.
  gOptionalRegistered[kOptionalSetMovieMetaData] = false;
  gOptionalRegistered[kOptionalExportToFile] = false;
  gOptionalRegistered[kOptionalIsFree] = false;
  // Uses the same version bound as the registration, so steps are only taken back from a host that
  // could have been given them.
  if (hostExtensionVersion() >= 57 && runningError == 0)
    runningError = unregisterScriptSteps();
  return runningError;
}

} // namespace varnel
