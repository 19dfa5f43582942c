// Picture resources looked up in the plug-in bundle and sized through Core Graphics.
#include "mailplugin/gui/DW_LayoutPicture.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringCFString.h"

namespace {

// Builds the message only when debugging is on. __LINE__ is a line in this helper, so the wording
// passed in is what tells the failing steps apart.
void logFailure(const char *what, const DWLayoutObject &node) {
  if (debugMode() == debugModeOff)
    return;
  debugOutput("DW_Layout", __LINE__,
              std::string(what) + stringFromInteger(node.objectID()) + "; " +
                  ucstringToUTF8String(node.text()));
}

} // namespace

// Both outputs are written only on success and must not be null. They are pixel counts, so a PNG
// of 120 by 40 pixels gives 120 and 40.
bool loadPictureResourceSize(const DWLayoutObject &node, int32_t *width, int32_t *height) {
  CFStringRef identifier =
      CFStringCreateWithCString(nullptr, kPluginBundleIdentifier, kCFStringEncodingUTF8);
  // This lookup returns a reference the caller does not own, so the bundle is never released here.
  CFBundleRef bundle =
      identifier != nullptr ? CFBundleGetBundleWithIdentifier(identifier) : nullptr;
  if (identifier != nullptr)
    CFRelease(identifier);
  if (bundle == nullptr) {
    logFailure("Could not get Bundle Ref for (Resource) Picture Control: ", node);
    return false;
  }
  // The node's text is the resource name. The type argument below is null, so any extension has to
  // be part of that text.
  CFStringRef name = ucstringCreateCFStringRef(node.text());
  CFURLRef url =
      name != nullptr ? CFBundleCopyResourceURL(bundle, name, nullptr, nullptr) : nullptr;
  if (name != nullptr)
    CFRelease(name);
  if (url == nullptr) {
    logFailure("Could not make URL for (Resource) Picture Control: ", node);
    return false;
  }
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  // Released before the provider is checked, so both outcomes free it.
  CFRelease(url);
  if (provider == nullptr) {
    logFailure("Could not get Data Provider for (Resource) Picture Control: ", node);
    return false;
  }
  // Only PNG data is decoded; a resource in another format ends in the failure branch below.
  CGImageRef image =
      CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (image == nullptr) {
    logFailure("Could not load Image for (Resource) Picture Control: ", node);
    return false;
  }
  *width = static_cast<int32_t>(CGImageGetWidth(image));
  *height = static_cast<int32_t>(CGImageGetHeight(image));
  CGImageRelease(image);
  return true;
}
