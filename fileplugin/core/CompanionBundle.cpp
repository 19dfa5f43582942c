// Loading and binding the companion bundle. Every export is looked up in the companion bundle's
// own handle, never in the plug-in's, though the plug-in exports a version function of the same
// name.
#include "fileplugin/core/CompanionBundle.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/LogFiles.h"
#include "fileplugin/core/PluginState.h"
#include "fileplugin/core/SystemServices.h"

#include <climits>
#include <cstring>
#include <string>

namespace varnel {

// Loads the companion bundle and keeps its handle and four function pointers in these globals,
// which the call wrappers at the end read. Loading goes one way: the Resources folder gives a file
// reference, the reference gives a bundle whose code is loaded, the bundle's version is checked,
// and only then are its exports bound. An export that cannot be bound undoes the whole load, so
// the bundle is used complete or not at all. The wrappers test their own pointer, so code must not
// be unloaded while a pointer into it remains bound.
CFBundleRef gCocoaBundle = nullptr;
GetMoviePropertiesFunction gGetMoviePropertiesFn = nullptr;
InitDragHandlerFunction gInitDragHandlerFn = nullptr;
RemoveDragHandlerFunction gRemoveDragHandlerFn = nullptr;
CocoaDispatcherFunction gCocoaDispatcherFn = nullptr;

namespace {

// Versions are compared as "at or below this is refused": with a lowest version of 1255, 1254
// would be refused and 1255 taken.
constexpr uint32_t kHighestRefusedVersion = kLowestCompanionBundleVersion - 1;

// Needed when a later bind fails after earlier ones succeeded: the code those pointers lead into
// is about to be unloaded, and a null pointer makes the wrappers answer kExportNotBoundError.
void clearBoundFunctions() {
  gGetMoviePropertiesFn = nullptr;
  gInitDragHandlerFn = nullptr;
  gRemoveDragHandlerFn = nullptr;
  gCocoaDispatcherFn = nullptr;
}

// Writes the output on failure too: getBundleFunction sets the pointer to null before it looks, so
// a failed bind replaces an older pointer with null.
template <typename Function> int32_t bind(CFBundleRef bundle, const char *name, Function *out) {
  void *function = nullptr;
  const int32_t error = getBundleFunction(bundle, name, &function);
  *out = reinterpret_cast<Function>(function);
  return error;
}

// Unloads the code as well as releasing the reference, so clear the bound pointers first. The null
// handle keeps a later unload from releasing the bundle twice.
void dropBundle() {
  unloadBundle(gCocoaBundle);
  gCocoaBundle = nullptr;
}

} // namespace

int32_t loadHelperBundles(uint32_t *bundleVersion) {
  *bundleVersion = 0;
  // The load's status is dropped so that start-up goes on without the bundle. A bundle refused for
  // its age still leaves its version in bundleVersion, so a version other than 0 does not prove
  // that the exports are bound.
  if (isSystemVersionAtLeast(10, 7))
    loadCocoaHelperBundle(pluginBundle(), bundleVersion);
  return 0;
}

int16_t findCocoaHelperBundleRef(CFBundleRef plugin, FSRef *bundleRef) {
  if (plugin == nullptr)
    return kFileNotFoundError;
  CFURLRef resources = CFBundleCopyResourcesDirectoryURL(plugin);
  if (resources == nullptr)
    return kFileNotFoundError;
  UInt8 path[PATH_MAX];
  FSRef folder{};
  const bool hasReference = CFURLGetFileSystemRepresentation(resources, true, path, sizeof path) &&
                            FSPathMakeRef(path, &folder, nullptr) == noErr;
  // The URL comes from a Copy function and is owned here, so it is released before the test, on
  // success and failure alike.
  CFRelease(resources);
  if (!hasReference)
    return kNoResourcesReferenceError;
  const std::string name = kCompanionBundleFileName;
  // Widening char by char is correct only while the file name is plain ASCII.
  const std::u16string units(name.begin(), name.end());
  return FSMakeFSRefUnicode(&folder, units.size(), reinterpret_cast<const UniChar *>(units.data()),
                            kTextEncodingUnknown, bundleRef);
}

int32_t loadBundleFromRef(CFBundleRef *bundle, bool unloadFirst, const FSRef *bundleRef) {
  *bundle = nullptr;
  UInt8 path[PATH_MAX];
  if (FSRefMakePath(bundleRef, path, sizeof path) != noErr)
    return 0;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, path, static_cast<CFIndex>(std::strlen(reinterpret_cast<char *>(path))),
      true);
  if (url == nullptr)
    return 0;
  *bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  if (*bundle == nullptr)
    return kNoBundleObjectError;
  // CFBundleCreate can return an instance that already exists for this URL, with its code still
  // loaded. Unloading it first makes the load below start from an unloaded bundle.
  if (unloadFirst && CFBundleIsExecutableLoaded(*bundle))
    CFBundleUnloadExecutable(*bundle);
  // When the code does not load, *bundle still holds a reference that the caller must release.
  return CFBundleLoadExecutable(*bundle) ? 0 : kBundleNotLoadedError;
}

