// The thumbnail roads over the image services: ImageIO and AppKit for images, the companion
// bundle for movie frames, LibRaw for raw previews and the Resource Manager for fork pictures.
#include "fileplugin/media/images/thumbnails/ThumbnailRoads.h"

#include "fileplugin/core/CompanionBundle.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/media/images/ImageContainerData.h"
#include "fileplugin/media/images/ImageKinds.h"
#include "fileplugin/media/images/ImageQuality.h"
#include "fileplugin/media/images/JpegMarkerScan.h"
#include "fileplugin/media/images/RawCameraFiles.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace varnel {

namespace {

// Makes one thumbnail by each road and adds it to the container. A road obtains its source (a
// file, a movie frame, a resource handle or an embedded JPEG), has the scaling functions encode it
// into an EncodedImage, and passes that to addEncodedImageToContainer, except that a raw preview
// needing no scaling goes in as it is. Alias resolution has to come first, because thumbnailItemOf
// copies the record's reference. Owner objects release buffers and handles on early returns.
constexpr float kDefaultThumbnailQuality = 0.9f;
constexpr uint32_t kLongestRawPath = 2000;
constexpr int16_t kPngOutput = 2;
constexpr ResType kPictureResourceType = 0x50494354; // 'PICT'

struct FreeEncodedBytes {
  void operator()(unsigned char *bytes) const { std::free(bytes); }
};

// Frees the encoded bytes on every way out.
struct EncodedImageOwner {
  EncodedImage image;
  ~EncodedImageOwner() { std::free(image.bytes); }
};

// Judged by the extension alone, never by the contents. A false answer sends the item to the movie
// road first.
bool opensAsImageDirectly(const ThumbnailItem &item) {
  return isSupportedImageKind(item.extension) ||
         imageKindFromExtensionText(item.extension) == kImageKindPdf;
}

// The movie road: 0 with the frame scaled, the bundle's own answer otherwise.
int32_t thumbnailOfMovieFrame(const ThumbnailOptions *options, const ThumbnailItem &item,
                              EncodedImage *output, float quality) {
  CocoaDispatchRequest request;
  initCocoaRequest(&request, kMovieFrameImageRequest, options->switches);
  request.sourcePath = item.posixPath;
  const int32_t status = callCocoaDispatcher(&request);
  if (status != 0) {
    // An image handed back with an error is released all the same.
    if (request.image != nullptr)
      NSRef<NSImage *>::adopt(static_cast<NSImage *>(const_cast<void *>(request.image)));
    // The caller tells the codes apart: kNotAnImageError lets makeImageThumbnail go on to the
    // image file, while another error ends it.
    return status;
  }
  return thumbnailFromImage(options, static_cast<NSImage *>(const_cast<void *>(request.image)),
                            true, output, quality);
}

} // namespace

// The reference is copied here, so resolveAliasForThumbnail has to run on the record before this.
// The path is only borrowed, so the record must outlive the item.
ThumbnailItem thumbnailItemOf(const FileSpecRecord &record) {
  ThumbnailItem item;
  item.posixPath = getFileSpecPathString(&record);
  getSpecExtension(&record, sizeof item.extension, item.extension);
  item.itemRef = record.itemRef;
  return item;
}

void setContainerOrErrorResult(int32_t status, const tbx::BinaryData &container,
                               const tbx::DataVect &parameters, tbx::Data &result) {
  if (status != 0)
    setStatusInLocaleOfFirst(status, parameters, result);
  else if (container.GetCount() > 0)
    result.SetBinaryData(container);
}

int32_t addEncodedImageToContainer(const ThumbnailOptions &options, const EncodedImage &image,
                                   const tbx::Text &name, tbx::BinaryData &container) {
  // The sizes are passed on as signed 16-bit numbers, so 32767 is the largest side that goes
  // through unchanged.
  const auto width = static_cast<int16_t>(image.width);
  const auto height = static_cast<int16_t>(image.height);
  if (options.outputType == kPngOutput)
    return buildPngContainerData(image.bytes, image.count, width, height, name, container);
  return buildJpegContainerData(image.bytes, image.count, width, height, name, container);
}

