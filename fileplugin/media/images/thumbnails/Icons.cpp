// Reading an icon call and drawing the workspace's icon of the item.
#include "fileplugin/media/images/thumbnails/Icons.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/media/images/ImageContainerData.h"
#include "fileplugin/media/images/ImageQuality.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRequest.h"
#include "fileplugin/media/images/thumbnails/ThumbnailRoads.h"

#include <AppKit/NSWorkspace.h>
#include <CoreServices/CoreServices.h>

#include <cstdlib>
#include <vector>

namespace varnel {

namespace {

// Draws the icon the workspace shows for a file and hands it out as PNG container data. The
// switches become options first, then the path is resolved to an existing item, and
// iconImageOfFile scales and encodes its icon. The encoded bytes belong to this code and are freed
// once the container is built. Any error ends the work early and is turned into the call's result
// by getIconImpl.
constexpr int16_t kPngOutput = 2;
constexpr float kDefaultIconQuality = 0.9f;

int32_t makeIconContainer(const tbx::DataVect &parameters, tbx::BinaryData &container) {
  if (parameters.Size() < 2)
    return kParameterError;
  // The options keep a pointer into this buffer, so it has to live until the icon is encoded.
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  ThumbnailOptions options;
  options.switches = switches.data();
  uint32_t requested = 0;
  // Whether -size was given is kept apart from its value, so iconSizeFor can tell a missing switch
  // from a requested 0.
  const bool present = getSwitchUnsigned(switches.data(), "-size", &requested);
  // Has to be read before the size, which depends on it.
  options.retina = hasSwitch(switches.data(), "-RetinaResolution");
  options.size = iconSizeFor(requested, present,
                             hasSwitch(switches.data(), "-AllowAllThumbnailSizes"), options.retina);
  options.square = hasSwitch(switches.data(), "-Square");
  options.addColorSync = hasSwitch(switches.data(), "-AddColorSyncSupport");
  options.ignoreAlpha = hasSwitch(switches.data(), "-IgnoreAlphaChannel");
  options.outputType = kPngOutput;

  tbx::TextUniquePtr path, name;
  getParamAsText(parameters, *path, &cursor);
  FileSpecOwner file;
  // A record can be made for a path where nothing exists, so success alone is not enough; that
  // case is reported as file not found.
  if (int32_t status = makeFileSpecFromPath(kOneLinePrefixes, *path, kMakePosixPathWhenFound, false,
                                            &file.record);
      status != 0 || !specExists(file.record))
    return status != 0 ? status : kFileNotFoundError;
  getParamAsText(parameters, *name, &cursor);
  Boolean isFolder = false, wasAliased = false;
  // Follows a chain of aliases to its end and rewrites itemRef in place; an item that is no alias
  // stays as it is.
  if (OSErr error = FSResolveAliasFile(&file.record->itemRef, true, &isFolder, &wasAliased);
      error != noErr)
    return error;
  const float quality = parseImageQualitySwitches(switches.data(), kDefaultIconQuality);
  EncodedImage icon;
  const int32_t status =
      iconImageOfFile(&options, getFileSpecPathString(file.record), &icon, quality);
  // Declared before the status is looked at, so the bytes are freed on the error return too. On
  // success it runs after buildPngContainerData has returned, when the bytes are no longer needed.
  struct Freer {
    EncodedImage &icon;
    ~Freer() { std::free(icon.bytes); }
  } freer{icon};
  if (status != 0)
    return status;
  return buildPngContainerData(icon.bytes, icon.count, static_cast<int16_t>(icon.width),
                               static_cast<int16_t>(icon.height), *name, container);
}

} // namespace

// On success the caller owns output's bytes and releases them with free.
int32_t iconImageOfFile(const ThumbnailOptions *options, CFStringRef posixPath,
                        EncodedImage *output, float quality) {
  if (options == nullptr || posixPath == nullptr || output == nullptr)
    return kParameterError;
  // This reference keeps the icon alive while scaleAndEncodeIcon works on the plain pointer.
  NSRef<NSImage *> icon = NSWorkspace::sharedWorkspace()->iconForFile(posixPath);
  if (!icon)
    return kNotAnImageError;
  return scaleAndEncodeIcon(options, icon.get(), 1, output, quality);
}

int32_t getIconImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                    tbx::Data &result) {
  tbx::BinaryDataUniquePtr container;
  // The container is filled while the arguments are evaluated, so it is complete when the result
  // is set.
  setContainerOrErrorResult(makeIconContainer(parameters, *container), *container, parameters,
                            result);
  return 0;
}

} // namespace varnel
