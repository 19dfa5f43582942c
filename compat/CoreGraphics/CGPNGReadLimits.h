// Linux only, not of the platform: the bounds every libpng reader of the stand-ins sets before it
// reads a PNG, so that a few bytes cannot make libpng allocate (and read into) gigabytes for one
// chunk, or keep thousands of them: libpng's own limits, and the chunks no reader here uses (text,
// XMP, EXIF, profiles, palettes and calibrations) passed over unread.
#pragma once

#include <cstddef>

struct png_struct_def;

// The largest ancillary chunk (text, profile, XMP) read, compressed or decompressed: libpng's own
// build default.
inline constexpr std::size_t kTBXLargestPNGChunk = 8000000;
// The most ancillary chunks kept of one image: libpng's own build default.
inline constexpr unsigned kTBXMostPNGChunks = 1000;
// The longest side read: as many pixels as an image may have in all (2^28).
inline constexpr unsigned kTBXLongestPNGSide = 1u << 28;

// Sets those limits on a reader made by png_create_read_struct.
void TBXSetPNGReadLimits(png_struct_def *reader);