int32_t makeImageThumbnail(ThumbnailOptions *options, const ThumbnailItem &item,
                           const tbx::Text &name, tbx::BinaryData &container) {
  if (options == nullptr)
    return kParameterError;
  const float quality = parseImageQualitySwitches(options->switches, kDefaultThumbnailQuality);
  EncodedImageOwner encoded;
  // Starting from kNotAnImageError lets a direct image skip the movie step and still enter the
  // file step. For a movie whose frame was scaled the status is 0, and the file step is skipped.
  int32_t status = kNotAnImageError;
  if (!opensAsImageDirectly(item))
    status = thumbnailOfMovieFrame(options, item, &encoded.image, quality);
  if (status == kNotAnImageError)
    status = thumbnailFromImageFile(options, item.posixPath, &encoded.image, quality);
  // A status of 0 without bytes is returned as success with nothing added, which
  // setContainerOrErrorResult turns into no result.
  if (status != 0 || encoded.image.bytes == nullptr)
    return status;
  return addEncodedImageToContainer(*options, encoded.image, name, container);
}

int32_t readResourceForkPicture(const FSRef &item, ResType type, ResID id, Handle *handle) {
  if (handle == nullptr)
    return kParameterError;
  *handle = nullptr;
  // Opening a resource file makes it the current one, and the "1" calls below look only in the
  // current file. The earlier one is remembered so that it can be put back at the end.
  const ResFileRefNum remembered = CurResFile();
  const ResFileRefNum file = FSOpenResFile(&item, fsCurPerm);
  if (file == -1)
    return ResError();
  int32_t status = 0;
  const ResourceCount count = Count1Resources(type);
  if (count == 0) {
    status = resNotFound;
  } else {
    Handle found = nullptr;
    // With loading off, Get1IndResource gives handles without reading their data, so the search
    // does not load every picture. Only the chosen one is read, by LoadResource.
    SetResLoad(false);
    if (id == -1) {
      found = Get1IndResource(type, 1);
      status = ResError();
    } else {
      // Resource indexes start at 1. The loop ends at the first match or the first error; if it
      // runs out, found stays null and the status 0, which the caller sees as success without a
      // handle.
      for (ResourceIndex index = 1; index <= count && found == nullptr && status == 0; ++index) {
        Handle candidate = Get1IndResource(type, index);
        status = ResError();
        ResID candidateId = 0;
        ResType candidateType = 0;
        Str255 candidateName;
        if (candidate != nullptr) {
          GetResInfo(candidate, &candidateId, &candidateType, candidateName);
          if (candidateId == id)
            found = candidate;
        }
      }
    }
    // The load setting outlives this function, so it has to be turned on again whether or not
    // anything was found.
    SetResLoad(true);
    if (found != nullptr && status == 0) {
      LoadResource(found);
      status = ResError();
      // A resource that did not load stays with the file, which disposes of it on closing.
      if (status == 0) {
        // Detaching has to come before CloseResFile, which disposes of the resources still
        // belonging to the file and would leave the caller with a dead handle.
        DetachResource(found);
        *handle = found;
      }
    }
  }
  CloseResFile(file);
  UseResFile(remembered);
  return status;
}

int32_t makeResourceForkThumbnail(ThumbnailOptions *options, bool keepOwnSize,
                                  const ThumbnailItem &item, const tbx::Text &name,
                                  tbx::BinaryData &container) {
  if (options == nullptr)
    return kParameterError;
  Handle picture = nullptr;
  if (int32_t status = readResourceForkPicture(item.itemRef, kPictureResourceType, -1, &picture);
      status != 0 || picture == nullptr)
    return status != 0 ? status : static_cast<int32_t>(resNotFound);
  // The detached handle belongs to this function. The owner disposes of it on each return below,
  // after HUnlock has run.
  const std::unique_ptr<Ptr, void (*)(Handle)> owned(picture, DisposeHandle);
  const float quality = parseImageQualitySwitches(options->switches, kDefaultThumbnailQuality);
  // The lock keeps the block in place while the plain pointer *picture is in use.
  HLock(picture);
  EncodedImageOwner encoded;
  const int32_t status =
      thumbnailFromPicture(options, *picture, static_cast<uint32_t>(GetHandleSize(picture)),
                           keepOwnSize, &encoded.image, quality);
  HUnlock(picture);
  if (status != 0 || encoded.image.bytes == nullptr)
    return status;
  return addEncodedImageToContainer(*options, encoded.image, name, container);
}

