// Making, running and classifying one walk of the movie box walker.
#include "fileplugin/media/movies/MovieBoxParseContext.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

namespace varnel {

// Sorts walk modes into groups and prepares and runs a single walk over a movie that the caller
// has already opened. A run measures the file, rewinds it and sets the recorded position to match
// before the walk starts.
bool isQueryMode(uint32_t mode) {
  return (mode >= 50 && mode <= 52) || (mode >= 100 && mode <= 105) ||
         (mode >= 107 && mode <= 110) || (mode >= 120 && mode <= 122);
}

bool modeDescends(uint32_t mode) {
  return mode == kBoxListingMode || mode == kAllMetadataMode || isQueryMode(mode);
}

int32_t initMovieBoxParseContext(MovieBoxParseContext *context) {
  if (context == nullptr)
    return kParameterError;
  *context = MovieBoxParseContext{};
  return 0;
}

int32_t runMovieBoxParse(MovieBoxParseContext *context) {
  if (context == nullptr || context->file == nullptr)
    return kParameterError;
  int64_t size = 0;
  int32_t status = getSpecFileSize(context->file, &size);
  if (status == 0) {
    // The walk needs the size first: seekTo clamps to it, and with 0 would return to the file's
    // start.
    context->fileSize = size;
    status = seekSpecFile(context->file, kSeekFromStart, 0);
    context->position = 0;
  }
  if (status == 0)
    status = context->mode == kXmpSearchMode ? findMovieBox(context) : dumpMovieBoxes(context);
  context->keysTable.clear();
  context->keysTable.shrink_to_fit();
  return status;
}

} // namespace varnel
