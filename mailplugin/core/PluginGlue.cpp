// The entry point Tabrix calls for every message, and the lifecycle it drives.
#include "mailplugin/core/PluginGlue.h"

#include <fstream>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginEnvironment.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginThread.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/core/SQLQueue.h"
#include "mailplugin/core/TbsScriptQueue.h"
#include "mailplugin/text/StringHelpers.h"

// Receives the host's messages through one call block and sends each to its handler. Init checks
// the host, starts the worker and then registers functions and script steps; shutdown unregisters
// them and stops the worker. Idle messages advance the script and SQL queues, and string requests
// are answered into a buffer the host supplies. The block's address is kept here, because the idle
// handler and the debug log reach the host's current environment through it.
TbExternCallBlock *gTBX_ExternCallPtr = nullptr;

namespace {

// pluginInit's answer when the worker thread, and so the configuration, could not be started.
constexpr int16_t kPluginInitWorkerNotStarted = -1;

const char *const kDefaultHelpReference =
    "https://help.mailvane.invalid/reference/?product=Mailvane_Plus&id=";

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// The help-reference address: the first line of the bundle's "HelpReference.txt" resource when
// one is installed, so that a site can point it at its own server.
ucstring helpReferenceAddress() {
  const std::string bundle = pluginBundlePath();
  if (!bundle.empty()) {
    std::ifstream setting(bundle + "/Contents/Resources/HelpReference.txt");
    std::string address;
    // Only the first line counts. A missing file, or a first line that is blank after trimming,
    // falls through to the default address.
    if (setting && std::getline(setting, address)) {
      address = stringTrim(address);
      if (!address.empty())
        return ucstringFromUTF8String(address, false);
    }
  }
  return ucstringFromUTF8CStr(kDefaultHelpReference);
}

ucstring copiedVersionText(const uint16_t *versionText) {
  if (versionText == nullptr)
    return ucstring();
  // No length is passed, so the text is read up to its terminating zero.
  return ucstring(reinterpret_cast<const unichar *>(versionText));
}

} // namespace

std::string debugSessionColumn() {
  try {
    // The host may not offer the call yet, or may have sent a null block. The column then shows an
    // error code in place of a session number, and exceptions are turned into the same text, so
    // logging does not fail because of it.
    if (gTBX_ExternCallPtr == nullptr || gTBX_ExternCallPtr->currentEnvironment == nullptr)
      return "Undefined (" + std::to_string(tbx::kErrorCommandUnavailable) + ")";
    tbx::ExprEnvUniquePtr environment;
    const int16_t error = gTBX_ExternCallPtr->currentEnvironment(environment.get());
    if (error != 0)
      return "Undefined (" + std::to_string(error) + ")";
    return std::to_string(environment->SessionID());
  } catch (...) {
    return "Undefined (" + std::to_string(tbx::kErrorCommandUnavailable) + ")";
  }
}

uint64_t sessionIDOfEnvironment(const tbx::ExprEnv *environment) {
  // Code with no environment is counted under the worker's session.
  return environment == nullptr ? kWorkerSessionID : environment->SessionID();
}

int64_t glueInit(int16_t extensionVersion, uint8_t product, const uint16_t *versionText) {
  int64_t answer;
  // Both refusals come before the worker is started: version 49 is turned away and 50 accepted,
  // and product codes from 3 up are refused.
  if (extensionVersion < 50 || extensionVersion > 255) {
    logLine(__LINE__, "Cannot load: Wrong API version.");
    answer = kInitAnswerWrongVersion;
  } else if (product >= 3) {
    logLine(__LINE__, "Cannot load: Wrong Tb Application. (Client-side plug-in attempting to be "
                      "loaded on server.)");
    answer = kInitAnswerFailed;
  } else {
    logLine(__LINE__, "Plugin Init");
    const ucstring version = copiedVersionText(versionText);
    // The particular error number is dropped here; the host learns only loaded or failed.
    answer =
        pluginInit(extensionVersion, product, version) == 0 ? kInitAnswerLoaded : kInitAnswerFailed;
  }
  logLine(__LINE__, std::to_string(answer));
  return answer;
}

int16_t pluginInit(int16_t extensionVersion, uint8_t product, const ucstring &versionText) {
  // The worker comes first because it builds the configuration and stores the host facts, which
  // the version test below reads.
  if (!startupPluginThread(extensionVersion, product, versionText))
    return kPluginInitWorkerNotStarted;
  const PluginServices &services = pluginServices();
  if (services.registerFunctions) {
    const int16_t error = services.registerFunctions();
    if (error != 0)
      return error;
  }
  // Steps are registered only when the API version is above 56, and their result becomes the
  // answer of init. Without them, reaching this point means success.
  if (envIsTb_16_0_Plus() && services.registerScriptSteps)
    return services.registerScriptSteps();
  return 0;
}

void glueShutdown() {
  logLine(__LINE__, "Plugin Shutdown");
  pluginShutdown();
}

