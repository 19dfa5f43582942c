// The plug-in's process-wide state and the table of host application kinds.
#include "fileplugin/core/PluginState.h"

#include "fileplugin/core/LogFiles.h"

namespace varnel {

// Keeps the values that the rest of the plug-in shares, most as plain globals and two host texts
// behind functions, and turns the host's application type code into names and behaviour. The log
// kind and both name functions ask hostKindForAppType, so a type is described in one place.
TbExternCallBlock *gCallBlock = nullptr;
int32_t gExtensionVersion = 0;
int32_t gHostVersionCode = 0;
// Matches no case of hostKindForAppType, so until another value is stored the short name reads
// "UNKNOWN (255)", refusesDialogs is false and the server log is chosen.
uint8_t gAppType = 255;
bool gIdleEnabled = false;
int32_t gRegistrationCount = 0;
bool gOptionalRegistered[kOptionalFunctionCount] = {};
uint32_t gBundleVersion = 0;
bool gDebugLogOn = false;
DefaultTypeList gDefaultTypeList;
FileSpecRecord *gDefaultFileSpec = nullptr;
uint32_t gDefaultCreator = 0;
uint32_t gDefaultType = 0;
std::string gDisabledPassword;

tbx::Text &debugLogText() {
  // Made on the first call rather than with the globals when the code loads, so no host text is
  // created before something asks for it.
  static tbx::TextUniquePtr text;
  return *text;
}

tbx::Text &defaultTypesText() {
  static tbx::TextUniquePtr text;
  return *text;
}

int32_t hostExtensionVersion() {
  return gExtensionVersion;
}

uint8_t hostAppType() {
  return gAppType;
}

CFBundleRef pluginBundle() {
  return gCallBlock == nullptr ? nullptr : static_cast<CFBundleRef>(gCallBlock->pluginBundle);
}

HostKind hostKindForAppType(int appType) {
  using enum ProblemReport;
  switch (appType) {
  case 0:
    return {"Tabrix Studio Plus", "Studio Plus", false, false, SystemLog, kServerLog};
  case 1:
    return {"Tabrix Studio", "Studio", false, false, SystemLog, kServerLog};
  case 2:
    return {"Tabrix Player", "Runtime", false, false, SystemLog, kServerLog};
  case 3:
    return {"Tabrix Hub", "Server", true, true, PluginLog, kServerLog};
  case 4:
    return {"Tabrix Web Gate", "Web", true, true, PluginLog, kWebEngineLog};
  case 5:
    return {"Tabrix Pocket", "Mobile", false, false, None, kServerLog};
  case 6:
    // The null startup name makes appTypeStartupName(6) fall back to "Unknown Tabrix application
    // type: 6", although the short name is known.
    return {nullptr, "Tabrix Hub (xDBC) (6)", false, false, None, kServerLog};
  case 7:
    return {"Tabrix Hub (RQHE)", "Tabrix Hub (RQHE) (7)", true, true, PluginLog, kServerLog};
  case 8:
    return {"Tabrix Web Gate (TbHE)", "Tabrix Hub (QKX) (8)", false, true, None, kWebEngineLog};
  default:
    return {nullptr, nullptr, false, false, None, kServerLog};
  }
}

int16_t logKindForAppType(int appType) {
  return hostKindForAppType(appType).logKind;
}

std::string appTypeStartupName(int appType) {
  const HostKind kind = hostKindForAppType(appType);
  return kind.startupName != nullptr
             ? kind.startupName
             : "Unknown Tabrix application type: " + std::to_string(appType);
}

std::string appTypeShortName(int appType) {
  const HostKind kind = hostKindForAppType(appType);
  return kind.shortName != nullptr ? kind.shortName : "UNKNOWN (" + std::to_string(appType) + ")";
}

} // namespace varnel
