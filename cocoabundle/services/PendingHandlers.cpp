// The handlers not built yet: each answers "not available".
#include "cocoabundle/services/PendingHandlers.h"

#include "cocoabundle/services/ResultCodes.h"

namespace vn7 {

int32_t setMovieMetadataAV(const char *, CFStringRef, CFStringRef, CFStringRef) {
  return kNotAvailableError;
}

} // namespace vn7
