// Writing the metadata of one call into the file being written: JPEG segments through the segment
// writer, movies through the companion bundle.
#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/media/metadata/JpegMetadataWriting.h"
#include "fileplugin/media/metadata/writing/SetMetaData.h"

#include <sys/stat.h>

#include <memory>

namespace varnel {

namespace {

// Releases a Core Foundation string on every way out.
struct OwnedString {
  CFStringRef string = nullptr;
  ~OwnedString() {
    if (string != nullptr)
      CFRelease(string);
  }
};

// True when the bundle left a movie to keep: a regular file with contents.
bool holdsWrittenFile(const FileSpecRecord *record) {
  const std::string path = posixPathOf(record);
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_size > 0;
}

int32_t writeMovieMetaData(int16_t id, FileSpecRecord *source, FileSpecRecord *destination,
                           const char *switches, const tbx::Text &metadata) {
  OwnedString value;
  if (textToCFString(metadata, &value.string) != 0 || value.string == nullptr)
    return kOutOfMemoryError;
  resolveSpecPath(source);
  resolveSpecPath(destination);
  CocoaDispatchRequest request;
  initCocoaRequest(&request, id, switches);
  request.sourcePath = getFileSpecPathString(source);
  request.destinationPath = getFileSpecPathString(destination);
  request.value = value.string;
  if (int32_t status = callCocoaDispatcher(&request); status != 0)
    return status;
  // The bundle answers 0 without writing for a source it cannot open as a movie: that is no
  // movie to keep, least of all in the source's place.
  if (!holdsWrittenFile(destination))
    return kNotAnImageError;
  // The bundle put a new file at the destination's path: the record follows the path.
  const std::string path = posixPathOf(destination);
  if (!path.empty())
    FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &destination->itemRef, nullptr);
  return 0;
}

} // namespace

int32_t writeMetaDataToFile(int16_t id, const SetMetaDataRequest &request, FileSpecRecord *source,
                            FileSpecRecord *destination, const char *switches,
                            const tbx::Text &metadata, int32_t encoding) {
  if (request.setMovie)
    return writeMovieMetaData(id, source, destination, switches, metadata);
  if (int32_t status = clearSpecFile(destination); status != 0)
    return status;
  return writeJpegMetaData(request, source, destination, switches, metadata, &encoding);
}

} // namespace varnel
