// Image kinds: the small numbers by which the plug-in tells how to treat an image file, chosen by
// the extension of its name alone, never by its contents.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

inline constexpr int16_t kImageKindNone = 0;
inline constexpr int16_t kImageKindJpeg = 1;
inline constexpr int16_t kImageKindGif = 2;
inline constexpr int16_t kImageKindPng = 3;
inline constexpr int16_t kImageKindTiff = 20;
inline constexpr int16_t kImageKindCanonCrw = 30;
inline constexpr int16_t kImageKindFirstCameraRaw = 31;
inline constexpr int16_t kImageKindLastCameraRaw = 38;
inline constexpr int16_t kImageKindPict = 40;
inline constexpr int16_t kImageKindHeic = 80;
inline constexpr int16_t kImageKindPhotoshop = 81;
inline constexpr int16_t kImageKindPdf = 201;

// The kind of the first extension of the table that ends the path or file name ("." included,
// letters compared without case); 0 when none does.
int16_t imageKindFromExtension(const tbx::Text &path);
// The kind of an extension given without its dot (as getSpecExtension delivers it), compared
// with each extension of the table as a whole, A to Z without case; 0 when none is equal.
int16_t imageKindFromExtensionText(const char *extension);
// The extension names a kind the system's image reader is handed: JPEG, GIF, PNG, TIFF, the
// camera raw kinds 30 to 38 and Photoshop documents.
bool isSupportedImageKind(const char *extension);
// The path ends in the extension of a camera raw file that takes the raw preview road (kinds 31
// to 38; a Canon CRW file goes through the ordinary image road).
bool isRawCameraFile(const tbx::Text &path);

} // namespace varnel
