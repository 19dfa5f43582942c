// The size of a picture node's image, a PNG resource of the plug-in's own bundle.
#pragma once

#include <cstdint>

#include "mailplugin/gui/DW_LayoutObject.h"

// Writes the size in pixels of the PNG resource named by the node's text; false, with a debug-log
// line in debug mode, when the bundle, the resource, its data or the image cannot be had.
bool loadPictureResourceSize(const DWLayoutObject &node, int32_t *width, int32_t *height);
