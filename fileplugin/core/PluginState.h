// The plug-in's process-wide state from init to shutdown, its constants, and the host application
// kinds with the behaviour that depends on them.
#pragma once

#include "host/sdk/TbExternCallBlock.h"
#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <string>

namespace varnel {

struct FileSpecRecord;

// Constants shared by the entry, the version function, the logs and the companion bundle.
inline constexpr const char *kPluginName = "Varnel File Plug-In";
inline constexpr const char *kPluginNameInBundleMessages = "Varnel File Plug-in";
inline constexpr const char *kPluginVersionText = "11.0.2";
inline constexpr int32_t kPluginBuildNumber = 350;
inline constexpr int32_t kPluginVersionNumber = 11020;
inline constexpr const char *kAutoUpdateVersionText = "11000200";
inline constexpr const char *kPluginId = "Kx4q";
inline constexpr uint32_t kLowestCompanionBundleVersion = 1255;
inline constexpr uint32_t kCompanionBundleVersion = 1255;

// The optional registrations that a settings switch may make late.
enum OptionalFunction {
  kOptionalResolveAlias,
  kOptionalSetMovieMetaData,
  kOptionalExportToFile,
  kOptionalIsFree,
  kOptionalFunctionCount
};

// Room for ten four-character file types; the start-up step sets 'TEXT' and 'ttro'.
struct DefaultTypeList {
  uint32_t types[10] = {};
  int32_t count = 0;
};

extern TbExternCallBlock *gCallBlock;
extern int32_t gExtensionVersion;
extern int32_t gHostVersionCode;
extern uint8_t gAppType;
extern bool gIdleEnabled;
extern int32_t gRegistrationCount;
extern bool gOptionalRegistered[kOptionalFunctionCount];
extern uint32_t gBundleVersion;
extern bool gDebugLogOn;
extern DefaultTypeList gDefaultTypeList;
extern FileSpecRecord *gDefaultFileSpec;
// The creator and type codes of new files; 0 means none.
extern uint32_t gDefaultCreator;
extern uint32_t gDefaultType;
// UTF-8, empty while the functions are enabled; held in memory only.
extern std::string gDisabledPassword;

// The in-memory debug log and the default types text: host texts that live as long as the
// plug-in's code is loaded.
tbx::Text &debugLogText();
tbx::Text &defaultTypesText();

int32_t hostExtensionVersion();
uint8_t hostAppType();
// The plug-in's own bundle as the host passed it, or null.
CFBundleRef pluginBundle();

// What the plug-in does differently on each host application type.
enum class ProblemReport { SystemLog, PluginLog, None };
struct HostKind {
  const char *startupName; // null: "Unknown Tabrix application type: <code>"
  const char *shortName;   // null: "UNKNOWN (<code>)"
  bool refusesDialogs;
  bool logsStartup;
  ProblemReport problems;
  int16_t logKind;
};
HostKind hostKindForAppType(int appType);
// The log file kind of the type: the web-engine log for 4 and 8, the server log otherwise.
int16_t logKindForAppType(int appType);
// The host kind's name in the start-up log and for "-showplugininfo".
std::string appTypeStartupName(int appType);
std::string appTypeShortName(int appType);

} // namespace varnel
