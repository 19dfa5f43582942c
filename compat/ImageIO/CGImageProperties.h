// Stands in for ImageIO's property keys: the ones the stand-in's sources fill, with the
// platform's texts.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// Of the source: the byte count of its file or data (a number).
extern const CFStringRef kCGImagePropertyFileSize;
// Of an image: numbers, a colour model text ("RGB", "Gray", "CMYK", "Lab") and a boolean.
extern const CFStringRef kCGImagePropertyPixelWidth;
extern const CFStringRef kCGImagePropertyPixelHeight;
extern const CFStringRef kCGImagePropertyDepth;
extern const CFStringRef kCGImagePropertyDPIWidth;
extern const CFStringRef kCGImagePropertyDPIHeight;
extern const CFStringRef kCGImagePropertyHasAlpha;
extern const CFStringRef kCGImagePropertyColorModel;
extern const CFStringRef kCGImagePropertyColorModelRGB;
extern const CFStringRef kCGImagePropertyColorModelGray;
extern const CFStringRef kCGImagePropertyColorModelCMYK;
extern const CFStringRef kCGImagePropertyColorModelLab;
// The format dictionaries of an image and the keys read from them.
extern const CFStringRef kCGImagePropertyPNGDictionary;
extern const CFStringRef kCGImagePropertyPNGXPixelsPerMeter;
extern const CFStringRef kCGImagePropertyPNGYPixelsPerMeter;
extern const CFStringRef kCGImagePropertyTIFFDictionary;
extern const CFStringRef kCGImagePropertyTIFFCompression;
