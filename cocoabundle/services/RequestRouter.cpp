// Routing the plug-in's requests to the bundle's handlers.
#include "cocoabundle/services/RequestRouter.h"

#include "cocoabundle/services/CodeSigningInfo.h"
#include "cocoabundle/services/MovieFrameImage.h"
#include "cocoabundle/services/MovieMetadataWriter.h"
#include "cocoabundle/services/ResultCodes.h"

#include <new>

namespace vn7 {

// Hands a request to the handler its code selects and returns that handler's result unchanged. The
// guard after it runs a piece of work and turns an exception that would escape into a result code.
int32_t dispatchCocoaRequest(varnel::CocoaDispatchRequest *request) {
  switch (request->code) {
  case varnel::kMovieFrameImageRequest:
    return makeMovieFrameImage(request->switches, request->sourcePath, &request->image);
  case varnel::kCodeSignInfoRequest:
    return getCodeSignInfoText(request->switches, request->sourcePath, request->signingText);
  // Both codes share one handler, which is not told which of the two was asked for.
  case varnel::kSetMovieMetadataRequest:
  case varnel::kSetMovieMetadataStepRequest:
    return setMovieMetadataAV(request->switches, request->sourcePath, request->destinationPath,
                              request->value);
  default:
    return kMissingArgumentError;
  }
}

// An empty function is covered too: calling it throws std::bad_function_call, which ends in the
// catch-all.
int32_t answerWithoutThrowing(const std::function<int32_t()> &work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc &) {
    return kOutOfMemoryError;
  } catch (...) {
    return kMissingArgumentError;
  }
}

} // namespace vn7
