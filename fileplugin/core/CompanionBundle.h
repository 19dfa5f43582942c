// The companion bundle Vn7_Glade11020: loading it from the plug-in's Resources folder, checking
// its version, binding its exports by name, and the thin wrappers through which the plug-in's
// functions reach it.
#pragma once

#include "fileplugin/core/CompanionRecords.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>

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
