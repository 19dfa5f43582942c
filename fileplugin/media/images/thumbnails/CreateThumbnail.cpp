// Reading a thumbnail call, running its roads and judging the outcome.
#include "fileplugin/media/images/thumbnails/CreateThumbnail.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/media/images/ImageKinds.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRequest.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRoads.h"

#include <vector>

namespace varnel {

namespace {

// Turns a thumbnail call into options and a file item, runs the chosen roads on them and puts the
// container or the error into the result. The function and the script step share one path: the
// step gives size, square and type by position, the function by switches. A file check that fails
// skips the chosen roads, yet its status is still judged together with theirs, because a raw
// preview may be tried as a last resort. The options are passed by pointer and a road may change
// their output type.
constexpr int16_t kJpegOutput = 1;
constexpr int16_t kPngOutput = 2;
constexpr long kStepPngType = 1;

// Where two roads are paired, the second runs after any failure of the first, and its status
// replaces the first one's.
int32_t runChosenRoads(ThumbnailOptions *options, const ThumbnailItem &item, bool isRawFile,
                       const tbx::Text &name, tbx::BinaryData &container) {
  switch (chooseThumbnailRoad(isRawFile, options->switches)) {
  case ThumbnailRoad::raw:
    return createRawThumbnail(options, item, name, container);
  case ThumbnailRoad::resourcePictureOnly:
    options->outputType = kJpegOutput;
    return makeResourceForkThumbnail(options, true, item, name, container);
  case ThumbnailRoad::resourceForkThenImage: {
    // The JPEG type set here stays in the options, so the image road that follows a failure also
    // works with it, even if PNG was requested.
    options->outputType = kJpegOutput;
    const int32_t status = makeResourceForkThumbnail(options, false, item, name, container);
    return status == 0 ? 0 : makeImageThumbnail(options, item, name, container);
  }
  case ThumbnailRoad::imageThenResourceFork: {
    const int32_t status = makeImageThumbnail(options, item, name, container);
    return status == 0 ? 0 : makeResourceForkThumbnail(options, false, item, name, container);
  }
  case ThumbnailRoad::image:
    break;
  }
  return makeImageThumbnail(options, item, name, container);
}

} // namespace

int32_t runThumbnailRoads(ThumbnailOptions *options, const ThumbnailItem *item,
                          int32_t recordStatus, bool isRawFile, const tbx::Text &name,
                          tbx::BinaryData &container) {
  int32_t status = recordStatus;
  // With an error already recorded no chosen road runs; the error goes straight to the judging
  // below.
  if (status == 0)
    status = item != nullptr ? runChosenRoads(options, *item, isRawFile, name, container)
                             : kParameterError;
  if (isReportedThumbnailError(status))
    return status;
  // Any other failure gets one last attempt through the raw preview road, into a container of
  // its own so that nothing a failed road left behind is handed out.
  if (item == nullptr)
    return kParameterError;
  tbx::BinaryDataUniquePtr lastAttempt;
  status = createRawThumbnail(options, *item, name, *lastAttempt);
  // This attempt is made for files of any kind, so a missing raw preview only shows that nothing
  // could read the file as a picture.
  if (status == kRawPreviewAbsentError)
    return kNotAnImageError;
  // On failure the caller's container is left as it was, and the status decides what is reported.
  if (status == 0)
    container = *lastAttempt;
  return status;
}

int32_t createThumbnailImpl(int16_t id, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                            tbx::Data &result) {
  const bool isStep = id == kCreateThumbnailStepId;
  int32_t status = 0;
  tbx::BinaryDataUniquePtr container;
  if (parameters.Size() < 2) {
    status = kParameterError;
  } else {
    std::vector<char> switches;
    tbx::TextUniquePtr path, name;
    // One cursor runs through all the reads, so their order is the parameter order: switches and
    // path, name, then the step's size, square and type.
    uint32_t cursor = 0;
    readSwitchesAndPath(parameters, switches, *path, &cursor);
    getParamAsText(parameters, *name, &cursor);
    long stepSize = 0, stepSquare = 0, stepType = 0;
    if (isStep) {
      stepSize = getParamAsInteger(parameters, &cursor);
      stepSquare = getParamAsInteger(parameters, &cursor);
      stepType = getParamAsInteger(parameters, &cursor);
    }
    ThumbnailOptions options;
    // The options only point into the switches vector, which therefore has to outlive the roads
    // run at the end of this block.
    options.switches = switches.data();
    // Stays 0 when the function is called without -size, and thumbnailSizeFor then settles the
    // size.
    uint32_t requested = 0;
    if (isStep)
      requested = static_cast<uint32_t>(stepSize);
    else
      getSwitchUnsigned(switches.data(), "-size", &requested);
    options.size =
        thumbnailSizeFor(requested, hasSwitch(switches.data(), "-AllowAllThumbnailSizes"));
    // For the step only the value 1 means square, and only type 1 means PNG; any other number
    // gives the unsquared or the JPEG form.
    options.square = isStep ? stepSquare == 1 : hasSwitch(switches.data(), "-Square");
    const bool png = isStep ? stepType == kStepPngType : hasSwitch(switches.data(), "-CreatePNG");
    options.outputType = png ? kPngOutput : kJpegOutput;
    options.addColorSync = hasSwitch(switches.data(), "-AddColorSyncSupport");
    options.ignoreAlpha = hasSwitch(switches.data(), "-IgnoreAlphaChannel");

    FileSpecOwner file;
    // Each check runs only if those before it passed, so the first error is the one kept.
    int32_t recordStatus =
        makeFileSpecFromPath(kOneLinePrefixes, *path, kMakePosixPathWhenFound, false, &file.record);
    if (recordStatus == 0)
      recordStatus = checkSpecIsFile(file.record);
    // The image, movie and camera-raw readers open the path themselves and would wait on a FIFO
    // or read a device without end: such an item is no file here, as a folder is not.
    if (recordStatus == 0 && checkSpecIsNotSpecialFile(file.record) != 0)
      recordStatus = kFileNotFoundError;
    if (recordStatus == 0)
      recordStatus = resolveAliasForThumbnail(file.record);
    // The item is built after the alias step, from the record as that step left it. It is also
    // built when a check failed, since the last raw attempt needs it; without a record, null is
    // passed instead.
    ThumbnailItem item;
    if (file.record != nullptr)
      item = thumbnailItemOf(*file.record);
    status = runThumbnailRoads(&options, file.record != nullptr ? &item : nullptr, recordStatus,
                               isRawCameraFile(*path), *name, *container);
  }
  // Failures travel in the result, while the return value stays 0.
  setContainerOrErrorResult(status, *container, parameters, result);
  return 0;
}

} // namespace varnel
