// The life cycle of the plug-in from init to shutdown.
#include "fileplugin/core/LifeCycle.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionRegistration.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/PluginWiring.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"

#include <fstream>
#include <new>

namespace varnel {

namespace {

// Dispatches the host's calls by message and keeps the plug-in's global state in step with them.
// Init stores the host's version and application type, which the logs and the dialog guard read
// later, then sets up the runtime and registers the functions. Idle calls do work only between a
// finished start-up and shutdown, controlled by gIdleEnabled. Shutdown undoes this in turn:
// functions, runtime, report, and last the stored host values. The kind of host decides whether
// problems go to the system log, the plug-in log or nowhere.
constexpr std::size_t kSyslogMessageMaximum = 1000;
constexpr const char *kDefaultMakerWebSite = "https://www.varnel-systems.invalid";
constexpr const char *kHelpPath = "/fhelp/file-plugin/v9000/id=";
// Idle messages, session shutdown and file shutdown are wanted; no preferences.
constexpr const char *kOptionLetters = "1nnYnYY";

// Reads gExtensionVersion and gAppType, so it belongs between their setting in handleInit and
// their clearing in handleShutdown.
void pluginLog(const std::string &message) {
  tbx::TextUniquePtr text;
  assignCString(message.c_str(), *text, kEncodingUtf8);
  writePluginLog(gExtensionVersion, logKindForAppType(gAppType), kPluginName, *text);
}

void systemLog(std::string message) {
  // Longer messages are cut to 999 bytes.
  if (message.size() >= kSyslogMessageMaximum)
    message.resize(kSyslogMessageMaximum - 1);
  writeSyslog(message.c_str());
}

void logStartup() {
  pluginLog(std::string(41, '*'));
  pluginLog(std::string(kPluginName) + " " + kPluginVersionText + " started running under " +
            appTypeStartupName(gAppType) + ".");
  pluginLog("Running as a 64 bit Plug-in.");
  pluginLog("Internal Tb App version: " + std::to_string(gExtensionVersion));
  pluginLog("Plug-in build number: " + std::to_string(kPluginBuildNumber));
}

void reportStartupProblem(int32_t error) {
  const std::string message =
      std::string(kPluginName) + ": startup problem, errorcode = " + std::to_string(error);
  switch (hostKindForAppType(gAppType).problems) {
  case ProblemReport::SystemLog:
    systemLog(message);
    break;
  case ProblemReport::PluginLog:
    pluginLog(message);
    break;
  case ProblemReport::None:
    break;
  }
}

// The count is what remains registered after unregistering, so anything but 0 is a problem even
// when the error is 0.
void reportShutdown(int32_t error, int32_t count) {
  if (gAppType > 7)
    return;
  const HostKind kind = hostKindForAppType(gAppType);
  if (kind.problems == ProblemReport::SystemLog) {
    // The system log hears only of problems, while the plug-in log also gets a closing line after
    // a good shutdown.
    if (error == 0 && count == 0)
      return;
    std::string message = std::string(kPluginName) + ": shutdown problem:";
    if (count != 0)
      message += " count of unregistered functions incorrect: " + std::to_string(count);
    if (error != 0)
      message += " ErrorCode: " + std::to_string(error);
    systemLog(message);
  } else if (kind.problems == ProblemReport::PluginLog) {
    if (error != 0)
      pluginLog("Plug-in shutdown error. Errorcode = " + std::to_string(error));
    if (count != 0)
      pluginLog("Plug-in shutdown PROBLEM: count of unregistered functions incorrect: " +
                std::to_string(count));
    pluginLog("Plug-in shutdown completed.");
  }
}

// Rethrows the exception being handled to sort it by type, so it may be called only from inside a
// catch block; elsewhere the bare throw would end the process.
int32_t statusOfFailure() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    return kOutOfMemoryError;
  } catch (...) {
    return kParameterError;
  }
}

