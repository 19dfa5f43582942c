// The host application's own location as an HFS path, and the File Manager feature check.
#include "fileplugin/operations/items/HostPaths.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"

#include <CoreServices/CoreServices.h>

#include <vector>

namespace varnel {

// The location is found by turning the main bundle's URL into an FSRef, moving to its parent if
// the folder is wanted, and formatting the result as an HFS path. The parameter reader picks the
// variant from the switches, and the exported function writes either the path or the error as the
// result. The flag here is separate from that path and is set by the feature check alone.
bool gFileManagerFeatures = false;

namespace {

constexpr int32_t kCurrentFileNameError = -4215;
constexpr int32_t kNoCatalogReferenceError = -8749;
constexpr uint32_t kNameBufferSize = 2000;

// The HFS path of the host application's bundle, or of the folder that holds it.
int32_t getBundleOrAppRef(const char *switches, bool folder, tbx::Text &path) {
  FileSpecOwner application;
  if (int32_t status = newFileSpec(&application.record); status != 0)
    return status;
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (!bundle)
    return kFileNotFoundError;
  // The bundle reference is borrowed and must not be released, while the copied URL is owned here
  // and is released right after the conversion.
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  if (!url)
    return kFileNotFoundError;
  const Boolean converted = CFURLGetFSRef(url, &application.record->itemRef);
  CFRelease(url);
  if (!converted)
    return kNoCatalogReferenceError;
  if (folder) {
    // The parent goes into its own FSRef, so the call does not write over the reference it is
    // reading. For "Disk:Apps:Host.app" the record then refers to "Disk:Apps".
    FSRef parent{};
    if (OSErr error = FSGetCatalogInfo(&application.record->itemRef, kFSCatInfoNone, nullptr,
                                       nullptr, nullptr, &parent);
        error != noErr)
      return error;
    application.record->itemRef = parent;
  }
  // Tested after the lookups, so a failed lookup reports its own error first.
  if (hasSwitch(switches, "-ReturnFSSpec"))
    return kRelativePathError;
  return fileSpecToHFSPathText(application.record, path, true);
}

int32_t getPathTo(const tbx::DataVect &parameters, tbx::Text &path) {
  if (parameters.Size() == 0)
    return kParameterError;
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  const bool fileName = hasSwitch(switches.data(), "currentFileName");
  const bool application = hasSwitch(switches.data(), "currentApplication");
  const bool applicationFolder = hasSwitch(switches.data(), "currentAppFolder");
  // The three flags add up as 0 or 1 each, and exactly one must be set: naming both the
  // application and its folder gives 2 and is refused.
  if (fileName + application + applicationFolder != 1)
    return kParameterError;
  // This variant yields an error in either case; the two further parameters only decide which one.
  if (fileName) {
    std::vector<char> desiredName(kNameBufferSize, '\0'), fileSize(kNameBufferSize, '\0');
    getParamAsCString(parameters, desiredName.data(), kNameBufferSize, &cursor, kEncodingNative);
    getParamAsCString(parameters, fileSize.data(), kNameBufferSize, &cursor, kEncodingNative);
    return desiredName[0] && fileSize[0] ? kCurrentFileNameError : kParameterError;
  }
  return getBundleOrAppRef(switches.data(), applicationFolder, path);
}

} // namespace

int32_t getPathToImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                      tbx::Data &result) {
  tbx::TextUniquePtr path;
  setTextOrErrorResult(getPathTo(parameters, *path), *path, parameters, result);
  return 0;
}

void detectFileManagerFeatures() {
  int32_t attributes = 0, version = 0;
  // The tests stop at the first failure, so a failed Gestalt call leaves the flag false and its
  // value is not examined.
  gFileManagerFeatures = callGestalt(gestaltFSAttr, &attributes) == 0 &&
                         (attributes & (1 << gestaltHasFileSystemManager)) != 0 &&
                         callGestalt(gestaltFSManagerVersion, &version) == 0 && version >= 0x0120;
}

} // namespace varnel
