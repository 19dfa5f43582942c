// The version function and the settings switches it carries.
#include "fileplugin/core/VersionFunction.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FunctionIds.h"
#include "fileplugin/core/FunctionRegistration.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <strings.h>

namespace varnel {

namespace {

// Answers a version call by testing its first parameter for switch words in a fixed order.
// versionImpl hands the parameter to getVersionNumberSwitch, which answers the number itself or
// asks handleVersionSwitches, and that leaves the words it does not know to applySettingsSwitches.
// All three return false when no switch matched, and versionImpl then answers the version string.
// The settings switches change state that outlives the call: gDebugLogOn, the text behind
// debugLogText() and the function registrations.
constexpr uint32_t kVersionSwitchesBufferSize = 1000;

std::string versionString() {
  return std::string(kPluginName) + " " + kPluginVersionText;
}

void assignUtf8(const std::string &text, tbx::Text &destination) {
  assignCString(text.c_str(), destination, kEncodingUtf8);
}

std::string pluginInfo() {
  std::string info = std::string("Processor type: ") + "Intel Mach-O" +
                     "\rTb app type: " + appTypeShortName(hostAppType()) +
                     "\rPlug-in build number: " + std::to_string(kPluginBuildNumber);
  // A bundle version of 0 leaves this line out, so the text has three lines or four.
  if (gBundleVersion != 0)
    info += "\rBundle build number: " + std::to_string(gBundleVersion);
  return info;
}

std::string utf8OfString(CFStringRef string) {
  if (string == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(string);
  // The maximum size leaves out the terminating zero, hence the + 1: 10 UTF-16 units at up to
  // three bytes each need 31.
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(string, bytes.data(), capacity, kCFStringEncodingUTF8))
    return {};
  // The string still has its worst-case size here. Without the cut, an empty path would be a run
  // of zero bytes and pass the empty() tests in hostInstallPath.
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

std::string installPathOf(CFBundleRef bundle) {
  if (bundle == nullptr)
    return {};
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  if (url == nullptr)
    return {};
  CFStringRef posix = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  CFStringRef hfs = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  const std::string posixPath = utf8OfString(posix);
  const std::string hfsPath = utf8OfString(hfs);
  // Both paths and the URL come from Copy functions, so they are owned here. Either path may be
  // null, which utf8OfString turns into an empty string but CFRelease does not accept.
  if (posix != nullptr)
    CFRelease(posix);
  if (hfs != nullptr)
    CFRelease(hfs);
  CFRelease(url);
  return hostInstallPath(posixPath, hfsPath);
}

} // namespace

std::string hostInstallPath(const std::string &posixPath, const std::string &hfsPath) {
  if (posixPath.empty())
    return {};
  // Index 8 is the slash after "/Volumes", so "/Volumes/Disk/X" becomes "file:/Disk/X". The volume
  // name is already in such a path, and the HFS path is not needed.
  if (strncasecmp(posixPath.c_str(), "/Volumes/", 9) == 0)
    return "file:" + posixPath.substr(8);
  if (hfsPath.empty())
    return "file:" + posixPath;
  // The POSIX path of a boot volume item lacks the volume name, so it is taken from the HFS path
  // up to the first colon: "/Library/X" with "Macintosh HD:Library:X" gives "file:/Macintosh
  // HD/Library/X".
  return "file:/" + hfsPath.substr(0, hfsPath.find(':')) + posixPath;
}

namespace {

void sessionIdText(const tbx::ExprEnv &environment, tbx::Text &text) {
  unsigned long long session = 0;
  // Below extension version 56 the host is not asked, and the answer is "0".
  if (hostExtensionVersion() >= 56)
    session = environment.SessionID();
  // The largest 64-bit number has 20 digits, so it fits with its zero byte.
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llu", session);
  assignCString(buffer, text, kEncodingMacRoman);
}

void appendDebugLine(const char *line) {
  appendTimingLine(line, debugLogText());
}

void registerLate(int16_t id, tbx::Text &resultText) {
  errorCodeToText(registerOptionalFunction(id), resultText);
}

} // namespace

void pluginInstallPath(CFBundleRef bundle, tbx::Text &path) {
  assignUtf8(installPathOf(bundle), path);
}

bool applySettingsSwitches(const char *switches, tbx::Text &resultText) {
  bool handled = false;
  if (hasSwitch(switches, "-AddToDebugLog=true")) {
    gDebugLogOn = true;
    appendDebugLine("Log started.");
    errorCodeToText(0, resultText);
    handled = true;
  } else if (hasSwitch(switches, "-AddToDebugLog=false")) {
    // Turning the log off keeps the lines collected so far; -GetAndClearDebugLog can still fetch
    // them.
    gDebugLogOn = false;
    errorCodeToText(0, resultText);
    handled = true;
  } else if (hasSwitch(switches, "-GetAndClearDebugLog")) {
    // Copy before clearing, or the answer would be empty. gDebugLogOn stays as it is, so a running
    // log goes on from an empty text.
    copyText(debugLogText(), resultText);
    debugLogText().DeleteText(0, tbx::Text::npos);
    handled = true;
  }
  // Neither of the two alias switches stores a setting here; they answer "0", and OFF also leaves
  // a line in a running log.
  if (hasSwitch(switches, "-AliasBugWorkAroundOFF")) {
    if (gDebugLogOn)
      appendDebugLine("** AliasBugWorkAround OFF ** ");
    errorCodeToText(0, resultText);
    handled = true;
  }
  if (hasSwitch(switches, "-AliasBugWorkAroundON")) {
    errorCodeToText(0, resultText);
    handled = true;
  }
  // Functions that once needed a switch to be registered are registered at init: the switch
  // only answers "0". A debug-log answer given above is kept.
  static constexpr const char *kRegisteredAtInit[] = {
      "-RegisterSetMetaDataFunction",   "-RegisterAsciiValueToTextFunction",
      "-RegisterExecuteShellFunction",  "-RegisterCopyFolderFunction",
      "-RegisterMoveFolderFunction",    "-RegisterDragAndDropFunction",
      "-RegisterGetTypeOfItemFunction", "-EnableRAWEXIFSupport",
      "-RegisterUnzipFunction",         "-RegisterCreateAliasFunction",
      "-RegisterGetIconFunction"};
  for (const char *word : kRegisteredAtInit) {
    if (hasSwitch(switches, word)) {
      if (!handled)
        errorCodeToText(0, resultText);
      return true;
    }
  }
  // A call that was answered above ends here, so a late registration named in the same parameter
  // is not carried out.
  if (handled)
    return true;
  if (hasSwitch(switches, "-RegisterResolveAliasFunction")) {
    registerLate(kResolveAliasId, resultText);
    return true;
  }
  // Counts as handled but leaves resultText as the caller passed it.
  if (hasSwitch(switches, "-AllowGetXMPMetadataForMovies"))
    return true;
  if (hasSwitch(switches, "-RegisterSetMovieMetadataFunction")) {
    registerLate(kSetMovieMetaDataId, resultText);
    return true;
  }
  if (hasSwitch(switches, "-RegisterExportToFileFunction")) {
    registerLate(kExportToFileId, resultText);
    return true;
  }
  return false;
}

bool handleVersionSwitches(const tbx::ExprEnv &environment, const tbx::Text &switches,
                           tbx::Text &resultText) {
  char buffer[kVersionSwitchesBufferSize];
  // At most 999 bytes reach the buffer, so a switch beyond them is not seen. Characters without a
  // Mac OS Roman form arrive as "*".
  textToCString(switches, 0, tbx::Text::npos, sizeof buffer, true, buffer, kEncodingMacRoman);
  if (hasSwitch(buffer, "-getversionstring")) {
    assignUtf8(versionString(), resultText);
  } else if (hasSwitch(buffer, "-showplugininfo")) {
    assignUtf8(pluginInfo(), resultText);
  } else if (hasSwitch(buffer, "-getplugininstallpath")) {
    pluginInstallPath(pluginBundle(), resultText);
    // An empty path means that the bundle or its URL gave none; the caller gets an error code as
    // text instead of an empty answer.
    if (resultText.GetSize() == 0)
      errorCodeToText(kFileNotFoundError, resultText);
  } else if (hasSwitch(buffer, "-getsessionid")) {
    sessionIdText(environment, resultText);
  } else if (hasSwitch(buffer, "-DoExecuteShell")) {
    // Answers an empty text and runs nothing. As it counts as handled, versionImpl does not put
    // the version string in its place.
    resultText.DeleteText(0, tbx::Text::npos);
  } else {
    return applySettingsSwitches(buffer, resultText);
  }
  return true;
}

bool getVersionNumberSwitch(const tbx::ExprEnv &environment, const tbx::Text &switches,
                            tbx::Data &result) {
  // Tested on the host text before any conversion, because this answer is a number while the
  // others are texts. It therefore wins over other switches in the same parameter.
  if (textContainsCString(switches, "-getversionnumber")) {
    setResultNumber(kPluginVersionNumber, result);
    return true;
  }
  tbx::TextUniquePtr text;
  if (!handleVersionSwitches(environment, switches, *text))
    return false;
  setResultText(*text, result);
  return true;
}

// The id is ignored, so both registrations behave alike. A missing, empty or unknown parameter
// gives the version string, and the function result is 0 in each case.
int32_t versionImpl(int16_t, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                    tbx::Data &result) {
  tbx::TextUniquePtr switches;
  if (parameters.Size() > 0)
    switches->SetText(parameters.AtAsText(0));
  if (switches->GetSize() > 0 && getVersionNumberSwitch(environment, *switches, result))
    return 0;
  tbx::TextUniquePtr text;
  assignUtf8(versionString(), *text);
  setResultText(*text, result);
  return 0;
}

} // namespace varnel