int32_t makeThumbnailFromJpegData(ThumbnailOptions *options, bool scale, const uint8_t *bytes,
                                  uint32_t count, uint16_t width, uint16_t height,
                                  int32_t orientation, const tbx::Text &name,
                                  tbx::BinaryData &container) {
  if (options == nullptr || bytes == nullptr)
    return kParameterError;
  // Unscaled bytes go in as JPEG whatever output type the options name, and the orientation is not
  // applied to them.
  if (!scale)
    return buildJpegContainerData(bytes, count, static_cast<int16_t>(width),
                                  static_cast<int16_t>(height), name, container);
  const float quality = parseImageQualitySwitches(options->switches, kDefaultThumbnailQuality);
  EncodedImageOwner encoded;
  const int32_t status = thumbnailFromImageData(
      options, bytes, count, false, static_cast<int>(orientation), &encoded.image, quality);
  if (status != 0 || encoded.image.bytes == nullptr)
    return status;
  return addEncodedImageToContainer(*options, encoded.image, name, container);
}

int32_t createRawThumbnail(ThumbnailOptions *options, const ThumbnailItem &item,
                           const tbx::Text &name, tbx::BinaryData &container) {
  if (options == nullptr)
    return kParameterError;
  const bool fullSize = hasSwitch(options->switches, "-GetFullSizeRawThumbnail");
  char path[kLongestRawPath] = {};
  // The path is made from the reference and not taken from posixPath, because only the reference
  // follows a resolved alias. A path that does not fit the buffer with its ending zero returns an
  // error.
  if (OSStatus error = FSRefMakePath(&item.itemRef, reinterpret_cast<UInt8 *>(path), sizeof path);
      error != noErr)
    return error;
  uint8_t *preview = nullptr;
  uint32_t count = 0;
  uint16_t width = 0, height = 0;
  int32_t orientation = 1;
  const int32_t status = extractRawEmbeddedJpeg(path, rawReaderSoftwareName().c_str(), &preview,
                                                &count, &width, &height, &orientation);
  // Ownership is taken before the status is tested, so a preview handed back along with an error
  // is freed too.
  const std::unique_ptr<uint8_t, FreeEncodedBytes> owned(preview);
  if (status != 0)
    return status;
  // When the reader reports no size, it is taken from the JPEG data itself, since the scaling
  // decision and the container both need it.
  if (width == 0 && height == 0) {
    if (int32_t found = findJpegMarker(preview, count, &width, &height); found != 0)
      return found;
  }
  // With size 256 a 1616 by 1080 preview is scaled; with size 2048 it is passed on unchanged, as
  // is one whose longer side equals the size. A square is scaled even when the full-size switch is
  // set.
  const bool scale =
      options->square || (!fullSize && options->size < std::max<uint32_t>(width, height));
  return makeThumbnailFromJpegData(options, scale, preview, count, width, height, orientation, name,
                                   container);
}

int32_t resolveAliasForThumbnail(FileSpecRecord *record) {
  if (record == nullptr)
    return kParameterError;
  Boolean isFolder = false, wasAliased = false;
  // An item that is not an alias file keeps its reference and gives no error, so callers need not
  // test for aliases first. The two flags are required by the call and not used.
  return FSResolveAliasFile(&record->itemRef, true, &isFolder, &wasAliased);
}

} // namespace varnel
