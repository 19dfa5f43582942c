// The four roads to a thumbnail: an image file (or a movie's frame through the companion
// bundle), a camera raw file's embedded preview, and the first picture of a resource fork; and
// the alias step before them. Each adds what it makes to the container and returns 0 or an error.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/media/images/ImageScaling.h"
#include "host/sdk/TbWrapper.h"

#include <CoreServices/CoreServices.h>

#include <cstdint>

namespace varnel {

// The item a thumbnail call reads, derived once from its record: the POSIX path the call named it
// by, that path's extension, and the reference to the item (resolved when it was an alias).
struct ThumbnailItem {
  CFStringRef posixPath = nullptr; // owned by the record
  char extension[32] = {};
  FSRef itemRef{};
};
ThumbnailItem thumbnailItemOf(const FileSpecRecord &record);

// The call's result: "$$" and the code in the locale of parameter 0 for a failure, else the
// container when it holds a stream (no result otherwise).
void setContainerOrErrorResult(int32_t status, const tbx::BinaryData &container,
                               const tbx::DataVect &parameters, tbx::Data &result);

// The encoded image as a "JPEG" or "PNGf" stream, by the options' output type, with its size
// and the name (none when empty).
int32_t addEncodedImageToContainer(const ThumbnailOptions &options, const EncodedImage &image,
                                   const tbx::Text &name, tbx::BinaryData &container);

// Image kinds the image reader takes and PDF documents are opened from the item's POSIX path;
// every other file is first offered to the companion bundle as a movie (its -2003, "not a
// movie", goes on to open the file as an image; any other answer is final).
int32_t makeImageThumbnail(ThumbnailOptions *options, const ThumbnailItem &item,
                           const tbx::Text &name, tbx::BinaryData &container);
// The first PICT resource of the item's resource fork, drawn and scaled (with keepOwnSize at its
// own size). The platform draws no PICT pictures, so a found picture gives -2003.
int32_t makeResourceForkThumbnail(ThumbnailOptions *options, bool keepOwnSize,
                                  const ThumbnailItem &item, const tbx::Text &name,
                                  tbx::BinaryData &container);
// The resource of that type and id (-1 for the first) from the item's resource fork, detached:
// the caller disposes of the handle. -192 when the fork holds no resource of the type; 0 and no
// handle when none has the id; the Resource Manager's error otherwise. The current resource file
// is the same afterwards.
int32_t readResourceForkPicture(const FSRef &item, ResType type, ResID id, Handle *handle);
// The embedded preview of the camera raw file the item's reference names (the resolved item),
// scaled when it is larger than the size or a square is asked for; "-GetFullSizeRawThumbnail"
// hands it over unchanged. -8994 without a preview.
int32_t createRawThumbnail(ThumbnailOptions *options, const ThumbnailItem &item,
                           const tbx::Text &name, tbx::BinaryData &container);
// Without scale the JPEG bytes as they are, with the given size; with it, decoded, turned
// upright by the orientation, scaled and encoded by the output type.
int32_t makeThumbnailFromJpegData(ThumbnailOptions *options, bool scale, const uint8_t *bytes,
                                  uint32_t count, uint16_t width, uint16_t height,
                                  int32_t orientation, const tbx::Text &name,
                                  tbx::BinaryData &container);
// Resolves the record's reference in place when it names an alias file (chains followed); the
// record's POSIX path stays the one it was made from.
int32_t resolveAliasForThumbnail(FileSpecRecord *record);

} // namespace varnel