void handleInit(TbExternCallBlock &block) {
  // These values are set before anything else because logStartup, the version check and the
  // problem reports all read them.
  gExtensionVersion = block.extensionVersion;
  gAppType = block.parameter1;
  // parameter2 carries the address of the version text; 0 means there is none and gives the code
  // 0.
  gHostVersionCode = block.parameter2 == 0
                         ? 0
                         : parseHostVersion(reinterpret_cast<const uint16_t *>(block.parameter2));
  if (hostKindForAppType(gAppType).logsStartup)
    logStartup();
  // The check follows the start-up lines, so a refused version still shows in the log. Nothing has
  // been set up or registered at this point.
  if (gExtensionVersion < 50 || gExtensionVersion > 255) {
    block.result = kInitRefused;
    return;
  }
  int32_t outcome = 0;
  try {
    finishPluginStartup();
    outcome = registerAllFunctions();
  } catch (...) {
    // An exception becomes an error code here, so that it is reported like a failed registration;
    // left to pluginEntry it would vanish silently and block.result would not be set.
    outcome = statusOfFailure();
  }
  // A problem is reported but does not change the answer, which stays kInitAnswer.
  if (outcome != 0)
    reportStartupProblem(outcome);
  if (hostKindForAppType(gAppType).logsStartup)
    pluginLog("Plug-in startup completed.");
  block.result = kInitAnswer;
}

void handleShutdown() {
  // Cleared first, so that handleIdle starts no drop script while the functions and drop targets
  // are being removed.
  gIdleEnabled = false;
  int32_t runningError = 0;
  if (gRegistrationCount > 0) {
    try {
      runningError = unregisterAllFunctions();
    } catch (...) {
      runningError = statusOfFailure();
    }
  }
  shutdownPluginRuntime();
  // Must come before gAppType is cleared, since the application type selects the log.
  reportShutdown(runningError, gRegistrationCount);
  gAppType = 0;
  gExtensionVersion = 0;
  gIdleEnabled = false;
}

void handleIdle(uint8_t level) {
  // The drop script hook is optional wiring and may be null.
  if (level <= 3 && gIdleEnabled && installedWiring().runPendingDropScript != nullptr)
    installedWiring().runPendingDropScript();
}

std::string makerWebSite() {
  if (CFBundleRef bundle = pluginBundle()) {
    if (CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle)) {
      UInt8 path[4096];
      const bool hasPath = CFURLGetFileSystemRepresentation(resources, true, path, sizeof path);
      // The URL comes from a Copy function and is owned here; the path is already in the local
      // buffer, so it can be released before the file is opened.
      CFRelease(resources);
      std::string address;
      if (hasPath) {
        std::ifstream setting(std::string(reinterpret_cast<char *>(path)) + "/MakerWebSite.txt");
        // Only the first line counts. A missing file or an empty first line falls through to the
        // default address.
        if (setting && std::getline(setting, address) && !address.empty())
          return address;
      }
    }
  }
  return kDefaultMakerWebSite;
}

void handleGetString(TbExternCallBlock &block) {
  // For this message the result field brings in the address of the host's buffer, and the low 32
  // bits of parameter3 its capacity.
  auto *buffer = reinterpret_cast<uint16_t *>(block.result);
  if (buffer == nullptr)
    return;
  const auto capacity = static_cast<uint32_t>(block.parameter3 & 0xFFFFFFFF);
  const std::string answer = pluginStringAnswer(block.parameter1);
  cStringToUniChars(answer.c_str(), buffer, capacity);
}

} // namespace