void pluginShutdown() {
  // A worker that never reported ready may still be building the configuration and writing the
  // host facts; init failed before registering anything, so only the worker is left to stop.
  if (pluginThreadIsReady()) {
    const PluginServices &services = pluginServices();
    // The same version test as in init, so that steps are withdrawn only on hosts where they could
    // have been registered. They go before the functions, the reverse of registration.
    if (envIsTb_16_0_Plus() && services.unregisterScriptSteps)
      services.unregisterScriptSteps();
    if (services.unregisterFunctions)
      services.unregisterFunctions();
    pluginVariablesReset();
  }
  // The debug log's records and lock are shared with the worker: they go only once it has ended.
  if (shutdownPluginThread()) {
    cleanupDebugVarsCache();
    destroyDebugLock();
  }
}

void glueAppPrefs() {
  if (pluginServices().appPreferences)
    pluginServices().appPreferences(ucstring());
}

ucstring pluginStringAnswer(int16_t extensionVersion, uint8_t stringId) {
  switch (stringId) {
  case externStringName:
    return "Mailvane Plus"_uc;
  case externStringAppConfig:
    return ucstringFromUTF8CStr(
        "Mailvane Plus 6.0.0 (HLX Core Version 6.0.0) - A Simple Mail Transfer "
        "Protocol (SMTP) Plug-in for Tabrix Studio.");
  case externStringOptions: {
    ucstring options = "1YnYYnn"_uc;
    // From API version 56 the sixth character changes: "1YnYYnn" becomes "1YnYYYn", and the full
    // answer is "HLX11YnYYYn".
    if (extensionVersion >= 56)
      options[5] = u'Y';
    return "HLX1"_uc + options;
  }
  case externStringHelpURL:
    return helpReferenceAddress();
  default:
    logLine(__LINE__, "Unknown ID: " + std::to_string(stringId));
    return ucstring();
  }
}

void glueGetString(int16_t extensionVersion, uint8_t stringId, uint32_t capacity,
                   uint16_t *buffer) {
  ucstring answer = pluginStringAnswer(extensionVersion, stringId);
  // Capacity counts 16-bit units, as the answer's size does; a longer answer is cut so that the
  // copy stays within the buffer.
  if (answer.size() > capacity)
    answer.resize(capacity);
  // With nothing to copy, the host's buffer is left untouched.
  if (answer.empty() || buffer == nullptr)
    return;
  tbx::TextUniquePtr text;
  text->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(answer.data()),
                                static_cast<uint32_t>(answer.size()));
  text->GetUnicode(buffer, 0, text->GetSize());
}

void pluginTbIdle(uint8_t idleLevel, uint64_t) {
  tbx::ExprEnvUniquePtr environment;
  // At this level and above neither queue is advanced; the work waits for a later idle message.
  if (idleLevel >= externIdleScriptRunning)
    return;
  if (constTbProduct() <= 2)
    processTbsScripts(true, 0, 0);
  // SQL needs the host's current environment, so the queue is left alone when the call is absent
  // or reports an error.
  if (gTBX_ExternCallPtr != nullptr && gTBX_ExternCallPtr->currentEnvironment != nullptr &&
      gTBX_ExternCallPtr->currentEnvironment(environment.get()) == 0)
    sqlProcessQueue(*environment);
}

void pluginTbSessionShutdown(uint64_t sessionID) {
  pluginVariablesCleanup(sessionID);
}

void pluginTbFileShutdown(uint64_t, uint64_t) {}

void glueExternCallProc(TbExternCallBlock *callBlock) {
  // Stored before dispatch, since handlers and their log lines use it. A null block clears it and
  // nothing else happens.
  gTBX_ExternCallPtr = callBlock;
  if (callBlock == nullptr)
    return;
  try {
    switch (callBlock->message) {
    case externMsgInit:
      // The version text arrives as an address carried in an integer parameter, hence the double
      // cast.
      callBlock->result = glueInit(
          callBlock->extensionVersion, callBlock->parameter1,
          reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(callBlock->parameter2)));
      break;
    case externMsgIdle:
      pluginTbIdle(callBlock->parameter1, callBlock->parameter2);
      break;
    case externMsgShutdown:
      glueShutdown();
      break;
    case externMsgAppPrefs:
      glueAppPrefs();
      break;
    case externMsgGetString:
      // For this message the result field holds the address of the host's buffer on entry, and the
      // third parameter its capacity.
      glueGetString(callBlock->extensionVersion, callBlock->parameter1,
                    static_cast<uint32_t>(callBlock->parameter3),
                    reinterpret_cast<uint16_t *>(static_cast<intptr_t>(callBlock->result)));
      break;
    case externMsgSessionShutdown:
      pluginTbSessionShutdown(callBlock->parameter2);
      break;
    case externMsgFileShutdown:
      pluginTbFileShutdown(callBlock->parameter2, callBlock->parameter3);
      break;
    default:
      break;
    }
  } catch (...) {
    // Exceptions stop here instead of unwinding into the host. Only init has its result
    // overwritten, so that the host does not take a half-finished start for a loaded plug-in.
    if (callBlock->message == externMsgInit)
      callBlock->result = kInitAnswerFailed;
  }
}
