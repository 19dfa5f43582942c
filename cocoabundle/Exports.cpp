// The companion bundle's five exports, bound by name by the file plug-in. Each checks its
// pointers, and no exception leaves one.
#include "cocoabundle/dropzone/DropZone.h"
#include "cocoabundle/services/MovieProperties.h"
#include "cocoabundle/services/RequestRouter.h"
#include "cocoabundle/services/ResultCodes.h"
#include "fileplugin/core/CompanionRecords.h"

// C linkage keeps the names unmangled, as binding by name needs, and default visibility keeps them
// exported even when the build hides symbols.
#define VN7_EXPORT extern "C" __attribute__((visibility("default")))

VN7_EXPORT int32_t Vn7Bundle_VersionFunc() {
  return varnel::kCompanionBundleInterfaceVersion;
}

VN7_EXPORT int32_t vnfile_VnCocoa_CALLDispatcher(varnel::CocoaDispatchRequest *request) {
  if (request == nullptr)
    return vn7::kMissingArgumentError;
  // The call is wrapped in a lambda so that it runs inside answerWithoutThrowing; evaluated as an
  // argument, it would throw before the guard was entered.
  return vn7::answerWithoutThrowing([&] { return vn7::dispatchCocoaRequest(request); });
}

VN7_EXPORT int32_t FileCocoa_CALLGetMovieProperties(CFStringRef posixPath,
                                                    varnel::MoviePropertiesRecord *record) {
  // Either pointer missing ends the call before the record is touched, so the caller's fields keep
  // their values.
  if (posixPath == nullptr || record == nullptr)
    return vn7::kMissingArgumentError;
  return vn7::answerWithoutThrowing([&] { return vn7::readMoviePropertiesAV(posixPath, record); });
}

VN7_EXPORT int32_t Vn7DragCocoa_InitDragHandler(varnel::DropCallback callback,
                                                varnel::DragHandlerInitRecord *record,
                                                varnel::DropZoneBounds bounds) {
  return vn7::answerWithoutThrowing([&] { return vn7::installDropZone(callback, record, bounds); });
}

// Null counts as nothing to remove and succeeds, unlike the null arguments above, which are
// answered with an error. A caller can thus remove without first checking whether a view was
// installed.
VN7_EXPORT int32_t Vn7DragCocoa_RemoveDragHandler(void *dropZoneView) {
  if (dropZoneView == nullptr)
    return vn7::kNoError;
  return vn7::answerWithoutThrowing([&] { return vn7::removeDropZone(dropZoneView); });
}
