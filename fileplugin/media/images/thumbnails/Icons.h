// VnFile_GetIcon: the icon the desktop shows for a file or folder, as a PNG in container data.
#pragma once

#include "fileplugin/media/images/ImageScaling.h"
#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace varnel {

// VnFile_GetIcon(switches; filePath; {iconName}). Always 0; the result is the container,
// or "$$" and the code in the locale of parameter 0.
int32_t getIconImpl(int16_t id, const tbx::ExprEnv &environment, const tbx::DataVect &parameters,
                    tbx::Data &result);

// The workspace's icon of the item at the POSIX path, drawn at the options' size as a PNG: -50
// for a null argument, -2003 when the workspace has no icon, else scaleAndEncodeIcon's code.
int32_t iconImageOfFile(const ThumbnailOptions *options, CFStringRef posixPath,
                        EncodedImage *output, float quality);

} // namespace varnel
