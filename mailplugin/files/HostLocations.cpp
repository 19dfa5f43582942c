// The location helpers: bundle folders through Core Foundation, the front database through the
// host's Get(FilePath).
#include "mailplugin/files/HostLocations.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/CalculationBridge.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/text/ucstringCFString.h"

// pluginLocation() finds the bundle by this text, so it must equal the identifier in the plug-in's
// Info.plist or the lookup gives null.
const char *const kPluginBundleIdentifier = "invalid.hlx.Mailvane-Plus";

namespace {

// The host's Get() id of Get(FilePath).
constexpr int16_t kGetFilePath = 1040;

// Each helper calls this before its lookup, so that a failure leaves no earlier location in the
// caller's reference.
void resetReference(HLXFileRef *reference) {
  reference->setDefined(false);
  reference->mutablePathList().clear();
  reference->mutableErrorString().clear();
  reference->mutableProtocol().clear();
}

// The POSIX path of a bundle's folder, empty when any step gives nothing.
ucstring bundlePOSIXPath(CFBundleRef bundle) {
  if (!bundle)
    return ucstring();
  // The Copy functions return owned objects, which adopt() takes over; the bundle itself comes
  // from a Get function and is not released here.
  auto url = NSRef<CFURLRef>::adopt(CFBundleCopyBundleURL(bundle));
  if (!url)
    return ucstring();
  // A bundle URL may be relative to a base URL, so it is resolved before its path is taken.
  auto absolute = NSRef<CFURLRef>::adopt(CFURLCopyAbsoluteURL(url.get()));
  if (!absolute)
    return ucstring();
  auto path =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(absolute.get(), kCFURLPOSIXPathStyle));
  return path ? ucstringFromCFStringRef(path.get()) : ucstring();
}

// Steps 4 and 5 shared by the three helpers: parse, validate, trace.
bool settle(HLXFileRef *reference, const ucstring &path, const char *name) {
  if (path.empty())
    return false;
  reference->parsePath(path);
  if (!reference->isValid()) {
    // Clears what parsePath() left behind, so that false comes with an undefined reference here as
    // well.
    resetReference(reference);
    return false;
  }
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, __LINE__,
                ucstringFromUTF8CStr(name, false) + ucstringFromUTF8CStr(": ", false) +
                    reference->pathAsString(pathStyleStored, true));
  return true;
}

} // namespace

bool tbAppLocation(HLXFileRef *reference) {
  if (!reference)
    return false;
  resetReference(reference);
  // The main bundle is that of the running process, the host application, and not of the plug-in
  // loaded into it.
  return settle(reference, bundlePOSIXPath(CFBundleGetMainBundle()), "tbAppLocation");
}

bool pluginLocation(HLXFileRef *reference) {
  if (!reference)
    return false;
  resetReference(reference);
  auto identifier = NSRef<CFStringRef>::adopt(
      CFStringCreateWithCString(nullptr, kPluginBundleIdentifier, kCFStringEncodingUTF8));
  return settle(reference, bundlePOSIXPath(CFBundleGetBundleWithIdentifier(identifier.get())),
                "pluginLocation");
}

bool frontDatabaseLocation(HLXFileRef *reference) {
  if (!reference)
    return false;
  resetReference(reference);
  try {
    // The environment for envGet() comes from this host callback; without it the answer is false.
    if (!gTBX_ExternCallPtr || !gTBX_ExternCallPtr->currentEnvironment)
      return false;
    tbx::ExprEnvUniquePtr environment;
    if (gTBX_ExternCallPtr->currentEnvironment(environment.get()) != 0)
      return false;
    ucstring path;
    int16_t hostError = 0;
    // Failure shows in either of two ways, a non-empty return value or a nonzero hostError, and
    // path is used only when neither occurs.
    if (!envGet(*environment, kGetFilePath, &path, &hostError).empty() || hostError != 0)
      return false;
    return settle(reference, path, "frontDatabaseLocation");
  } catch (...) {
    // The exception may come from settle() after parsing has begun, so the reference is cleared
    // again; nothing thrown in the try block reaches the caller.
    resetReference(reference);
    return false;
  }
}

// Fills two entries of the shared table; pluginLocation() is not set here.
void installHostLocations() {
  hlxFileRefLocations().tbAppLocation = tbAppLocation;
  hlxFileRefLocations().frontDatabaseLocation = frontDatabaseLocation;
}
