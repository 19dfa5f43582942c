// The companion bundle Vn7_Glade11020: loading it from the plug-in's Resources folder, checking
// its version, binding its exports by name, the request record its dispatcher takes, and the thin
// wrappers through which the plug-in's functions reach it.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>

#include <cstddef>
#include <cstdint>

namespace varnel {

inline constexpr int32_t kNoResourcesReferenceError = -4224;
inline constexpr int32_t kNoBundleObjectError = -4172;
inline constexpr int32_t kBundleNotLoadedError = -4258;
inline constexpr int32_t kBundleTooOldError = -4260;
inline constexpr int32_t kBundleExportMissingError = -200110052;
inline constexpr int32_t kExportNameError = -200110051;
inline constexpr int32_t kExportNotBoundError = -4235;
inline constexpr const char *kCompanionBundleFileName = "Vn7_Glade11020.bundle";

// The request the companion bundle's dispatcher serves: made on the caller's stack, zeroed and
// filled before each call.
struct CocoaDispatchRequest {
  int32_t code;
  int32_t zero;
  const char *switches;        // zero-terminated UTF-8, owned by the caller
  CFStringRef sourcePath;      // POSIX path
  CFStringRef destinationPath; // POSIX path (4320, 7320)
  CFStringRef value;           // metadata value text (4320, 7320)
  uint64_t unused[6];
  const void *image;              // the movie frame the bundle makes (4284); the caller releases it
  CFMutableStringRef signingText; // the caller's empty string the bundle appends to (4318)
};
static_assert(sizeof(CocoaDispatchRequest) == 104);
static_assert(offsetof(CocoaDispatchRequest, switches) == 8);
static_assert(offsetof(CocoaDispatchRequest, sourcePath) == 16);
static_assert(offsetof(CocoaDispatchRequest, destinationPath) == 24);
static_assert(offsetof(CocoaDispatchRequest, value) == 32);
static_assert(offsetof(CocoaDispatchRequest, image) == 88);
static_assert(offsetof(CocoaDispatchRequest, signingText) == 96);

// Records the plug-in's users and the bundle fill; the wrappers only pass them through.
struct MoviePropertiesRecord;
struct DragHandlerInitRecord;
// The field bounds handed to the drop-zone installer by value.
struct DropZoneBounds {
  double x, y, width, height;
};
using DropCallback = void (*)(void *);

using VersionFunction = int (*)();
using GetMoviePropertiesFunction = int16_t (*)(CFStringRef, MoviePropertiesRecord *);
using InitDragHandlerFunction = int16_t (*)(DropCallback, DragHandlerInitRecord *, DropZoneBounds);
using RemoveDragHandlerFunction = int16_t (*)(void *);
using CocoaDispatcherFunction = int16_t (*)(CocoaDispatchRequest *);

extern CFBundleRef gCocoaBundle;
extern GetMoviePropertiesFunction gGetMoviePropertiesFn;
extern InitDragHandlerFunction gInitDragHandlerFn;
extern RemoveDragHandlerFunction gRemoveDragHandlerFn;
extern CocoaDispatcherFunction gCocoaDispatcherFn;

// At start-up: the version goes to 0; on system 10.7 or later the companion bundle is loaded.
int32_t loadHelperBundles(uint32_t *bundleVersion);
int32_t loadCocoaHelperBundle(CFBundleRef pluginBundle, uint32_t *bundleVersion);
int16_t findCocoaHelperBundleRef(CFBundleRef pluginBundle, FSRef *bundleRef);
int32_t loadBundleFromRef(CFBundleRef *bundle, bool unloadFirst, const FSRef *bundleRef);
int32_t getBundleFunction(CFBundleRef bundle, const char *name, void **function);
int32_t bindCocoaDispatcher(CFBundleRef bundle);
int32_t unloadBundle(CFBundleRef bundle);
// At shutdown: the reference is released, the code (and so the bound pointers) stays.
void unloadHelperBundles();
void unloadCocoaHelperBundle(bool releaseOnly);

CocoaDispatchRequest *initCocoaRequest(CocoaDispatchRequest *request, int32_t code,
                                       const char *switches);
// Each answers -4235 without calling when its export is not bound.
int32_t callCocoaDispatcher(CocoaDispatchRequest *request);
int32_t callGetMovieProperties(CFStringRef posixPath, MoviePropertiesRecord *record);
int32_t callInitDragHandler(DropCallback callback, DragHandlerInitRecord *record,
                            DropZoneBounds bounds);
int32_t callRemoveDragHandler(void *dropZoneView);

} // namespace varnel
