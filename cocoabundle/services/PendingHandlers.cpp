// The handlers not built yet: each answers "not available".
#include "cocoabundle/services/PendingHandlers.h"

#include "cocoabundle/services/ResultCodes.h"

namespace vn7 {

int32_t makeMovieFrameImage(const char *, CFStringRef, const void **) {
  return kNotAvailableError;
}

int32_t setMovieMetadataAV(const char *, CFStringRef, CFStringRef, CFStringRef) {
  return kNotAvailableError;
}

int32_t readMoviePropertiesAV(CFStringRef, varnel::MoviePropertiesRecord *) {
  return kNotAvailableError;
}

} // namespace vn7