// Builds the answer afresh on each request, so a changed MakerWebSite.txt takes effect at the next
// one. An unknown id gives an empty string.
std::string pluginStringAnswer(uint8_t stringId) {
  switch (stringId) {
  case externStringName:
    return kPluginName;
  case externStringAppConfig:
    return std::string(kPluginName) + " " + kPluginVersionText + ". " +
           "This plug-in (for Tabrix 14 to 18) adds external functions for file and folder "
           "manipulation. \nSee the plug-in documentation or visit our site: \n" +
           makerWebSite();
  case externStringOptions:
    return std::string(kPluginId) + kOptionLetters;
  case externStringHelpURL:
    // The two parts are joined as they stand; kHelpPath brings its own leading slash.
    return makerWebSite() + kHelpPath;
  default:
    return {};
  }
}

void initPluginRuntime(uint32_t *bundleVersion) {
  // The list is reset as a whole before it is filled, so nothing from an earlier start remains;
  // the count must match the entries set below.
  gDefaultTypeList = DefaultTypeList{};
  gDefaultTypeList.types[0] = makeFourCharCode('T', 'E', 'X', 'T');
  gDefaultTypeList.types[1] = makeFourCharCode('t', 't', 'r', 'o');
  gDefaultTypeList.count = 2;
  gDefaultCreator = makeFourCharCode('t', 't', 'x', 't');
  gDefaultType = makeFourCharCode('T', 'E', 'X', 'T');
  defaultTypesText().DeleteText(0, tbx::Text::npos);
  if (installedWiring().detectFileManagerFeatures != nullptr)
    installedWiring().detectFileManagerFeatures();
  loadHelperBundles(bundleVersion);
}

void finishPluginStartup() {
  initPluginRuntime(&gBundleVersion);
  // Set only once the runtime is complete: if initPluginRuntime throws, this line is not reached
  // and handleInit reports the error.
  gIdleEnabled = true;
}

void shutdownPluginRuntime() {
  if (gDefaultFileSpec != nullptr)
    disposeFileSpec(&gDefaultFileSpec);
  gDefaultTypeList = DefaultTypeList{};
  if (installedWiring().removeAllDropTargets != nullptr)
    installedWiring().removeAllDropTargets();
  unloadHelperBundles();
}

// 0 means the caller may go on to show its dialog. Any other value is the error to return, and the
// warning has then already been logged.
int16_t refuseWithoutGui(int16_t functionId, int16_t variant) {
  if (!hostKindForAppType(gAppType).refusesDialogs)
    return 0;
  tbx::TextUniquePtr name;
  getLocalizedText(pluginBundle(), "Vnf7", "Varnel File %d", functionId, *name, true);
  tbx::TextUniquePtr warning;
  assignCString("WARNING: ", *warning, kEncodingMacRoman);
  warning->AppendText(*name);
  // The variant changes only the wording of the warning; the refusal and its error code are the
  // same for both.
  if (variant == kFolderDeletionVariant)
    appendCString(": no GUI, so could not show security dialog to ask if folder and all its "
                  "contents should be deleted. The folder was NOT deleted.\nPlease ask Varnel "
                  "Systems how to disable this dialog.",
                  *warning, kEncodingMacRoman);
  else
    appendCString(" function is not available, as it makes use of Graphic User Interface (GUI).",
                  *warning, kEncodingMacRoman);
  writePluginLog(gExtensionVersion, logKindForAppType(gAppType), kPluginName, *warning);
  return kNoUserInterfaceError;
}

void pluginEntry(TbExternCallBlock *callBlock) {
  if (callBlock == nullptr)
    return;
  // Stored before the dispatch, so that code called by the handlers can reach the current block.
  gCallBlock = callBlock;
  try {
    switch (callBlock->message) {
    case externMsgInit:
      handleInit(*callBlock);
      break;
    case externMsgIdle:
      handleIdle(callBlock->parameter1);
      break;
    case externMsgShutdown:
      handleShutdown();
      break;
    case externMsgGetString:
      handleGetString(*callBlock);
      break;
    default:
      break;
    }
  } catch (...) {
    // Nothing reaches the host from the entry; a failed init was reported where it happened.
  }
}

} // namespace varnel