int32_t loadCocoaHelperBundle(CFBundleRef plugin, uint32_t *bundleVersion) {
  *bundleVersion = 0;
  FSRef bundleRef{};
  int32_t error = findCocoaHelperBundleRef(plugin, &bundleRef);
  if (error == 0)
    error = loadBundleFromRef(&gCocoaBundle, true, &bundleRef);
  if (error != 0) {
    // A bundle that was created but whose code did not load is still in the handle. Every cause,
    // from a missing folder to a failed load, is then reported as kBundleNotLoadedError.
    if (gCocoaBundle != nullptr)
      CFRelease(gCocoaBundle);
    gCocoaBundle = nullptr;
    writeSyslog(
        (std::string(kPluginNameInBundleMessages) + ": Could not load Cocoa bundle").c_str());
    return kBundleNotLoadedError;
  }
  VersionFunction version = nullptr;
  // The lookup comes first, so version() runs only when it was found; a null handle fails here
  // too, through kParameterError. The version is stored before it is compared, so the caller also
  // sees one that is refused.
  if (bind(gCocoaBundle, "Vn7Bundle_VersionFunc", &version) != 0 ||
      (*bundleVersion = static_cast<uint32_t>(version())) <= kHighestRefusedVersion) {
    dropBundle();
    return kBundleTooOldError;
  }
  // Each bind runs only if the one before it succeeded, so error keeps the first failure.
  error = bind(gCocoaBundle, "FileCocoa_CALLGetMovieProperties", &gGetMoviePropertiesFn);
  if (error == 0)
    error = bind(gCocoaBundle, "Vn7DragCocoa_InitDragHandler", &gInitDragHandlerFn);
  if (error == 0)
    error = bind(gCocoaBundle, "Vn7DragCocoa_RemoveDragHandler", &gRemoveDragHandlerFn);
  if (error == 0)
    error = bindCocoaDispatcher(gCocoaBundle);
  if (error != 0) {
    clearBoundFunctions();
    dropBundle();
  }
  return error;
}

int32_t getBundleFunction(CFBundleRef bundle, const char *name, void **function) {
  *function = nullptr;
  // The output is already null here, so every error path leaves the caller with a null pointer.
  if (bundle == nullptr)
    return kParameterError;
  CFStringRef functionName =
      CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingMacRoman);
  if (functionName == nullptr)
    return kExportNameError;
  *function = CFBundleGetFunctionPointerForName(bundle, functionName);
  CFRelease(functionName);
  return *function == nullptr ? kBundleExportMissingError : 0;
}

int32_t bindCocoaDispatcher(CFBundleRef bundle) {
  return bind(bundle, "vnfile_VnCocoa_CALLDispatcher", &gCocoaDispatcherFn);
}

// Consumes the caller's reference: the pointer passed in must not be used afterwards, and the
// callers here set theirs to null. A null bundle is accepted.
int32_t unloadBundle(CFBundleRef bundle) {
  if (bundle != nullptr) {
    CFBundleUnloadExecutable(bundle);
    CFRelease(bundle);
  }
  return 0;
}

void unloadHelperBundles() {
  unloadCocoaHelperBundle(true);
}

void unloadCocoaHelperBundle(bool releaseOnly) {
  if (gCocoaBundle == nullptr)
    return;
  if (releaseOnly)
    CFRelease(gCocoaBundle);
  else
    unloadBundle(gCocoaBundle);
  // Set after either branch, so a second call returns at once and the reference is released only
  // once.
  gCocoaBundle = nullptr;
}

CocoaDispatchRequest *initCocoaRequest(CocoaDispatchRequest *request, int32_t code,
                                       const char *switches) {
  // Zeroing comes before the fields are set, so that whatever the caller does not fill reaches the
  // bundle as null or 0. The switches pointer is stored, not copied, and must outlive the request.
  std::memset(static_cast<void *>(request), 0, sizeof *request);
  request->code = code;
  request->switches = switches;
  return request;
}

// Tests the pointer and not the handle, because a release-only unload nulls the handle but leaves
// the pointers bound.
int32_t callCocoaDispatcher(CocoaDispatchRequest *request) {
  return gCocoaDispatcherFn == nullptr ? kExportNotBoundError : gCocoaDispatcherFn(request);
}

int32_t callGetMovieProperties(CFStringRef posixPath, MoviePropertiesRecord *record) {
  return gGetMoviePropertiesFn == nullptr ? kExportNotBoundError
                                          : gGetMoviePropertiesFn(posixPath, record);
}

int32_t callInitDragHandler(DropCallback callback, DragHandlerInitRecord *record,
                            DropZoneBounds bounds) {
  return gInitDragHandlerFn == nullptr ? kExportNotBoundError
                                       : gInitDragHandlerFn(callback, record, bounds);
}

int32_t callRemoveDragHandler(void *dropZoneView) {
  return gRemoveDragHandlerFn == nullptr ? kExportNotBoundError
                                         : gRemoveDragHandlerFn(dropZoneView);
}

} // namespace varnel
